// The draw context: window conversions through the camera, selection records, and its cached
// shapes drawn in a GL view.
#include "scene/gl/CsgDrawContext.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "scene/gl/CsgCamera.h"
#include "scene/gl/tests/SceneGLTest.h"

namespace {

using DrawContextVect = CqdVect3<double>;

// Checks the context's conversions between world, window and pixel, its reading of GL selection
// records, its settings and its shapes. The conversion and record tests need no GL: they use a
// default camera with an 800 x 600 viewport and write the select buffer by hand. The shape test
// renders into a view and reads pixels. The camera is declared before the context, so it exists
// when the context is constructed and is destroyed after it.
class Conversions : public ::testing::Test {
protected:
    Conversions() { context.SetViewportSize(800, 600); }
    CsgCamera camera;
    CsgDrawContext context{&camera};
};

TEST_F(Conversions, TheCentreOfViewIsTheCentreOfTheWindow) {
    double x = 0, y = 0;
    context.ProjectToWindow({0, 0, 0, 1}, x, y);
    EXPECT_NEAR(x, 400, 1e-9);
    EXPECT_NEAR(y, 300, 1e-9);
    EXPECT_EQ(context.ProjectToPixel({0, 0, 0, 1}), CqdPoint(400, 300));
    // The lower-left corner of the near plane.
    const CsgVect4 corner = camera.UnprojectPoint({-1, -1, -1, 1});
    // Normalised (-1, -1) lands on window (0, 0), so window y counts upwards from the bottom.
    context.ProjectToWindow(corner, x, y);
    EXPECT_NEAR(x, 0, 1e-6);
    EXPECT_NEAR(y, 0, 1e-6);
}

TEST_F(Conversions, TheRayUnderTheCentreRunsAlongTheViewingAxis) {
    CsgVect4 nearPoint;
    DrawContextVect direction;
    // The ray starts on the near plane, at z = 10 - 0.01 = 9.99, and its direction has unit
    // length.
    context.UnprojectRay(CqdPoint(400, 300), nearPoint, direction);
    EXPECT_NEAR(direction.x, 0, 1e-9);
    EXPECT_NEAR(direction.y, 0, 1e-9);
    EXPECT_NEAR(direction.z, -1, 1e-9);
    EXPECT_NEAR(nearPoint.z, 10 - 0.01, 1e-9);
    EXPECT_EQ(nearPoint.w, 1.0);
}

TEST_F(Conversions, FlippingTurnsTheWindowUpsideDown) {
    // y becomes the viewport height minus y, 600 - 20 = 580, and so flipping twice restores the
    // point.
    EXPECT_EQ(context.FlipY(CqdPoint(10, 20)), CqdPoint(10, 580));
    EXPECT_EQ(context.FlipY(context.FlipY(CqdPoint(10, 20))), CqdPoint(10, 20));
    double x = 10, y = 20.5;
    // This overload changes its arguments in place and keeps fractions.
    context.FlipY(x, y);
    EXPECT_EQ(y, 579.5);
}

TEST_F(Conversions, APixelIsAsLargeAsTheFrustumIsWideAtThatDepth) {
    // The pixels are counted across: at 10 from the camera the square frustum is 2 x 10 x h / near
    // wide, over 800 pixels.
    const double perPixel = 2 * 10 * CsgCamera::kDefaultHalfExtent / 0.01 / 800;
    // perPixel is about 0.00815, and the second argument is a number of pixels, so 10 of them
    // measure about 0.0815. The next point lies 20 from the camera instead of 10, which doubles
    // the size.
    EXPECT_NEAR(context.PixelSizeAt({0, 0, 0}, 10), 10 * perPixel, 1e-9);
    EXPECT_NEAR(context.PixelSizeAt({0, 0, -10}, 10), 20 * perPixel, 1e-9);
}

TEST_F(Conversions, TheNearestHitHasTheSmallestDepthAndTheFirstOfEqualOnes) {
    std::uint32_t* buffer = context.GetSelectBuffer();
    ASSERT_EQ(context.GetSelectBufferSize(), 10240);
    // Two records: names (7, 8) at depth 0.5, then name 9 at depth 0.25 (fractions of 2^31).
    const std::uint32_t records[] = {2, 0x40000000, 0x50000000, 7, 8, 1, 0x20000000, 0x30000000, 9};
    std::copy(std::begin(records), std::end(records), buffer);
    std::int32_t first = 0, last = 0;
    EXPECT_TRUE(context.GetNearestHit(2, first, last));
    // A record with a single name gives that name as both first and last.
    EXPECT_EQ(first, 9);
    EXPECT_EQ(last, 9);
    // Both records now start at the same depth, and the earlier one wins.
    buffer[6] = 0x40000000;
    EXPECT_TRUE(context.GetNearestHit(2, first, last));
    EXPECT_EQ(first, 7);
    EXPECT_EQ(last, 8);

    std::vector<std::pair<std::int32_t, std::int32_t>> hits;
    EXPECT_TRUE(context.GetHits(2, hits));
    EXPECT_EQ(hits, (std::vector<std::pair<std::int32_t, std::int32_t>>{{7, 8}, {9, 9}}));
    hits.assign(1, {1, 1});
    // GL reports -1 hits when the select buffer overflowed. The entry put in beforehand shows that
    // the vector is not even cleared.
    EXPECT_FALSE(context.GetHits(-1, hits));
    EXPECT_EQ(hits.size(), 1u) << "nothing written";
}

TEST_F(Conversions, ARecordClaimingMoreNamesThanTheBufferHoldsIsNotRead) {
    std::uint32_t* buffer = context.GetSelectBuffer();
    // The name count comes from the buffer, so it has to be checked against the buffer's size
    // before names are read. The record is dropped, yet the call still returns true.
    buffer[0] = 0xFFFFFFFF;
    std::vector<std::pair<std::int32_t, std::int32_t>> hits;
    EXPECT_TRUE(context.GetHits(1, hits));
    EXPECT_TRUE(hits.empty());
}

TEST(CsgDrawContextSettings, ClassWideDefaults) {
    // The colour and size getters are static, so these values are shared by all contexts in the
    // process.
    EXPECT_EQ(CsgDrawContext::GetComponentColor(), CqdColor(200, 200, 200));
    EXPECT_EQ(CsgDrawContext::GetSelectionColor(), CqdColor(255, 128, 64));
    EXPECT_EQ(CsgDrawContext::GetFurtherColor(1), CqdColor(0, 255, 128));
    EXPECT_FLOAT_EQ(CsgDrawContext::GetLineWidth(), 1.2f);
    EXPECT_FLOAT_EQ(CsgDrawContext::GetSelectedLineWidth(), 2.4f);
    EXPECT_FLOAT_EQ(CsgDrawContext::GetPointSize(), 4.0f);
    EXPECT_FLOAT_EQ(CsgDrawContext::GetSelectedPointSize(), 8.0f);
    CsgCamera camera;
    CsgDrawContext context(&camera);
    EXPECT_EQ(context.GetShadeMode(), CsgDrawContext::kSmooth);
    EXPECT_EQ(context.GetDisplayMode(), 0);
    EXPECT_TRUE(context.GetFrontFacesOnly());
    EXPECT_FALSE(context.GetDrawSelection());
    EXPECT_FALSE(context.GetBlending());
    EXPECT_EQ(context.GetValue(), 200);
    EXPECT_EQ(context.GetPort(), nullptr);
}

using Shapes = scenetest::SceneView;

TEST_F(Shapes, TheCachedShapesAreDrawnEveryTime) {
    ASSERT_TRUE(Current());
    const auto lit = [&] {
        int count = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) count += view->At(x, y).g > 128;
        return count;
    };
    // The second round draws with whatever the first left cached, so a shape that appeared only
    // while being built would fail in frame 1.
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        view->scene = [&] {
            BeginFrame();
            glColor3ub(255, 255, 255);
            context.DrawUnitBox();
        };
        ASSERT_TRUE(view->Render());
        EXPECT_GT(lit(), 100) << "the box";
        // The circle of radius 1 around the origin, facing the camera.
        view->scene = [&] {
            BeginFrame();
            glColor3ub(255, 255, 255);
            context.DrawUnitCircle();
        };
        ASSERT_TRUE(view->Render());
        EXPECT_GT(lit(), 50) << "the circle";
        // (1, 0, 0) lies on it, the centre does not.
        CqdPoint right = context.ProjectToPixel({1, 0, 0, 1});
        // The line may be rasterised one pixel beside the projected point, so its neighbours count
        // too.
        bool near = false;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) near |= view->At(right.x + dx, right.y + dy).g > 128;
        EXPECT_TRUE(near);
        // An unlit centre shows that the circle is an outline and not a filled disc.
        EXPECT_EQ(view->At(64, 64).g, 0);
    }
}

}  // namespace
