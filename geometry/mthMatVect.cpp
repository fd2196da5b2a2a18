/*
 * Multiplies matrices by vectors from either side and packs vectors into a matrix. Both products
 * share one DGEMV wrapper and differ in whether it applies the logical matrix or its transpose, so
 * their dimension checks are mirror images. The Ref functions validate everything before writing,
 * and the allocating ones size a new vector from the matrix, call the Ref function and free the
 * vector if it refuses.
 */
#include "geometry/mthMatVect.h"

#include <cstdlib>

#include "core/CqdDiagnostics.h"
#include "geometry/mthBlas.h"

namespace {

// y = op(M)·x where op is the logical matrix (transpose false) or its transpose. The
// stored array read by Fortran with leading dimension = stored columns is the
// logical matrix when the flag is set, its transpose otherwise.
void Gemv(const MthMatrix& m, bool transpose, const double* x, double* y) {
    const bool fortranIsLogical = m.transposed != 0;
    // A C-order 2x3 matrix has fm = 3 and fn = 2, so Fortran sees its 3x2 transpose: M·x needs 'T'
    // and takes 3 values to 2, while Mᵀ·x needs 'N' and takes 2 to 3.
    const char trans = (fortranIsLogical != transpose) ? 'N' : 'T';
    const int fm = m.cols, fn = m.rows, inc = 1;
    const double one = 1.0, zero = 0.0;
    // With beta 0 the old contents of y are ignored. x and y must not overlap, as DGEMV writes y
    // while still reading x.
    dgemv_(&trans, &fm, &fn, &one, m.values, &fm, x, &inc, &zero, y, &inc, 1);
}

}  // namespace

int mthMatVectMultRef(MthMatrix m, MthVector v, MthVector* result) {
    if (mthMatCols(m) != v.dim) {
        CqdDiagnostic("mthMatVectMultRef: incompatible dimensions, ncols(M)=%d != dim(v)=%d\n", mthMatCols(m), v.dim);
        return 0;
    }
    if (result == nullptr || mthMatRows(m) != result->dim) {
        CqdDiagnostic("mthMatVectMultRef: incompatible dimensions, nrows(M)=%d != dim(result)=%d\n", mthMatRows(m),
                      result ? result->dim : 0);
        return 0;
    }
    if (mthMatIsNil(m)) {
        CqdDiagnostic("%s : matrix is MTH_MAT_NIL\n", "mthMatVectMultRef");
        return 0;
    }
    if (mthVectIsNil(v) || mthVectIsNil(*result)) {
        CqdDiagnostic("%s : vector is MTH_VECT_NIL\n", "mthMatVectMultRef");
        return 0;
    }
    Gemv(m, false, v.values, result->values);
    return 1;
}

MthVector mthMatVectMult(MthMatrix m, MthVector v) {
    // The length comes from the matrix alone; whether v fits is left to mthMatVectMultRef, whose
    // refusal frees the new vector.
    MthVector result = mthMatRows(m) >= 1 ? mthVectorAllocZero(mthMatRows(m)) : MTH_VECT_NIL;
    if (mthVectIsNil(result)) {
        CqdDiagnostic("%s : vector is MTH_VECT_NIL\n", "mthMatVectMult");
        return MTH_VECT_NIL;
    }
    if (!mthMatVectMultRef(m, v, &result)) {
        mthVectFree(&result);
        return MTH_VECT_NIL;
    }
    return result;
}

int mthVectMatMultRef(MthVector v, MthMatrix m, MthVector* result) {
    if (mthMatRows(m) != v.dim) {
        CqdDiagnostic("mthMatVectMultRef: incompatible dimensions, nrows(M)=%d != dim(v)=%d\n", mthMatRows(m), v.dim);
        return 0;
    }
    if (result == nullptr || mthMatCols(m) != result->dim) {
        CqdDiagnostic("mthMatVectMultRef: incompatible dimensions, ncols(M)=%d != dim(result)=%d\n", mthMatCols(m),
                      result ? result->dim : 0);
        return 0;
    }
    if (mthMatIsNil(m)) {
        CqdDiagnostic("%s : matrix is MTH_MAT_NIL\n", "mthVectMatMultRef");
        return 0;
    }
    if (mthVectIsNil(v) || mthVectIsNil(*result)) {
        CqdDiagnostic("%s : vector is MTH_VECT_NIL\n", "mthVectMatMultRef");
        return 0;
    }
    // vᵀ·M has the same values as Mᵀ·v, so the transposed product serves and no row-vector type is
    // needed.
    Gemv(m, true, v.values, result->values);
    return 1;
}

MthVector mthVectMatMult(MthVector v, MthMatrix m) {
    MthVector result = mthMatCols(m) >= 1 ? mthVectorAllocZero(mthMatCols(m)) : MTH_VECT_NIL;
    if (mthVectIsNil(result)) {
        CqdDiagnostic("%s : vector is MTH_VECT_NIL\n", "mthVectMatMult");
        return MTH_VECT_NIL;
    }
    if (!mthVectMatMultRef(v, m, &result)) {
        mthVectFree(&result);
        return MTH_VECT_NIL;
    }
    return result;
}

MthMatrix mthVectToMatCol(const MthVector* vectors, int count) {
    if (vectors == nullptr || count < 1) {
        CqdDiagnostic("%s : matrix is MTH_MAT_NIL\n", "mthVectToMatCol");
        return MTH_MAT_NIL;
    }
    const int dim = vectors[0].dim;
    // Checks every vector, the first included, before allocating. A mismatch or null values return
    // nil without a message, unlike the other failures here.
    for (int k = 0; k < count; ++k)
        if (vectors[k].dim != dim || vectors[k].values == nullptr) return MTH_MAT_NIL;
    MthMatrix m = dim >= 1 ? mthMatAlloc(dim, count, 0) : MTH_MAT_NIL;
    if (mthMatIsNil(m)) {
        CqdDiagnostic("%s : matrix is MTH_MAT_NIL\n", "mthVectToMatCol");
        return MTH_MAT_NIL;
    }
    // Vectors {1, 2, 3} and {4, 5, 6} give a 3x2 matrix stored as {1, 4, 2, 5, 3, 6}. The values
    // are copied, so the vectors stay with the caller.
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < dim; ++i) m.values[i * count + k] = vectors[k].values[i];
    return m;
}
