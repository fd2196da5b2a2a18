// JPEG files. JPGLoader reads grey files as gray8 and colour files (RGB or YCbCr) as RGB8 in the
// images' blue-first order; CMYK and YCCK files are refused. A region load decodes only down to
// the region's last row. CqdJPGSaver writes baseline or progressive JFIF files from gray8 or
// RGB8, converting other types first. Library errors end the operation inside it (null or
// false, with the library's own message as the reason); a file that ends early fails the load
// instead of giving grey-filled rows. The library's warnings go to the diagnostic sink.
#pragma once

#include "image/CpqdLoader.h"
#include "image/CqdImageSaver.h"

// Thrown by the library's error exit and caught in the same load or save.
struct jpg_exception {};

class JPGLoader : public CpqdLoader {
public:
    bool Probe(const Sniff& sniff) const override;
    std::unique_ptr<CqdImage> Load(CqdLoadFile& file) const override;
    std::unique_ptr<CqdImage> LoadRegion(CqdLoadFile& file, int x, int y, int w, int h) const override;
    bool ReadInfo(CqdLoadFile& file, CqdImageInfo& info) const override;
};

class CqdJPGSaver : public CqdImageSaver {
public:
    int quality = 85;          // library quality scaling, 0..100
    bool progressive = false;  // simple progression script
    bool optimize = false;     // optimised Huffman tables
    int smoothing = 0;         // smoothing factor, applied above 0 and limited to 100

    std::unique_ptr<CqdClonable> Clone() const override { return std::make_unique<CqdJPGSaver>(*this); }
    bool Save(const CqdImage& image, const std::string& fileName) override;
    bool SavesRowsInOrder() const override { return true; }
    void ApplyPreferences(const CqdPreferences& preferences) override;
};
