// IFF image files of the 4-byte-aligned "FOR4" kind, with a "CIMG" form, a "TBHD" header and
// "RGBA" tiles. TDILoader reads any number of tiles, uncompressed or in run-length byte planes,
// with 8- or 16-bit channels, into the six integer image types; tiles must lie inside the
// picture and their data inside their chunk. CqdTDISaver writes every integer image type as one
// uncompressed tile, and refuses pictures whose tile rectangle or chunk sizes would not fit
// their fields.
#pragma once

#include "image/CpqdLoader.h"
#include "image/CqdImageSaver.h"

class TDILoader : public CpqdLoader {
public:
    bool Probe(const Sniff& sniff) const override;
    std::unique_ptr<CqdImage> Load(CqdLoadFile& file) const override;
    bool ReadInfo(CqdLoadFile& file, CqdImageInfo& info) const override;
};

class CqdTDISaver : public CqdImageSaver {
public:
    std::unique_ptr<CqdClonable> Clone() const override { return std::make_unique<CqdTDISaver>(*this); }
    bool Save(const CqdImage& image, const std::string& fileName) override;
};
