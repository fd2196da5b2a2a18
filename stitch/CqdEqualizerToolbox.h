// The equaliser's toolbox: colour-space conversions, histogram matching of whole channels,
// sharpening, chroma keying and the patch matching of two shots, kept beside the equaliser though
// nothing in the programs calls them yet. (The variants of the per-neighbour table are members of
// the 8-bit colour equaliser, CqdImageEqualizer.h.) Pictures are 8-bit colour unless said
// otherwise; a picture of another type or size gives false or null and changes nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "geometry/CqdMatrix33.h"
#include "image/CqdImage.h"
#include "stitch/CqdImageLMS.h"

// BT.601 in the video range: Y as the equalisers' luma, Cb and Cr about 128.
struct CqdYCbCr {
    double y, cb, cr;
};
CqdYCbCr RGBToYCbCrPixel(double r, double g, double b);
// Y, Cb and Cr of every pixel in the red, green and blue channels of `out` (of the picture's size),
// truncated and clamped to 0..255.
bool RGBToYCbCrImage(const CqdImage& image, CqdImage& out);
// The inverse, clamped to 0..255.
bool YCbCrToRGBImage(const CqdImage& image, CqdImage& out);
// The picture with the luma of every pixel in its red channel.
bool LumaToRedChannel(const CqdImage& image, CqdImage& out);

// Picture 2 with each channel remapped so that its histogram over the mask's non-zero pixels
// matches picture 1's there: level v goes to the first level i with trunc(C1[i] × 10000 + 1) ≥
// trunc(C2[v] × 10000), C being the cumulative histograms scaled to 255. The mask is gray8; all
// three of one size. Null for other pictures; without a mask pixel, a copy of picture 2.
std::unique_ptr<CqdImageRGB8> MatchChannelHistogramsMasked(const CqdImage& image1, const CqdImage& image2,
                                                           const CqdImage& mask);

// Sharpens one pixel of a gray8 or colour picture: each channel becomes (v − x × mean of its 3 × 3
// neighbourhood within the picture) / (1 − x), clamped to 0..255. False for x = 1 or a pixel
// outside.
bool SharpenPixel(CqdImage& image, double x, int column, int row);

// Copies into `output` every pixel of `image` whose chroma, after a 3 × 3 box blur, lies farther
// than sqrt(limit) from the key's (Cb in bits 0-7, Cr in bits 8-15): what is not the keyed
// background. Other pixels of the output stay as they are.
bool ChromaKeyCopy(const CqdImage& image, uint32_t key, double limit, CqdImage& output);

// Every position multiplied by the factor.
void ScalePointMap(CqdPointMap& points, double factor);

// Refines where the points of picture a lie in picture b with the patch matcher, starting from
// their images through h (a to b). `matched` receives the points found; returns their count.
int MatchShotPatches(const CqdImage& a, const CqdImage& b, const CqdMatrix33& h, const CqdPointMap& points,
                     CqdPointMap& matched);
