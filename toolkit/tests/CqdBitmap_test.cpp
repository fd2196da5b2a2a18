/*
 * Checks how one registered picture is read as a whole bitmap or as a strip of equal cells, and
 * which of the two a description creates. The picture is registered under an id with the
 * application's resources before a bitmap asks for it, so the application must come first in each
 * test.
 */
#include "toolkit/CqdBitmap.h"

#include <gtest/gtest.h>

#include "toolkit/tests/TestApplication.h"

namespace {

// An XPM header: 160 x 16 pixels, one colour, one character per pixel. With cells 16 wide that
// makes 160 / 16 = 10 cells.
const char* const kStrip[] = {"160 16 1 1", ". c #000000", nullptr};

TEST(Bitmap, StripsCountWholeCells) {
    apptest::Application application;
    application.GetResources().AddBitmap(130, kStrip);
    const CqdBitmapList strip(130, 16);
    EXPECT_EQ(strip.GetCount(), 10);
    EXPECT_EQ(strip.GetCellOffset(3), 48);
    EXPECT_EQ(strip.GetWidth(), 16);
    EXPECT_EQ(strip.GetHeight(), 16);

    // A plain bitmap read as a list is one cell of its full width; a list copied keeps its cells.
    const CqdBitmap plain(130);
    const CqdBitmapList whole(plain);
    EXPECT_EQ(whole.GetWidth(), 160);
    EXPECT_EQ(whole.GetCount(), 1);
    // The cast picks the constructor that takes a plain bitmap, not the copy constructor. The
    // cells must survive even so, and the picture is shared.
    const CqdBitmapList copy(static_cast<const CqdBitmap&>(strip));
    EXPECT_EQ(copy.GetCount(), 10);
    EXPECT_EQ(copy.GetPicture(), strip.GetPicture());

    // Nothing is registered under 131. The sizes are then -1, not 0, while a list of it counts no
    // cells.
    const CqdBitmap missing(131);
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(missing.GetWidth(), -1);
    EXPECT_EQ(missing.GetHeight(), -1);
    EXPECT_EQ(CqdBitmapList(131, 16).GetCount(), 0);
}

TEST(Bitmap, DescriptionsMakeTheBitmapTheyDescribe) {
    apptest::Application application;
    application.GetResources().AddBitmap(130, kStrip);
    const CqdColor magenta(255, 0, 255);
    auto whole = CqdBitmapInfo(130, 16, -1).CreateBitmap();
    // The static type is the base class, so the cast tells which class the description chose.
    EXPECT_EQ(dynamic_cast<CqdBitmapList*>(whole.get()), nullptr);
    EXPECT_EQ(whole->GetWidth(), 160);
    auto cells = CqdBitmapInfo(130, magenta, 16, 2).CreateBitmap();
    ASSERT_NE(dynamic_cast<CqdBitmapList*>(cells.get()), nullptr);
    EXPECT_EQ(cells->GetWidth(), 16);
    EXPECT_EQ(cells->GetTransparentColor(), magenta);
    EXPECT_FALSE(cells->IsMapped());
}

}  // namespace
