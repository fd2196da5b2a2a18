// The scene camera: defaults, projection, targets and image-plane corners (no display needed).
#include "scene/gl/CsgCamera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using CameraVect = CqdVect3<double>;

// Checks the camera's arithmetic without a GL context: the default frustum, projection and its
// inverse, the target, and the corners of the image plane. There is no shared fixture. Each test
// builds its own camera, which starts at (0, 0, 10) looking down -z, and ExpectNear compares
// vectors by component, so a failure names the axis.
void ExpectNear(const CameraVect& a, const CameraVect& b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(CsgCamera, Defaults) {
    CsgCamera camera;
    double l, r, b, t, n, f;
    camera.GetFrustum(l, r, b, t, n, f);
    EXPECT_EQ(n, 0.01);
    EXPECT_EQ(f, 5000.0);
    EXPECT_EQ(l, -0.0032590073433769757);
    EXPECT_EQ(r, 0.0032590073433769757);
    EXPECT_EQ(b, -0.0032590073433769757);
    EXPECT_EQ(t, 0.0032590073433769757);
    EXPECT_EQ(camera.GetAspect(), 1.0);
    EXPECT_EQ(camera.GetImageDistance(), 2500.0);
    EXPECT_EQ(camera.GetTransform().GetTranslation(), (CameraVect{0, 0, 10}));
    EXPECT_EQ(camera.GetName(), "Camera");
    EXPECT_FALSE(camera.HasImage());
    // About 36.1 degrees of vertical view.
    EXPECT_NEAR(2 * std::atan(t / n) * 180 / M_PI, 36.1, 0.05);
}

TEST(CsgCamera, TheProjectionMapsTheNearAndFarPlanesToTheDepthRange) {
    CsgCamera camera;
    const CsgMatrix44 p = camera.GetProjectionMatrix();
    // The matrix gives clip coordinates, so depth needs the division by w. Points ahead of the
    // camera have negative z.
    const auto depth = [&](double z) {
        const CsgVect4 v = p.Transform({0, 0, z, 1});
        return v.z / v.w;
    };
    EXPECT_NEAR(depth(-0.01), -1.0, 1e-12);
    EXPECT_NEAR(depth(-5000), 1.0, 1e-9);
}

TEST(CsgCamera, ProjectingAndUnprojectingGoThroughTheCamerasPlace) {
    CsgCamera camera;
    const CsgVect4 centre = camera.ProjectPoint({0, 0, 0, 1});
    EXPECT_NEAR(centre.x, 0, 1e-12);
    EXPECT_NEAR(centre.y, 0, 1e-12);
    EXPECT_EQ(centre.w, 1.0);
    // Depth is squeezed towards 1: this point, 8 from the camera, gets about 0.9975. Unprojecting
    // magnifies the rounding, hence the wider tolerance.
    const CsgVect4 back = camera.UnprojectPoint(camera.ProjectPoint({0.5, -0.25, 2, 1}));
    ExpectNear({back.x, back.y, back.z}, {0.5, -0.25, 2}, 1e-6);
    // A point in the camera's own plane stays finite.
    const CsgVect4 side = camera.ProjectPoint({1, 0, 10, 1});
    // The camera stands at z = 10 as well, so clip w is 0 here and a plain division would give
    // infinity.
    EXPECT_TRUE(std::isfinite(side.x));
}

TEST(CsgCamera, TheAspectAloneLeavesTheFrustum) {
    CsgCamera camera;
    camera.SetAspect(2);
    double l, r, b, t, n, f;
    camera.GetFrustum(l, r, b, t, n, f);
    EXPECT_EQ(r, CsgCamera::kDefaultHalfExtent);
    EXPECT_EQ(camera.GetAspect(), 2.0);
}

TEST(CsgCamera, TheTargetLiesAlongTheViewingAxis) {
    CsgCamera camera;
    camera.SetTargetDistance(5);
    // From z = 10, 5 along -z gives z = 5.
    ExpectNear(camera.GetTarget(), {0, 0, 5});
    EXPECT_NEAR(camera.GetTargetDistance(), 5.0, 1e-12);
}

TEST(CsgCamera, AFrozenImagePlaneStaysInTheWorldWhenTheCameraMoves) {
    CsgCamera camera;
    camera.SetImageRect(-1, 1, -0.5, 0.5);
    camera.SetImageDistance(4);
    const auto world = [&] {
        std::array<CameraVect, 4> corners = camera.GetImageCorners();
        for (CameraVect& c : corners) c = camera.LocalToWorld(c);
        return corners;
    };
    // Corner 0 is the right and top of the rectangle, at minus the image distance.
    EXPECT_EQ(camera.GetImageCorners()[0], (CameraVect{1, 0.5, -4}));
    const std::array<CameraVect, 4> before = world();
    // Freezing must come before the move. Otherwise the local corners would stay the same and
    // their world positions would travel with the camera.
    camera.FreezeImageCorners();
    camera.GetTransform().SetTranslation({3, 1, 2});
    camera.GetTransform().SetRotation({0.2, -0.4, 0.1});
    const std::array<CameraVect, 4> after = world();
    for (int i = 0; i < 4; ++i) ExpectNear(after[i], before[i], 1e-9);

    // A copy keeps the frozen plane where it is.
    CsgCamera copy;
    copy.CopyFrom(camera);
    for (int i = 0; i < 4; ++i) ExpectNear(copy.LocalToWorld(copy.GetImageCorners()[i]), before[i], 1e-9);

    camera.UnfreezeImageCorners();
    // The corners are computed from rectangle and distance again, wherever the camera now stands.
    EXPECT_EQ(camera.GetImageCorners()[0], (CameraVect{1, 0.5, -4}));
}

}  // namespace
