// Pixel value types of the colour images. Channels lie in memory blue first, as in a
// Windows bitmap pixel, which every image buffer, file loader and texture of the system
// relies on; constructors nevertheless take red, green, blue in the usual order.
// Header-only, so that the core's data controls and preferences can hold colours
// without linking the image library.
#pragma once

#include <cstdint>

struct CqdColor {
    uint8_t b = 0;
    uint8_t g = 0;
    uint8_t r = 0;

    constexpr CqdColor() = default;
    constexpr CqdColor(uint8_t red, uint8_t green, uint8_t blue) : b(blue), g(green), r(red) {}
    friend constexpr bool operator==(const CqdColor&, const CqdColor&) = default;
};

struct CqdColor16 {
    uint16_t b = 0;
    uint16_t g = 0;
    uint16_t r = 0;

    constexpr CqdColor16() = default;
    constexpr CqdColor16(uint16_t red, uint16_t green, uint16_t blue) : b(blue), g(green), r(red) {}
    friend constexpr bool operator==(const CqdColor16&, const CqdColor16&) = default;
};

struct CqdRGBA {
    uint8_t b = 0;
    uint8_t g = 0;
    uint8_t r = 0;
    uint8_t a = 0;

    constexpr CqdRGBA() = default;
    constexpr CqdRGBA(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) : b(blue), g(green), r(red), a(alpha) {}
    friend constexpr bool operator==(const CqdRGBA&, const CqdRGBA&) = default;
};

struct CqdRGBA16 {
    uint16_t b = 0;
    uint16_t g = 0;
    uint16_t r = 0;
    uint16_t a = 0;

    constexpr CqdRGBA16() = default;
    constexpr CqdRGBA16(uint16_t red, uint16_t green, uint16_t blue, uint16_t alpha)
        : b(blue), g(green), r(red), a(alpha) {}
    friend constexpr bool operator==(const CqdRGBA16&, const CqdRGBA16&) = default;
};

static_assert(sizeof(CqdColor) == 3 && sizeof(CqdColor16) == 6);
static_assert(sizeof(CqdRGBA) == 4 && sizeof(CqdRGBA16) == 8);

// One-channel pixel of the grey image types (8-bit, 16-bit and float grey).
template <typename V>
struct CqdGrayT {
    V v = 0;

    constexpr CqdGrayT() = default;
    constexpr CqdGrayT(V value) : v(value) {}
    friend constexpr bool operator==(const CqdGrayT&, const CqdGrayT&) = default;
};

static_assert(sizeof(CqdGrayT<unsigned char>) == 1 && sizeof(CqdGrayT<unsigned short>) == 2);
static_assert(sizeof(CqdGrayT<float>) == 4);
