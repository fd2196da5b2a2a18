// PNG files. PNGLoader reads grey (1 to 16 bits, alpha stripped), RGB and RGBA (8 or 16 bits)
// and palette files (expanded to RGB8, or RGBA8 when the palette has transparency), interlaced
// or not; region loads crop the whole image. CqdPNGSaver writes all six integer types. Library
// errors end the operation inside it, with the library's message as the reason; library warnings
// (such as a doubtful colour profile) do not, and go to the diagnostic sink.
#pragma once

#include "image/CpqdLoader.h"
#include "image/CqdImageSaver.h"

// Thrown by the library's error callback and caught in the same load or save.
struct png_exception {};

class PNGLoader : public CpqdLoader {
public:
    bool Probe(const Sniff& sniff) const override;
    std::unique_ptr<CqdImage> Load(CqdLoadFile& file) const override;
    bool ReadInfo(CqdLoadFile& file, CqdImageInfo& info) const override;
};

class CqdPNGSaver : public CqdImageSaver {
public:
    int compressionLevel = 6;  // zlib level; limited to 0..9 by Save, which stores the limited value
    bool interlace = false;    // Adam7

    std::unique_ptr<CqdClonable> Clone() const override { return std::make_unique<CqdPNGSaver>(*this); }
    bool Save(const CqdImage& image, const std::string& fileName) override;
    bool SavesRowsInOrder() const override { return true; }
    void ApplyPreferences(const CqdPreferences& preferences) override;
};
