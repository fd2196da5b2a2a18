/*
 * Makes thumbnails from images of several pixel types and checks their size, type and position.
 * MakeImage shrinks a given source, or the thumbnail's own picture when the source is null, so the
 * order of calls matters in the rotation test.
 */
#include "toolkit/CqdThumbnail.h"

#include <gtest/gtest.h>

namespace {

TEST(Thumbnail, PicturesTakeTheSizeOnTheirLargerSideAsRgba) {
    struct Case {
        int width, height, size;
        int thumbWidth, thumbHeight;
    } const cases[] = {
        {400, 200, 128, 128, 64}, {200, 400, 128, 64, 128},
        {30, 20, 90, 90, 60},     {1000, 1, 128, 128, 1},  // a thin picture keeps its row
        {50, 50, 0, 1, 1},                                 // a size below 1 counts as 1
    };
    for (const Case& c : cases) {
        CqdImageGray16 source(c.width, c.height, true);
        CqdThumbnail thumbnail;
        ASSERT_NE(thumbnail.MakeImage(&source, c.size, 0), nullptr) << c.width << "x" << c.height;
        EXPECT_EQ(thumbnail.GetImage()->GetType(), ImageTypeRGBA8);
        EXPECT_EQ(thumbnail.GetImage()->width, c.thumbWidth) << c.width << "x" << c.height;
        EXPECT_EQ(thumbnail.GetImage()->height, c.thumbHeight) << c.width << "x" << c.height;
    }
}

TEST(Thumbnail, OnlyAGivenSourceIsTurnedAndFloatGivesNoPicture) {
    CqdImageRGB8 source(40, 20, true);
    CqdThumbnail thumbnail;
    // Code 1 is a quarter turn, so 40 by 20 becomes upright and shrinks to 10 by 20.
    thumbnail.MakeImage(&source, 20, 1);
    EXPECT_EQ(thumbnail.GetImage()->width, 10);
    EXPECT_EQ(thumbnail.GetImage()->height, 20);
    // Shrinking its own picture does not turn it a second time.
    thumbnail.MakeImage(nullptr, 10, 1);
    EXPECT_EQ(thumbnail.GetImage()->width, 5);
    EXPECT_EQ(thumbnail.GetImage()->height, 10);

    CqdImageGrayF grey(8, 8, true);
    // The failed call also drops the earlier picture, which leaves the null source below with
    // nothing to shrink.
    EXPECT_EQ(thumbnail.MakeImage(&grey, 10, 0), nullptr);
    EXPECT_FALSE(thumbnail.HasImage());
    EXPECT_EQ(thumbnail.MakeImage(nullptr, 10, 0), nullptr);
}

TEST(Thumbnail, TheCentreFollowsTheRectangle) {
    CqdThumbnail thumbnail;
    thumbnail.SetRect(CqdRect(10, 20, 31, 41));
    EXPECT_EQ(thumbnail.GetCentre(), CqdPoint(20, 30));
    thumbnail.Scale(0.5);
    // Halves are cut off: 31 * 0.5 = 15.5 gives 15 and 41 * 0.5 = 20.5 gives 20.
    EXPECT_EQ(thumbnail.GetRect(), CqdRect(5, 10, 15, 20));
    EXPECT_EQ(thumbnail.GetCentre(), CqdPoint(10, 15));
    thumbnail.SetRect(-5, -5, 0, 0);
    // -5 / 2 rounds towards zero, to -2 and not -3.
    EXPECT_EQ(thumbnail.GetCentre(), CqdPoint(-2, -2));
}

}  // namespace
