#include "stitch/CmvRenderer.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "stitch/tests/RenderTestSupport.h"

namespace {

int Diff(const CqdColor& a, const CqdColor& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}
bool IsBlack(const CqdColor& c) { return c == CqdColor(); }
const CqdImageRGB8& Output(const RenderWorkingSet& work) { return static_cast<const CqdImageRGB8&>(*work.outputImage); }

// Three shots 0.8 rad apart in yaw, 90 degrees wide, looking at the scene.
class RenderScene : public testing::Test {
protected:
    void SetUp() override { AddShotRing(shots, mosaic, computation); }
    bool Render(CqdMerivaneRenderParams& s, RenderWorkingSet& work) {
        EXPECT_TRUE(work.Reset(s));
        return computation.RenderAs(mosaic, s, work);
    }
    // Covered output pixels must show the scene in the direction they look at.
    template <typename Direction>
    void ExpectScene(const RenderWorkingSet& work, Direction direction, int tolerance, const char* name) {
        const CqdImageRGB8& out = Output(work);
        int covered = 0, wrong = 0;
        for (int y = 1; y < out.height - 1; ++y)
            for (int x = 1; x < out.width - 1; ++x) {
                if (IsBlack(out.At(x, y))) continue;
                ++covered;
                if (Diff(out.At(x, y), SceneColor(direction(x, y))) > tolerance) ++wrong;
            }
        EXPECT_GT(covered, out.width * out.height / 10) << name;
        EXPECT_LT(wrong, covered / 200 + 1) << name;
    }

    std::vector<std::unique_ptr<SyntheticShot>> shots;
    CqdMosaic mosaic;
    TestComputation computation;
};

TEST_F(RenderScene, PlaneThroughTheShotsOwnCameraReproducesIt) {
    CqdMosaic single;
    single.AddShot(160, 120, 2, 0, 1, nullptr, 1.0f, 1, &shots[1]->camera);
    for (int mode : {0, 1}) {
        CqdMerivaneRenderParams s = MakeSettings(kProjectionPlane, 160, 120);
        s.viewingCamera = MakeCameraRecord(0, 0.1, 80, 160, 120);
        s.warpMode = mode;
        RenderWorkingSet work;
        ASSERT_TRUE(work.Reset(s));
        ASSERT_TRUE(computation.RenderAs(single, s, work));
        int worst = 0;
        for (int y = 1; y < 118; ++y)
            for (int x = 1; x < 158; ++x)
                worst = std::max(worst, Diff(Output(work).At(x, y), shots[1]->image.At(x, y)));
        EXPECT_LE(worst, 1) << "warp mode " << mode;
    }
}

TEST_F(RenderScene, EveryProjectionShowsTheScene) {
    for (int mode : {0, 1}) {
        CqdMerivaneRenderParams sphere = MakeSettings(kProjectionSphere, 360, 180);
        sphere.warpMode = mode;
        RenderWorkingSet work;
        ASSERT_TRUE(Render(sphere, work));
        ExpectScene(
            work,
            [](int x, int y) {
                return CmvWarperSphere::OutputDirection(x / 360.0, y / 180.0, kProjectionSphere, 360, 180);
            },
            8, "sphere");

        CqdMerivaneRenderParams cylinder = MakeSettings(kProjectionCylinder, 360, 120);
        cylinder.warpMode = mode;
        ASSERT_TRUE(Render(cylinder, work));
        ExpectScene(
            work,
            [](int x, int y) {
                return CmvWarperSphere::OutputDirection(x / 360.0, y / 120.0, kProjectionCylinder, 360, 120);
            },
            8, "cylinder");
    }
    for (int face = kCubeFaceFront; face <= kCubeFaceBottom; ++face) {
        CqdMerivaneRenderParams cube = MakeSettings(kProjectionCube, 100, 100);
        cube.cubeFace = face;
        RenderWorkingSet work;
        ASSERT_TRUE(Render(cube, work));
        CqdCameraParameters faceCamera = cube.viewingCamera;
        faceCamera.rotation = CmvRendererCube::FaceRotation(face, faceCamera.rotation);
        faceCamera.focal = 50;
        const CqdDisto1Camera c = faceCamera.ToDisto1Camera();
        const CqdImageRGB8& out = Output(work);
        int wrong = 0;
        for (int y = 1; y < 99; ++y)
            for (int x = 1; x < 99; ++x)
                if (!IsBlack(out.At(x, y)) &&
                    Diff(out.At(x, y), SceneColor(CameraPixelToWorldRay(c, {double(x), double(y)}))) > 8)
                    ++wrong;
        EXPECT_LT(wrong, 50) << "face " << face;
    }
}

// Two flat shots, 100 and 200 grey, overlap: across the seam the blend moves steadily from one
// value to the other instead of jumping.
TEST_F(RenderScene, SeamsFadeByBorderDistance) {
    CqdImageRGB8 dark(160, 120), light(160, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) dark.At(x, y) = CqdColor(100, 100, 100), light.At(x, y) = CqdColor(200, 200, 200);
    computation.images = {{1, &dark}, {2, &light}};
    CqdMosaic two;
    two.AddShot(160, 120, 1, 0, 1, nullptr, 1.0f, 1, &shots[0]->camera);
    two.AddShot(160, 120, 2, 0, 1, nullptr, 1.0f, 1, &shots[1]->camera);
    CqdMerivaneRenderParams s = MakeSettings(kProjectionSphere, 720, 360);
    RenderWorkingSet work;
    ASSERT_TRUE(work.Reset(s));
    ASSERT_TRUE(computation.RenderAs(two, s, work));
    // Along the horizon from the light shot's centre (yaw 0) to the dark one's (0.8 rad over).
    const int y = 180 - int(0.1 / CmvWarperSphere::kPi * 360), from = 360, to = 360 + 92;
    int previous = 255, between = 0;
    for (int x = from; x <= to; ++x) {
        const int v = Output(work).At(x, y).g;
        EXPECT_LE(v, previous) << x;
        previous = v;
        between += v > 102 && v < 198 ? 1 : 0;
    }
    EXPECT_EQ(Output(work).At(from, y).g, 200);
    EXPECT_EQ(Output(work).At(to, y).g, 100);
    EXPECT_GT(between, 10);
}

// Where each code puts a panorama pixel is stated, from what the code means, by the render
// settings' own test; a render with a code must put every pixel there.
TEST_F(RenderScene, OrientationCodesPlaceThePanorama) {
    CqdMerivaneRenderParams s = MakeSettings(kProjectionSphere, 120, 60);
    RenderWorkingSet base;
    ASSERT_TRUE(Render(s, base));
    const int W = 120, H = 60;
    for (int code = 0; code <= 6; ++code) {
        s.outputOrientation = code;
        RenderWorkingSet work;
        ASSERT_TRUE(Render(s, work)) << code;
        int mismatches = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                int32_t c = -1, r = -1;
                ASSERT_TRUE(s.OrientPixel(x, y, c, r));
                mismatches += Output(work).At(c, r) == Output(base).At(x, y) ? 0 : 1;
            }
        EXPECT_EQ(mismatches, 0) << "orientation " << code;
    }
}

TEST_F(RenderScene, TilesGiveTheSamePixelsAsAWholeRender) {
    CqdMerivaneRenderParams s = MakeSettings(kProjectionSphere, 200, 100);
    RenderWorkingSet whole, tiled;
    ASSERT_TRUE(Render(s, whole));
    ASSERT_TRUE(tiled.Reset(s));
    s.tile = true;
    for (int x = 0; x < 200; x += 60)
        for (int y = 0; y < 100; y += 40) {
            s.tileLeft = x, s.tileTop = y, s.tileWidth = 60, s.tileHeight = 40;
            ASSERT_TRUE(computation.RenderAs(mosaic, s, tiled));
        }
    int mismatches = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) mismatches += Output(whole).At(x, y) == Output(tiled).At(x, y) ? 0 : 1;
    EXPECT_EQ(mismatches, 0);

    // A tile-sized output receives the tile at its corner; a negative origin is clipped to 0.
    CqdMerivaneRenderParams t = s;
    t.tileOutput = true, t.tileLeft = -20, t.tileTop = 40, t.tileWidth = 80, t.tileHeight = 40;
    RenderWorkingSet piece;
    CqdMerivaneRenderParams size = t;
    size.outputWidth = 60, size.outputHeight = 40;
    ASSERT_TRUE(piece.Reset(size));
    ASSERT_TRUE(computation.RenderAs(mosaic, t, piece));
    mismatches = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) mismatches += Output(piece).At(x, y) == Output(whole).At(x, 40 + y) ? 0 : 1;
    EXPECT_EQ(mismatches, 0);
}

TEST_F(RenderScene, CountingCallsTouchNoImage) {
    CqdMerivaneRenderParams s = MakeSettings(kProjectionSphere, 200, 100);
    RenderWorkingSet work;
    int64_t perPixel = 0, cells = 0;
    s.warpMode = 1;
    ASSERT_TRUE(computation.RenderAs(mosaic, s, work, &perPixel));
    EXPECT_EQ(perPixel, 3 * 200 * 100);  // every shot is tried over the whole region
    s.warpMode = 0;
    ASSERT_TRUE(computation.RenderAs(mosaic, s, work, &cells));
    EXPECT_GT(cells, 0);
    EXPECT_LT(cells, perPixel);
    EXPECT_EQ(cells % 400, 0);  // whole 20 x 20 cells: the region divides into them
    EXPECT_EQ(computation.locks, 0);
    EXPECT_EQ(work.outputImage, nullptr);
}

// On one thread a render stops where the cancellation finds it.
TEST_F(RenderScene, CancellingStopsTheRender) {
    CqdMerivaneRenderParams s = MakeSettings(kProjectionSphere, 200, 100);
    RenderWorkingSet reference, early, late;
    reference.renderThreads = early.renderThreads = late.renderThreads = 1;
    ASSERT_TRUE(Render(s, reference));
    const int64_t total = computation.checks;

    // During the shots' turns: nothing is written and every locked image is released.
    computation.checks = 0, computation.locks = computation.releases = 0;
    computation.cancelAfter = 3;
    EXPECT_FALSE(Render(s, early));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) ASSERT_TRUE(IsBlack(Output(early).At(x, y)));
    EXPECT_EQ(computation.locks, computation.releases);

    // During the write-out, which checks after each row: the last 60 checks follow rows 40 to
    // 99, so rows up to 40 are written and the rest stay black.
    computation.checks = 0;
    computation.cancelAfter = total - 60;
    EXPECT_FALSE(Render(s, late));
    int covered = 0;
    for (int x = 0; x < 200; ++x) {
        covered += IsBlack(Output(reference).At(x, 41)) ? 0 : 1;
        EXPECT_EQ(Output(late).At(x, 40), Output(reference).At(x, 40)) << x;
        EXPECT_TRUE(IsBlack(Output(late).At(x, 41))) << x;
    }
    EXPECT_GT(covered, 50);
    EXPECT_EQ(computation.locks, computation.releases);
}

// The work a render reports as progress is the work its counting call estimates, in both warp
// modes, on one thread and on several; the workers leave every call of the computation's
// interfaces to the calling thread, and every image locked is released once.
TEST_F(RenderScene, ThreadsReportTheEstimatedWorkThroughTheCallingThread) {
    computation.images.erase(3);  // a shot without an image, asked for by some worker
    for (int mode : {0, 1})
        for (int threads : {1, 4}) {
            CqdMerivaneRenderParams s = MakeSettings(kProjectionSphere, 300, 150);
            s.warpMode = mode;
            RenderWorkingSet work;
            work.renderThreads = threads;
            int64_t cost = 0;
            ASSERT_TRUE(computation.RenderAs(mosaic, s, work, &cost));
            computation.advanced = 0, computation.locks = computation.releases = 0;
            ASSERT_TRUE(Render(s, work));
            EXPECT_EQ(computation.advanced, cost) << "mode " << mode << ", " << threads << " threads";
            EXPECT_EQ(computation.locks, 3) << "each shot locked once";
            EXPECT_EQ(computation.releases, 2) << "each image it had released once";
            EXPECT_EQ(computation.GetMissingShotsOf(), std::vector<int32_t>{3});
        }
    EXPECT_EQ(computation.foreignCalls, 0);
}

// Cancelled on many threads (before the shots' work, or at the calling thread's first look while
// the workers run), a render stops, answers false and releases every image it locked.
TEST_F(RenderScene, CancellingManyThreads) {
    for (int64_t after : {0, 3}) {
        CqdMerivaneRenderParams s = MakeSettings(kProjectionSphere, 400, 200);
        s.warpMode = 1;
        RenderWorkingSet work;
        work.renderThreads = 4;
        computation.checks = 0, computation.locks = computation.releases = 0;
        computation.cancelAfter = after;
        EXPECT_FALSE(Render(s, work)) << after;
        EXPECT_EQ(computation.locks, computation.releases) << after;
    }
    EXPECT_EQ(computation.foreignCalls, 0);
}

TEST_F(RenderScene, ShotWithoutImageIsSkippedAndReported) {
    computation.images.erase(2);
    CqdMerivaneRenderParams s = MakeSettings(kProjectionSphere, 200, 100);
    RenderWorkingSet work;
    ASSERT_TRUE(Render(s, work));
    EXPECT_EQ(computation.GetMissingShotsOf(), std::vector<int32_t>{2});
    // The other shots still render.
    EXPECT_FALSE(IsBlack(Output(work).At(100 - 26, 50)));
}

TEST_F(RenderScene, ProjectionMustBeTheRenderersOwn) {
    CqdMerivaneRenderParams s = MakeSettings(kProjectionSphere, 100, 50);
    RenderWorkingSet work;
    ASSERT_TRUE(work.Reset(s));
    EXPECT_FALSE(static_cast<CmvRendererPlane&>(computation).Render(mosaic, s, work, nullptr));
    EXPECT_FALSE(static_cast<CmvRendererCylinder&>(computation).Render(mosaic, s, work, nullptr));
    EXPECT_EQ(computation.locks, 0);
}

TEST(RenderWorkingSet, RefusesSizesItCannotRender) {
    struct Case {
        const char* name;
        int w, h, channels, bits;
    } cases[] = {
        {"absurd size", 1000000, 1000000, 3, 8},
        {"negative size", -5, 10, 3, 8},
        {"two channels", 10, 10, 2, 8},
        {"twelve bits", 10, 10, 3, 12},
    };
    for (const Case& c : cases) {
        CqdMerivaneRenderParams s = MakeSettings(kProjectionSphere, c.w, c.h);
        s.channelCount = c.channels, s.bitsPerChannel = c.bits;
        RenderWorkingSet work;
        EXPECT_FALSE(work.Reset(s)) << c.name;
        EXPECT_EQ(work.outputImage, nullptr) << c.name;
    }
    CqdMerivaneRenderParams s = MakeSettings(kProjectionSphere, 30, 20);
    s.outputOrientation = 3;
    RenderWorkingSet work;
    ASSERT_TRUE(work.Reset(s));
    EXPECT_EQ(work.outputImage->width, 20);
    EXPECT_EQ(work.outputImage->height, 30);
}

TEST(CmvRendererCube, FaceRotationsAndRestoredSettings) {
    const CqdMatrix33 back = CmvRendererCube::FaceRotation(kCubeFaceBack, CqdMatrix33());
    EXPECT_EQ(back, CqdMatrix33(-1, 0, 0, 0, 1, 0, 0, 0, -1));
    EXPECT_EQ(CmvRendererCube::FaceRotation(0, CqdMatrix33()), CqdMatrix33());
    // The third row is the face's viewing direction.
    EXPECT_EQ(CmvRendererCube::FaceRotation(kCubeFaceTop, CqdMatrix33())(2, 1), -1);

    TestComputation computation;
    CqdMosaic mosaic;
    CqdMerivaneRenderParams s = MakeSettings(kProjectionCube, 1001, 1001);
    s.viewingCamera.rotation = RotationAboutY(0.3);
    s.viewingCamera.focal = 123;
    s.cubeFace = kCubeFaceBack;
    s.tile = true, s.tileWidth = 1, s.tileHeight = 1;
    RenderWorkingSet work;
    ASSERT_TRUE(work.Reset(s));
    EXPECT_TRUE(computation.RenderAs(mosaic, s, work));
    EXPECT_EQ(s.viewingCamera.rotation, RotationAboutY(0.3));
    EXPECT_EQ(s.viewingCamera.focal, 123);
}

TEST(CmvWarperSphere, Directions) {
    const auto centre = CmvWarperSphere::OutputDirection(0.5, 0.5, kProjectionSphere, 1000, 500);
    EXPECT_NEAR(centre.z, 1, 1e-6);
    const auto left = CmvWarperSphere::OutputDirection(0, 0.5, kProjectionSphere, 1000, 500);
    const auto right = CmvWarperSphere::OutputDirection(1, 0.5, kProjectionSphere, 1000, 500);
    EXPECT_NEAR(left.z, -1, 1e-6);
    EXPECT_NEAR(right.z, -1, 1e-6);
    const auto top = CmvWarperSphere::OutputDirection(0.3, 0, kProjectionCylinder, 1000, 500);
    EXPECT_NEAR(top.y, -1.5708, 1e-4);
    EXPECT_EQ(CmvWarperSphere::OutputDirection(0.3, 0.5, kProjectionCylinder, 1000, 500).y, 0);
}

TEST(CmvWarper, MorphPointInterpolatesVertexDisplacements) {
    TestComputation computation;
    CmvWarper& warper = static_cast<CmvWarperPlane&>(computation);
    RenderWorkingSet work;
    auto tree = std::make_unique<CqdDelaunayTree>();
    tree->Insert(0, 0, 1);
    tree->Insert(100, 0, 2);
    tree->Insert(0, 100, 3);
    work.triangulations[5] = std::move(tree);
    work.displacements[5] = {{1, {1, 0}}, {2, {0, 0}}, {3, {0, 0}}};
    double x = 1e-3, y = 1e-3;  // next to the displaced vertex
    ASSERT_TRUE(warper.MorphPoint(x, y, work, 5));
    EXPECT_NEAR(x, 1 + 1e-3, 1e-4);
    x = 99.99 - 1e-3, y = 1e-3;  // next to an undisplaced one
    ASSERT_TRUE(warper.MorphPoint(x, y, work, 5));
    EXPECT_NEAR(x, 99.99 - 1e-3, 1e-3);
    // No displacement for a vertex, or no triangulation: the point stays.
    work.displacements[5].erase(3);
    x = 20, y = 20;
    EXPECT_FALSE(warper.MorphPoint(x, y, work, 5));
    EXPECT_FALSE(warper.MorphPoint(x, y, work, 6));
    EXPECT_EQ(x, 20);
}

class MorphPreparation : public testing::Test {
protected:
    void SetUp() override {
        for (int k = 0; k < 2; ++k) {
            records[k] = MakeCameraRecord(0.4 * k, 0, 200, 120, 80);
            cameras[k].Set(0, records[k]);
            mosaic.AddShot(120, 80, k + 1, 0, 1, nullptr, 1.0f, 1, &cameras[k]);
        }
    }
    CqdCameraParameters records[2];
    CqdCamera cameras[2];
    CqdMosaic mosaic;
    TestComputation computation;
    RenderWorkingSet work;
};

TEST_F(MorphPreparation, BorderPointsOfASmallShot) {
    const std::vector<CqdVect2<double>> expected = {{0, 0},    {0, 80},  {50, 0},   {50, 80}, {100, 0},
                                                    {100, 80}, {120, 0}, {120, 80}, {0, 50},  {120, 50}};
    EXPECT_EQ(CmvRenderer::BorderPoints(120, 80), expected);
}

TEST_F(MorphPreparation, RenderMethodOneBuildsNothing) {
    CqdMerivaneRenderParams s = MakeSettings(kProjectionSphere, 100, 50);
    s.renderMethod = 1;
    EXPECT_TRUE(computation.Prepare(mosaic, s, work, {{1, {{7, {10, 10}}}}}));
    EXPECT_TRUE(work.triangulations.empty());
    EXPECT_TRUE(work.markers.empty());
}

// A marker seen by both shots at positions that disagree with their cameras: each shot is bent
// towards the consensus, marker displacements stay under their own keys, and border vertices get
// theirs under their own indices, above every marker key.
TEST_F(MorphPreparation, MarkerOffsetsBecomeDisplacements) {
    CqdMerivaneRenderParams s = MakeSettings(kProjectionSphere, 100, 50);
    s.renderMethod = 0;
    const CqdVect3<double> d = CameraPixelToWorldRay(records[0].ToDisto1Camera(), {100, 40});
    const CqdVect2<double> inSecond = records[1].ToDisto1Camera().RayToPixel(d);
    const CmvPointTable markers = {
        {1, {{1, {100 + 4, 40}}, {2, {30, 30}}}},
        {2, {{1, inSecond.Add({-4, 0})}}},
    };
    ASSERT_TRUE(computation.Prepare(mosaic, s, work, markers));
    ASSERT_EQ(work.triangulations.size(), 2u);
    EXPECT_EQ(work.markers[1].size(), 2u);
    const auto& first = work.displacements[1];
    // Shared marker, observed 8 pixels apart: the shots are displaced in opposite directions, by
    // the offset between them in all.
    EXPECT_GT(first.at(1).x, 0);
    EXPECT_LT(work.displacements[2].at(1).x, 0);
    EXPECT_NEAR(first.at(1).x - work.displacements[2].at(1).x, 8, 0.5);
    // A marker of one shot only: no displacement.
    EXPECT_NEAR(first.at(2).x, 0, 1e-6);
    EXPECT_NEAR(first.at(2).y, 0, 1e-6);
    // Border vertices: indices 3 onwards for shot 1 (keys 1 and 2), every one present.
    for (int32_t index = 3; index < 3 + 10; ++index) EXPECT_EQ(first.count(index), 1u) << index;
    // The border vertex next to the displaced marker (100, 80) and (120, 80) picks it up.
    bool nudged = false;
    for (int32_t index = 3; index < 13; ++index) nudged = nudged || first.at(index).x != 0;
    EXPECT_TRUE(nudged);

    // Rendering with the morph bends the shot there: a position next to the marker's target moves
    // by the marker's displacement, onto where the marker really is.
    const CqdVect2<double> target = work.targets[1][1];
    double x = target.x + 1e-3, y = target.y;
    ASSERT_TRUE(static_cast<CmvWarperSphere&>(computation).MorphPoint(x, y, work, 1));
    EXPECT_NEAR(x, 100 + 4, 0.05);
    EXPECT_NEAR(y, 40, 0.05);
}

}  // namespace

namespace {

// A morph that pushes part of a shot out of its image: the per-pixel path must test the bent
// position, or the negative border distance of a pushed-out position would skew the blend with
// its neighbours. Flat shots of one grey show any skew as a value other than that grey.
TEST_F(RenderScene, MorphBeyondTheShotDoesNotSkewTheBlend) {
    CqdImageRGB8 flat(160, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) flat.At(x, y) = CqdColor(150, 150, 150);
    computation.images = {{1, &flat}, {2, &flat}, {3, &flat}};
    CqdMerivaneRenderParams s = MakeSettings(kProjectionSphere, 240, 120);
    s.warpMode = 1;
    s.renderMethod = 0;
    RenderWorkingSet work;
    ASSERT_TRUE(work.Reset(s));
    auto tree = std::make_unique<CqdDelaunayTree>();
    int32_t index = 1;
    for (const CqdVect2<double>& p : CmvRenderer::BorderPoints(160, 120)) {
        tree->Insert(p.x, p.y, index);
        work.displacements[1][index++] = {100, 0};
    }
    work.triangulations[1] = std::move(tree);
    ASSERT_TRUE(computation.RenderAs(mosaic, s, work));
    int covered = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 240; ++x) {
            const CqdColor c = Output(work).At(x, y);
            if (IsBlack(c)) continue;
            ++covered;
            ASSERT_EQ(c, CqdColor(150, 150, 150)) << x << " " << y;
        }
    EXPECT_GT(covered, 1000);
}

// Corners with no projective map between them: the cell's pixels are skipped, and the diagnostic
// goes to standard error, leaving standard output to the batch program's progress.
TEST(CmvWarperPlane, DegenerateCellIsSkippedWithADiagnostic) {
    TestComputation computation;
    CmvWarperPlane& warper = computation;
    std::vector<CmvShotSample> samples(CmvWarper::kCellSize * CmvWarper::kCellSize);
    CmvCellJob job;
    const CqdVect2<double> c[4] = {{0, 0}, {10, 0}, {20, 0}, {30, 0}};
    const CqdVect2<double> m[4] = {{5, 5}, {25, 5}, {25, 25}, {5, 25}};
    std::copy(c, c + 4, job.corners);
    std::copy(m, m + 4, job.mapped);
    std::copy(m, m + 4, job.bent);
    job.x1 = job.y1 = 20;
    job.imageWidth = job.imageHeight = 50;
    job.samples = samples.data();
    job.sampleCount = 7;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    warper.FillCell(job);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "prob\n");
    EXPECT_EQ(job.sampleCount, 0);
}

}  // namespace

namespace {

// A shot facing away from a plane output never intersects it and is never loaded.
TEST_F(RenderScene, PlaneSkipsAShotBehindTheViewer) {
    CqdCamera behind;
    behind.Set(0, MakeCameraRecord(3.14159, 0, 80, 160, 120));
    CqdMosaic one;
    one.AddShot(160, 120, 1, 0, 1, nullptr, 1.0f, 1, &behind);
    CqdMerivaneRenderParams s = MakeSettings(kProjectionPlane, 160, 120);
    CmvWarperPlane& plane = computation;
    CqdDisto1Camera shot;
    ASSERT_TRUE(behind.GetDisto1Camera(shot, -1));
    EXPECT_FALSE(plane.IntersectsOutput({160, 120}, s.viewingCamera.ToDisto1Camera(), shot, 0, 0, 160, 120));
    RenderWorkingSet work;
    ASSERT_TRUE(work.Reset(s));
    EXPECT_TRUE(computation.RenderAs(one, s, work));
    EXPECT_EQ(computation.locks, 0);
}

}  // namespace
