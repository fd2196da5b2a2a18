/*
 * Checks the matrix and vector records: allocation, element access, copying from arrays, printing,
 * and conversion between storage orders. A matrix keeps its stored rows and columns plus a
 * transposed flag, and the accessors and printing work on the logical matrix that results. Most
 * tests therefore compare a logical index with its place in a six-element array. Failures are
 * expected to print an exact message on standard error and to return null, 0 or a nil record, and
 * freeing resets a record to nil.
 */
#include "geometry/mthMatrix.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/CqdDiagnostics.h"
#include "geometry/mthMatTrp.h"
#include "geometry/mthVector.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Writes through a FILE* into a string, as the printing functions take an open file.
std::string Printed(void (*print)(FILE*, MthMatrix), MthMatrix m) {
    // open_memstream allocates and grows this buffer itself; the caller must free it.
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    print(f, m);
    // Closing flushes the stream and makes buffer and size final, so it has to come before the
    // string is built.
    std::fclose(f);
    std::string s(buffer, size);
    std::free(buffer);
    return s;
}

TEST(mthMatrix, AllocationAndItsErrors) {
    MthMatrix m = mthMatAllocZero(2, 3);
    EXPECT_EQ(m.rows, 2);
    EXPECT_EQ(m.cols, 3);
    EXPECT_EQ(m.transposed, 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m.values[i], 0.0);
    mthMatFree(&m);
    EXPECT_EQ(m.values, nullptr);
    EXPECT_EQ(m.rows, 0);

    CaptureStderr();
    // A zero dimension is refused before there is anything to free.
    const MthMatrix bad = mthMatAlloc(0, 3, 1);
    EXPECT_EQ(GetCapturedStderr(), "mthMatAlloc: bad dimensions 0x3\n");
    EXPECT_EQ(bad.values, nullptr);

    MthMatrix convenience = MTH_MAT_NIL;
    convenience.Alloc(3, 2);
    convenience.Zero();
    *convenience.At(2, 1) = 5;
    // Element (2, 1) of a 3 x 2 matrix in C order lies at 2·2 + 1 = 5.
    EXPECT_EQ(convenience.values[5], 5.0);
    convenience.Free();
    EXPECT_EQ(convenience.values, nullptr);
}

TEST(mthMatrix, LogicalAccessFollowsTheTransposedFlag) {
    double stored[6] = {1, 2, 3, 4, 5, 6};  // 2 x 3 stored, 3 x 2 logical
    const MthMatrix m = mthMatWrapFArray(stored, 2, 3);
    EXPECT_EQ(mthMatRows(m), 3);
    EXPECT_EQ(mthMatCols(m), 2);
    // With the flag set, logical (2, 1) is stored row 1, column 2. Comparing addresses shows that
    // wrapping uses the caller's array instead of a copy.
    EXPECT_EQ(mthMatCoeff(m, 2, 1), &stored[1 * 3 + 2]);
    // The 77 variant counts from 1, so (3, 2) names the same element.
    EXPECT_EQ(mthMatCoeff77(m, 3, 2), &stored[1 * 3 + 2]);
    EXPECT_EQ(*m.At(2, 1), 6.0);

    // One signature fits both accessors, so a single loop can run the 0-based and 1-based cases.
    struct Bad {
        const char* name;
        double* (*coeff)(MthMatrix, int, int);
        int i, j;
        const char* message;
    };
    // The cases sit just outside the valid range. (1,2) would be inside the stored 2 x 3 shape but
    // is outside the logical 3 x 2 one, so bounds follow the logical matrix.
    const Bad cases[] = {
        {"0-based", mthMatCoeff, 1, 2, "mthMatCoeff: element (1,2) out of bounds (dimensions = 3x2)\n"},
        {"negative", mthMatCoeff, -1, 0, "mthMatCoeff: element (-1,0) out of bounds (dimensions = 3x2)\n"},
        {"1-based zero", mthMatCoeff77, 0, 1, "mthMatCoeff77: element (0,1) out of bounds (dimensions = 3x2)\n"},
        {"1-based past", mthMatCoeff77, 4, 1, "mthMatCoeff77: element (4,1) out of bounds (dimensions = 3x2)\n"},
    };
    for (const Bad& c : cases) {
        CaptureStderr();
        EXPECT_EQ(c.coeff(m, c.i, c.j), nullptr) << c.name;
        EXPECT_EQ(GetCapturedStderr(), c.message) << c.name;
    }
    CaptureStderr();
    // A nil matrix is caught ahead of the bounds check, which would fail for it as well.
    EXPECT_EQ(mthMatCoeff(MTH_MAT_NIL, 0, 0), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "mthMatCoeff : matrix is MTH_MAT_NIL\n");
}

TEST(mthMatrix, ConstructionFromArrays) {
    const double a[6] = {1, 2, 3, 4, 5, 6};
    MthMatrix c = mthMatFromCArray(a, 2, 3);
    // The From functions copy, unlike the Wrap ones, so the result must be freed.
    EXPECT_NE(c.values, a);
    EXPECT_EQ(*mthMatCoeff(c, 1, 0), 4.0);
    // The Fortran array of a 3 x 2 matrix with leading dimension 3.
    MthMatrix f = mthMatFromFArray(a, 2, 3);
    EXPECT_EQ(mthMatRows(f), 3);
    // Down a column the stored index moves by 1, and across columns by 3: (1, 0) reads a[1] = 2
    // and (0, 1) reads a[3] = 4.
    EXPECT_EQ(*mthMatCoeff(f, 1, 0), 2.0);
    EXPECT_EQ(*mthMatCoeff(f, 0, 1), 4.0);
    mthMatFree(&c);
    mthMatFree(&f);

    CaptureStderr();
    EXPECT_EQ(mthMatFromCArray(nullptr, 2, 3).values, nullptr);
    EXPECT_EQ(GetCapturedStderr(), "mthMatFromCArray : matrix is MTH_MAT_NIL\n");
}

TEST(mthMatrix, PrintingShowsTheLogicalMatrix) {
    double stored[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(Printed(mthMatFprintf, mthMatWrapFArray(stored, 2, 3)),
              "Dimensions: 3x2 (transposed=1)\n1 4 \n2 5 \n3 6 \n");
    // A lambda without captures converts to the function pointer that Printed takes, which lets it
    // supply the format. The format is applied to each element with no separator added.
    EXPECT_EQ(
        Printed([](FILE* f, MthMatrix m) { mthMatFormatFprintf(f, "[%.1f]", m); }, mthMatWrapCArray(stored, 1, 2)),
        "Dimensions: 1x2 (transposed=0)\n[1.0][2.0]\n");

    CaptureStderr();
    // Nil has dimensions 0 x 0 and fails on those; the next case has valid dimensions and fails on
    // its missing values.
    EXPECT_EQ(Printed(mthMatFprintf, MTH_MAT_NIL), "");
    EXPECT_EQ(GetCapturedStderr(), "mthMatDisplay: bad dimensions (0x0)\n");
    CaptureStderr();
    mthMatFprintf(stdout, mthMatWrapCArray(nullptr, 2, 2));
    EXPECT_EQ(GetCapturedStderr(), "mthMatFormatFprintf : matrix is MTH_MAT_NIL\n");

    // Displaying is a diagnostic: standard output stays the batch program's.
    {
        CqdDiagnosticCapture diagnostics;
        testing::internal::CaptureStdout();
        mthMatDisplay(mthMatWrapCArray(stored, 1, 1));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(diagnostics.Text(), "Dimensions: 1x1 (transposed=0)\n1 \n");
    }
}

TEST(mthMatrix, TranspositionAndStorageOrder) {
    const double a[6] = {1, 2, 3, 4, 5, 6};
    MthMatrix m = mthMatFromCArray(a, 2, 3);

    // Only the flag differs in the result, but t is freed separately from m below, so it owns its
    // values.
    MthMatrix t = mthMatTranspose(m);
    EXPECT_EQ(t.transposed, 1);
    EXPECT_EQ(*mthMatCoeff(t, 2, 1), 6.0);

    // Here the elements really move: the stored shape becomes 3 x 2 and the flag stays 0.
    MthMatrix ft = mthMatForceTranspose(m);
    EXPECT_EQ(ft.rows, 3);
    EXPECT_EQ(ft.transposed, 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_EQ(*mthMatCoeff(ft, i, j), *mthMatCoeff(m, j, i));

    // Cify keeps the logical matrix and rewrites it in C order.
    MthMatrix c = mthMatFromFArray(a, 2, 3);
    ASSERT_EQ(mthMatCify(&c), 1);
    EXPECT_EQ(c.rows, 3);
    EXPECT_EQ(c.cols, 2);
    EXPECT_EQ(c.transposed, 0);
    // The logical rows are (1, 4), (2, 5) and (3, 6), now written one after the other.
    EXPECT_THAT(std::vector<double>(c.values, c.values + 6), testing::ElementsAre(1, 4, 2, 5, 3, 6));
    ASSERT_EQ(mthMatFortranify(&c), 1);
    EXPECT_EQ(c.transposed, 1);
    // Going back to Fortran order restores the original sequence, while the logical element (2, 1)
    // remains 6.
    EXPECT_THAT(std::vector<double>(c.values, c.values + 6), testing::ElementsAre(1, 2, 3, 4, 5, 6));
    EXPECT_EQ(*mthMatCoeff(c, 2, 1), 6.0);

    mthMatTransposeInPlace(&m);
    EXPECT_EQ(mthMatRows(m), 3);

    CaptureStderr();
    MthMatrix nil = MTH_MAT_NIL;
    EXPECT_EQ(mthMatCify(&nil), 0);
    EXPECT_EQ(GetCapturedStderr(), "mthMatCify : matrix is MTH_MAT_NIL\n");

    for (MthMatrix* p : {&m, &t, &ft, &c}) mthMatFree(p);
}

TEST(mthVector, RecordsAccessAndPrinting) {
    MthVector v = mthVectFromList(3, 1.0, 2.5, -3.0);
    EXPECT_EQ(v.dim, 3);
    EXPECT_EQ(*mthVectCoeff(v, 1), 2.5);
    EXPECT_EQ(*mthVectCoeff77(v, 3), -3.0);

    struct Bad {
        double* (*coeff)(MthVector, int);
        int i;
        const char* message;
    };
    // Index 3 is one past the end when counting from 0, and 0 is one before the start when
    // counting from 1.
    const Bad cases[] = {
        {mthVectCoeff, 3, "mthVectCoeff: element (3) out of bound (dimension = 3)\n"},
        {mthVectCoeff77, 0, "mthVectCoeff77: element (0) out of bound (dimension = 3)\n"},
    };
    for (const Bad& c : cases) {
        CaptureStderr();
        EXPECT_EQ(c.coeff(v, c.i), nullptr);
        EXPECT_EQ(GetCapturedStderr(), c.message);
    }
    CaptureStderr();
    EXPECT_EQ(mthVectCoeff(MTH_VECT_NIL, 0), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "mthVectCoeff : vector is MTH_VECT_NIL\n");
    CaptureStderr();
    EXPECT_EQ(mthVectorAlloc(0, 1).values, nullptr);
    EXPECT_EQ(GetCapturedStderr(), "mthVectorAlloc: bad dimension (0)\n");

    {
        CqdDiagnosticCapture diagnostics;
        testing::internal::CaptureStdout();
        mthVectDisplay(v);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // Values print in short form, so 1.0 appears as 1, each followed by a space.
        EXPECT_EQ(diagnostics.Text(), "Dimension: 3\n1 2.5 -3 \n");
    }
    CaptureStderr();
    mthVectFprintf(stdout, MTH_VECT_NIL);
    EXPECT_EQ(GetCapturedStderr(), "mthVectFprintf: bad dimensions (0)\n");

    const double a[2] = {4, 5};
    MthVector copy = mthVectFromArray(a, 2);
    // The vector holds its own copy, so freeing it leaves the local array alone.
    EXPECT_NE(copy.values, a);
    EXPECT_EQ(copy.values[1], 5.0);
    mthVectFree(&copy);
    mthVectFree(&v);
    EXPECT_EQ(v.dim, 0);

    MthVector member = MTH_VECT_NIL;
    member.Free();  // a nil vector is left alone
    member.Alloc(4);
    EXPECT_EQ(member.dim, 4);
    member.Free();
    EXPECT_EQ(member.values, nullptr);
}

}  // namespace
