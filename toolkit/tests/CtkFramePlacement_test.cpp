/*
 * Checks how a frame placement, saved as four window edges plus the screen size of that time,
 * becomes a window geometry on the present screen. The first two tests build placements in memory
 * and call Restore, which gives a geometry or nothing. The last sends one through an application's
 * profile section and reads it back.
 */
#include "toolkit/CtkFramePlacement.h"

#include <gtest/gtest.h>

#include "toolkit/tests/TestApplication.h"

namespace {

// The four numbers after status are edges, not a position and a size: a width is right minus left.
CtkFramePlacement Saved(int status, int left, int top, int right, int bottom, int screenWidth, int screenHeight) {
    CtkFramePlacement placement;
    placement.status = status;
    placement.left = left;
    placement.top = top;
    placement.right = right;
    placement.bottom = bottom;
    placement.screenWidth = screenWidth;
    placement.screenHeight = screenHeight;
    return placement;
}

TEST(FramePlacement, EdgesScaleToThePresentScreen) {
    const CqdSize icon(32, 32);
    // Saved on 1024 by 768 with Left 100 and Right 612, opened on 1280 by 1024.
    auto geometry = Saved(1, 100, 50, 612, 434, 1024, 768).Restore(CqdSize(1280, 1024), CqdPoint(0, 0), icon);
    ASSERT_TRUE(geometry);
    // Both edges are scaled and the width is their difference: 100 * 1280 / 1024 = 125, 612 * 1280
    // / 1024 = 765, and 765 - 125 = 640.
    EXPECT_EQ(geometry->x, 125);
    EXPECT_EQ(geometry->width, 640);
    // Edges round to the nearest pixel: 50 * 1024 / 768 = 66.67 gives 67, and 434 * 1024 / 768 =
    // 578.67 gives 579.
    EXPECT_EQ(geometry->y, 67);
    EXPECT_EQ(geometry->height, 579 - 67);
    EXPECT_EQ(geometry->showCommand, 1);

    // The work area's origin shifts the position; the position stays an icon inside the screen.
    geometry = Saved(3, 100, 50, 612, 434, 1024, 768).Restore(CqdSize(1024, 768), CqdPoint(0, 30), icon);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->y, 80);
    EXPECT_EQ(geometry->showCommand, 3);
    geometry = Saved(1, 1000, 750, 1400, 1000, 1024, 768).Restore(CqdSize(1024, 768), CqdPoint(0, 0), icon);
    ASSERT_TRUE(geometry);
    // Left 1000 and top 750 are pulled back to 992 and 736, so 32 pixels still show. The size is
    // not cut: 1400 - 1000 stays 400.
    EXPECT_EQ(geometry->x, 1024 - 32);
    EXPECT_EQ(geometry->y, 768 - 32);
    EXPECT_EQ(geometry->width, 400);
}

TEST(FramePlacement, MissingOrUnusableValuesGiveNoPlacement) {
    const CqdSize screen(1280, 1024);
    struct Case {
        const char* name;
        CtkFramePlacement placement;
    } cases[] = {
        {"nothing saved", CtkFramePlacement()},
        {"no status", Saved(-1, 0, 0, 100, 100, 800, 600)},
        {"no left", Saved(1, -1, 0, 100, 100, 800, 600)},
        {"no bottom", Saved(1, 0, 0, 100, -1, 800, 600)},
        {"screen width 0", Saved(1, 0, 0, 100, 100, 0, 600)},
        {"screen height 0", Saved(1, 0, 0, 100, 100, 800, 0)},
        {"negative screen", Saved(1, 0, 0, 100, 100, -800, 600)},
        {"right before left", Saved(1, 500, 0, 100, 100, 800, 600)},
        {"no height", Saved(1, 0, 100, 100, 100, 800, 600)},
        {"huge", Saved(1, -2000000000, 0, 2000000000, 100, 1, 600)},
    };
    // In the "huge" case right minus left is 4000000000, more than a 32-bit int holds even before
    // scaling.
    for (const Case& c : cases) EXPECT_FALSE(c.placement.Restore(screen, CqdPoint(0, 0), CqdSize(32, 32))) << c.name;
}

TEST(FramePlacement, ReadsAndWritesTheProfileSection) {
    apptest::Application application;
    const CqdString section("Frame");
    // Nothing has been written yet, so what Read returns must count as unusable.
    EXPECT_FALSE(CtkFramePlacement::Read(application, section).Restore(CqdSize(800, 600), CqdPoint(), CqdSize()));

    Saved(3, 10, 20, 410, 320, 1024, 768).Write(application, section);
    EXPECT_EQ(application.GetProfileInt(section, CqdString("ScreenCX"), 0), 1024);
    const CtkFramePlacement read = CtkFramePlacement::Read(application, section);
    EXPECT_EQ(read.status, 3);
    EXPECT_EQ(read.left, 10);
    EXPECT_EQ(read.top, 20);
    EXPECT_EQ(read.right, 410);
    EXPECT_EQ(read.bottom, 320);
    EXPECT_EQ(read.screenHeight, 768);
}

}  // namespace
