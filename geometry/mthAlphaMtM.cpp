#include "geometry/mthAlphaMtM.h"

#include "core/CqdDiagnostics.h"
#include "geometry/mthBlas.h"

int mthAlphaMtMRef(MthMatrix m, double alpha, MthMatrix* result) {
    if (mthMatIsNil(m)) {
        CqdDiagnostic("%s : matrix is MTH_MAT_NIL\n", "mthMatMultRef");
        return 0;
    }
    const int n = mthMatCols(m), k = mthMatRows(m);
    if (result == nullptr || mthMatRows(*result) != n || mthMatCols(*result) != n) {
        CqdDiagnostic("mthMatMultRef: result is of dimensions %dx%d instead of %dx%d\n",
                      result ? mthMatRows(*result) : 0, result ? mthMatCols(*result) : 0, n, n);
        return 0;
    }
    if (result->values == nullptr || result->transposed) {
        CqdDiagnostic("mthMatMultRef: result must be allocated and in C order\n");
        return 0;
    }
    // Fortran reads M as stored with leading dimension = stored columns: that is M
    // itself when the flag is set (MᵀM = Fᵀ·F) and Mᵀ otherwise (MᵀM = F·Fᵀ).
    const char uplo = 'U';
    const char trans = m.transposed ? 'T' : 'N';
    const double beta = 0.0;
    dsyrk_(&uplo, &trans, &n, &k, &alpha, m.values, &m.cols, &beta, result->values, &n, 1, 1);
    // Only the upper triangle (in Fortran's view) was written; mirror it.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < j; ++i)
            result->values[static_cast<std::size_t>(i) * n + j] = result->values[static_cast<std::size_t>(j) * n + i];
    return 1;
}

MthMatrix mthAlphaMtM(MthMatrix m, double alpha) {
    const int n = mthMatCols(m);
    MthMatrix result = n >= 1 ? mthMatAllocZero(n, n) : MTH_MAT_NIL;
    if (mthMatIsNil(result)) {
        CqdDiagnostic("%s : matrix is MTH_MAT_NIL\n", "mthAlphaMtM");
        return MTH_MAT_NIL;
    }
    if (!mthAlphaMtMRef(m, alpha, &result)) {
        mthMatFree(&result);
        return MTH_MAT_NIL;
    }
    return result;
}
