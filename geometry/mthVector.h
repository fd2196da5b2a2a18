// Dense double vectors of the numerical library: a dimension and a value array,
// passed by value. Failures send one line starting with the function's name to the
// diagnostic sink (core/CqdDiagnostics.h) and return the nil record; the holder
// releases values with mthVectFree.
#pragma once

#include <cstdio>

struct MthVector {
    int dim;
    double* values;

    // Conveniences for code that keeps vectors as members: allocate into this record
    // (values not cleared) and release.
    void Alloc(int n);
    void Free();
};

inline constexpr MthVector MTH_VECT_NIL = {0, nullptr};

inline bool mthVectIsNil(const MthVector& v) { return v.values == nullptr || v.dim < 1; }

MthVector mthVectorAlloc(int n, int zero);
MthVector mthVectorAllocZero(int n);
void mthVectFree(MthVector* v);
double* mthVectCoeff(MthVector v, int i);
double* mthVectCoeff77(MthVector v, int i);
MthVector mthVectFromList(int n, ...);
MthVector mthVectFromArray(const double* array, int n);
MthVector mthVectWrapArray(double* array, int n);
void mthVectFprintf(FILE* file, MthVector v);
// mthVectFprintf into the diagnostic sink.
void mthVectDisplay(MthVector v);
