// Deriche's recursive filters (smoothing parameter α = 1) and the image gradients and smoothing
// of the corner detector built from them. A recursive filter costs the same few operations per
// sample whatever its scale: a causal pass down each line and an anticausal pass back up, with
// coefficients and both passes in single precision, which the corner positions depend on.
//
//     CqdImageGrayF gx(w, h), gy(w, h);
//     HarrisGradientX(grey, gx);   // derivative along rows, smoothed along columns
//     HarrisGradientY(grey, gy);
#pragma once

#include "image/CqdImage.h"

// The coefficients of one filter: causal numerator (n0, n1), anticausal numerator (m1, m2),
// feedback (d1, d2) and the output scale of odd orders.
struct DericheCoefficientSet {
    double n0 = 0, n1 = 0;
    double m1 = 0, m2 = 0;
    double d1 = 0, d2 = 0;
    double scale = 1;
};

// Order 0 smooths (a constant stays constant), order 1 differentiates (a unit ramp gives 1),
// order 2 takes the second derivative. Another order gives the zero filter.
DericheCoefficientSet DericheCoefficients(int order);

enum DericheDirection : int {
    kAlongRows = 0,
    kAlongColumns = 1,
};

// Filters every row (kAlongRows) or every column of a gray8, gray16 or float source into a float
// destination of the same size; source and destination may be the same float image. False, with
// the destination unchanged, for another source type, a size mismatch or an unknown direction.
bool DericheFilter(const CqdImage& source, int order, int direction, CqdImageGrayF& destination);

// The corner detector's gradients of a one-channel picture (gray8, gray16 or float): x is the
// derivative along rows then smoothed along columns, y smoothed along rows then differentiated
// along columns. SmoothImage smooths a float image both ways (in place when both are one image).
bool HarrisGradientX(const CqdImage& source, CqdImageGrayF& destination);
bool HarrisGradientY(const CqdImage& source, CqdImageGrayF& destination);
bool SmoothImage(const CqdImageGrayF& source, CqdImageGrayF& destination);
