// Images through the wx drawer: zoom 1 in a larger view draws the whole image at (0, 0) with its
// colours, and a mixing mode combines the image with the picture.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "image/CqdImage.h"
#include "toolkit/wx/Cqx2DDraw.h"
#include "toolkit/wx/tests/GuiTest.h"

namespace {

TEST(WxDrawImage, ZoomOneDrawsTheWholeImageAtTheCorner) {
    guitest::TheApplication();
    CqdImageRGB8 image(8, 6, true);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t* pixel = image.rows[y] + 3 * x;
            pixel[0] = uint8_t(10 * x);       // blue
            pixel[1] = uint8_t(20 * y);       // green
            pixel[2] = uint8_t(100 + x + y);  // red
        }
    wxBitmap pixels(20, 20, 24);
    wxMemoryDC memory(pixels);
    Cqx2DDraw draw;
    draw.Attach(&memory, &memory, &pixels);
    draw.FillSolidRect(CqdRect(0, 0, 20, 20), CqdColor(1, 1, 1));
    draw.DrawImageZoomed(1.0, CqdRect(0, 0, 20, 20), &image);
    // Exclusive-or of the same image a second time at (10, 10) and once more leaves it as it was.
    EXPECT_TRUE(draw.StretchImage(10, 10, 8, 6, 0, 0, 8, 6, image, Cqd2DDraw::kImageXor));
    EXPECT_TRUE(draw.StretchImage(10, 10, 8, 6, 0, 0, 8, 6, image, Cqd2DDraw::kImageXor));
    // A source outside the image is refused.
    EXPECT_FALSE(draw.StretchImage(0, 0, 8, 6, 4, 0, 8, 6, image, Cqd2DDraw::kImageCopy));
    memory.SelectObject(wxNullBitmap);
    const wxImage picture = pixels.ConvertToImage();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(picture.GetRed(x, y), 100 + x + y);
            EXPECT_EQ(picture.GetGreen(x, y), 20 * y);
            EXPECT_EQ(picture.GetBlue(x, y), 10 * x);
        }
    EXPECT_EQ(picture.GetRed(8, 0), 1);
    EXPECT_EQ(picture.GetRed(0, 6), 1);
    EXPECT_EQ(picture.GetRed(12, 12), 1);
}

}  // namespace
