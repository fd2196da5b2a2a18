/*
 * Checks the planar geometry behind camera estimation: projecting points through homographies,
 * measuring and clipping polygons, unwrapping longitudes, and comparing the views of two cameras.
 * The early tests use shapes whose results can be worked out by hand; the later ones build cameras
 * with Shot and compare the results with a camera model or with counted pixels. Several tests load
 * the output with a marker value first, to show whether a call writes it or leaves it alone.
 */
#include "geometry/CqdCameraEstimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geometry/CqdRotation.h"

namespace {

void ExpectNear(const CqdVect2<double>& a, const CqdVect2<double>& b, double tol, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
}

// A camera turned only about the vertical axis. Its principal point is the middle of the 640 x 480
// frame used by the overlap test, so equal turns to the left and right are mirror images.
CqdCameraParameters Shot(double yaw, double focal = 500) {
    CqdCameraParameters r;
    r.focal = focal;
    r.rotation = RotationAboutY(yaw);
    r.principalPointX = 320;
    r.principalPointY = 240;
    return r;
}

TEST(CqdCameraEstimation, ProjectHomogeneousPoint) {
    // With w = 0 a coordinate goes to 100000 with its sign, and a zero coordinate goes to the
    // negative side, as the second case shows.
    EXPECT_EQ(ProjectHomogeneousPoint({2, -3, 0}), CqdVect2<double>(100000, -100000));
    EXPECT_EQ(ProjectHomogeneousPoint({-2, 0, 0}), CqdVect2<double>(-100000, -100000));
    // A negative w divides by its magnitude, so the signs of x and y survive: the expected value
    // equals (1 + 0.5) / 2 = 0.75.
    EXPECT_EQ(ProjectHomogeneousPoint({1, 1, -2}), CqdVect2<double>(0.75, 0.75));

    CqdVect2<double> out;
    // The result refers to the pixel's centre, so even the identity moves (3, 4) to (3.5, 4.5).
    EXPECT_TRUE(ApplyHomographyToPixel(CqdMatrix33(), {3, 4}, out));
    EXPECT_EQ(out, CqdVect2<double>(3.5, 4.5));
    // A point at infinity counts as far in front.
    EXPECT_TRUE(ApplyHomographyToPixel(CqdMatrix33(1, 0, 0, 0, 1, 0, 0, 0, 0), {3, 4}, out));
    EXPECT_EQ(out, CqdVect2<double>(3.5 / 1000, 4.5 / 1000));
    // False means the point is behind, yet out is still written: 3.5 / 2 = 1.75 and 4.5 / 2 =
    // 2.25.
    EXPECT_FALSE(ApplyHomographyToPixel(CqdMatrix33(1, 0, 0, 0, 1, 0, 0, 0, -2), {3, 4}, out));
    EXPECT_EQ(out, CqdVect2<double>(1.75, 2.25));
}

TEST(CqdCameraEstimation, HomographyRectOverlap) {
    const double w = 200, h = 100;
    double area = -1;
    EXPECT_TRUE(HomographyRectOverlap(w, h, 0, 0, w, h, CqdMatrix33(), false, area));
    // The half-pixel shift puts the near corner at (0.5, 0.5), while the far corner is held at the
    // output's edge, which leaves 199.5 x 99.5 instead of 200 x 100.
    EXPECT_NEAR(area, (w - 0.5) * (h - 0.5), 1e-9);

    // Shifted half out of the output.
    EXPECT_TRUE(HomographyRectOverlap(w, h, 0, 0, w, h, CqdMatrix33(1, 0, 100, 0, 1, 0, 0, 0, 1), false, area));
    EXPECT_NEAR(area, (w - 100.5) * (h - 0.5), 1e-9);

    // Every corner behind.
    EXPECT_FALSE(HomographyRectOverlap(w, h, 0, 0, w, h, CqdMatrix33(1, 0, 0, 0, 1, 0, 0, 0, -1), false, area));
    EXPECT_EQ(area, 0.0);

    // With the flag set only the yes or no answer counts. The area is overwritten with 0 even
    // though the rectangles overlap, whereas ShotOverlapArea leaves its output alone in that mode.
    area = -1;
    EXPECT_TRUE(HomographyRectOverlap(w, h, 0, 0, w, h, CqdMatrix33(), true, area));
    EXPECT_EQ(area, 0.0);

    // Entirely beside the output: clamped edges collapse onto the border.
    EXPECT_FALSE(HomographyRectOverlap(w, h, 0, 0, 50, 50, CqdMatrix33(1, 0, 1000, 0, 1, 0, 0, 0, 1), false, area));
    EXPECT_EQ(area, 0.0);

    // Half the rectangle behind: the horizon crossings are added at infinity and the
    // visible half still covers output.
    const CqdMatrix33 tilted(1, 0, 0, 0, 1, 0, 0.01, 0, -0.5);  // w = 0.01·x − 0.5 changes sign at x = 50
    EXPECT_TRUE(HomographyRectOverlap(1000, 1000, 0, 0, 100, 100, tilted, false, area));
    EXPECT_GT(area, 0.0);
}

TEST(CqdCameraEstimation, PolygonAreaAndInside) {
    const CqdVect2<double> ccw[4] = {{0, 0}, {2, 0}, {2, 3}, {0, 3}};
    const CqdVect2<double> cw[4] = {{0, 0}, {0, 3}, {2, 3}, {2, 0}};
    // The area is positive for either winding, and an empty polygon gives 0. The clipping tests
    // below rely on this, because they do not fix the winding of the result.
    EXPECT_EQ(PolygonArea(ccw, 4), 6.0);
    EXPECT_EQ(PolygonArea(cw, 4), 6.0);
    EXPECT_EQ(PolygonArea(ccw, 0), 0.0);

    const CqdVect2<double> square[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    struct Case {
        const char* name;
        CqdVect2<double> p;
        bool inside;
    };
    // The bottom edge belongs to the square and the top edge does not, so a point on the border
    // between two stacked squares is counted in one of them, not in both.
    const Case cases[] = {
        {"middle of the bottom edge", {0.5, 0}, true},
        {"middle of the top edge", {0.5, 1}, false},
        {"centre", {0.5, 0.5}, true},
        {"left of it", {-0.5, 0.5}, false},
        {"above it", {0.5, 1.5}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(PointInPolygon(c.p, square, 4), c.inside) << c.name;
}

TEST(CqdCameraEstimation, ClippedPolygonArea) {
    const CqdVect2<double> inside[4] = {{10, 10}, {30, 10}, {30, 20}, {10, 20}};
    EXPECT_NEAR(ClippedPolygonArea(100, 50, inside, 4), 200.0, 1e-12);
    const CqdVect2<double> straddling[4] = {{-10, -10}, {30, -10}, {30, 20}, {-10, 20}};
    // The output spans 0 to 100 by 0 to 50, so this outline is cut to 0 to 30 by 0 to 20, which is
    // 600. The covering outline below is cut to the whole output, 100 x 50 = 5000.
    EXPECT_NEAR(ClippedPolygonArea(100, 50, straddling, 4), 600.0, 1e-12);
    const CqdVect2<double> covering[4] = {{-10, -10}, {200, -10}, {200, 80}, {-10, 80}};
    EXPECT_NEAR(ClippedPolygonArea(100, 50, covering, 4), 5000.0, 1e-12);
}

// The intersection must not depend on which way round either outline is listed.
TEST(CqdCameraEstimation, ClipPolygonByQuad) {
    const CqdVect2<double> ccw[4] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const CqdVect2<double> cw[4] = {{0, 0}, {0, 4}, {4, 4}, {4, 0}};
    const CqdVect2<double> shiftedCcw[4] = {{2, 2}, {6, 2}, {6, 6}, {2, 6}};
    const CqdVect2<double> shiftedCw[4] = {{2, 2}, {2, 6}, {6, 6}, {6, 2}};
    const CqdVect2<double> apart[4] = {{10, 10}, {12, 10}, {12, 12}, {10, 12}};
    const CqdVect2<double> within[4] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
    const CqdVect2<double> diamond[4] = {{2, -1}, {5, 2}, {2, 5}, {-1, 2}};  // corners outside, edges cross
    struct Case {
        const char* name;
        const CqdVect2<double> (*quad)[4];
        const CqdVect2<double>* polygon;
        double area;
    };
    // The shifted squares share a 2 x 2 corner, hence 4. The diamond has area 18 and loses a tip
    // of area 1 beyond each side of the square, hence 14.
    const Case cases[] = {
        {"overlapping corner, both counter-clockwise", &ccw, shiftedCcw, 4.0},
        {"overlapping corner, quad clockwise", &cw, shiftedCcw, 4.0},
        {"overlapping corner, polygon clockwise", &ccw, shiftedCw, 4.0},
        {"overlapping corner, both clockwise", &cw, shiftedCw, 4.0},
        {"disjoint", &ccw, apart, 0.0},
        {"polygon inside", &ccw, within, 1.0},
        {"diamond over the square", &ccw, diamond, 14.0},
        {"the same outline", &ccw, ccw, 16.0},
        {"the same outline the other way round", &ccw, cw, 16.0},
    };
    for (const Case& c : cases) {
        std::vector<CqdVect2<double>> out;
        const int n = ClipPolygonByQuad(*c.quad, c.polygon, 4, out);
        EXPECT_EQ(n, static_cast<int>(out.size())) << c.name;
        // Two convex quadrilaterals meet in a polygon of at most 4 + 4 = 8 corners, since each
        // side of either one can contribute at most one edge.
        EXPECT_LE(n, 8) << c.name;
        EXPECT_NEAR(PolygonArea(out.data(), n), c.area, 1e-12) << c.name;
    }
}

TEST(CqdCameraEstimation, UnwrapLongitudes) {
    CqdVect2<double> pairs[3] = {{4.0, 0.1}, {3.0, 0.2}, {-3.5, 0.3}};
    // Longitudes more than pi away from the reference, here 0, move by one full turn: 4.0 becomes
    // about -2.283 and -3.5 becomes about 2.783. 3.0 is just below pi and stays, and latitudes are
    // not touched.
    UnwrapLongitudes({0, 0}, pairs, 3);
    EXPECT_DOUBLE_EQ(pairs[0].x, 4.0 - 6.283185307179586);
    EXPECT_EQ(pairs[1].x, 3.0);
    EXPECT_DOUBLE_EQ(pairs[2].x, -3.5 + 6.283185307179586);
    EXPECT_EQ(pairs[2].y, 0.3);
}

TEST(CqdCameraEstimation, PairHomographyOfFirstFrames) {
    CqdCamera a, b, none;
    // Frame 3 goes in before frame 1 and looks elsewhere with another focal length. The identity
    // below therefore holds only if the lowest frame number counts as first, not the order of
    // insertion.
    a.Set(3, Shot(0.0));
    a.Set(1, Shot(0.2, 600));  // the first frame
    b.Set(0, Shot(0.2, 600));
    const CqdMatrix33 same = CameraPairHomographyFirstFrame(a, b);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(same(i, j), i == j ? 1.0 : 0.0, 1e-12);

    // A camera without frames is the default camera: focal 1 at the origin.
    const CqdMatrix33 toDefault = CameraPairHomographyFirstFrame(b, none);
    CqdVect2<double> p;
    ASSERT_TRUE(ApplyHomography(toDefault, {320, 240}, p));
    const CqdDisto1Camera model = Shot(0.2, 600).ToDisto1Camera();
    const CqdVect3<double> ray = model.PixelToRay({320, 240});
    // A camera with focal length 1 at the origin images a ray at (x / z, y / z), so the model's
    // ray gives the expected point independently of the homography.
    ExpectNear(p, {ray.x / ray.z, ray.y / ray.z}, 1e-12);
}

// Areas against a count of shot A's pixels whose rays land inside shot B; the outlines
// are clipped with straight edges in longitude and latitude, so a few percent apart.
TEST(CqdCameraEstimation, ShotOverlapArea) {
    const CqdVect2<double> size(640, 480);
    struct Case {
        const char* name;
        CqdMatrix33 rotationB;
        double expected;
    };
    const Case cases[] = {
        {"same direction", CqdMatrix33(), 640.0 * 480.0},
        {"side by side", RotationAboutY(0.3), 214272},
        {"other side", RotationAboutY(-0.3), 214272},
        {"diagonal", Matrix33Multiply(RotationAboutX(0.2), RotationAboutY(0.3)), 169120},
        {"far diagonal", Matrix33Multiply(RotationAboutX(0.2), RotationAboutY(0.6)), 113040},
    };
    CqdCamera a;
    a.Set(0, Shot(0.0));
    // Camera A stays fixed while only B's rotation changes. The tolerance is 6 percent of the
    // expected area, about 12856 for the side-by-side case.
    for (const Case& c : cases) {
        CqdCamera b;
        CqdCameraParameters r = Shot(0.0);
        r.rotation = c.rotationB;
        b.Set(0, r);
        double area = -1;
        ASSERT_TRUE(ShotOverlapArea(a, size, b, size, false, area)) << c.name;
        EXPECT_NEAR(area, c.expected, 0.06 * c.expected) << c.name;

        // In yes-or-no mode the area argument must keep its -1.
        double untouched = -1;
        EXPECT_TRUE(ShotOverlapArea(a, size, b, size, true, untouched)) << c.name;
        EXPECT_EQ(untouched, -1.0) << c.name;
    }

    CqdCamera behind;
    // Half a turn points B directly away from A, so the two views share no direction.
    behind.Set(0, Shot(std::numbers::pi));
    double untouched = -1;
    EXPECT_FALSE(ShotOverlapArea(a, size, behind, size, true, untouched));
}

TEST(CqdCameraEstimation, FourPointHomography) {
    const CqdVect2<double> square[4] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
    // Filled with 2, which the identity does not contain, so an entry the solver failed to write
    // would show.
    CqdMatrix33 h(2, 2, 2, 2, 2, 2, 2, 2, 2);
    ASSERT_TRUE(FourPointHomography(square, square, h));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(h(i, j), i == j ? 1.0 : 0.0, 1e-12);

    const CqdVect2<double> quad[4] = {{3, 1}, {25, -2}, {30, 28}, {-1, 19}};
    ASSERT_TRUE(FourPointHomography(square, quad, h));
    // The scale of a homography is free; the solver fixes it by making h22 exactly 1, hence the
    // comparison without tolerance.
    EXPECT_EQ(h(2, 2), 1.0);
    for (int k = 0; k < 4; ++k) {
        CqdVect2<double> mapped;
        ASSERT_TRUE(ApplyHomography(h, square[k], mapped));
        ExpectNear(mapped, quad[k], 1e-9);
    }

    // Three of the four source points lie on one line, so they do not determine a homography. The
    // call must fail and leave the last good matrix in h.
    const CqdVect2<double> collinear[4] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}};
    const CqdMatrix33 before = h;
    EXPECT_FALSE(FourPointHomography(collinear, quad, h));
    EXPECT_EQ(h, before);
    // Collinear images: every map through them is singular, so none has h22 = 1.
    const CqdVect2<double> line[4] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    EXPECT_FALSE(FourPointHomography(square, line, h));
    EXPECT_EQ(h, before);
}

}  // namespace
