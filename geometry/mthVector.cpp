/*
 * Builds, addresses, prints and releases heap-backed vectors. The allocating builders go through
 * mthVectorAlloc, so a bad size or a failed allocation reaches their callers as the nil record,
 * which the accessors then reject. Records are plain copies that share one array, so a single
 * holder releases it, and pointers from the accessors last only until then.
 */
#include "geometry/mthVector.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "core/CqdDiagnostics.h"

// Overwrites the record without releasing what it held, so a record that still owns an array needs
// Free first. After a failure it is nil.
void MthVector::Alloc(int n) { *this = mthVectorAlloc(n, 0); }

// Freeing leaves dim at 0, so a second call does nothing.
void MthVector::Free() {
    if (dim != 0) mthVectFree(this);
}

MthVector mthVectorAlloc(int n, int zero) {
    if (n < 1) {
        CqdDiagnostic("mthVectorAlloc: bad dimension (%d)\n", n);
        return MTH_VECT_NIL;
    }
    MthVector local = {n, static_cast<double*>(zero ? std::calloc(static_cast<std::size_t>(n), sizeof(double))
                                                    : std::malloc(sizeof(double) * static_cast<std::size_t>(n)))};
    if (local.values == nullptr) {
        CqdDiagnostic("mthVectorAlloc: local.values is NULL (maybe memory allocation failed)\n");
        return MTH_VECT_NIL;
    }
    return local;
}

MthVector mthVectorAllocZero(int n) { return mthVectorAlloc(n, 1); }

void mthVectFree(MthVector* v) {
    if (v == nullptr) return;
    // std::free accepts null. Only this record becomes nil; other copies of it still hold the
    // released pointer.
    std::free(v->values);
    *v = MTH_VECT_NIL;
}

double* mthVectCoeff(MthVector v, int i) {
    if (mthVectIsNil(v)) {
        CqdDiagnostic("%s : vector is MTH_VECT_NIL\n", "mthVectCoeff");
        return nullptr;
    }
    if (i < 0 || i >= v.dim) {
        CqdDiagnostic("mthVectCoeff: element (%d) out of bound (dimension = %d)\n", i, v.dim);
        return nullptr;
    }
    return v.values + i;
}

// One-based counterpart of mthVectCoeff: with dim 3, i = 1 gives values[0] and i = 3 gives
// values[2].
double* mthVectCoeff77(MthVector v, int i) {
    if (mthVectIsNil(v)) {
        CqdDiagnostic("%s : vector is MTH_VECT_NIL\n", "mthVectCoeff77");
        return nullptr;
    }
    if (i < 1 || i > v.dim) {
        CqdDiagnostic("mthVectCoeff77: element (%d) out of bound (dimension = %d)\n", i, v.dim);
        return nullptr;
    }
    return v.values + i - 1;
}

// Each of the n arguments must have type double, since va_arg reads them as such: pass 1.0, not 1.
MthVector mthVectFromList(int n, ...) {
    MthVector v = n >= 1 ? mthVectorAllocZero(n) : MTH_VECT_NIL;
    if (mthVectIsNil(v)) {
        CqdDiagnostic("%s : vector is MTH_VECT_NIL\n", "mthVectFromList");
        return MTH_VECT_NIL;
    }
    va_list args;
    va_start(args, n);
    for (int i = 0; i < n; ++i) v.values[i] = va_arg(args, double);
    va_end(args);
    return v;
}

MthVector mthVectFromArray(const double* array, int n) {
    MthVector v = (array != nullptr && n >= 1) ? mthVectorAlloc(n, 0) : MTH_VECT_NIL;
    if (mthVectIsNil(v)) {
        CqdDiagnostic("%s : vector is MTH_VECT_NIL\n", "mthVectFromArray");
        return MTH_VECT_NIL;
    }
    std::memcpy(v.values, array, sizeof(double) * static_cast<std::size_t>(n));
    return v;
}

// Shares the caller's array instead of copying it, so writes show on both sides. Pass the result
// to mthVectFree only if the array came from malloc or calloc.
MthVector mthVectWrapArray(double* array, int n) { return {n, array}; }

void mthVectFprintf(FILE* file, MthVector v) {
    if (v.dim < 1) {
        CqdDiagnostic("mthVectFprintf: bad dimensions (%d)\n", v.dim);
        return;
    }
    if (v.values == nullptr) {
        CqdDiagnostic("%s : vector is MTH_VECT_NIL\n", "mthVectFprintf");
        return;
    }
    std::fprintf(file, "Dimension: %d\n", v.dim);
    for (int i = 0; i < v.dim; ++i) std::fprintf(file, "%g ", v.values[i]);
    std::fprintf(file, "\n");
}

void mthVectDisplay(MthVector v) {
    CqdDiagnosticPrint([&](std::FILE* stream) { mthVectFprintf(stream, v); });
}
