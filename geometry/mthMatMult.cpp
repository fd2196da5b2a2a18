/*
 * Multiplies, inverts and takes determinants of matrices through BLAS and LAPACK without first
 * rearranging their storage. The product swaps its operands so that Fortran's column-major output
 * is already the C-order result. Determinant and inverse both factor a private copy with DGETRF,
 * which overwrites its input, and so leave the argument untouched. The allocating functions create
 * a zeroed result, let the Ref function check and fill it, and free it again if that fails.
 */
#include "geometry/mthMatMult.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/CqdDiagnostics.h"
#include "geometry/mthBlas.h"

namespace {

struct MatMultFreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using CBuffer = std::unique_ptr<T[], MatMultFreeDeleter>;

template <typename T>
CBuffer<T> AllocBuffer(std::size_t count) {
    // A count of 0 still asks for one element, because malloc(0) may return null and would look
    // like a failure.
    return CBuffer<T>(static_cast<T*>(std::malloc(sizeof(T) * (count ? count : 1))));
}

}  // namespace

// c must not share storage with a or b, since DGEMM writes the result while it is still reading
// the operands.
int mthMatMultRef(MthMatrix a, MthMatrix b, MthMatrix* c) {
    if (mthMatCols(a) != mthMatRows(b)) {
        CqdDiagnostic("%s: matrices have incompatible dimensions for multiplication\n", "mthMatMultRef");
        return 0;
    }
    if (mthMatIsNil(a) || mthMatIsNil(b)) {
        CqdDiagnostic("%s : matrix is MTH_MAT_NIL\n", "mthMatMultRef");
        return 0;
    }
    const int m = mthMatRows(a), n = mthMatCols(b), k = mthMatCols(a);
    if (c == nullptr || mthMatRows(*c) != m || mthMatCols(*c) != n) {
        CqdDiagnostic("mthMatMultRef: result is of dimensions %dx%d instead of %dx%d\n", c ? mthMatRows(*c) : 0,
                      c ? mthMatCols(*c) : 0, m, n);
        return 0;
    }
    if (c->values == nullptr || c->transposed) {
        CqdDiagnostic("mthMatMultRef: result must be allocated and in C order\n");
        return 0;
    }
    // Fortran sees the C-order result as its transpose, so compute Cᵀ = Bᵀ·Aᵀ; each
    // operand's flag decides whether BLAS reads it as stored or transposed.
    const char opB = b.transposed ? 'T' : 'N';
    const char opA = a.transposed ? 'T' : 'N';
    const double one = 1.0, zero = 0.0;
    // For C-order 2x3 times 3x4, n = 4, m = 2 and k = 3: Fortran multiplies a 4x3 by a 3x2 matrix
    // and writes 4x2 with leading dimension 4, which is the 2x4 product row by row. With beta 0
    // the old contents of c are ignored.
    dgemm_(&opB, &opA, &n, &m, &k, &one, b.values, &b.cols, a.values, &a.cols, &zero, c->values, &n, 1, 1);
    return 1;
}

MthMatrix mthMatMult(MthMatrix a, MthMatrix b) {
    const int m = mthMatRows(a), n = mthMatCols(b);
    // The result is allocated in C order, as mthMatMultRef demands, and belongs to the caller. A
    // nil operand gives nil, either here or through the checks in mthMatMultRef.
    MthMatrix c = (m >= 1 && n >= 1) ? mthMatAllocZero(m, n) : MTH_MAT_NIL;
    if (mthMatIsNil(c)) {
        CqdDiagnostic("%s : matrix is MTH_MAT_NIL\n", "mthMatMult");
        return MTH_MAT_NIL;
    }
    if (!mthMatMultRef(a, b, &c)) {
        mthMatFree(&c);
        return MTH_MAT_NIL;
    }
    return c;
}

// A nil matrix or a failed allocation also returns 0.0, so the value alone does not tell a failure
// from a singular matrix.
double mthMatDeterminant(MthMatrix m) {
    if (mthMatRows(m) != mthMatCols(m)) {
        CqdDiagnostic("%s : matrix is not square\n", "mthMatDeterminant");
        return 0.0;
    }
    if (mthMatIsNil(m)) {
        CqdDiagnostic("%s : matrix is MTH_MAT_NIL\n", "mthMatDeterminant");
        return 0.0;
    }
    const int n = m.rows;
    CBuffer<int> ipiv = AllocBuffer<int>(static_cast<std::size_t>(n));
    if (!ipiv) {
        CqdDiagnostic("mthMatDeterminant: ipiv is NULL (maybe memory allocation failed)\n");
        return 0.0;
    }
    CBuffer<double> a = AllocBuffer<double>(static_cast<std::size_t>(n) * n);
    if (!a) {
        CqdDiagnostic("mthMatDeterminant: a is NULL (maybe memory allocation failed)\n");
        return 0.0;
    }
    std::memcpy(a.get(), m.values, sizeof(double) * static_cast<std::size_t>(n) * n);
    // det(Mᵀ) = det(M): the storage order does not matter. A singular matrix leaves a
    // zero on U's diagonal, hence a zero determinant, so DGETRF's status is not needed.
    int info = 0;
    dgetrf_(&n, &n, a.get(), &n, ipiv.get(), &info);
    double det = 1.0;
    for (int i = 0; i < n; ++i) {
        // The determinant is the product of U's diagonal, as L has ones on its own; element i*n +
        // i is the diagonal in either storage order.
        det *= a[static_cast<std::size_t>(i) * n + i];
        // Pivot indices are 1-based, and each real row exchange flips the sign. For {0, 1, 1, 0}
        // the pivots are {2, 2}: only the first is an exchange, so the result is -1.
        if (ipiv[i] != i + 1) det = -det;
    }
    return det;
}

// The values are written last and from the copy, so result may share its storage with m. Unlike
// the product, the result takes over m's storage order and its own flag on entry does not matter.
int mthMatInverseRef(MthMatrix m, MthMatrix* result) {
    if (mthMatRows(m) != mthMatCols(m)) {
        CqdDiagnostic("%s : matrix is not square\n", "mthMatInverseRef");
        return 0;
    }
    if (result == nullptr || mthMatRows(*result) != mthMatRows(m) || mthMatCols(*result) != mthMatCols(m)) {
        CqdDiagnostic("mthMatInverseRef: result is of dimensions %dx%d instead of %dx%d\n",
                      result ? mthMatRows(*result) : 0, result ? mthMatCols(*result) : 0, mthMatRows(m), mthMatCols(m));
        return 0;
    }
    if (mthMatIsNil(*result) || mthMatIsNil(m)) {
        CqdDiagnostic("%s : matrix is MTH_MAT_NIL\n", "mthMatInverseRef");
        return 0;
    }
    const int n = m.rows;
    CBuffer<int> ipiv = AllocBuffer<int>(static_cast<std::size_t>(n));
    if (!ipiv) {
        CqdDiagnostic("mthMatInverseRef: ipiv is NULL (maybe memory allocation failed)\n");
        return 0;
    }
    // Work on a copy so that a failure leaves the result as the caller gave it.
    CBuffer<double> a = AllocBuffer<double>(static_cast<std::size_t>(n) * n);
    // DGETRI needs at least n doubles of workspace; a larger area lets it work in blocks.
    const int lwork = 100 * n;
    CBuffer<double> work = AllocBuffer<double>(static_cast<std::size_t>(lwork));
    if (!a || !work) {
        CqdDiagnostic("mthMatInverseRef: work is NULL (maybe memory allocation failed)\n");
        return 0;
    }
    std::memcpy(a.get(), m.values, sizeof(double) * static_cast<std::size_t>(n) * n);
    int info = 0;
    dgetrf_(&n, &n, a.get(), &n, ipiv.get(), &info);
    if (info < 0) {
        CqdDiagnostic("mthMatInverse: %d argument illegal in dgetrf\n", -info);
        return 0;
    }
    // A positive info means a pivot of exactly zero. A nearly singular matrix passes this test and
    // gives an inverse with very large, inaccurate entries.
    if (info > 0) {
        CqdDiagnostic("mthMatInverse: The matrix is singular. Cannot invert matrices which are not of full rank\n");
        return 0;
    }
    // DGETRI builds the inverse in place from the factors and pivots of DGETRF, so it must follow
    // a successful factorization of the same buffer.
    dgetri_(&n, a.get(), &n, ipiv.get(), work.get(), &lwork, &info);
    if (info < 0) {
        CqdDiagnostic("mthMatInverse: %d argument illegal in dgetri\n", -info);
        return 0;
    }
    if (info > 0) {
        CqdDiagnostic("mthMatInverse: The matrix is singular. Cannot invert matrices which are not of full rank\n");
        return 0;
    }
    // The inverse of the stored matrix, stored the same way, is the logical inverse.
    std::memcpy(result->values, a.get(), sizeof(double) * static_cast<std::size_t>(n) * n);
    result->rows = result->cols = n;
    result->transposed = m.transposed;
    return 1;
}

MthMatrix mthMatInverse(MthMatrix m) {
    const int r = mthMatRows(m), c = mthMatCols(m);
    MthMatrix result = (r >= 1 && c >= 1) ? mthMatAllocZero(r, c) : MTH_MAT_NIL;
    if (mthMatIsNil(result)) {
        CqdDiagnostic("%s : matrix is MTH_MAT_NIL\n", "mthMatInverse");
        return MTH_MAT_NIL;
    }
    // The shape was taken from m, so what can still fail is a non-square or singular matrix, or a
    // lack of working memory.
    if (!mthMatInverseRef(m, &result)) {
        mthMatFree(&result);
        return MTH_MAT_NIL;
    }
    return result;
}

MthMatrix mthMatAdjoint(MthMatrix) {
    CqdDiagnostic("mthMatAdjoint: not yet implemented, are you volunteer ?\n");
    return MTH_MAT_NIL;
}
