// Raw portable greymaps and pixmaps ("P5" and "P6"). PNMLoader reads them into gray8 or RGB8,
// or into gray16 or RGB16 when the maximum sample value asks for two bytes per sample, and reads
// regions directly. CqdPNMSaver writes gray8 as "P5" and RGB8 as "P6" with maximum 255,
// converting every other type to one of the two first.
#pragma once

#include "image/CpqdLoader.h"
#include "image/CqdImageSaver.h"

class PNMLoader : public CpqdLoader {
public:
    bool Probe(const Sniff& sniff) const override;
    std::unique_ptr<CqdImage> Load(CqdLoadFile& file) const override;
    bool ReadInfo(CqdLoadFile& file, CqdImageInfo& info) const override;
    std::unique_ptr<CqdImage> LoadRegion(CqdLoadFile& file, int x, int y, int w, int h) const override;
};

class CqdPNMSaver : public CqdImageSaver {
public:
    std::unique_ptr<CqdClonable> Clone() const override { return std::make_unique<CqdPNMSaver>(*this); }
    bool Save(const CqdImage& image, const std::string& fileName) override;
};
