/*
 * Checks quaternions stored as x, y, z, w against the rotation matrices, axis-angle pairs and
 * rotation vectors they stand for. Since q and −q describe the same rotation, conversions are
 * mostly judged by the matrix they give back. The remaining cases fix what is returned when the
 * axis is undefined, how powers and products combine, and the plain text form.
 */
#include "geometry/CqdQuaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "geometry/CqdRotation.h"

namespace {

void ExpectQuatNear(const CqdQuaternion& a, const CqdQuaternion& b, double tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
    EXPECT_NEAR(a.w, b.w, tol);
}

// The four branches of the matrix conversion: positive trace, then the largest
// diagonal element at 0, 1 or 2.
TEST(CqdQuaternion, MatrixConversionsRoundTripThroughEveryBranch) {
    struct Case {
        const char* name;
        CqdMatrix33 m;
    };
    // An angle of π − 0.1 about one axis makes the trace about 1 + 2·cos(π − 0.1) ≈ −0.99 and
    // leaves that axis with the largest diagonal element, which steers the conversion into its
    // branch.
    const Case cases[] = {
        {"trace", RotationFromAnglesZYX(0.1, 0.2, 0.3)},
        {"x largest", RotationFromAnglesZYX(std::numbers::pi - 0.1, 0.05, 0.02)},
        {"y largest", RotationFromAnglesZYX(0.02, std::numbers::pi - 0.1, 0.05)},
        {"z largest", RotationFromAnglesZYX(0.02, 0.05, std::numbers::pi - 0.1)},
    };
    for (const Case& c : cases) {
        const CqdQuaternion q = CqdQuaternion::FromMatrix(c.m);
        EXPECT_NEAR(q.Norm(), 1.0, 1e-14) << c.name;
        const CqdMatrix33 back = q.ToMatrix();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(back(i, j), c.m(i, j), 1e-14) << c.name;
    }
    // A half turn about y: the diagonal branch with i = 1.
    ExpectQuatNear(CqdQuaternion::FromMatrix(RotationAboutY(std::numbers::pi)), {0, 1, 0, 0}, 1e-15);
}

TEST(CqdQuaternion, ProductComposesRotations) {
    const CqdQuaternion p = CqdQuaternion::FromAxisAngle({1, 2, 3}, 0.7);
    const CqdQuaternion q = CqdQuaternion::FromAxisAngle({-1, 0, 2}, 1.3);
    // q.Multiply(p) applies p first and then q, the same order as the matrix product Q·P.
    const CqdMatrix33 expected = Matrix33Multiply(q.ToMatrix(), p.ToMatrix());
    const CqdMatrix33 got = q.Multiply(p).ToMatrix();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(got(i, j), expected(i, j), 1e-14);
}

TEST(CqdQuaternion, AxisAngle) {
    CqdVect3<double> axis;
    double angle = -1;
    // w = −1 is also the identity. No axis can be derived from a zero vector part, so x is
    // returned with angle 0.
    CqdQuaternion(0, 0, 0, -1).ToAxisAngle(axis, angle);
    EXPECT_EQ(axis, CqdVect3<double>(1, 0, 0));
    EXPECT_EQ(angle, 0.0);

    // The components hold the half angle, so 0.05 comes back as 0.1.
    CqdQuaternion(0, 0, std::sin(0.05), std::cos(0.05)).ToAxisAngle(axis, angle);
    EXPECT_NEAR(axis.z, 1.0, 1e-15);
    EXPECT_NEAR(angle, 0.1, 1e-15);

    // A negative scalar part is the same rotation the short way round.
    CqdQuaternion::FromAxisAngle({0, 0, 2}, 2.0).Scaled(-1).ToAxisAngle(axis, angle);
    // Negation makes w = −cos 1. Read without a sign flip it would be a turn of 2π − 2 ≈ 4.28
    // about −z. The axis was given with length 2 and comes back as a unit vector.
    EXPECT_NEAR(angle, 2.0, 1e-14);
    EXPECT_NEAR(axis.z, 1.0, 1e-14);

    const CqdVect3<double> v(0.3, -0.2, 0.9);
    // The vector's length, about 0.97, is the angle; it lies below π, so the way back is unique.
    const CqdVect3<double> back = CqdQuaternion::FromRotationVector(v).ToRotationVector();
    EXPECT_NEAR(back.x, v.x, 1e-14);
    EXPECT_NEAR(back.y, v.y, 1e-14);
    EXPECT_NEAR(back.z, v.z, 1e-14);
    EXPECT_EQ(CqdQuaternion::FromRotationVector({0, 0, 0}), CqdQuaternion::Identity());
}

TEST(CqdQuaternion, PowerScalesTheAngle) {
    const CqdQuaternion q = CqdQuaternion::FromAxisAngle({0, 1, 0}, 1.2);
    ExpectQuatNear(q.Power(0.5), CqdQuaternion::FromAxisAngle({0, 1, 0}, 0.6), 1e-15);
    ExpectQuatNear(q.Power(0.5).Multiply(q.Power(0.5)), q, 1e-15);
}

TEST(CqdQuaternion, RotationBetween) {
    const CqdVect3<double> u(1, 2, 0.5), w(-0.3, 0.4, 2);
    const CqdVect3<double> turned = CqdQuaternion::RotationBetween(u, w).ToMatrix().MultiplyVector(u);
    // The rotation keeps u's length, so the target is w rescaled to that length.
    const CqdVect3<double> expected = w.Scale(u.Norm() / w.Norm());
    EXPECT_NEAR(turned.x, expected.x, 1e-14);
    EXPECT_NEAR(turned.y, expected.y, 1e-14);
    EXPECT_NEAR(turned.z, expected.z, 1e-14);
    // Opposite vectors leave the axis undetermined and a zero vector has no direction. Both give
    // the identity, so a caller cannot take it as proof that the vectors were aligned.
    EXPECT_EQ(CqdQuaternion::RotationBetween({1, 0, 0}, {-1, 0, 0}), CqdQuaternion::Identity());
    EXPECT_EQ(CqdQuaternion::RotationBetween({0, 0, 0}, {1, 0, 0}), CqdQuaternion::Identity());
}

TEST(CqdQuaternion, ArithmeticAndTextForm) {
    CqdQuaternion q(1, 2, 3, 4);
    q += CqdQuaternion(1, 1, 1, 1);
    q *= 0.5;
    EXPECT_EQ(q, CqdQuaternion(1, 1.5, 2, 2.5));
    EXPECT_EQ(q.Dot(CqdQuaternion(1, 0, 0, 1)), 3.5);
    EXPECT_EQ(CqdQuaternion(0, 3, 0, 4).Norm(), 5.0);

    std::ostringstream out;
    // The components used here are exact in binary and short in decimal, so the text round trip
    // can be compared for equality.
    CqdQuaternion(0.5, -1, 2, 0.25).Write(out);
    EXPECT_EQ(out.str(), "0.5 -1 2 0.25");
    std::istringstream in(out.str());
    CqdQuaternion r;
    r.Read(in);
    EXPECT_EQ(r, CqdQuaternion(0.5, -1, 2, 0.25));
}

}  // namespace
