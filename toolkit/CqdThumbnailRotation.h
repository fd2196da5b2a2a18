// Orientation codes of shots as the image strip turns thumbnails: 0 none, 1 a quarter turn
// counter-clockwise, 2 a quarter turn clockwise, 3 a half turn, 4 mirrored left-right, 5 mirrored
// top-bottom.
#pragma once

#include <memory>

#include "image/CqdImage.h"

// The RGBA8 image turned by the code; null for another pixel type or an unknown code (0 gives a copy).
std::unique_ptr<CqdImageRGBA8> CqdRotateThumbnail(const CqdImage& image, int code);
// The code that turns an image back: the quarter turns undo each other, the rest themselves.
int CqdInverseRotation(int code);
