// The luma the exposure equalisers index their look-up tables with (video-range weights, so that
// 0..255 maps into 16..235), and its readings of the packed pixel layouts. Callers truncate it to
// an integer table index.
#pragma once

#include <cstdint>

// What turns a luma correction into a channel correction (255 / 219, video range to full range).
inline constexpr double kEqualizationGain = 1.1643828125;

inline double LuminanceFromRGB(double r, double g, double b) {
    return 16 + 0.25678906 * r + 0.50412891 * g + 0.09790625 * b;
}
inline double LuminanceFromGray8(uint8_t v) { return LuminanceFromRGB(v, v, v); }
// The whole 16-bit value goes in, so the result runs up to about 56300: tables of 256 entries are
// indexed with the luma of the high byte instead.
inline double LuminanceFromGray16(uint16_t v) { return LuminanceFromRGB(v, v, v); }
// 0x00RRGGBB.
inline double LuminanceFromRGB32(uint32_t v) { return LuminanceFromRGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); }
inline double LuminanceFromRGBA32(uint32_t v) { return LuminanceFromRGB32(v); }
// Three 16-bit channels packed as a = B + 65536·G and b = R.
inline double LuminanceFromRGB48(uint32_t a, uint32_t b) { return LuminanceFromRGB(b & 0xFFFF, a / 65536, a & 0xFFFF); }
inline double LuminanceFromRGBA64(uint32_t a, uint32_t b) { return LuminanceFromRGB48(a, b); }
