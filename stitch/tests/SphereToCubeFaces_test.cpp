// A spherical panorama resampled into cube faces must show what rendering those faces directly
// shows: the same face in the same place, the same way up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "geometry/SphereToCube.h"
#include "stitch/tests/RenderTestSupport.h"

namespace {

TEST(SphereToCubeFaces, AgreeWithTheCubeRendererOnAMarkedScene) {
    // Six shots, 110 degrees wide, looking along the six axes, cover the whole sphere.
    const int side = 160;
    const double focal = side / (2 * std::tan(55 * M_PI / 180));
    const double turns[6][2] = {{0, 0}, {M_PI / 2, 0}, {M_PI, 0}, {-M_PI / 2, 0}, {0, M_PI / 2}, {0, -M_PI / 2}};
    std::vector<std::unique_ptr<SyntheticShot>> shots;
    CqdMosaic mosaic;
    TestComputation computation;
    for (int k = 0; k < 6; ++k) {
        shots.push_back(
            std::make_unique<SyntheticShot>(MakeCameraRecord(turns[k][0], turns[k][1], focal, side, side), side, side));
        mosaic.AddShot(side, side, k + 1, 0, 1, nullptr, 1.0f, 1, &shots.back()->camera);
        computation.images[k + 1] = &shots.back()->image;
    }

    CqdMerivaneRenderParams sphere = MakeSettings(kProjectionSphere, 720, 360);
    RenderWorkingSet sphereWork;
    ASSERT_TRUE(sphereWork.Reset(sphere));
    ASSERT_TRUE(computation.RenderAs(mosaic, sphere, sphereWork));
    const auto& panorama = static_cast<const CqdImageRGB8&>(*sphereWork.outputImage);

    std::unique_ptr<CqdImageRGB8> faces[6];
    ASSERT_EQ(ConvertSphereToCubeFaces(panorama, faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]), 0);
    // The conversion's order: front, left, back, right, top, bottom.
    const int codes[6] = {kCubeFaceFront, kCubeFaceLeft, kCubeFaceBack, kCubeFaceRight, kCubeFaceTop, kCubeFaceBottom};
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(codes[k]);
        const int n = faces[k]->width;
        ASSERT_EQ(n, 228);
        CqdMerivaneRenderParams cube = MakeSettings(kProjectionCube, n, n);
        cube.cubeFace = codes[k];
        RenderWorkingSet work;
        ASSERT_TRUE(work.Reset(cube));
        ASSERT_TRUE(computation.RenderAs(mosaic, cube, work));
        const auto& rendered = static_cast<const CqdImageRGB8&>(*work.outputImage);
        // Both are resamplings of one smooth scene: they differ by a few levels, while a face
        // turned, mirrored or swapped differs by tens.
        int64_t total = 0, far = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const CqdColor& a = faces[k]->At(x, y);
                const CqdColor& b = rendered.At(x, y);
                const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
                total += d;
                far += d > 24 ? 1 : 0;
            }
        EXPECT_LT(double(total) / (n * n), 4.0);
        EXPECT_LT(far, n * n / 100);
    }
}

}  // namespace
