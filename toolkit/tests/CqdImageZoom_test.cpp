/*
 * Feeds requested zooms, image sizes and drags into CqdImageZoom and compares the resulting zoom
 * with a step value. A request takes effect in two calls: SetRequestedZoom stores it and ApplyZoom
 * turns it into a step, rounding to the nearest step or, when exact, down. The expected steps are
 * 0.05 apart below 1 and whole numbers above, between 0.05 and 64.
 */
#include "toolkit/CqdImageZoom.h"

#include <gtest/gtest.h>

namespace {

CqdImageZoom At(double zoom) {
    CqdImageZoom z;
    z.SetRequestedZoom(zoom);
    z.ApplyZoom(true);
    return z;
}

TEST(ImageZoom, RequestedZoomsRoundToSteps) {
    struct Case {
        double requested;
        bool exact;
        double zoom;
    } const cases[] = {{2.4, false, 2}, {2.6, false, 3}, {0.33, false, 0.35}, {2.9, true, 2}, {0.33, true, 0.3}};
    for (const Case& c : cases) {
        CqdImageZoom z;
        z.SetRequestedZoom(c.requested);
        z.ApplyZoom(c.exact);
        EXPECT_NEAR(z.GetZoom(), c.zoom, 1e-9) << c.requested << (c.exact ? " exact" : "");
    }
}

TEST(ImageZoom, StepsInAndOutStopAtTheLimits) {
    struct Case {
        double from;
        bool in;
        double to;
    } const cases[] = {{0.95, true, 1}, {1, true, 2}, {2, false, 1}, {1, false, 0.95}, {0.05, false, 0.05}, {64, true, 64}};
    for (const Case& c : cases) {
        CqdImageZoom z = At(c.from);
        if (c.in) z.ZoomIn(100, 100);
        else z.ZoomOut(100, 100);
        EXPECT_NEAR(z.GetZoom(), c.to, 1e-9) << c.from << (c.in ? " in" : " out");
    }
}

TEST(ImageZoom, FitDragAndRectangle) {
    CqdImageZoom z;
    // The tighter side decides: 430/1000 is 0.43 and 400/500 is 0.8, so 0.43 goes down to 0.4.
    EXPECT_TRUE(z.ZoomToFit(CqdSize(430, 400), 1000, 500));
    EXPECT_NEAR(z.GetZoom(), 0.4, 1e-9);
    EXPECT_TRUE(z.ZoomToFit(CqdSize(2500, 1200), 1000, 500));
    EXPECT_NEAR(z.GetZoom(), 2, 1e-9);
    EXPECT_FALSE(z.ZoomToFit(CqdSize(2500, 1200), 0, 500));

    struct Drag {
        int dx, dy;
        double zoom;
    } const drags[] = {{-30, 10, 0.7}, {5, -5, 0.95}, {0, 0, 1}};
    for (const Drag& d : drags) {
        CqdImageZoom drag;
        drag.ZoomByDrag(d.dx, d.dy, 100, 100);
        EXPECT_NEAR(drag.GetZoom(), d.zoom, 1e-9) << d.dx << "," << d.dy;
    }

    // A rectangle dragged up and to the left counts as the same rectangle.
    CqdImageZoom rect;
    EXPECT_TRUE(rect.ZoomToRect(CqdRect(150, 100, 50, 50), CqdSize(400, 300), 1000, 1000));
    EXPECT_NEAR(rect.GetZoom(), 4, 1e-9);
    EXPECT_FALSE(rect.ZoomToRect(CqdRect(50, 50, 50, 90), CqdSize(400, 300), 1000, 1000));
}

TEST(ImageZoom, TheLargestExtentCapsTheZoom) {
    CqdImageZoom z = At(20);
    z.ClampZoom(2000, 100);
    // 20 * 2000 would be 40000 pixels; 16 gives 32000 and passes, while 17 would already give
    // 34000.
    EXPECT_NEAR(z.GetZoom(), 16, 1e-9);
    EXPECT_EQ(z.GetZoomedSize(2000, 100).cx, 32000);
    // An image wider than the extent gets a step below 1, never zoom 0.
    struct Case {
        int width;
        double zoom;
    } const wide[] = {{40000, 0.8}, {2000000000, 0.05}};
    for (const Case& c : wide) {
        CqdImageZoom huge = At(64);
        huge.ClampZoom(c.width, 1);
        EXPECT_NEAR(huge.GetZoom(), c.zoom, 1e-9) << c.width;
    }
}

TEST(ImageZoom, SmallImagesAreCentred) {
    const CqdSize offset = CqdImageZoom::CentringOffset(CqdSize(400, 300), CqdSize(100, 500));
    // Half of the spare width, (400 - 100) / 2; the picture is taller than the client, so its
    // offset stays 0 instead of going negative.
    EXPECT_EQ(offset.cx, 150);
    EXPECT_EQ(offset.cy, 0);
}

}  // namespace
