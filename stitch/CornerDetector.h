// Harris corners of a picture, with a non-maximum-suppression radius searched so that about a
// requested number of corners comes out. The response is computed in overlapping 512-pixel tiles
// (so memory stays bounded whatever the picture's size), an 11-pixel border of the picture keeps
// response 0, and corners are the local maxima of the response above 1.0 within a square of the
// radius, placed to a fraction of a pixel by a quadratic fit of their 3x3 neighbourhood. In a
// noisy picture the threshold rises above what its noise alone gives.
//
//     CornerMap corners;
//     int radius = 0, nextId = firstId;
//     DetectCorners(shotImage, 400, 20, 200, 1000, radius, corners, nextId, false, PictureNoise(shotImage));
#pragma once

#include <map>

#include "image/CqdImage.h"

struct CornerPoint {
    double x = 0;  // pixels of the searched image, along a row
    double y = 0;  // down the rows
    double response = 0;
};

// Point id to corner; ids come from the caller's counter in the order the maxima are found.
using CornerMap = std::map<int, CornerPoint>;

// The Harris response R = Sxx·Syy − Sxy² − 0.04·(Sxx + Syy)² of a gray8 or gray16 tile into a
// float image of its size (reallocated when the size differs); false for other types or when
// memory runs out.
bool HarrisResponse(const CqdImage& greyTile, CqdImageGrayF& response);

// The response of a whole picture of any integer type, tile by tile, in a float image of its size
// (reallocated when the size differs): zero where no tile's kept part reaches. False for a float
// picture or when memory runs out.
bool ComputeCornerResponse(const CqdImage& image, CqdImageGrayF& response);

// The deviation, in 8-bit levels, of the noise of a picture of any integer type, from the median
// of its grey pixels' absolute second differences: 0.2 to 1.7 in clean photographs from a camera
// at half their size or more, up to 3.5 in small copies of busy scenes, about s for white noise of
// deviation s. A picture whose finest detail is as random as noise
// (gravel or leaves a pixel across, filling it) measures as noisy. 0 for a float picture or when
// memory runs out.
double PictureNoise(const CqdImage& image);

// Finds the corners of a gray8, RGB8, RGBA8, gray16, RGB16 or RGBA16 picture and adds one entry
// per corner to `corners`, under ids nextId, nextId + 1, ...; nextId is advanced past them. With
// tolerance >= 0 the suppression radius is searched (starting from `radius`, or from a radius for
// the picture's area when below 1) and left in `radius`; a negative tolerance uses `radius` as it
// is. False, with nothing added, for another pixel type or when memory runs out; a picture
// smaller than a tile's 22 pixels has response 0 everywhere and so no corners. `noise` is the
// picture's (PictureNoise; of the full picture when this one is reduced from it): a response must
// also stand above what that noise gives, so that corners stay on the scene and not on the grain
// of a plain sky or wall, which differs from shot to shot.
bool DetectCorners(const CqdImage& image, int target, int tolerancePercent, int minimum, int maximum, int& radius,
                   CornerMap& corners, int& nextId, bool integerPositions, double noise = 0.0);

// Searches the radius whose count of maxima lies within tolerancePercent of target and above
// minimum: proportional steps, then interpolation between a radius giving too many and one giving
// too few, then the better of the two. True when the radius left in `radius` is within tolerance.
bool ChooseSuppressionRadius(const CqdImageGrayF& response, int target, int tolerancePercent, int minimum, int maximum,
                             int& radius);

// Counts the local maxima above `threshold` (ties with equal neighbours count) within the square
// of `radius` into `counter`, and stores each in `corners` under the counter's value when a map
// is given. Maxima lie at least `radius` pixels inside the image.
void CollectLocalMaxima(const CqdImageGrayF& response, CornerMap* corners, double threshold, int radius, int& counter,
                        bool integerPositions);
