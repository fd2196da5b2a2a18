// Deriche's fourth-order recursive approximation of the Gaussian and of its first and second
// derivatives at any scale σ: a causal recursion down the line and an anticausal one back up,
// four terms each, whose sum is the filtered line. The cost per sample does not grow with σ,
// which is why the patch matcher's Laplacian-of-Gaussian prefilter is built from it.
//
//     const RecursiveGaussian d2 = RecursiveGaussianCoefficients(2.0, 2);
//     RecursiveFilterLine(d2, samples, filtered, count);  // second derivative at σ = 2
#pragma once

#include <cstddef>

// The coefficients of one filter: causal numerator n (taps x[i] … x[i−3]), anticausal numerator
// m (taps x[i+1] … x[i+4]) and the feedback d shared by both passes (y[i∓1] … y[i∓4]). Output
// scaling is folded into the numerators.
struct RecursiveGaussian {
    double n[4] = {0, 0, 0, 0};
    double m[4] = {0, 0, 0, 0};
    double d[4] = {0, 0, 0, 0};
};

// Order 0 smooths with a unit-area Gaussian of standard deviation σ pixels, order 1 gives its
// first derivative and order 2 its second, per pixel. The published constants approximate the
// Gaussian closely (order 0 keeps a constant to 1e-4) and its derivatives to a few per cent.
// Another order, or σ not above 0, gives the zero filter.
RecursiveGaussian RecursiveGaussianCoefficients(double sigma, int order);

// Filters `length` samples of `in` into `out` (which must not overlap it): both passes start from
// rest, as if the line were continued by zeros on both sides. Allocates nothing.
void RecursiveFilterLine(const RecursiveGaussian& filter, const double* in, double* out, std::ptrdiff_t length);
