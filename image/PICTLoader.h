// Softimage PIC files. PICTLoader reads 8-bit RGB and RGBA pictures stored in channel packets
// (one packet for red, green and blue together, or one per channel, and one for alpha), each
// uncompressed or in the mixed run-length coding; runs are cut at the end of their row.
// CqdPICTSaver writes uncompressed RGB8 or RGBA8 files, converting other types first, and refuses
// sizes its 16-bit header fields cannot hold.
#pragma once

#include "image/CpqdLoader.h"
#include "image/CqdImageSaver.h"

class PICTLoader : public CpqdLoader {
public:
    bool Probe(const Sniff& sniff) const override;
    std::unique_ptr<CqdImage> Load(CqdLoadFile& file) const override;
    bool ReadInfo(CqdLoadFile& file, CqdImageInfo& info) const override;
};

class CqdPICTSaver : public CqdImageSaver {
public:
    std::unique_ptr<CqdClonable> Clone() const override { return std::make_unique<CqdPICTSaver>(*this); }
    bool Save(const CqdImage& image, const std::string& fileName) override;
};
