/*
 * Transposes matrices and changes their storage order. A logical transpose just inverts the flag,
 * on a copy or in place, while the other functions go through one routine that physically swaps
 * stored rows and columns. Swapping the data and also inverting the flag leaves the logical matrix
 * unchanged, which is how the two order-restoring functions work.
 */
#include "geometry/mthMatTrp.h"

#include <cstdlib>
#include <cstring>

#include "core/CqdDiagnostics.h"

namespace {

MthMatrix CopyOf(const MthMatrix& m, const char* name) {
    MthMatrix copy = mthMatIsNil(m) ? MTH_MAT_NIL : mthMatAlloc(m.rows, m.cols, 0);
    if (mthMatIsNil(copy)) {
        CqdDiagnostic("%s : matrix is MTH_MAT_NIL\n", name);
        return MTH_MAT_NIL;
    }
    copy.transposed = m.transposed;
    std::memcpy(copy.values, m.values, sizeof(double) * static_cast<std::size_t>(m.rows) * m.cols);
    return copy;
}

// The stored values rearranged: new stored [j][i] = old stored [i][j].
double* Rearranged(const MthMatrix& m) {
    double* out = static_cast<double*>(std::malloc(sizeof(double) * static_cast<std::size_t>(m.rows) * m.cols));
    if (out == nullptr) return nullptr;
    // Stored 2x3 values {1, 2, 3, 4, 5, 6} become 3x2 {1, 4, 2, 5, 3, 6}.
    for (int i = 0; i < m.rows; ++i)
        for (int j = 0; j < m.cols; ++j) out[j * m.rows + i] = m.values[i * m.cols + j];
    return out;
}

// Both storage orders come down to rearranging the values and flipping the flag.
int Restore(MthMatrix* m, const char* name) {
    double* values = (m != nullptr && !mthMatIsNil(*m)) ? Rearranged(*m) : nullptr;
    if (values == nullptr) {
        CqdDiagnostic("%s : matrix is MTH_MAT_NIL\n", name);
        return 0;
    }
    // The old values go only once the new ones exist, so a failure leaves the matrix intact. The
    // record must own heap memory, because its values are passed to free.
    std::free(m->values);
    *m = {m->cols, m->rows, !m->transposed, values};
    return 1;
}

}  // namespace

MthMatrix mthMatTranspose(MthMatrix m) {
    MthMatrix t = CopyOf(m, "mthMatTranspose");
    if (!mthMatIsNil(t)) t.transposed = !m.transposed;
    return t;
}

void mthMatTransposeInPlace(MthMatrix* m) {
    if (m != nullptr) m->transposed = !m->transposed;
}

MthMatrix mthMatForceTranspose(MthMatrix m) {
    double* values = mthMatIsNil(m) ? nullptr : Rearranged(m);
    if (values == nullptr) {
        CqdDiagnostic("%s : matrix is MTH_MAT_NIL\n", "mthMatForceTranspose");
        return MTH_MAT_NIL;
    }
    return {m.cols, m.rows, m.transposed, values};
}

int mthMatCify(MthMatrix* m) {
    // A matrix already in C order returns without allocating; a null or nil one falls through to
    // Restore, which reports it.
    if (m != nullptr && !mthMatIsNil(*m) && !m->transposed) return 1;
    return Restore(m, "mthMatCify");
}

int mthMatFortranify(MthMatrix* m) {
    if (m != nullptr && !mthMatIsNil(*m) && m->transposed) return 1;
    return Restore(m, "mthMatFortranify");
}
