// Bilinear samples of gray8, float and RGB8 images at real positions, for the engine's loops
// that read one picture where another one's pixels land. They test no bounds: the caller keeps
// (x, y) inside the image and at least one pixel away from the right and bottom edges, where
// the blend would need a missing neighbour. Inline and allocation-free, as they run per sample.
#pragma once

#include <cmath>

#include "image/CqdImage.h"

namespace stitch_detail {

template <typename Image>
inline double Bilinear(const Image& image, int channel, double x, double y) {
    const double x0 = std::floor(x), y0 = std::floor(y);
    const double fx = x - x0, fy = y - y0;
    const int i = int(x0), j = int(y0);
    using Channel = typename Image::Traits::Channel;
    constexpr int kN = Image::Traits::kChannels;
    const Channel* top = reinterpret_cast<const Channel*>(image.Row(j)) + i * kN + channel;
    const Channel* bottom = reinterpret_cast<const Channel*>(image.Row(j + 1)) + i * kN + channel;
    return fx * (1 - fy) * top[kN] + fx * fy * bottom[kN] + fy * (1 - fx) * bottom[0] + (1 - fy) * (1 - fx) * top[0];
}

}  // namespace stitch_detail

inline double SampleGray8Bilinear(const CqdImageGray8& image, double x, double y) {
    return stitch_detail::Bilinear(image, 0, x, y);
}

inline double SampleFloatBilinear(const CqdImageGrayF& image, double x, double y) {
    return stitch_detail::Bilinear(image, 0, x, y);
}

// Per channel, rounded to the nearest byte.
inline void SampleColorBilinear(const CqdImageRGB8& image, double x, double y, CqdColor& out) {
    // Channels lie blue, green, red in memory.
    out.b = uint8_t(std::floor(stitch_detail::Bilinear(image, 0, x, y) + 0.5));
    out.g = uint8_t(std::floor(stitch_detail::Bilinear(image, 1, x, y) + 0.5));
    out.r = uint8_t(std::floor(stitch_detail::Bilinear(image, 2, x, y) + 0.5));
}
