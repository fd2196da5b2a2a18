/*
 * Checks matrix products, matrix-vector products, alpha·MᵀM, determinants, inverses and the
 * building of a matrix from column vectors. Expected values come from explicit loops over logical
 * elements, so they hold for C and Fortran storage alike. The error cases capture standard error
 * and compare the whole message, which also shows which check comes first. Matrices and vectors
 * allocated here are released by hand at the end of each test, while wrapped local arrays are not.
 */
#include "geometry/mthMatMult.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "geometry/mthAlphaMtM.h"
#include "geometry/mthMatTrp.h"
#include "geometry/mthMatVect.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// A random logical rows x cols matrix, stored in C order or (flag set) Fortran order.
MthMatrix RandomMatrix(std::mt19937& rng, int rows, int cols, bool transposed) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // The stored shape is swapped when the flag is set: a logical 4 x 3 matrix is then allocated
    // as 3 x 4.
    MthMatrix m = transposed ? mthMatAlloc(cols, rows, 0) : mthMatAlloc(rows, cols, 0);
    m.transposed = transposed;
    for (int i = 0; i < rows * cols; ++i) m.values[i] = u(rng);
    return m;
}

// Reads through At, which honours the storage flag, so the reference loops never depend on the
// layout.
double Element(const MthMatrix& m, int i, int j) { return *m.At(i, j); }

// The two parameters are the transposed flags of the left and right factors.
class mthProducts : public testing::TestWithParam<std::tuple<bool, bool>> {
protected:
    // GoogleTest builds a new fixture for each parameter pair, so each one starts again from seed
    // 42.
    std::mt19937 rng{42};
};

// Every combination of storage orders must give the product of the logical matrices.
TEST_P(mthProducts, AgreeWithExplicitLoops) {
    const auto [ta, tb] = GetParam();
    // The sizes 4, 3 and 5 all differ, so a swapped dimension shows up in the shape checks.
    MthMatrix a = RandomMatrix(rng, 4, 3, ta);
    MthMatrix b = RandomMatrix(rng, 3, 5, tb);
    MthMatrix c = mthMatMult(a, b);
    ASSERT_NE(c.values, nullptr);
    ASSERT_EQ(mthMatRows(c), 4);
    ASSERT_EQ(mthMatCols(c), 5);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += Element(a, i, k) * Element(b, k, j);
            EXPECT_NEAR(Element(c, i, j), s, 1e-14);
        }

    MthVector v = mthVectorAlloc(3, 0), w = mthVectorAlloc(4, 0);
    for (int i = 0; i < 3; ++i) v.values[i] = i + 0.5;
    // Gives 1, 0, -1, -2, so signs and a zero take part in the product.
    for (int i = 0; i < 4; ++i) w.values[i] = 1.0 - i;
    MthVector av = mthMatVectMult(a, v);
    MthVector wa = mthVectMatMult(w, a);
    ASSERT_EQ(av.dim, 4);
    ASSERT_EQ(wa.dim, 3);
    for (int i = 0; i < 4; ++i) {
        double s = 0;
        for (int k = 0; k < 3; ++k) s += Element(a, i, k) * v.values[k];
        EXPECT_NEAR(av.values[i], s, 1e-14);
    }
    for (int j = 0; j < 3; ++j) {
        double s = 0;
        for (int k = 0; k < 4; ++k) s += w.values[k] * Element(a, k, j);
        EXPECT_NEAR(wa.values[j], s, 1e-14);
    }

    // Yields alpha·AᵀA, which is 3 x 3 for the 4 x 3 matrix; the loop below therefore sums over
    // the rows of a.
    MthMatrix mtm = mthAlphaMtM(a, -2.0);
    ASSERT_EQ(mthMatRows(mtm), 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += Element(a, k, i) * Element(a, k, j);
            EXPECT_NEAR(Element(mtm, i, j), -2.0 * s, 1e-14);
        }

    for (MthMatrix* m : {&a, &b, &c, &mtm}) mthMatFree(m);
    for (MthVector* x : {&v, &w, &av, &wa}) mthVectFree(x);
}

INSTANTIATE_TEST_SUITE_P(StorageOrders, mthProducts, testing::Combine(testing::Bool(), testing::Bool()),
                         [](const auto& info) {
                             // Test names must be unique and alphanumeric; (false, true) gives
                             // "ACBFortran". The std::string is needed because two character
                             // pointers cannot be added.
                             return std::string(std::get<0>(info.param) ? "AFortran" : "AC") +
                                    (std::get<1>(info.param) ? "BFortran" : "BC");
                         });

TEST(mthMatMult, DimensionErrorsLeaveTheResultUnchanged) {
    std::mt19937 rng(1);
    MthMatrix a = RandomMatrix(rng, 2, 3, false), b = RandomMatrix(rng, 3, 2, false);
    MthMatrix wrong = mthMatAlloc(3, 3, 1);
    // A marker in the middle entry, to show later that the refused product wrote nothing there.
    wrong.values[4] = 7;
    CaptureStderr();
    EXPECT_EQ(mthMatMultRef(a, b, &wrong), 0);
    EXPECT_EQ(GetCapturedStderr(), "mthMatMultRef: result is of dimensions 3x3 instead of 2x2\n");
    EXPECT_EQ(wrong.values[4], 7.0);

    CaptureStderr();
    // The inner sizes are 3 and 2. The allocating form hands back a matrix without values, and the
    // message names the Ref function.
    EXPECT_EQ(mthMatMult(a, a).values, nullptr);
    EXPECT_EQ(GetCapturedStderr(), "mthMatMultRef: matrices have incompatible dimensions for multiplication\n");

    CaptureStderr();
    // The result still has the wrong 3 x 3 shape, yet only the nil message appears, so missing
    // values are detected before the result size is examined.
    EXPECT_EQ(mthMatMultRef(a, mthMatWrapCArray(nullptr, 3, 2), &wrong), 0);
    EXPECT_EQ(GetCapturedStderr(), "mthMatMultRef : matrix is MTH_MAT_NIL\n");

    MthVector v = mthVectorAlloc(2, 1), r = mthVectorAlloc(2, 1);
    CaptureStderr();
    EXPECT_EQ(mthMatVectMultRef(a, v, &r), 0);
    EXPECT_EQ(GetCapturedStderr(), "mthMatVectMultRef: incompatible dimensions, ncols(M)=3 != dim(v)=2\n");
    MthVector three = mthVectorAlloc(3, 1);
    CaptureStderr();
    // The vector fits the three columns, so the check reached is the one on the result, which
    // needs two entries.
    EXPECT_EQ(mthMatVectMultRef(a, three, &three), 0);
    EXPECT_EQ(GetCapturedStderr(), "mthMatVectMultRef: incompatible dimensions, nrows(M)=2 != dim(result)=3\n");
    CaptureStderr();
    // A vector on the left must match the rows of the matrix: 3 against 2.
    EXPECT_EQ(mthVectMatMultRef(three, a, &r), 0);
    EXPECT_EQ(GetCapturedStderr(), "mthMatVectMultRef: incompatible dimensions, nrows(M)=2 != dim(v)=3\n");

    CaptureStderr();
    // One capture spans this call and the next; the exact comparison below also proves that the
    // successful call prints nothing.
    EXPECT_EQ(mthAlphaMtMRef(a, 1.0, &wrong), 1);  // 3 x 3 is the right shape here
    MthMatrix small = mthMatAlloc(2, 2, 1);
    EXPECT_EQ(mthAlphaMtMRef(a, 1.0, &small), 0);
    EXPECT_EQ(GetCapturedStderr(), "mthMatMultRef: result is of dimensions 2x2 instead of 3x3\n");

    for (MthMatrix* m : {&a, &b, &wrong, &small}) mthMatFree(m);
    for (MthVector* x : {&v, &r, &three}) mthVectFree(x);
}

TEST(mthMatMult, Determinant) {
    double swap[4] = {0, 1, 1, 0};
    // Exchanging two rows of the identity flips the sign of its determinant.
    EXPECT_EQ(mthMatDeterminant(mthMatWrapCArray(swap, 2, 2)), -1.0);
    double m[9] = {2, 0, 1, 1, 3, 0, 0, 1, 4};
    // Expanding along the first row gives 2·(3·4 - 0·1) + 1·(1·1 - 3·0) = 25.
    EXPECT_NEAR(mthMatDeterminant(mthMatWrapCArray(m, 3, 3)), 25.0, 1e-13);
    // The same array read in Fortran order is the transpose, whose determinant is equal.
    EXPECT_NEAR(mthMatDeterminant(mthMatWrapFArray(m, 3, 3)), 25.0, 1e-13);
    double singular[4] = {1, 2, 2, 4};
    EXPECT_EQ(mthMatDeterminant(mthMatWrapCArray(singular, 2, 2)), 0.0);
    CaptureStderr();
    // Zero is also the answer for a singular matrix, so only the message tells the two cases
    // apart.
    EXPECT_EQ(mthMatDeterminant(mthMatWrapCArray(m, 1, 3)), 0.0);
    EXPECT_EQ(GetCapturedStderr(), "mthMatDeterminant : matrix is not square\n");
}

TEST(mthMatMult, Inverse) {
    std::mt19937 rng(5);
    for (bool transposed : {false, true}) {
        MthMatrix m = RandomMatrix(rng, 4, 4, transposed);
        // Entries start between -1 and 1, so the diagonal ends up between 2 and 4.
        for (int i = 0; i < 4; ++i) *m.At(i, i) += 3.0;  // keep it well conditioned
        MthMatrix inv = mthMatInverse(m);
        ASSERT_NE(inv.values, nullptr);
        // The inverse keeps the storage order of its input.
        EXPECT_EQ(inv.transposed, m.transposed);
        MthMatrix p = mthMatMult(m, inv);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_NEAR(Element(p, i, j), i == j ? 1.0 : 0.0, 1e-13);
        for (MthMatrix* x : {&m, &inv, &p}) mthMatFree(x);
    }

    double singular[4] = {1, 2, 2, 4};
    CaptureStderr();
    // The second row is twice the first, so there is no inverse and the result is nil with zero
    // rows.
    const MthMatrix none = mthMatInverse(mthMatWrapCArray(singular, 2, 2));
    EXPECT_EQ(GetCapturedStderr(),
              "mthMatInverse: The matrix is singular. Cannot invert matrices which are not of full rank\n");
    EXPECT_EQ(none.values, nullptr);
    EXPECT_EQ(none.rows, 0);

    double wide[6] = {1, 2, 3, 4, 5, 6};
    CaptureStderr();
    EXPECT_EQ(mthMatInverse(mthMatWrapCArray(wide, 2, 3)).values, nullptr);
    EXPECT_EQ(GetCapturedStderr(), "mthMatInverseRef : matrix is not square\n");

    CaptureStderr();
    EXPECT_EQ(mthMatAdjoint(mthMatWrapCArray(singular, 2, 2)).values, nullptr);
    EXPECT_EQ(GetCapturedStderr(), "mthMatAdjoint: not yet implemented, are you volunteer ?\n");
}

TEST(mthMatVect, VectorsToColumns) {
    MthVector a = mthVectFromList(3, 1.0, 2.0, 3.0), b = mthVectFromList(3, 4.0, 5.0, 6.0);
    MthVector cols[2] = {a, b};
    MthMatrix m = mthVectToMatCol(cols, 2);
    ASSERT_EQ(mthMatRows(m), 3);
    ASSERT_EQ(mthMatCols(m), 2);
    // Vector index becomes the column and entry index the row, so (2, 1) is the third entry of b.
    EXPECT_EQ(*mthMatCoeff(m, 2, 1), 6.0);
    EXPECT_EQ(*mthMatCoeff(m, 1, 0), 2.0);

    MthVector c = mthVectFromList(4, 1.0, 1.0, 1.0, 1.0);
    MthVector mixed[2] = {a, c};
    CaptureStderr();
    // Lengths 3 and 4 cannot share a matrix; unlike the errors above, this one is reported only by
    // the nil result, with nothing printed.
    EXPECT_EQ(mthVectToMatCol(mixed, 2).values, nullptr);
    EXPECT_EQ(GetCapturedStderr(), "");

    mthMatFree(&m);
    for (MthVector* x : {&a, &b, &c}) mthVectFree(x);
}

}  // namespace
