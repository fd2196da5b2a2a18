// Transposition and storage order of library matrices. A transpose normally only
// flips the transposed flag; Cify and Fortranify rewrite the values when a caller
// needs one storage order whatever the flag says.
#pragma once

#include "geometry/mthMatrix.h"

// A copy of the stored values with the flag inverted: the logical transpose.
MthMatrix mthMatTranspose(MthMatrix m);
void mthMatTransposeInPlace(MthMatrix* m);
// The logical transpose with the data physically rearranged and M's flag kept.
MthMatrix mthMatForceTranspose(MthMatrix m);
// Store the logical matrix in C order with the flag clear; 1 on success, 0 on failure.
int mthMatCify(MthMatrix* m);
// Store the logical matrix in Fortran order with the flag set; 1 on success, 0 on failure.
int mthMatFortranify(MthMatrix* m);
