// The half-plane: orientation by a reference point or direction, side tests, distance and the
// line intersection.
#include "scene/CqdHalfPlane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/tests/SceneTestSupport.h"

namespace {

using V = CqdVect3<double>;

// With a zero normal and offset -1, a finite point has the value -1 wherever it lies, hence the
// negative side. The squared distance divides by the normal's squared length, which is 0 here, so
// callers must expect a non-finite result.
TEST(CqdHalfPlane, TheDefaultPlaneHasEveryPointOnItsNegativeSide) {
    const CqdHalfPlane plane;
    ExpectNear(plane.GetNormal(), V(0, 0, 0));
    EXPECT_EQ(plane.GetOffset(), -1.0);
    EXPECT_EQ(plane.Side({3, -4, 5}), CqdHalfPlane::kNegative);
    EXPECT_FALSE(std::isfinite(SquaredDistanceToPlane(plane, {1, 1, 1})));
}

TEST(CqdHalfPlane, AReferencePointEndsOnTheNegativeSideOrOnThePlane) {
    struct Case {
        const char* name;
        V reference;
        V normal;
    };
    // The given normal is kept only if the reference lies strictly on its negative side. A
    // reference on the plane flips it as well, as the third case shows.
    const Case cases[] = {
        {"reference above", {0, 0, 5}, {0, 0, -1}},
        {"reference below", {0, 0, -5}, {0, 0, 1}},
        {"reference on the plane", {1, 2, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CqdHalfPlane plane({0, 0, 0}, {0, 0, 1}, c.reference);
        ExpectNear(plane.GetNormal(), c.normal);
        EXPECT_EQ(plane.GetOffset(), 0.0);
        EXPECT_NE(plane.Side(c.reference), CqdHalfPlane::kPositive);
    }
    const CqdHalfPlane above({0, 0, 0}, {0, 0, 1}, {0, 0, 5});
    EXPECT_EQ(above.Side({0, 0, 5}), CqdHalfPlane::kNegative);
    EXPECT_EQ(above.Side({0, 0, -5}), CqdHalfPlane::kPositive);
    // Two directions span the plane; their cross product is the normal before orientation.
    const CqdHalfPlane spanned({0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 5});
    // The cross product (0, 0, 1) has offset -1 and puts the reference z = 5 at +4. Flipping gives
    // normal (0, 0, -1) and offset 1, and the reference then has the value -4.
    ExpectNear(spanned.GetNormal(), V(0, 0, -1));
    EXPECT_EQ(spanned.GetOffset(), 1.0);
}

TEST(CqdHalfPlane, AReferenceDirectionPointsToThePositiveSide) {
    const CqdHalfPlane up({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, CqdHalfPlane::ByDirection{});
    ExpectNear(up.GetNormal(), V(0, 0, 1));
    EXPECT_EQ(up.GetOffset(), 0.0);
    // This direction is perpendicular to the normal, so the dot product is 0 and cannot pick a
    // side. The tie flips the normal, as it does for a reference point on the plane.
    const CqdHalfPlane inPlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, CqdHalfPlane::ByDirection{});
    ExpectNear(inPlane.GetNormal(), V(0, 0, -1));
}

TEST(CqdHalfPlane, TheNormalsLengthCancelsOutOfTheDistance) {
    const CqdHalfPlane plane({0, 0, 0}, {0, 0, 2}, {0, 0, -1});
    // The value at z = 3 is 2 * 3 = 6, and 36 divided by the squared length 4 gives 9.
    EXPECT_DOUBLE_EQ(SquaredDistanceToPlane(plane, {5, 5, 3}), 9.0);
}

TEST(CqdHalfPlane, TheToleranceBandIsOpenAtBothEnds) {
    // Unit normal +z through the origin: the signed value of (0, 0, z) is z.
    const CqdHalfPlane plane({0, 0, 0}, {0, 0, 1}, {0, 0, -1});
    // The sides are plain numbers here: 1 is positive, 0 negative and 2 on the plane. A value of
    // exactly plus or minus the tolerance is already off the plane; 0.5 has an exact binary form,
    // so the limit itself is tested.
    const struct {
        double z;
        int side;
    } cases[] = {{0.5, 1}, {0.7, 1}, {0.49, 2}, {-0.49, 2}, {-0.5, 0}, {-3, 0}};
    for (const auto& c : cases) EXPECT_EQ(plane.SideTolerant({0, 0, c.z}, 0.5), c.side) << c.z;
    EXPECT_EQ(plane.Side({0, 0, 0}), CqdHalfPlane::kOnPlane);
    // Comparisons with NaN are false, so such a point is neither above nor below and is reported
    // as on the plane.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(plane.Side({0, 0, nan}), CqdHalfPlane::kOnPlane);
    EXPECT_EQ(plane.SideTolerant({0, 0, nan}, 0.5), CqdHalfPlane::kOnPlane);
}

TEST(CqdHalfPlane, TheLineIsIntersectedBeyondTheSegmentToo) {
    // z = 1: normal (0, 0, 1), offset -1.
    const CqdHalfPlane plane({0, 0, 1}, {0, 0, 1}, {0, 0, 0});
    ASSERT_EQ(plane.GetOffset(), -1.0);
    ExpectNear(plane.IntersectLine({0, 0, 0}, {0, 0, 4}), V(0, 0, 1));
    ExpectNear(plane.IntersectLine({2, 0, 3}, {2, 0, 5}), V(2, 0, 1));
    // This line runs parallel to the plane and never meets it. The answer is then the origin,
    // which is not on the plane z = 1, so a caller has to rule out parallel lines beforehand.
    ExpectNear(plane.IntersectLine({0, 0, 3}, {4, 1, 3}), V(0, 0, 0));
}

}  // namespace
