/*
 * Pins the small fixed-size vector and matrix types with hand-computed products, determinants and
 * inverses. Values that floating point represents exactly are compared for equality, while results
 * that involve division or a rotation get a tolerance. Inverses are mostly checked by multiplying
 * back to the identity, and the pose case shows how a 3×4 matrix splits into rotation and
 * translation.
 */
#include "geometry/CqdMatrix33.h"

#include <gtest/gtest.h>

#include "geometry/CqdRotation.h"

namespace {

TEST(CqdVect3, Operations) {
    const CqdVect3<double> v(1, 2, 3), w(4, -5, 6);
    EXPECT_EQ(v.Add(w), CqdVect3<double>(5, -3, 9));
    EXPECT_EQ(v.Dot(w), 12.0);
    EXPECT_EQ(v.Scale(2), CqdVect3<double>(2, 4, 6));
    EXPECT_EQ(v.Divide(4), CqdVect3<double>(0.25, 0.5, 0.75));
    EXPECT_EQ(v.Cross(w), CqdVect3<double>(27, 6, -13));
    CqdVect3<double> u = v;
    u.ScaleInPlace(-1);
    EXPECT_EQ(u, CqdVect3<double>(-1, -2, -3));
}

TEST(CqdMatrix33, ProductsTransposeAndInverse) {
    const CqdMatrix33 a(2, 1, 0, -1, 3, 4, 0.5, 0, 1);
    EXPECT_EQ(CqdMatrix33(), CqdMatrix33(1, 0, 0, 0, 1, 0, 0, 0, 1));
    EXPECT_EQ(a.MultiplyVector({1, 2, 3}), CqdVect3<double>(4, 17, 3.5));
    // Multiplying by the transpose runs down the columns: the first gives 2·1 − 1·2 + 0.5·3 = 1.5.
    EXPECT_EQ(a.TransposeMultiplyVector({1, 2, 3}), CqdVect3<double>(1.5, 7, 11));
    EXPECT_EQ(a.Transpose(), CqdMatrix33(2, -1, 0.5, 1, 3, 0, 0, 4, 1));
    EXPECT_EQ(a.Subtract(a), CqdMatrix33(0, 0, 0, 0, 0, 0, 0, 0, 0));
    // Expanding along the first row gives 2·3 − 1·(−3) = 9, so the matrix is well away from
    // singular.
    EXPECT_DOUBLE_EQ(a.Determinant(), 9.0);
    const CqdMatrix33 p = Matrix33Multiply(a, a.Inverse());
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(p(i, j), i == j ? 1.0 : 0.0, 1e-15);
}

TEST(CqdMatrix34, PoseAndItsInverse) {
    const CqdMatrix33 r = RotationFromAnglesZYX(0.4, -0.2, 1.0);
    const CqdVect3<double> c(3, -1, 2);
    const CqdMatrix34 pose(r, r.MultiplyVector(c).Scale(-1));
    EXPECT_EQ(CqdMatrix33::FromPose(pose), r);
    // Inverting [R | t] gives [Rᵀ | −Rᵀ·t]; with t = −R·C the new last column is C itself.
    const CqdMatrix34 inv = PoseInverse(pose);
    // The inverse pose maps the camera origin back to the centre.
    const CqdVect3<double> centre = inv.GetColumn(3);
    EXPECT_NEAR(centre.x, 3, 1e-14);
    EXPECT_NEAR(centre.y, -1, 1e-14);
    EXPECT_NEAR(centre.z, 2, 1e-14);

    CqdMatrix34 m;
    // Elements are given row by row, so the fourth one is the first entry of the translation
    // column.
    m.SetElements(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    EXPECT_EQ(m.GetRow(1), (std::array<double, 4>{5, 6, 7, 8}));
    EXPECT_EQ(m.GetColumn(3), CqdVect3<double>(4, 8, 12));
}

TEST(CqdMatrix, SmallMatrixHelpers) {
    const CqdMatrix23 k{{{1000, 0, 320}, {0, 1100, 240}}};
    EXPECT_EQ(Matrix23Copy(k), k);
    EXPECT_EQ(Matrix23Divide(k, 2).m[1][1], 550.0);
    EXPECT_EQ(Matrix23Column(k, 2), (std::array<double, 2>{320, 240}));

    const CqdMatrix22 a{{{4, 7}, {2, 6}}};
    EXPECT_EQ(Matrix22Determinant(a), 10.0);
    // The inverse swaps the diagonal, negates the rest and divides by 10: 6/10 = 0.6 and −7/10 =
    // −0.7.
    const CqdMatrix22 ai = Matrix22Inverse(a);
    EXPECT_NEAR(ai.m[0][0], 0.6, 1e-15);
    EXPECT_NEAR(ai.m[0][1], -0.7, 1e-15);

    const CqdMatrix44 b{{{2, 0, 0, 1}, {0, 3, 0, 0}, {1, 0, 1, 0}, {0, 0, 2, 4}}};
    // The second row holds only a 3, which leaves 3 times the 3×3 minor of 10.
    EXPECT_NEAR(Matrix44Determinant(b), 30.0, 1e-12);
    const CqdMatrix44 bi = Matrix44Inverse(b);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k2 = 0; k2 < 4; ++k2) s += b.m[i][k2] * bi.m[k2][j];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14);
        }
}

}  // namespace
