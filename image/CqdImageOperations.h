// Whole-image operations in place: rebuilding one field of an interlaced video frame, and
// exchanging red and blue to turn red-first pixels into the blue-first order of the images.
#pragma once

#include "image/CqdImage.h"

// Keeps the even rows (keepEven) or the odd rows and rebuilds the other field from its
// neighbours: by averaging, or with averagingOnly clear by a four-tap filter. Float images and
// images under 6 rows are left unchanged.
void DeInterlaceFields(CqdImage& image, bool keepEven, bool averagingOnly);

// Exchanges the red and blue channels of every pixel; grey images stay as they are. False for
// float images.
bool SwapRedBlue(CqdImage& image);
