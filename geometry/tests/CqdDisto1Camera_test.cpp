/*
 * Checks the one-coefficient lens camera by feeding it poses, focal lengths and pixels whose
 * answers are known in closed form or can be recovered by going back through the inverse mapping.
 * The model behind the numbers is ideal = s·(1 + k·s²) with s the distorted radius, so
 * undistorting is a direct evaluation while distorting means solving a cubic. Poses are built as
 * [R | −R·C], R taking world directions into the camera frame. Later cases build on the earlier
 * mappings: rays, homographies, residuals and the recovery of cameras from 3×4 matrices are
 * compared with what projection and back-projection give.
 */
#include "geometry/CqdDisto1Camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "geometry/CqdRotation.h"

namespace {

void Disto1CameraExpectNear(const CqdVect3<double>& a, const CqdVect3<double>& b, double tol, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}
void Disto1CameraExpectNear(const CqdVect2<double>& a, const CqdVect2<double>& b, double tol, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
}
// Compares element by element so that a failure names the row and column as well as the caller's
// label.
void Disto1CameraExpectNear(const CqdMatrix33& a, const CqdMatrix33& b, double tol, const char* what = "") {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a(i, j), b(i, j), tol) << what << " element " << i << j;
}

CqdDisto1Camera MakeCamera(const CqdMatrix33& r, const CqdVect3<double>& c, double f, double aspect,
                           CqdVect2<double> pp, double k) {
    // The pose stores the translation −R·C rather than the centre, so the product with r has to
    // come before the sign change; passing c directly would move the camera.
    return CqdDisto1Camera(CqdMatrix34(r, r.MultiplyVector(c).Scale(-1.0)), pp, f, aspect, k);
}

TEST(CqdDisto1Camera, DistortAndUndistortKnownValues) {
    struct Case {
        const char* name;
        double k;
        CqdVect2<double> ideal;
        double distortedX;
    };
    const Case cases[] = {
        {"positive k shrinks the radius", 0.1, {0.5, 0}, 0.48835},
        {"negative k grows it", -0.5, {0.5, 0}, 0.61803},
        {"no distortion", 0.0, {0.7, -0.2}, 0.7},
    };
    // With k = 0.1 the distorted radius solves s + 0.1·s³ = 0.5, and 0.48835 + 0.1·0.11647 gives
    // 0.5 again. With k = −0.5 the root is 0.61803, since 0.61803 − 0.5·0.23607 = 0.5.
    for (const Case& c : cases) {
        const CqdDisto1Camera camera(CqdMatrix34(), {0, 0}, 1, 1, c.k);
        const CqdVect2<double> d = camera.Distort(c.ideal);
        EXPECT_NEAR(d.x, c.distortedX, 1e-5) << c.name;
        // Undistorting only evaluates the polynomial, so it has to return the starting point to
        // near machine precision, far tighter than the five decimals of the tabulated root.
        Disto1CameraExpectNear(camera.Undistort(d), c.ideal, 1e-12, c.name);
        // The origin has radius zero and no direction, so it must map to itself exactly and not
        // through a division by the radius.
        EXPECT_EQ(camera.Distort({0, 0}), CqdVect2<double>(0, 0)) << c.name;
    }
}

// A lens with a negative coefficient images radii up to 2/3·√(−1/(3k)); beyond that
// the cubic's only real root is negative and the point has no image position.
TEST(CqdDisto1Camera, BeyondTheLargestRadiusThereIsNoImagePosition) {
    // For k = −0.5 the curve s + k·s³ turns at s = √(2/3) ≈ 0.8165 and reaches about 0.5443 there,
    // so an ideal radius of 1.0 has no distorted counterpart.
    const CqdDisto1Camera camera(CqdMatrix34(), {320, 240}, 500, 1, -0.5);
    const CqdVect2<double> d = camera.Distort({1.0, 0.0});
    EXPECT_FALSE(std::isfinite(d.x));
    EXPECT_FALSE(std::isfinite(d.y));
    // The marker value 7 shows that a failed call reports through its return value alone and
    // leaves the output as it was.
    CqdVect2<double> out(7, 7);
    EXPECT_FALSE(DistortOffset(-0.5, {1.0, 0.0}, out));
    EXPECT_EQ(out, CqdVect2<double>(7, 7));
    // Project divides by depth and then distorts, so the missing image position must come through
    // as a non-finite pixel instead of a plausible one.
    const CqdVect2<double> pixel = camera.Project({1.0, 0.0, 1.0});
    EXPECT_FALSE(std::isfinite(pixel.x));

    const double largest = 2.0 / 3.0 * std::sqrt(-1.0 / (3 * -0.5));
    // One part in a thousand on either side of the limit pins the switch between a real image
    // position and none.
    EXPECT_TRUE(std::isfinite(camera.Distort({0.999 * largest, 0}).x));
    EXPECT_FALSE(std::isfinite(camera.Distort({1.001 * largest, 0}).x));
}

TEST(CqdDisto1Camera, DistortInvertsUndistortInsideTheValidRange) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> kd(-0.5, 0.5), unit(-1, 1);
    for (int i = 0; i < 500; ++i) {
        // The fixed generator seed makes the 500 cameras and points repeat from run to run.
        const double k = kd(rng);
        const CqdDisto1Camera camera(CqdMatrix34(), {0, 0}, 1, 1, k);
        // Distorted radii up to the turning point of s + k·s³ (or 1.5 for k > 0).
        const double limit = k < 0 ? 0.99 * std::sqrt(-1.0 / (3 * k)) : 1.5;
        CqdVect2<double> distorted(unit(rng), unit(rng));
        const double r = std::hypot(distorted.x, distorted.y);
        // Beyond the turning point two distorted radii share one ideal radius, and Distort could
        // not tell which one was meant. Pulling the point back along its own direction keeps the
        // pair on the branch where the inverse is unique.
        if (r > limit) distorted = distorted.Scaled(limit / r);
        Disto1CameraExpectNear(camera.Distort(camera.Undistort(distorted)), distorted, 1e-9);
    }
}

TEST(CqdDisto1Camera, BackProjectAndProject) {
    const CqdDisto1Camera camera(CqdMatrix34(), {320, 240}, 1000, 1, 0.0);
    Disto1CameraExpectNear(camera.BackProject({320, 240}), {0, 0, 1}, 1e-15);
    // A pixel 1000 columns right of the principal point at focal 1000 gives x = 1, with depth
    // fixed at 1.
    Disto1CameraExpectNear(camera.BackProject({1320, 240}), {1, 0, 1}, 1e-15);
    Disto1CameraExpectNear(camera.Project({1, 0, 1}), {1320, 240}, 1e-12);

    // Through the interface the same mappings hold for a distorting camera.
    const CqdDisto1Camera distorting(CqdMatrix34(), {320, 240}, 1000, 1.1, 0.2);
    const CqdLinearCameraInterface& linear = distorting;
    for (CqdVect2<double> p : {CqdVect2<double>(0, 0), CqdVect2<double>(640, 480), CqdVect2<double>(100, 400)}) {
        const CqdVect3<double> d = linear.BackProject(p);
        EXPECT_EQ(d.z, 1.0);
        Disto1CameraExpectNear(linear.Project(d), p, 1e-9);
        // Zero tolerance: a call through the interface and a call on the concrete class must give
        // the same numbers, not merely close ones.
        Disto1CameraExpectNear(distorting.BackProject(p), d, 0);
    }
}

TEST(CqdDisto1Camera, PixelToRayAndRayToPixelRoundTrip) {
    const CqdMatrix33 r = RotationFromAnglesZYX(0.3, -0.4, 1.2);
    const CqdDisto1Camera camera = MakeCamera(r, {1, 2, 3}, 800, 1.05, {310, 250}, -0.1);
    Disto1CameraExpectNear(camera.GetCenter(), {1, 2, 3}, 1e-14);
    for (CqdVect2<double> p : {CqdVect2<double>(310, 250), CqdVect2<double>(0, 0), CqdVect2<double>(640, 480)}) {
        // PixelToRay returns a world direction of no particular length; the comparison further
        // down divides by the norm before matching it with the unit ray.
        const CqdVect3<double> ray = camera.PixelToRay(p);
        Disto1CameraExpectNear(camera.RayToPixel(ray), p, 1e-9);
        // Projection divides by depth, so lengthening the ray 3.5 times must leave the pixel where
        // it was.
        Disto1CameraExpectNear(camera.RayToPixel(ray.Scale(3.5)), p, 1e-9);
        // The unit ray of the free functions points the same way.
        Disto1CameraExpectNear(CameraPixelToWorldRay(camera, p), ray.Divide(ray.Norm()), 1e-12);
    }
    // A ray straight ahead of the camera lands on the principal point.
    Disto1CameraExpectNear(camera.RayToPixel(r.TransposeMultiplyVector({0, 0, 1})), {310, 250}, 1e-12);
}

TEST(CqdDisto1Camera, PixelToUnitRay) {
    // At the principal point the offset is zero, so neither k nor the aspect can bend the ray and
    // the result must be exactly the optical axis.
    for (double k : {-0.3, 0.0, 0.4})
        Disto1CameraExpectNear(PixelToUnitRay({320, 240}, 1.2, 700, k, {320, 240}), {0, 0, 1}, 0);
    // (dx/f, dy/(f·a)) = (1, 0.5), s = 1 + 0.1·1.25.
    const CqdVect3<double> ray = PixelToUnitRay({0, 0}, 2, 100, 0.1, {100, 100});
    const double u = 1.125, v = 0.5625, g = 1 / std::sqrt(u * u + v * v + 1);
    // The distortion factor 1.125 multiplies x and y only; the third component stays 1 until the
    // whole vector is normalised by g.
    Disto1CameraExpectNear(ray, {u * g, v * g, g}, 1e-15);
}

TEST(CqdDisto1Camera, SetParametersKeepsWhatIsNotGiven) {
    CqdDisto1Camera camera = MakeCamera(RotationAboutY(0.3), {1, 0, 2}, 1000, 1.1, {320, 240}, 0.05);
    // The order is centre, rotation, focal length, aspect, principal point and k; an empty
    // optional means the present value stays.
    camera.SetParameters(std::nullopt, std::nullopt, 500.0, std::nullopt, std::nullopt, std::nullopt);
    const CqdMatrix23 k = camera.GetIntrinsics();
    EXPECT_EQ(k.m[0][0], 500.0);
    // The vertical scale is focal times aspect, so keeping the aspect of 1.1 moves it from 1100 to
    // 500·1.1 = 550.
    EXPECT_NEAR(k.m[1][1], 550.0, 1e-12);
    EXPECT_EQ(k.m[0][2], 320.0);
    EXPECT_EQ(k.m[1][2], 240.0);
    EXPECT_EQ(camera.GetDistortionCoefficient(), 0.05);
    // The stored translation depends on both rotation and centre, so the centre is read back to
    // show that a change of focal length leaves the pose alone.
    Disto1CameraExpectNear(camera.GetCenter(), {1, 0, 2}, 1e-14);
    Disto1CameraExpectNear(CqdMatrix33::FromPose(camera.GetPose()), RotationAboutY(0.3), 1e-15);

    // Every item given.
    CqdDisto1Camera all;
    all.SetParameters(CqdVect3<double>(0, 0, 5), RotationAboutX(0.2), std::nullopt, 2.0, CqdVect2<double>(10, 20),
                      -0.2);
    const CqdMatrix23 ks = all.GetIntrinsics();
    EXPECT_EQ(ks.m[0][1], 0.0);
    // The focal length is left empty here, so a vertical scale equal to the aspect of 2.0 shows
    // that a default camera has focal length 1.
    EXPECT_EQ(ks.m[1][1], 2.0);
    EXPECT_EQ(ks.m[1][2], 20.0);
    EXPECT_EQ(all.GetDistortionCoefficient(), -0.2);
    Disto1CameraExpectNear(all.GetCenter(), {0, 0, 5}, 1e-14);
    Disto1CameraExpectNear(CqdMatrix33::FromPose(all.GetPose()), RotationAboutX(0.2), 0);
}

TEST(CqdDisto1Camera, PairHomography) {
    // Both cameras sit at the same centre and have k = 0. Only then is the mapping between the two
    // pictures a plain 3×3 homography, independent of scene depth and free of lens terms.
    const CqdDisto1Camera a = MakeCamera(RotationFromAnglesZYX(0.1, 0.2, 0.3), {0, 0, 0}, 900, 1.0, {300, 200}, 0);
    Disto1CameraExpectNear(CameraPairHomography(a, a), CqdMatrix33(), 1e-12);

    const CqdDisto1Camera b = MakeCamera(RotationFromAnglesZYX(0.2, 0.1, 0.35), {0, 0, 0}, 700, 1.1, {320, 240}, 0);
    const CqdMatrix33 h = CameraPairHomography(a, b);
    for (CqdVect2<double> p : {CqdVect2<double>(300, 200), CqdVect2<double>(50, 380)}) {
        CqdVect2<double> mapped;
        ASSERT_TRUE(ApplyHomography(h, p, mapped));
        // The homography must agree with the long way round, from a pixel of a to its world ray
        // and from that ray to a pixel of b.
        Disto1CameraExpectNear(mapped, b.RayToPixel(a.PixelToRay(p)), 1e-9);
    }
}

TEST(CqdDisto1Camera, RotationFromPixelPairs) {
    const CqdMatrix33 r = RotationFromAnglesZYX(-0.2, 0.5, 0.9);
    const CqdDisto1Camera camera = MakeCamera(r, {0, 0, 0}, 600, 1.0, {320, 240}, 0.05);
    const CqdVect3<double> d1(0.3, 0.1, 1), d2(-0.2, 0.4, 1);
    // The transpose takes camera directions to world directions, so w1 and w2 are what the camera
    // sees along d1 and d2. Two non-parallel directions are enough to fix a rotation.
    const CqdVect3<double> w1 = r.TransposeMultiplyVector(d1), w2 = r.TransposeMultiplyVector(d2);
    const CqdMatrix33 recovered =
        CameraRotationFromPixelPairs(camera, camera.RayToPixel(w1), camera.RayToPixel(w2), w1, w2);
    // The distortion of 0.05 is in the pixels handed over, so r comes back only if the pixels are
    // undistorted on the way.
    Disto1CameraExpectNear(recovered, r, 1e-9);
}

TEST(CqdDisto1Camera, ResidualsVanishForExactObservations) {
    const CqdMatrix33 r = RotationFromAnglesZYX(0.1, -0.3, 0.2);
    const CqdDisto1Camera camera = MakeCamera(r, {2, -1, 0.5}, 800, 1.2, {330, 250}, 0.08);
    const CqdVect3<double> point(4, 1, 9);
    // The direction to a point is the point minus the camera centre, here (2, 2, 8.5). The two
    // residual functions must agree once that subtraction is made.
    const CqdVect3<double> direction = point.Subtract({2, -1, 0.5});
    const CqdVect2<double> observed = camera.RayToPixel(direction);
    Disto1CameraExpectNear(CameraResidualOfDirection(camera, observed, direction), {0, 0}, 1e-9);
    Disto1CameraExpectNear(CameraResidualOfPoint(camera, observed, point), {0, 0}, 1e-9);
    // One pixel off horizontally, undistorted near the centre: about one pixel.
    const CqdVect2<double> centre = camera.RayToPixel(r.TransposeMultiplyVector({0, 0, 1}));
    // The observation is moved by +1 and the residual is +1, so the sign convention is observed
    // minus predicted. One pixel at focal 800 changes the distortion factor by only 0.08/800² ≈
    // 1.25e-7, which the 1e-6 tolerance covers.
    const CqdVect2<double> off =
        CameraResidualOfDirection(camera, centre.Add({1, 0}), r.TransposeMultiplyVector({0, 0, 1}));
    EXPECT_NEAR(off.x, 1.0, 1e-6);
    EXPECT_NEAR(off.y, 0.0, 1e-12);
}

TEST(CqdDisto1Camera, CameraFromProjectionMatrix) {
    const CqdMatrix33 r = RotationFromAnglesZYX(0.4, 0.1, -0.6);
    const CqdVect3<double> c(1, -2, 0.5);
    const CqdMatrix33 k(900, 0, 310, 0, 990, 230, 0, 0, 1);
    const CqdMatrix33 kr = Matrix33Multiply(k, r);
    // P = 3·K·[R | −R·C]: the scale must not matter.
    CqdMatrix34 p(kr, kr.MultiplyVector(c).Scale(-1.0));
    // A projection matrix is defined only up to a factor, so the decomposition has to normalise
    // it; without that the focal length would read 2700 instead of 900.
    for (auto& row : p.m)
        for (double& v : row) v *= 3.0;
    const CqdDisto1Camera camera = CameraFromProjectionMatrix(p);
    const CqdMatrix23 ki = camera.GetIntrinsics();
    EXPECT_NEAR(ki.m[0][0], 900, 1e-9);
    EXPECT_NEAR(ki.m[1][1], 990, 1e-9);
    EXPECT_NEAR(ki.m[0][2], 310, 1e-9);
    EXPECT_NEAR(ki.m[1][2], 230, 1e-9);
    // A 3×4 matrix is linear and cannot carry lens distortion, so the camera comes back with k
    // exactly 0.
    EXPECT_EQ(camera.GetDistortionCoefficient(), 0.0);
    Disto1CameraExpectNear(CqdMatrix33::FromPose(camera.GetPose()), r, 1e-12);
    Disto1CameraExpectNear(camera.GetCenter(), c, 1e-9);
}

TEST(CqdDisto1Camera, DecomposeProjectionMatrixWithSkewedAxes) {
    const double theta = 80 * std::numbers::pi / 180, au = 800, av = 760, u0 = 300, v0 = 220;
    // Axes meeting at angle θ put −au·cot θ in the skew place and av/sin θ on the diagonal. At 80
    // degrees that is about −141.06 and 771.7, so av cannot be read off directly and the sine has
    // to be divided out again.
    const CqdMatrix33 k(au, -au * std::cos(theta) / std::sin(theta), u0, 0, av / std::sin(theta), v0, 0, 0, 1);
    const CqdMatrix33 r = RotationFromAnglesZYX(0.2, -0.1, 0.4);
    const CqdVect3<double> t(0.5, -1, 4);
    const CqdMatrix34 p(Matrix33Multiply(k, r), k.MultiplyVector(t));
    const CqdProjectionDecomposition d = DecomposeProjectionMatrix(p);
    EXPECT_NEAR(d.axisAngle, theta, 1e-12);
    EXPECT_NEAR(d.horizontalScale, au, 1e-9);
    // The ratio is av/au = 760/800 = 0.95, taken after the angle has been removed.
    EXPECT_NEAR(d.scaleRatio, av / au, 1e-12);
    Disto1CameraExpectNear(d.principalPoint, {u0, v0}, 1e-9);
    Disto1CameraExpectNear(CqdMatrix33::FromPose(d.pose), r, 1e-12);
    // Here the last column of P was built from t itself, so the pose's fourth column is compared
    // with t and not with a camera centre.
    Disto1CameraExpectNear(d.pose.GetColumn(3), t, 1e-9);
}

}  // namespace
