// Dense double matrices of the numerical library, as plain records passed by value.
// A record stores rows x cols values row by row; with the transposed flag set, the
// logical matrix is the transpose of the stored one, so the same memory serves as a
// C-order or a Fortran-order matrix and a transpose costs nothing. Failures send one
// line starting with the function's name to the diagnostic sink (core/CqdDiagnostics.h) and
// return a nil record.
// The holder of a record owns its values and releases them with mthMatFree.
#pragma once

#include <cstdio>

struct MthMatrix {
    int rows;
    int cols;
    int transposed;
    double* values;

    // Conveniences for code that keeps matrices as members: allocate into this record
    // (values not cleared), release, address an element by logical indices, clear.
    void Alloc(int nrows, int ncols);
    void Free();
    double* At(int row, int column) const {
        return transposed ? values + cols * column + row : values + cols * row + column;
    }
    void Zero();
};

inline constexpr MthMatrix MTH_MAT_NIL = {0, 0, 0, nullptr};

// True for a record without values or without a usable size.
inline bool mthMatIsNil(const MthMatrix& m) { return m.values == nullptr || m.rows < 1 || m.cols < 1; }
// Logical dimensions.
inline int mthMatRows(const MthMatrix& m) { return m.transposed ? m.cols : m.rows; }
inline int mthMatCols(const MthMatrix& m) { return m.transposed ? m.rows : m.cols; }

MthMatrix mthMatAlloc(int rows, int cols, int zero);
MthMatrix mthMatAllocZero(int rows, int cols);
void mthMatFree(MthMatrix* m);
double* mthMatCoeff(MthMatrix m, int i, int j);
double* mthMatCoeff77(MthMatrix m, int i, int j);
MthMatrix mthMatFromCArray(const double* array, int rows, int cols);
MthMatrix mthMatWrapCArray(double* array, int rows, int cols);
MthMatrix mthMatFromFArray(const double* array, int rows, int cols);
MthMatrix mthMatWrapFArray(double* array, int rows, int cols);
void mthMatFormatFprintf(FILE* file, const char* format, MthMatrix m);
void mthMatFprintf(FILE* file, MthMatrix m);
// mthMatFprintf into the diagnostic sink.
void mthMatDisplay(MthMatrix m);
