// SGI image files. SGILoader reads uncompressed files of 8- or 16-bit samples and run-length
// files of 8-bit samples, with one (grey), three (RGB) or four (RGBA) channels, into the image
// type of that depth and channel count; it reads regions directly from either storage.
// CqdSGISaver writes every integer image type uncompressed. Run-length scanlines are checked
// against their row, and sizes above the 16-bit header fields are refused when saving.
#pragma once

#include "image/CpqdLoader.h"
#include "image/CqdImageSaver.h"

class SGILoader : public CpqdLoader {
public:
    bool Probe(const Sniff& sniff) const override;
    std::unique_ptr<CqdImage> Load(CqdLoadFile& file) const override;
    bool ReadInfo(CqdLoadFile& file, CqdImageInfo& info) const override;
    std::unique_ptr<CqdImage> LoadRegion(CqdLoadFile& file, int x, int y, int w, int h) const override;
};

class CqdSGISaver : public CqdImageSaver {
public:
    std::unique_ptr<CqdClonable> Clone() const override { return std::make_unique<CqdSGISaver>(*this); }
    bool Save(const CqdImage& image, const std::string& fileName) override;
};
