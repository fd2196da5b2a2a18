/*
 * Checks the six products of elementary rotations, their decomposition into angles, their
 * derivatives and the dispatch by integer code, along with frames, longitude and latitude, and
 * homographies. A table ties each order's name and code to its three functions, so several cases
 * loop over it instead of repeating themselves. Angles are passed as a about X, b about Y and c
 * about Z whatever the order of the product. Compositions are first checked against elementary
 * rotations, after which they serve as the reference for decompositions and derivatives.
 */
#include "geometry/CqdRotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

using Compose = CqdMatrix33 (*)(double, double, double);
using Decompose = CqdVect3<double> (*)(const CqdMatrix33&);
using Derive = CqdRotationDerivative (*)(double, double, double);

// Bundles what belongs to one order. The middle factor of the product is the one that causes
// gimbal lock, so its index depends on the order: Z·Y·X locks on b, Y·Z·X on c.
struct AngleOrder {
    const char* name;
    CqdRotationOrder code;
    Compose compose;
    Decompose decompose;
    Derive derive;
    int middle;  // the angle that reaches ±π/2 at gimbal lock (0 a, 1 b, 2 c)
};

// The plain X·Y·Z decomposition is the function ending in Order; the one without that ending reads
// the transposed matrix, so swapping them here would break the round trips.
const AngleOrder kOrders[] = {
    {"ZYX", 1, RotationFromAnglesZYX, AnglesFromRotationZYX, RotationDerivativeZYX, 1},
    {"YZX", 2, RotationFromAnglesYZX, AnglesFromRotationYZX, RotationDerivativeYZX, 2},
    {"ZXY", 3, RotationFromAnglesZXY, AnglesFromRotationZXY, RotationDerivativeZXY, 0},
    {"XZY", 4, RotationFromAnglesXZY, AnglesFromRotationXZY, RotationDerivativeXZY, 2},
    {"YXZ", 5, RotationFromAnglesYXZ, AnglesFromRotationYXZ, RotationDerivativeYXZ, 0},
    {"XYZ", 6, RotationFromAnglesXYZ, AnglesFromRotationXYZOrder, RotationDerivativeXYZ, 1},
};

void ExpectMatrixNear(const CqdMatrix33& a, const CqdMatrix33& b, double tol, const char* what) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a(i, j), b(i, j), tol) << what << " element " << i << j;
}

void ExpectVectNear(const CqdVect3<double>& a, const CqdVect3<double>& b, double tol, const char* what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

TEST(CqdRotation, ElementaryRotationsAreRightHanded) {
    // A quarter turn about Z takes x onto y, about X takes y onto z, about Y takes z onto x.
    ExpectVectNear(RotationAboutZ(std::numbers::pi / 2).MultiplyVector({1, 0, 0}), {0, 1, 0}, 1e-15, "Z");
    ExpectVectNear(RotationAboutX(std::numbers::pi / 2).MultiplyVector({0, 1, 0}), {0, 0, 1}, 1e-15, "X");
    ExpectVectNear(RotationAboutY(std::numbers::pi / 2).MultiplyVector({0, 0, 1}), {1, 0, 0}, 1e-15, "Y");
}

TEST(CqdRotation, CompositionMatchesItsOrder) {
    const double a = 0.1, b = 0.2, c = 0.3;
    const CqdMatrix33 X = RotationAboutX(a), Y = RotationAboutY(b), Z = RotationAboutZ(c);
    // Multiplies left to right, so the rightmost factor acts first on a vector; mul(Z, Y, X) turns
    // about X, then Y, then Z.
    auto mul = [](const CqdMatrix33& p, const CqdMatrix33& q, const CqdMatrix33& r) {
        return Matrix33Multiply(Matrix33Multiply(p, q), r);
    };
    ExpectMatrixNear(RotationFromAnglesZYX(a, b, c), mul(Z, Y, X), 1e-15, "ZYX");
    ExpectMatrixNear(RotationFromAnglesYZX(a, b, c), mul(Y, Z, X), 1e-15, "YZX");
    ExpectMatrixNear(RotationFromAnglesZXY(a, b, c), mul(Z, X, Y), 1e-15, "ZXY");
    ExpectMatrixNear(RotationFromAnglesXZY(a, b, c), mul(X, Z, Y), 1e-15, "XZY");
    ExpectMatrixNear(RotationFromAnglesYXZ(a, b, c), mul(Y, X, Z), 1e-15, "YXZ");
    ExpectMatrixNear(RotationFromAnglesXYZ(a, b, c), mul(X, Y, Z), 1e-15, "XYZ");
}

TEST(CqdRotation, DecompositionRoundTripsOnRandomAngles) {
    std::mt19937 rng(7);
    // Outer angles may cover almost a full turn, but the middle one must stay inside ±π/2. Beyond
    // that the same matrix has another set of angles, and the original numbers would not come
    // back.
    std::uniform_real_distribution<double> full(-3.1, 3.1), half(-1.55, 1.55);
    for (const AngleOrder& o : kOrders) {
        for (int k = 0; k < 200; ++k) {
            double angles[3] = {full(rng), full(rng), full(rng)};
            angles[o.middle] = half(rng);
            const CqdVect3<double> got = o.decompose(o.compose(angles[0], angles[1], angles[2]));
            ExpectVectNear(got, {angles[0], angles[1], angles[2]}, 1e-9, o.name);
        }
        const CqdVect3<double> fixed = o.decompose(o.compose(0.1, 0.2, 0.3));
        ExpectVectNear(fixed, {0.1, 0.2, 0.3}, 1e-12, o.name);
    }
}

TEST(CqdRotation, GimbalLockFixesOneAngleAndKeepsTheMatrix) {
    for (const AngleOrder& o : kOrders) {
        for (double sign : {1.0, -1.0}) {
            // The other two angles start non-zero, so a zero in the result can only come from the
            // decomposition's own choice at the lock.
            double angles[3] = {0.3, 0.4, 0.5};
            angles[o.middle] = sign * std::numbers::pi / 2;
            const CqdMatrix33 m = o.compose(angles[0], angles[1], angles[2]);
            const CqdVect3<double> got = o.decompose(m);
            int zeros = (got.x == 0.0) + (got.y == 0.0) + (got.z == 0.0);
            // Exactly one angle must be a true 0.0, not just a small number, because at the lock
            // only a combination of the outer two is determined.
            EXPECT_EQ(zeros, 1) << o.name << " sign " << sign;
            // The sine is flat at π/2, where a rounding error of 1e-16 corresponds to about 1.5e-8
            // in the angle; a much tighter bound would fail on rounding alone.
            EXPECT_NEAR(got[o.middle], sign * std::numbers::pi / 2, 1e-7) << o.name;
            ExpectMatrixNear(o.compose(got.x, got.y, got.z), m, 1e-9, o.name);
        }
    }
    // Z·Y·X at b = π/2: c is fixed at 0 and a absorbs it.
    const CqdVect3<double> zyx = AnglesFromRotationZYX(RotationFromAnglesZYX(0.3, std::numbers::pi / 2, 0.5));
    // Only a − c can be seen in this matrix, so with c set to 0 the whole difference, 0.3 − 0.5 =
    // −0.2, goes to a.
    ExpectVectNear(zyx, {0.3 - 0.5, std::numbers::pi / 2, 0.0}, 1e-7, "ZYX gimbal");
    EXPECT_EQ(zyx.z, 0.0);
}

TEST(CqdRotation, TransposedDecompositions) {
    const CqdMatrix33 xyz = RotationFromAnglesXYZ(0.1, 0.2, 0.3);
    const CqdVect3<double> direct = AnglesFromRotationXYZ(xyz);
    // Given the matrix itself instead of its transpose, this function must return clearly
    // different angles, which guards against mistaking it for the direct decomposition.
    EXPECT_GT(std::fabs(direct.x - 0.1) + std::fabs(direct.y - 0.2) + std::fabs(direct.z - 0.3), 1e-3);
    ExpectVectNear(AnglesFromRotationXYZ(xyz.Transpose()), {0.1, 0.2, 0.3}, 1e-12, "XYZ transposed");
    ExpectVectNear(AnglesFromRotationYXZTransposed(RotationFromAnglesYXZ(0.1, 0.2, 0.3).Transpose()), {0.1, 0.2, 0.3},
                   1e-12, "YXZ transposed");
    ExpectVectNear(AnglesFromRotationZYXTransposed(RotationFromAnglesZYX(0.1, 0.2, 0.3).Transpose()), {0.1, 0.2, 0.3},
                   1e-12, "ZYX transposed");
}

// Every analytic derivative against central differences of its own composition.
TEST(CqdRotation, DerivativesMatchCentralDifferences) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> angle(-2.0, 2.0);
    // With this step the truncation error is near 1e-12 and the rounding error near 1e-10, both
    // well under the 1e-7 allowed.
    const double h = 1e-6;
    // Code 0 takes the three numbers as a rotation vector; codes 1 to 6 are the products in the
    // table.
    for (CqdRotationOrder code = 0; code <= 6; ++code) {
        for (int k = 0; k < 20; ++k) {
            const CqdVect3<double> p(angle(rng), angle(rng), angle(rng));
            CqdRotationDerivative d{};
            // The 27 values are ordered by row, then column, then parameter, so the derivative of
            // element (i, j) by parameter q is at (3i + j)·3 + q.
            RotationDerivativeFromCode(code, p, d);
            for (int q = 0; q < 3; ++q) {
                CqdVect3<double> plus = p, minus = p;
                plus[q] += h;
                minus[q] -= h;
                CqdMatrix33 mp, mm;
                RotationFromCode(code, plus, mp);
                RotationFromCode(code, minus, mm);
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        EXPECT_NEAR(d[(i * 3 + j) * 3 + q], (mp(i, j) - mm(i, j)) / (2 * h), 1e-7)
                            << "code " << code << " element " << i << j << " parameter " << q;
            }
        }
    }
}

TEST(CqdRotation, DispatchersAgreeWithTheNamedFunctionsAndIgnoreUnknownCodes) {
    for (const AngleOrder& o : kOrders) {
        CqdMatrix33 m;
        RotationFromCode(o.code, {0.1, 0.2, 0.3}, m);
        // The dispatcher must call the very same function, so the matrices are compared for
        // equality.
        EXPECT_EQ(m, o.compose(0.1, 0.2, 0.3)) << o.name;
        CqdVect3<double> angles;
        AnglesFromCode(o.code, m, angles);
        EXPECT_EQ(angles, o.decompose(m)) << o.name;
    }
    const CqdVect3<double> v(0.2, -0.4, 0.5);
    CqdMatrix33 m;
    RotationFromCode(0, v, m);
    CqdVect3<double> back;
    AnglesFromCode(0, m, back);
    // The length of v is about 0.67, below π, so the rotation vector comes back unchanged.
    ExpectVectNear(back, v, 1e-12, "rotation vector");

    // Twice the identity is not a rotation, so any write by the dispatcher would show. Codes above
    // 6 or below 0 leave the output alone, and nothing is reported to the caller.
    CqdMatrix33 untouched(2, 0, 0, 0, 2, 0, 0, 0, 2);
    RotationFromCode(7, v, untouched);
    RotationFromCode(-1, v, untouched);
    EXPECT_EQ(untouched, CqdMatrix33(2, 0, 0, 0, 2, 0, 0, 0, 2));
    CqdVect3<double> out(9, 9, 9);
    AnglesFromCode(7, m, out);
    EXPECT_EQ(out, CqdVect3<double>(9, 9, 9));
    CqdRotationDerivative d;
    d.fill(5.0);
    RotationDerivativeFromCode(7, v, d);
    // The first and last of the 27 values stand for the whole array.
    EXPECT_EQ(d[0], 5.0);
    EXPECT_EQ(d[26], 5.0);
}

TEST(CqdRotation, OrthonormalFrame) {
    // Parallel vectors take the fallback frame.
    const CqdMatrix33 parallel = OrthonormalFrame({2, 0, 0}, {4, 0, 0});
    ExpectMatrixNear(parallel, CqdMatrix33(), 0.0, "parallel");

    // The first column is a normalised, (0, 1, 0); the third is a × b normalised, from (0, 0, −3);
    // the second is the third crossed with the first, (1, 0, 0).
    const CqdMatrix33 f = OrthonormalFrame({0, 3, 0}, {1, 1, 0});
    ExpectMatrixNear(f, CqdMatrix33(0, 1, 0, 1, 0, 0, 0, 0, -1), 1e-15, "general");
    EXPECT_NEAR(f.Determinant(), 1.0, 1e-15);

    // Parallel along z: the largest component is the third; h' wraps around to 0.
    const CqdMatrix33 z = OrthonormalFrame({0, 0, -5}, {0, 0, 1});
    // The fallback frame must also be right-handed, or rotations built from it would include a
    // reflection.
    EXPECT_NEAR(z.Determinant(), 1.0, 1e-15);
    ExpectVectNear(z.MultiplyVector({1, 0, 0}), {0, 0, -1}, 1e-15, "first column");
}

TEST(CqdRotation, RotationFromFramesTurnsDirectionsAndPlanes) {
    const CqdMatrix33 r = RotationFromAnglesZYX(0.3, -0.7, 1.1);
    const CqdVect3<double> a2(0.2, 0.5, 0.9), b2(-0.4, 0.1, 0.3);
    const CqdVect3<double> a1 = r.MultiplyVector(a2), b1 = r.MultiplyVector(b2);
    // The first pair of vectors holds the turned directions and the second the originals;
    // exchanging the pairs would give the transpose of r.
    ExpectMatrixNear(RotationFromFrames(a1, b1, a2, b2), r, 1e-12, "recovered rotation");
}

TEST(CqdRotation, DirectionFromLonLat) {
    ExpectVectNear(DirectionFromLonLat(0, 0), {1, 0, 0}, 0, "origin");
    ExpectVectNear(DirectionFromLonLat(std::numbers::pi / 2, 0), {0, 1, 0}, 1e-16, "east");
    // At the pole the longitude has no influence, and cos(π/2) in double precision leaves a
    // residue of only about 6e-17.
    ExpectVectNear(DirectionFromLonLat(1.0, std::numbers::pi / 2), {0, 0, 1}, 1e-16, "pole");
}

TEST(CqdRotation, LonLatFromDirection) {
    struct Case {
        const char* name;
        CqdVect3<double> d;
        double lon, lat;
    };
    // Behind the viewer, where x < 0, the half turn added is π rounded to single precision, about
    // 8.7e-8 too large. Straight behind gives the negative half turn, so a later check for exactly
    // π would not match.
    const Case cases[] = {
        {"ahead", {1, 0, 0}, 0.0, 0.0},
        {"behind takes the negative single-precision half turn", {-1, 0, 0}, -3.1415927410125732, 0.0},
        {"behind left", {-1, 1, 0}, -std::numbers::pi / 4 + 3.1415927410125732, 0.0},
        {"left", {0, 2, 0}, std::numbers::pi / 2, 0.0},
        {"up", {1, 0, 1}, 0.0, std::numbers::pi / 4},
    };
    for (const Case& c : cases) {
        const CqdVect2<double> ll = LonLatFromDirection(c.d.x, c.d.y, c.d.z);
        // Agreement to a few units in the last place tells the single-precision half turn from the
        // double-precision one.
        EXPECT_DOUBLE_EQ(ll.x, c.lon) << c.name;
        EXPECT_DOUBLE_EQ(ll.y, c.lat) << c.name;
    }
    // This direction has x > 0, so no half turn is added and full double precision can be
    // expected.
    const CqdVect3<double> d = DirectionFromLonLat(0.7, -0.3);
    const CqdVect2<double> back = LonLatFromDirection(d.x, d.y, d.z);
    EXPECT_NEAR(back.x, 0.7, 1e-15);
    EXPECT_NEAR(back.y, -0.3, 1e-15);
}

TEST(CqdRotation, ApplyHomography) {
    CqdVect2<double> out(-1, -1);
    EXPECT_TRUE(ApplyHomography(CqdMatrix33(), {3, 4}, out));
    EXPECT_EQ(out, CqdVect2<double>(3, 4));
    // The divisor is 2, so x = (2·3 + 1)/2 = 3.5 and y = 2·4/2 = 4.
    EXPECT_TRUE(ApplyHomography(CqdMatrix33(2, 0, 1, 0, 2, 0, 0, 0, 2), {3, 4}, out));
    EXPECT_EQ(out, CqdVect2<double>(3.5, 4));
    // The output is set back to a marker so the refused calls below can be seen to leave it
    // untouched.
    out = {-1, -1};
    EXPECT_FALSE(ApplyHomography(CqdMatrix33(1, 0, 0, 0, 1, 0, 0, 0, 0), {3, 4}, out));
    EXPECT_EQ(out, CqdVect2<double>(-1, -1));
    // Behind the second camera (w < 0) the division would mirror the point into the picture.
    EXPECT_FALSE(ApplyHomography(CqdMatrix33(1, 0, 0, 0, 1, 0, 0.01, 0, -1), {50, 4}, out));
    // Here w = −1 everywhere, so the sign alone is enough for refusal, however large the divisor.
    EXPECT_FALSE(ApplyHomography(CqdMatrix33(1, 0, 0, 0, 1, 0, 0, 0, -1), {3, 4}, out));
    // A positive divisor of 1e-12 is refused as well, because dividing by it would throw the point
    // out to around 3e12.
    EXPECT_FALSE(ApplyHomography(CqdMatrix33(1, 0, 0, 0, 1, 0, 0, 0, 1e-12), {3, 4}, out));
    EXPECT_EQ(out, CqdVect2<double>(-1, -1));
    // The same matrix that refused x = 50, where w = −0.5, accepts x = 150: w = 0.01·150 − 1 =
    // 0.5, which doubles the point to (300, 8). The decision is made for each point, not for the
    // matrix as a whole.
    EXPECT_TRUE(ApplyHomography(CqdMatrix33(1, 0, 0, 0, 1, 0, 0.01, 0, -1), {150, 4}, out));
    EXPECT_EQ(out, CqdVect2<double>(300, 8));
}

}  // namespace
