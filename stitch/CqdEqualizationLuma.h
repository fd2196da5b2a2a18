// The luma the exposure equalisers index their look-up tables with (video-range weights, so that
// 0..255 maps into 16..235). Callers truncate it to an integer table index.
#pragma once

inline double CqdEqualizationLuma(double r, double g, double b) {
    return 16 + 0.25678906 * r + 0.50412891 * g + 0.09790625 * b;
}
