/*
 * Finds the unit vector x that makes |A x| smallest. The plain solver forms AᵀA, or takes a
 * symmetric matrix as it stands, and copies the eigenvector whose eigenvalue is nearest zero into
 * x. The normalized solver reads the zero pattern of x as a mask, eliminates the free components,
 * passes the reduced symmetric matrix to the plain solver and then works back to the free part.
 * Both write x only after the computation has succeeded, so a return of -1 leaves it as it was.
 */
#include "geometry/mthLSAX0.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/CqdDiagnostics.h"
#include "geometry/mthAlphaMtM.h"
#include "geometry/mthBlas.h"
#include "geometry/mthMatMult.h"
#include "geometry/mthMatTrp.h"
#include "geometry/mthMatVect.h"

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Doubles = std::unique_ptr<double[], FreeDeleter>;

Doubles AllocDoubles(std::size_t count) { return Doubles(static_cast<double*>(std::malloc(sizeof(double) * count))); }

// Frees the intermediate records of a computation however it ends.
class RecordPool {
public:
    ~RecordPool() {
        for (MthMatrix& m : matrices_) mthMatFree(&m);
        for (MthVector& v : vectors_) mthVectFree(&v);
    }
    // Takes over the record and hands it back, so an allocating call can be wrapped in place; the
    // caller must not free it again.
    MthMatrix Keep(MthMatrix m) {
        matrices_.push_back(m);
        return m;
    }
    MthVector Keep(MthVector v) {
        vectors_.push_back(v);
        return v;
    }

private:
    std::vector<MthMatrix> matrices_;
    std::vector<MthVector> vectors_;
};

// The columns of A at the positions where select(x[j]) holds, in column order.
MthMatrix Columns(const MthMatrix& a, const MthVector& x, bool nonZero, int count) {
    const int m = mthMatRows(a);
    MthMatrix out = mthMatAlloc(m, count, 0);
    if (mthMatIsNil(out)) return out;
    // count must equal the number of selected columns, as it is the row length of out. With x =
    // {0, 3, 0}, nonZero false and count 2, columns 0 and 2 of A become columns 0 and 1.
    for (int j = 0, k = 0; j < x.dim; ++j) {
        if ((x.values[j] != 0.0) != nonZero) continue;
        for (int i = 0; i < m; ++i) out.values[i * count + k] = *a.At(i, j);
        ++k;
    }
    return out;
}

}  // namespace

double mthSolveAxEqualsZero(MthMatrix a, MthVector* x, int symmetric) {
    const int n = x ? x->dim : 0;
    if (x == nullptr || mthVectIsNil(*x) || mthMatCols(a) != n) {
        CqdDiagnostic("mthSolveAxEqualsZero: bad sizes \n");
        return -1;
    }
    if (mthMatIsNil(a)) {
        CqdDiagnostic("%s : matrix is MTH_MAT_NIL\n", "mthSolveAxEqualsZero");
        return -1;
    }
    Doubles eigenvalues = AllocDoubles(static_cast<std::size_t>(n));
    if (!eigenvalues) {
        CqdDiagnostic("mthSolveAxEqualsZero: eigenvalues is NULL (maybe memory allocation failed)\n");
        return -1;
    }
    Doubles s = AllocDoubles(static_cast<std::size_t>(n) * n);
    if (!s) {
        CqdDiagnostic("mthSolveAxEqualsZero: eigenvectors is NULL (maybe memory allocation failed)\n");
        return -1;
    }
    if (symmetric) {
        if (mthMatRows(a) != n) {
            CqdDiagnostic("mthSolveAxEqualsZero: bad sizes for symmetric matrix\n");
            return -1;
        }
        // A symmetric matrix equals its transpose, so the stored values serve whatever the
        // transposed flag says.
        std::memcpy(s.get(), a.values, sizeof(double) * static_cast<std::size_t>(n) * n);
    } else {
        // For a 5x3 matrix in C order Fortran sees the 3x5 transpose F, and 'N' yields F·Fᵀ = AᵀA
        // with n = 3 and k = 5.
        const char uplo = 'U';
        const char trans = a.transposed ? 'T' : 'N';
        const int k = mthMatRows(a);
        const double one = 1.0, zero = 0.0;
        dsyrk_(&uplo, &trans, &n, &k, &one, a.values, &a.cols, &zero, s.get(), &n, 1, 1);
    }
    // DSYEV requires at least 3n - 1 doubles of workspace, which 10n covers from n = 1 up.
    const int lwork = 10 * n;
    Doubles work = AllocDoubles(static_cast<std::size_t>(lwork));
    if (!work) {
        CqdDiagnostic("mthSolveAxEqualsZero: work is NULL (maybe memory allocation failed)\n");
        return -1;
    }
    const char jobz = 'V', uplo = 'U';
    int info = 0;
    // Only the upper triangle is read, so the half that DSYRK leaves unset does no harm. On
    // success s holds the eigenvectors instead of the matrix.
    dsyev_(&jobz, &uplo, &n, s.get(), &n, eigenvalues.get(), work.get(), &lwork, &info, 1, 1);
    if (info < 0) {
        CqdDiagnostic("mthSolveAxEqualsZero: argument %d incorrect in dsyev_\n", -info);
        return -1;
    }
    if (info > 0) {
        CqdDiagnostic(
            "mthSolveAxEqualsZero: the algorithm failed to converge; %d off-diagonal elements of an "
            "intermediate tridiagonal form did not converge to zero.\n",
            info);
        return -1;
    }
    // The eigenvalues come in ascending order, but rounding or an indefinite matrix can put
    // negative ones first, so the one nearest zero has to be searched for. A tie goes to the later
    // index.
    int k = 0;
    for (int i = 1; i < n; ++i)
        if (std::fabs(eigenvalues[i]) <= std::fabs(eigenvalues[k])) k = i;
    // Eigenvector k is column k of the Fortran matrix: contiguous.
    std::memcpy(x->values, s.get() + static_cast<std::size_t>(k) * n, sizeof(double) * static_cast<std::size_t>(n));

    // Stays infinite when n is 1, and so does the returned ratio. Eigenvalues 0.5, 2 and 9 give 2
    // / 0.5 = 4.
    double second = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i)
        if (i != k && eigenvalues[i] < second) second = eigenvalues[i];
    const double smallest = eigenvalues[k];
    if (smallest != 0.0) return std::fabs(second / std::fabs(smallest));
    return second != 0.0 ? std::numeric_limits<double>::infinity() : 1.0;
}

int mthSolveAxEqualsZeroNormalized(MthMatrix a, MthVector* x) {
    int constrained = 0;
    if (x != nullptr && x->values != nullptr)
        for (int j = 0; j < x->dim; ++j) constrained += x->values[j] != 0.0;
    if (x == nullptr || x->dim < 1 || constrained == 0) {
        CqdDiagnostic("mthSolveAxEqualsZeroNormalized: normalization subvector should have nonzero dimension\n");
        return -1;
    }
    const int n = x->dim;
    if (constrained == n) {
        CqdDiagnostic("WARNING: mthSolveAxEqualsZeroNormalized calling mthSolveAxEqualsZero\n");
        return mthSolveAxEqualsZero(a, x, 0) < 0 ? -1 : 0;
    }
    if (mthMatIsNil(a) || mthMatCols(a) != n) {
        CqdDiagnostic("mthSolveAxEqualsZeroNormalized: bad sizes \n");
        return -1;
    }

    // With x = (x1 free, x2 constrained): for a given x2 the best x1 is
    // −(A1ᵀA1)⁻¹A1ᵀA2·x2, which leaves |P·A2·x2| to minimise with P the projector
    // onto the complement of A1's columns.
    RecordPool pool;
    const int freeCount = n - constrained;
    const int m = mthMatRows(a);
    const MthMatrix a1 = pool.Keep(Columns(a, *x, false, freeCount));
    const MthMatrix a2 = pool.Keep(Columns(a, *x, true, constrained));
    if (mthMatIsNil(a1) || mthMatIsNil(a2)) return -1;
    const MthMatrix a1t = pool.Keep(mthMatTranspose(a1));
    const MthMatrix negNormal = pool.Keep(mthAlphaMtM(a1, -1.0));
    const MthMatrix negNormalInv = pool.Keep(mthMatInverse(negNormal));  // −(A1ᵀA1)⁻¹
    // A singular A1ᵀA1, as when a free column is zero, ends here because the inverse comes back
    // nil.
    if (mthMatIsNil(a1t) || mthMatIsNil(negNormalInv)) return -1;
    const MthMatrix t1 = pool.Keep(mthMatMult(a1, negNormalInv));
    MthMatrix p = pool.Keep(mthMatMult(t1, a1t));
    if (mthMatIsNil(p)) return -1;
    // p holds −A1(A1ᵀA1)⁻¹A1ᵀ so far; adding the identity makes it P. It is m x m, so its size
    // grows with the square of the row count.
    for (int i = 0; i < m; ++i) p.values[i * m + i] += 1.0;

    const MthMatrix a2t = pool.Keep(mthMatTranspose(a2));
    const MthMatrix t2 = pool.Keep(mthMatMult(a2t, p));
    const MthMatrix s2 = pool.Keep(mthMatMult(t2, a2));
    MthVector x2 = pool.Keep(mthVectorAllocZero(constrained));
    if (mthMatIsNil(s2) || mthVectIsNil(x2)) return -1;
    // P is symmetric and P·P = P, so A2ᵀPA2 is the normal matrix of P·A2, and its smallest
    // eigenvector is the x2 wanted.
    if (mthSolveAxEqualsZero(s2, &x2, 1) < 0) return -1;

    const MthVector y = pool.Keep(mthMatVectMult(a2, x2));
    const MthVector z = pool.Keep(mthMatVectMult(a1t, y));
    const MthVector x1 = pool.Keep(mthMatVectMult(negNormalInv, z));
    if (mthVectIsNil(x1)) return -1;

    // Each x[j] is tested before it is overwritten, so the mask lasts as long as it is needed. An
    // entry pattern {0, 3, 0} ends as {x1[0], x2[0], x1[1]}.
    for (int j = 0, i1 = 0, i2 = 0; j < n; ++j) x->values[j] = x->values[j] != 0.0 ? x2.values[i2++] : x1.values[i1++];
    return 0;
}
