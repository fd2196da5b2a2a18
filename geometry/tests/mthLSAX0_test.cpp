/*
 * Checks two solvers for A·x = 0 on small hand-solved matrices and on a random system built around
 * a known solution. The plain solver writes a unit vector to x and returns a ratio of eigenvalues,
 * or -1 on bad sizes. The normalized one reads x first as a mask of the components to constrain,
 * then overwrites it with the solution. Solutions are fixed only up to sign, so the checks use
 * absolute values or align the sign first.
 */
#include "geometry/mthLSAX0.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(mthSolveAxEqualsZero, SmallestEigenvectorAndSeparation) {
    double a[4] = {1, 0, 0, 0};
    MthVector x = mthVectorAlloc(2, 1);
    // With flag 0 the eigenvalues are those of AᵀA = diag(1, 0); the second smallest over the
    // smallest is 1 / 0, hence infinity.
    EXPECT_EQ(mthSolveAxEqualsZero(mthMatWrapCArray(a, 2, 2), &x, 0), std::numeric_limits<double>::infinity());
    EXPECT_EQ(std::fabs(x.values[0]), 0.0);
    EXPECT_EQ(std::fabs(x.values[1]), 1.0);

    // Equal eigenvalues: the last one is taken, and the ratio is 1.
    double identity[4] = {1, 0, 0, 1};
    EXPECT_EQ(mthSolveAxEqualsZero(mthMatWrapCArray(identity, 2, 2), &x, 0), 1.0);
    EXPECT_EQ(std::fabs(x.values[1]), 1.0);

    double zero[4] = {0, 0, 0, 0};
    // Here the ratio would be 0 / 0; the expected result is 1, not NaN.
    EXPECT_EQ(mthSolveAxEqualsZero(mthMatWrapCArray(zero, 2, 2), &x, 1), 1.0);

    // Symmetric input with eigenvalues 2 and 8 along (1, 1) and (1, -1).
    double s[4] = {5, -3, -3, 5};
    // Flag 1 decomposes the matrix itself, giving 8 / 2 = 4; going through AᵀA would give 64 / 4 =
    // 16.
    EXPECT_NEAR(mthSolveAxEqualsZero(mthMatWrapCArray(s, 2, 2), &x, 1), 4.0, 1e-12);
    EXPECT_NEAR(std::fabs(x.values[0]), std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(x.values[0], x.values[1], 1e-12);
    mthVectFree(&x);
}

TEST(mthSolveAxEqualsZero, RecoversTheNullSpaceOfAnOverdeterminedSystem) {
    std::mt19937 rng(3);
    std::normal_distribution<double> g;
    const double truth[4] = {0.5, -0.5, 0.5, 0.5};
    for (bool transposed : {false, true}) {
        const int m = 40, n = 4;
        MthMatrix a = transposed ? mthMatAlloc(n, m, 0) : mthMatAlloc(m, n, 0);
        // At follows this flag, so it must be set before the rows are filled.
        a.transposed = transposed;
        for (int i = 0; i < m; ++i) {
            double row[4], dot = 0;
            for (int j = 0; j < n; ++j) dot += (row[j] = g(rng)) * truth[j];
            // Subtracting the projection works because truth has length 1 (4 · 0.25).
            for (int j = 0; j < n; ++j) *a.At(i, j) = row[j] - dot * truth[j];  // orthogonal to truth
        }
        MthVector x = mthVectorAlloc(n, 1);
        EXPECT_GT(mthSolveAxEqualsZero(a, &x, 0), 1e6);
        // truth[0] is positive, so this sign turns either valid solution towards truth.
        const double sign = x.values[0] > 0 ? 1 : -1;
        for (int j = 0; j < n; ++j) EXPECT_NEAR(sign * x.values[j], truth[j], 1e-10);
        mthMatFree(&a);
        mthVectFree(&x);
    }
}

TEST(mthSolveAxEqualsZero, Errors) {
    double a[6] = {1, 2, 3, 4, 5, 6};
    MthVector x = mthVectorAlloc(2, 1);
    CaptureStderr();
    EXPECT_EQ(mthSolveAxEqualsZero(mthMatWrapCArray(a, 2, 3), &x, 0), -1);
    EXPECT_EQ(GetCapturedStderr(), "mthSolveAxEqualsZero: bad sizes \n");
    CaptureStderr();
    // A 3 x 2 matrix is refused here because the symmetric flag demands a square one.
    EXPECT_EQ(mthSolveAxEqualsZero(mthMatWrapCArray(a, 3, 2), &x, 1), -1);
    EXPECT_EQ(GetCapturedStderr(), "mthSolveAxEqualsZero: bad sizes for symmetric matrix\n");
    mthVectFree(&x);
}

TEST(mthSolveAxEqualsZeroNormalized, OnlyTheMarkedPartHasUnitLength) {
    // Residuals x0 + x2 = 0 and x1 - 2·x2 = 0 have the solution (−x2, 2·x2, x2); with
    // only x2 constrained, x2 = ±1 and the free part follows exactly.
    double a[6] = {1, 0, 1, 0, 1, -2};
    // The nonzero entry marks x2 as constrained; the zeros leave x0 and x1 free.
    MthVector x = mthVectFromList(3, 0.0, 0.0, 1.0);
    EXPECT_EQ(mthSolveAxEqualsZeroNormalized(mthMatWrapCArray(a, 2, 3), &x), 0);
    const double s = x.values[2];
    EXPECT_NEAR(std::fabs(s), 1.0, 1e-12);
    EXPECT_NEAR(x.values[0], -s, 1e-12);
    EXPECT_NEAR(x.values[1], 2 * s, 1e-12);
    mthVectFree(&x);
}

TEST(mthSolveAxEqualsZeroNormalized, ReturnsZeroOrMinusOneOnly) {
    // All components constrained: the plain solver runs, and its ratio is not passed on.
    double a[4] = {1, 0, 0, 0};
    MthVector x = mthVectFromList(2, 1.0, 1.0);
    CaptureStderr();
    // The plain solver returns infinity for this same matrix, while this call reports plain
    // success as 0.
    EXPECT_EQ(mthSolveAxEqualsZeroNormalized(mthMatWrapCArray(a, 2, 2), &x), 0);
    EXPECT_EQ(GetCapturedStderr(), "WARNING: mthSolveAxEqualsZeroNormalized calling mthSolveAxEqualsZero\n");
    EXPECT_EQ(std::fabs(x.values[1]), 1.0);

    MthVector none = mthVectFromList(2, 0.0, 0.0);
    CaptureStderr();
    EXPECT_EQ(mthSolveAxEqualsZeroNormalized(mthMatWrapCArray(a, 2, 2), &none), -1);
    EXPECT_EQ(GetCapturedStderr(),
              "mthSolveAxEqualsZeroNormalized: normalization subvector should have nonzero dimension\n");

    double wide[6] = {1, 2, 3, 4, 5, 6};
    CaptureStderr();
    // x still has two entries, one too few for the three columns.
    EXPECT_EQ(mthSolveAxEqualsZeroNormalized(mthMatWrapCArray(wide, 2, 3), &x), -1);
    EXPECT_NE(GetCapturedStderr(), "");
    mthVectFree(&x);
    mthVectFree(&none);
}

}  // namespace
