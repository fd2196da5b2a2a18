// Least-squares solutions of A x = 0 under a unit-length constraint, through the
// eigenvectors of AᵀA (LAPACK DSYEV): the global rotation estimate of a stitch group
// is solved this way.
#pragma once

#include "geometry/mthMatrix.h"
#include "geometry/mthVector.h"

// x (dimension = logical columns of A) becomes the unit eigenvector of AᵀA (or of A
// itself when symmetric is set) with the smallest eigenvalue magnitude. Returns how
// well it is separated, |λ2/λmin| with λ2 the next smallest eigenvalue (+∞ when λmin
// is 0, 1.0 when both are 0), or -1 on failure.
double mthSolveAxEqualsZero(MthMatrix a, MthVector* x, int symmetric);
// Minimises |A x| with only the components of x that are non-zero on entry held to
// unit length together; the others are free. 0 on success, -1 on failure.
int mthSolveAxEqualsZeroNormalized(MthMatrix a, MthVector* x);
