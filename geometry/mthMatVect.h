// Matrix-vector products of the numerical library (over BLAS DGEMV) and the
// assembly of vectors into the columns of a matrix. A Ref function writes into a
// result the caller allocated and returns 1, or 0 after a diagnostic message;
// its allocating twin returns a new record, nil on failure.
#pragma once

#include "geometry/mthMatrix.h"
#include "geometry/mthVector.h"

// result = M·v.
int mthMatVectMultRef(MthMatrix m, MthVector v, MthVector* result);
MthVector mthMatVectMult(MthMatrix m, MthVector v);
// result = vᵀ·M, that is Mᵀ·v.
int mthVectMatMultRef(MthVector v, MthMatrix m, MthVector* result);
MthVector mthVectMatMult(MthVector v, MthMatrix m);
// A dim x count matrix whose column k is vectors[k]; nil when the dimensions differ.
MthMatrix mthVectToMatCol(const MthVector* vectors, int count);
