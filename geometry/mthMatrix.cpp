/*
 * Creates, frees, indexes and prints the matrix records used by the library. A record carries its
 * stored shape, a storage-order flag and a pointer to its values. Allocation and array copies
 * produce records that own heap memory, while the wrapping functions merely point at the caller's
 * array. Failures print a diagnostic and yield a nil record or a null pointer.
 */
#include "geometry/mthMatrix.h"

#include <cstdlib>
#include <cstring>

#include "core/CqdDiagnostics.h"

namespace {

// r·c values, or null when the product does not fit or memory is short.
double* AllocValues(int rows, int cols, bool zero) {
    // The product is taken in size_t, since 50000 x 50000 = 2,500,000,000 would overflow a 32-bit
    // int. The limit is divided rather than the count multiplied, so the test itself cannot
    // overflow.
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    if (count > static_cast<std::size_t>(-1) / sizeof(double)) return nullptr;
    return static_cast<double*>(zero ? std::calloc(count, sizeof(double)) : std::malloc(count * sizeof(double)));
}

double* Coeff(const MthMatrix& m, int i, int j, const char* name) {
    if (mthMatIsNil(m)) {
        CqdDiagnostic("%s : matrix is MTH_MAT_NIL\n", name);
        return nullptr;
    }
    return m.At(i, j);
}

}  // namespace

// The old record is overwritten without being freed, so a record that owns values needs Free
// first.
void MthMatrix::Alloc(int nrows, int ncols) { *this = mthMatAlloc(nrows, ncols, 0); }

void MthMatrix::Free() { mthMatFree(this); }

void MthMatrix::Zero() {
    if (values) std::memset(values, 0, sizeof(double) * static_cast<std::size_t>(rows) * cols);
}

MthMatrix mthMatAlloc(int rows, int cols, int zero) {
    if (rows < 1 || cols < 1) {
        CqdDiagnostic("mthMatAlloc: bad dimensions %dx%d\n", rows, cols);
        return MTH_MAT_NIL;
    }
    MthMatrix local = {rows, cols, 0, AllocValues(rows, cols, zero != 0)};
    if (local.values == nullptr) {
        CqdDiagnostic("mthMatAlloc: local.values is NULL (maybe memory allocation failed)\n");
        return MTH_MAT_NIL;
    }
    return local;
}

MthMatrix mthMatAllocZero(int rows, int cols) { return mthMatAlloc(rows, cols, 1); }

void mthMatFree(MthMatrix* m) {
    if (m == nullptr) return;
    // Resetting the record makes a second call on it harmless, but other copies of the record
    // still hold the freed pointer.
    std::free(m->values);
    *m = MTH_MAT_NIL;
}

double* mthMatCoeff(MthMatrix m, int i, int j) {
    if (mthMatIsNil(m)) return Coeff(m, i, j, "mthMatCoeff");
    if (i < 0 || j < 0 || i >= mthMatRows(m) || j >= mthMatCols(m)) {
        CqdDiagnostic("mthMatCoeff: element (%d,%d) out of bounds (dimensions = %dx%d)\n", i, j, mthMatRows(m),
                      mthMatCols(m));
        return nullptr;
    }
    // The pointer leads into the matrix's own storage, so writing through it changes the matrix.
    return m.At(i, j);
}

double* mthMatCoeff77(MthMatrix m, int i, int j) {
    if (mthMatIsNil(m)) return Coeff(m, i, j, "mthMatCoeff77");
    if (i < 1 || j < 1 || i > mthMatRows(m) || j > mthMatCols(m)) {
        CqdDiagnostic("mthMatCoeff77: element (%d,%d) out of bounds (dimensions = %dx%d)\n", i, j, mthMatRows(m),
                      mthMatCols(m));
        return nullptr;
    }
    // Indices here start at 1 as in Fortran: in a 3x2 matrix the last element is (3,2), which
    // mthMatCoeff calls (2,1).
    return m.At(i - 1, j - 1);
}

namespace {

MthMatrix CopyArray(const double* array, int rows, int cols, int transposed, const char* name) {
    MthMatrix m = {rows, cols, transposed, nullptr};
    if (array != nullptr && rows >= 1 && cols >= 1) m.values = AllocValues(rows, cols, false);
    if (m.values == nullptr) {
        CqdDiagnostic("%s : matrix is MTH_MAT_NIL\n", name);
        return MTH_MAT_NIL;
    }
    // The values are copied in the order they stand, rows * cols of them without gaps; the flag
    // alone records how to read them.
    std::memcpy(m.values, array, sizeof(double) * static_cast<std::size_t>(rows) * cols);
    return m;
}

}  // namespace

MthMatrix mthMatFromCArray(const double* array, int rows, int cols) {
    return CopyArray(array, rows, cols, 0, "mthMatFromCArray");
}

// Nothing is checked or copied: the array must outlive the record, and mthMatFree on the record
// would pass it to free.
MthMatrix mthMatWrapCArray(double* array, int rows, int cols) { return {rows, cols, 0, array}; }

MthMatrix mthMatFromFArray(const double* array, int rows, int cols) {
    return CopyArray(array, rows, cols, 1, "mthMatFromFArray");
}

MthMatrix mthMatWrapFArray(double* array, int rows, int cols) { return {rows, cols, 1, array}; }

void mthMatFormatFprintf(FILE* file, const char* format, MthMatrix m) {
    const int rows = mthMatRows(m), cols = mthMatCols(m);
    if (rows < 1 || cols < 1) {
        CqdDiagnostic("mthMatDisplay: bad dimensions (%dx%d)\n", rows, cols);
        return;
    }
    if (m.values == nullptr) {
        CqdDiagnostic("%s : matrix is MTH_MAT_NIL\n", "mthMatFormatFprintf");
        return;
    }
    std::fprintf(file, "Dimensions: %dx%d (transposed=%d)\n", rows, cols, m.transposed);
    for (int i = 0; i < rows; ++i) {
        // format is applied to one double at a time, so it must hold exactly one floating-point
        // conversion and its own separator.
        for (int j = 0; j < cols; ++j) std::fprintf(file, format, *m.At(i, j));
        std::fprintf(file, "\n");
    }
}

void mthMatFprintf(FILE* file, MthMatrix m) { mthMatFormatFprintf(file, "%g ", m); }

void mthMatDisplay(MthMatrix m) {
    CqdDiagnosticPrint([&](std::FILE* stream) { mthMatFprintf(stream, m); });
}
