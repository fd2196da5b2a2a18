// Cineon film-scan files of the common layout (three 10-bit logarithmic channels packed into one
// 32-bit word per pixel, rows from the top), read-only. Code values become linear 16-bit values
// through the film conversion table (reference black 95, reference white 685, soft clip from
// 615), giving RGB16 images; regions are read directly, and a file that ends before its last
// pixel fails.
#pragma once

#include <array>

#include "image/CpqdLoader.h"

class CINLoader : public CpqdLoader {
public:
    bool Probe(const Sniff& sniff) const override;
    std::unique_ptr<CqdImage> Load(CqdLoadFile& file) const override;
    bool ReadInfo(CqdLoadFile& file, CqdImageInfo& info) const override;
    std::unique_ptr<CqdImage> LoadRegion(CqdLoadFile& file, int x, int y, int w, int h) const override;

    // The linear 16-bit value of every 10-bit code value.
    static const std::array<uint16_t, 1024>& LogToLinear();
};
