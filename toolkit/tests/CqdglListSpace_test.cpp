// Bitmap fonts and icons of a list space, on a fake OpenGL: keys, sharing by key, ids, and the
// conversion of icon pictures into colour planes.
#include "toolkit/CqdglListSpace.h"

#include <gtest/gtest.h>

#include "toolkit/tests/FakeGL.h"

namespace {

// TearDown gives back the one reference taken in SetUp, so the space ends through Release and not
// through delete. TearDown runs before the members are destroyed, so the driver still exists at
// that moment.
class CqdglListSpaceTest : public ::testing::Test {
protected:
    // The space is shared; the test holds it as a context would.
    void SetUp() override { space->AddRef(); }
    void TearDown() override { space->Release(); }

    // Must stay above space: members are initialised in order of declaration, and the space is
    // constructed on this driver.
    FakeDriver driver;
    CqdglListSpace* space = new CqdglListSpace(driver);
};

TEST(CqdglObject, Keys) {
    EXPECT_EQ(CqdglFont::Key(12, CqdString("Arial")), "FS12NArial");
    EXPECT_EQ(CqdglIcon::Key(131, 32, 16), "IR131X32Y16");
}

TEST_F(CqdglListSpaceTest, AFontCreatedTwiceNeedsTwoReleasesBeforeItsListsGo) {
    const std::uint32_t base = space->CreateBitmapFont(12, "Arial");
    ASSERT_NE(base, 0u);
    EXPECT_EQ(driver.fontsMade, std::vector<std::string>{"12 Arial"});
    EXPECT_EQ(driver.lists.size(), 255u) << "glyphs 0 to 254";
    EXPECT_EQ(space->CreateBitmapFont(12, "Arial"), base);
    EXPECT_EQ(driver.fontsMade.size(), 1u);
    EXPECT_EQ(space->FindBitmapFont(12, "Arial"), base);
    EXPECT_EQ(space->GetBitmapFontSize(base), 12);

    // The first release just undoes the second creation, so the lists remain. The second removes
    // the font from the driver and from lookup by key, and a third is refused.
    EXPECT_TRUE(space->ReleaseBitmapFont(base));
    EXPECT_TRUE(driver.IsList(base));
    EXPECT_TRUE(space->ReleaseBitmapFont(base));
    EXPECT_FALSE(driver.IsList(base));
    EXPECT_FALSE(space->HasBitmapFont(base));
    EXPECT_EQ(space->FindBitmapFont(12, "Arial"), 0u);
    EXPECT_FALSE(space->ReleaseBitmapFont(base));
    EXPECT_EQ(space->GetBitmapFontSize(base), 0);
}

TEST_F(CqdglListSpaceTest, ANullFaceIsAnyFace) {
    const std::uint32_t base = space->CreateBitmapFont(12, nullptr);
    CqdString face;
    ASSERT_TRUE(space->GetBitmapFontFace(base, face));
    EXPECT_EQ(face, "Dontcare");
    EXPECT_EQ(space->FindBitmapFont(12, "Dontcare"), base);
    EXPECT_FALSE(space->GetBitmapFontFace(base + 1000, face));
}

TEST_F(CqdglListSpaceTest, AFontThatCannotBeMadeLeavesNoLists) {
    driver.fontsWork = false;
    EXPECT_EQ(space->CreateBitmapFont(10, "Arial"), 0u);
    EXPECT_TRUE(driver.lists.empty());
    EXPECT_EQ(space->CreateBitmapFont(0, "Arial"), 0u);
}

// The picture's height goes into maskHeight, as a colour icon has one mask row for each picture
// row. Rows run from the top down, colours have red in the low byte, and a mask value of 0 means
// opaque.
CqdglIconImage ColourIcon(int width, int height, std::vector<std::uint32_t> colours, std::vector<std::uint8_t> mask) {
    CqdglIconImage image;
    image.width = width;
    image.maskHeight = height;
    image.colours = std::move(colours);
    image.mask = std::move(mask);
    return image;
}

TEST_F(CqdglListSpaceTest, IconIdsStartAt1AndTheLargestIsTakenAgainAfterItsRelease) {
    driver.icons[131] = ColourIcon(1, 1, {0x0000FF}, {0});
    driver.icons[132] = ColourIcon(1, 1, {0x00FF00}, {0});
    EXPECT_EQ(space->CreateGLIcon(131, 16, 16), 1);
    EXPECT_EQ(space->CreateGLIcon(132, 16, 16), 2);
    EXPECT_EQ(space->CreateGLIcon(131, 32, 32), 3) << "another size is another icon";
    EXPECT_EQ(space->CreateGLIcon(131, 16, 16), 1);
    EXPECT_EQ(space->FindGLIcon(132, 16, 16), 2);
    EXPECT_TRUE(space->ReleaseGLIcon(3));
    // Id 3 was the largest and has been released, so the next new icon gets 3 again and not 4.
    EXPECT_EQ(space->CreateGLIcon(132, 8, 8), 3);
    EXPECT_EQ(space->CreateGLIcon(999, 16, 16), 0) << "no such icon";
    // This is the size of the picture, 1 x 1, not the 16 x 16 the icon was asked for.
    EXPECT_EQ(space->GetGLIconSize(2), CqdSize(1, 1));
    EXPECT_EQ(space->GetGLIconSize(7), CqdSize(0, 0));

    EXPECT_TRUE(space->ReleaseGLIcon(1));
    EXPECT_TRUE(space->HasGLIcon(1)) << "created twice";
    EXPECT_TRUE(space->ReleaseGLIcon(1));
    EXPECT_FALSE(space->HasGLIcon(1));
    EXPECT_FALSE(space->ReleaseGLIcon(1));
}

TEST_F(CqdglListSpaceTest, AnIconIsDrawnOncePerColourInAscendingOrder) {
    const std::uint32_t red = 0x0000FF, green = 0x00FF00, blue = 0xFF0000;
    driver.icons[5] = ColourIcon(3, 1, {blue, red, green}, {0, 0, 0});
    const int id = space->CreateGLIcon(5, 0, 0);
    space->DrawGLIcon(id);
    // The order follows the colour value, not the place in the picture: the pixels are blue, red,
    // green, but 0x0000FF < 0x00FF00 < 0xFF0000.
    EXPECT_EQ(driver.drawnPlanes, (std::vector<std::uint32_t>{red, green, blue}));
    driver.drawnPlanes.clear();
    space->DrawGLIcon(id + 1);
    EXPECT_TRUE(driver.drawnPlanes.empty());
}

TEST(CqdglIcon, PlanesRunBottomUpWithRowsPaddedTo16Bits) {
    // 17 x 2: the top row is red with a transparent pixel at x = 1, the bottom row blue at x = 16.
    std::vector<std::uint32_t> colours(34, 0x0000FF);
    // All pixels start transparent, then three are made opaque: x = 0 and x = 2 in the top row,
    // and index 17 + 16 = 33, which is x = 16 of the bottom row.
    std::vector<std::uint8_t> mask(34, 1);
    mask[0] = mask[2] = 0;
    colours[17 + 16] = 0xFF0000;
    mask[17 + 16] = 0;
    CqdglIcon icon(1, 0, 0, 17, 2);
    ASSERT_TRUE(icon.SetPicture(ColourIcon(17, 2, colours, mask)));
    // 17 bits round up to 32, so a row takes 4 bytes and a plane 2 x 4 = 8.
    EXPECT_EQ(icon.GetBytesPerRow(), 4);
    const auto& planes = icon.GetPlanes();
    ASSERT_EQ(planes.size(), 2u);
    // The leftmost pixel is the highest bit: x = 0 and x = 2 give 0x80 + 0x20 = 0xA0 in byte 4,
    // where the top row begins. Blue at x = 16 is the first bit of byte 2.
    EXPECT_EQ(planes.at(0x0000FF), (CqdglIcon::Plane{0, 0, 0, 0, 0xA0, 0, 0, 0})) << "top row last";
    EXPECT_EQ(planes.at(0xFF0000), (CqdglIcon::Plane{0, 0, 0x80, 0, 0, 0, 0, 0}));
}

TEST(CqdglIcon, AMonochromeIconIsHalfItsMaskAndTakesItsColoursFromTheLowerHalf) {
    CqdglIconImage image;
    image.width = 2;
    image.maskHeight = 2;
    // Mask row: both opaque; picture row: white, black.
    image.mask = {0, 0, 1, 0};
    // Without colours the two mask rows count as one row of mask and one of picture, so the height
    // is 2 / 2 = 1.
    EXPECT_EQ(image.Height(), 1);
    CqdglIcon icon(1, 0, 0, 2, 1);
    ASSERT_TRUE(icon.SetPicture(image));
    const auto& planes = icon.GetPlanes();
    ASSERT_EQ(planes.size(), 2u);
    EXPECT_EQ(planes.at(0x00FFFFFF), (CqdglIcon::Plane{0x80, 0}));
    EXPECT_EQ(planes.at(0), (CqdglIcon::Plane{0x40, 0}));
}

TEST(CqdglIcon, APictureWhoseDataDoesNotFitItsSizeIsRefused) {
    CqdglIcon icon(1, 0, 0, 2, 2);
    // Three colours cannot fill 2 x 2 pixels. The next picture is consistent in itself, but it is
    // 2 x 1 and the icon was made for 2 x 2.
    EXPECT_FALSE(icon.SetPicture(ColourIcon(2, 2, {1, 2, 3}, {0, 0, 0, 0})));
    EXPECT_FALSE(icon.SetPicture(ColourIcon(2, 1, {1, 2}, {0, 0})));
    EXPECT_TRUE(icon.GetPlanes().empty());
}

}  // namespace
