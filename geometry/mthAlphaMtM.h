// alpha·Mᵀ·M of a library matrix (BLAS DSYRK on one triangle, then mirrored), the
// normal-equation matrix of the linear problems of the stitching engine.
#pragma once

#include "geometry/mthMatrix.h"

int mthAlphaMtMRef(MthMatrix m, double alpha, MthMatrix* result);
MthMatrix mthAlphaMtM(MthMatrix m, double alpha);
