/*
 * Turns an image upside down or left to right in place by swapping pixel bytes, leaving the row
 * table as it is, so rows[0] stays the top row.
 */
#include "image/CqdImageFlip.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
size_t PixelBytes(const CqdImage& image) {
    return size_t(image.GetChannelCount()) * size_t(image.GetBitsPerChannel()) / 8;
}
}  // namespace

void FlipImageRows(CqdImage& image) {
    const size_t bytes = size_t(image.width) * PixelBytes(image);
    std::vector<uint8_t> swap(bytes);
    for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
        std::memcpy(swap.data(), image.rows[top], bytes);
        std::memcpy(image.rows[top], image.rows[bottom], bytes);
        std::memcpy(image.rows[bottom], swap.data(), bytes);
    }
}

void MirrorImageRows(CqdImage& image) {
    const size_t p = PixelBytes(image);
    // The widest pixel type, RGBA16, takes 8 bytes, so any pixel fits.
    uint8_t tmp[16];
    for (int y = 0; y < image.height; ++y) {
        uint8_t* row = image.rows[y];
        // The ends move inwards until they meet: width 5 swaps 0 with 4 and 1 with 3, and pixel 2
        // stays.
        for (int l = 0, r = image.width - 1; l < r; ++l, --r) {
            std::memcpy(tmp, row + l * p, p);
            std::memcpy(row + l * p, row + r * p, p);
            std::memcpy(row + r * p, tmp, p);
        }
    }
}
