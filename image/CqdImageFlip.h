// Reorienting a freshly read image in place, for file formats whose rows or pixels may run the
// other way than the images' top-row-first, left-to-right order.
#pragma once

#include "image/CqdImage.h"

// Row i takes what row (height - 1 - i) held.
void FlipImageRows(CqdImage& image);
// The pixels of every row in reverse order.
void MirrorImageRows(CqdImage& image);
