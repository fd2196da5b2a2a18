// Sampling an integer image at a real-valued position: nearest (mode 0) or bilinear (mode 1),
// black outside the image, and the truncated pixel on the last row and column where there is no
// neighbour to blend with. Included by CqdImage.h for CqdImageT<T>::Sample; the warpers call it
// once per rendered sample, so everything here is inline and allocation-free.
#pragma once

#include <cstdint>
#include <type_traits>

template <typename T>
inline T CqdImageT<T>::Sample(double x, double y, int mode) const requires(!CqdImageKind::kFloat<T>) {
    using Channel = typename Traits::Channel;
    constexpr int kN = Traits::kChannels;
    if (!(x >= 0 && y >= 0 && x < width && y < height)) return T{};
    if (x >= width - 1 || y >= height - 1) return At(int(x), int(y));
    if (mode == 0) return At(int(x + 0.5), int(y + 0.5));
    if (mode != 1) return T{};
    const int i = int(x), j = int(y);
    const double fx = x - i, fy = y - j;
    const T* top = Row(j) + i;
    const T* bottom = Row(j + 1) + i;
    const Channel* p00 = reinterpret_cast<const Channel*>(&top[0]);
    const Channel* p10 = reinterpret_cast<const Channel*>(&top[1]);
    const Channel* p01 = reinterpret_cast<const Channel*>(&bottom[0]);
    const Channel* p11 = reinterpret_cast<const Channel*>(&bottom[1]);
    T out;
    Channel* o = reinterpret_cast<Channel*>(&out);
    if constexpr (std::is_same_v<T, CqdColor>) {
        // 8-bit weights: the common case stays in integer arithmetic.
        const uint32_t a = uint32_t(fx * 256 + 0.5), b = uint32_t(fy * 256 + 0.5);
        for (int c = 0; c < kN; ++c)
            o[c] =
                Channel((b * ((256 - a) * p01[c] + a * p11[c]) + (256 - b) * ((256 - a) * p00[c] + a * p10[c])) >> 16);
    } else {
        for (int c = 0; c < kN; ++c)
            o[c] = Channel((1 - fy) * ((1 - fx) * p00[c] + fx * p10[c]) + fy * ((1 - fx) * p01[c] + fx * p11[c]));
    }
    return out;
}
