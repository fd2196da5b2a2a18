// Uncompressed Windows bitmaps of 1, 4, 8, 24 and 32 bits per pixel, read-only. 1-bit files give
// gray8 (set bits 255, whatever the colour table says), 4- and 8-bit files RGB8 through their
// colour table, 24-bit files RGB8 and 32-bit files RGBA8 with the fourth byte as alpha. The
// header's info size, colour count and pixel-data offset are honoured, rows may run top-down,
// and a file that ends before its last row fails.
#pragma once

#include "image/CpqdLoader.h"

class BMPLoader : public CpqdLoader {
public:
    bool Probe(const Sniff& sniff) const override;
    std::unique_ptr<CqdImage> Load(CqdLoadFile& file) const override;
    bool ReadInfo(CqdLoadFile& file, CqdImageInfo& info) const override;
};
