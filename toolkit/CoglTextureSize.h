// How images are fitted into power-of-two OpenGL textures, by the two users of textures:
//
// - the texture registry of a rendering context (CoglListSpace) keeps the whole image: each side
//   of the texture is the smallest power of two that holds the image side, within the largest
//   size OpenGL allows, and an image larger than that is resampled down to it; the image then
//   fills the lower-left part of the texture, which the texture matrix maps coordinates onto;
// - the GL views of the program (CmvGLView) fit each side of a shot into the smallest power of two
//   that holds it, but never beyond the size the user chose ("MV-3DTextureSize") or what OpenGL
//   takes: the user trades detail for texture memory, and a shot keeps its detail up to there.
#pragma once

#include <cstdint>

#include "core/CqdSize.h"

struct CoglTextureFit {
    // The power-of-two texture.
    int textureWidth = 0;
    int textureHeight = 0;
    // The part of it the image occupies (the image itself, or its resampled copy).
    int usedWidth = 0;
    int usedHeight = 0;

    // The fractions of the texture the image covers, per axis.
    double SScale() const { return textureWidth > 0 ? double(usedWidth) / textureWidth : 1.0; }
    double TScale() const { return textureHeight > 0 ? double(usedHeight) / textureHeight : 1.0; }
    bool operator==(const CoglTextureFit&) const = default;
};

// The smallest power of two that is at least n; 1 for n below 2.
int CoglPowerOfTwoCeil(int n);
// The largest power of two not above n, for n of at least 1; 0 for 0.
std::uint32_t PowerOfTwoFloor(std::uint32_t n);

// The registry's texture for an image of the given size.
CoglTextureFit CoglFitTexture(int imageWidth, int imageHeight, int maxTextureSize);

// The texture of a GL view for an image of the given size: per side the smallest power of two that
// holds the image side, within the limit (down to a power of two) and the maximum. A limit below 1
// (a hand-edited preferences file) counts as 1. (0, 0) for an empty image or a maximum below 1.
CqdSize CmvGLViewTextureSize(int imageWidth, int imageHeight, int limit, int maxTextureSize);
