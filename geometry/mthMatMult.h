// Matrix product (BLAS DGEMM), determinant and inverse (LAPACK DGETRF and DGETRI)
// of library matrices. Ref functions write into an allocated C-order result and
// return 1, or 0 after a diagnostic message that leaves the result unchanged;
// the allocating twins return nil on failure.
#pragma once

#include "geometry/mthMatrix.h"

int mthMatMultRef(MthMatrix a, MthMatrix b, MthMatrix* c);
MthMatrix mthMatMult(MthMatrix a, MthMatrix b);
// 0.0 after a message when M is not square; 0.0 for a singular matrix.
double mthMatDeterminant(MthMatrix m);
int mthMatInverseRef(MthMatrix m, MthMatrix* result);
MthMatrix mthMatInverse(MthMatrix m);
// Not provided: prints a message and returns nil.
MthMatrix mthMatAdjoint(MthMatrix m);
