// TIFF files through the TIFF library, which opens files by name: the loader reopens the file
// the registry opened. The library's messages about one file stay with that file (the reason its
// load or save failed, or its warnings to the diagnostic sink). Read: grey (min-is-black or min-is-white), RGB
// and RGBA with 8- or 16-bit samples, contiguous or in separate planes, and 8- or 16-bit palette
// files (to RGB8 or RGB16 by the colour map's range). Tiled files, other layouts and failed
// scanline reads give null. Written: all six integer types, uncompressed, LZW or PackBits.
#pragma once

#include "image/CpqdLoader.h"
#include "image/CqdImageSaver.h"

class TIFFLoader : public CpqdLoader {
public:
    bool Probe(const Sniff& sniff) const override;
    std::unique_ptr<CqdImage> Load(CqdLoadFile& file) const override;
    // Uncompressed files are read row by row; compressed ones load whole and crop.
    std::unique_ptr<CqdImage> LoadRegion(CqdLoadFile& file, int x, int y, int w, int h) const override;
    bool ReadInfo(CqdLoadFile& file, CqdImageInfo& info) const override;
};

class CqdTIFFSaver : public CqdImageSaver {
public:
    int compression = 0;  // 1 LZW, 2 PackBits, anything else none

    std::unique_ptr<CqdClonable> Clone() const override { return std::make_unique<CqdTIFFSaver>(*this); }
    bool Save(const CqdImage& image, const std::string& fileName) override;
    bool SavesRowsInOrder() const override { return true; }
    void ApplyPreferences(const CqdPreferences& preferences) override;
};
