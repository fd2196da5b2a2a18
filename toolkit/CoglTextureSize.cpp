/*
 * Computes power-of-two texture sizes by pure arithmetic, for the registry with the used part and
 * for the GL views as a size alone.
 */
#include "toolkit/CoglTextureSize.h"

#include <algorithm>

int CoglPowerOfTwoCeil(int n) {
    // Doubling stops at 2^30, the largest power an int holds, so a larger n gets 2^30.
    int p = 1;
    while (p < n && p <= (1 << 29)) p <<= 1;
    return p;
}

std::uint32_t PowerOfTwoFloor(std::uint32_t n) {
    if (n == 0) return 0;
    // Comparing with n / 2 keeps the doubling from overflowing: for 100 it ends at 64, as 64
    // exceeds 50.
    std::uint32_t p = 1;
    while (p <= n / 2) p <<= 1;
    return p;
}

CoglTextureFit CoglFitTexture(int imageWidth, int imageHeight, int maxTextureSize) {
    CoglTextureFit fit;
    fit.textureWidth = std::min(CoglPowerOfTwoCeil(imageWidth), maxTextureSize);
    fit.textureHeight = std::min(CoglPowerOfTwoCeil(imageHeight), maxTextureSize);
    fit.usedWidth = std::min(imageWidth, fit.textureWidth);
    fit.usedHeight = std::min(imageHeight, fit.textureHeight);
    return fit;
}

CqdSize CmvGLViewTextureSize(int imageWidth, int imageHeight, int limit, int maxTextureSize) {
    if (imageWidth < 1 || imageHeight < 1 || maxTextureSize < 1) return CqdSize(0, 0);
    // The largest side allowed: the user's size, a power of two at most, within what OpenGL takes.
    const int largest =
        static_cast<int>(PowerOfTwoFloor(static_cast<std::uint32_t>(std::clamp(limit, 1, maxTextureSize))));
    const auto side = [largest](int imageSide) { return std::min(CoglPowerOfTwoCeil(imageSide), largest); };
    return CqdSize(side(imageWidth), side(imageHeight));
}
