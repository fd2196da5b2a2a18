// Conversion between the six integer pixel types: the converting constructors of CqdImageT use
// ConvertImagePixels, and ConvertImageType brings the image in a holder into a set of accepted
// types given as a type mask (the OR of ImageTypeCode bits), replacing it when needed.
#pragma once

#include <memory>

#include "image/CqdImage.h"

// Fills `target` (already of the source's size) with the source's pixels converted to the
// target's type, row y from row y. Both must be integer types.
void ConvertImagePixels(const CqdImage& source, CqdImage& target);

// False for an empty holder, or when the memory for the converted image cannot be had (the
// holder then keeps its image). Masks outside the known set keep any image.
bool ConvertImageType(std::unique_ptr<CqdImage>& holder, int typeMask);

// The type ConvertImageType would convert an image of `type` to under `typeMask`, or `type`
// itself when the image is kept.
ImageTypeCode ConvertedImageType(ImageTypeCode type, int typeMask);
