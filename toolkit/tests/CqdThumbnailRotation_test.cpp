#include "toolkit/CqdThumbnailRotation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A 3 by 2 picture whose pixels carry their screen position (x, y) in the first two bytes.
std::unique_ptr<CqdImageRGBA8> Picture() {
    auto image = std::make_unique<CqdImageRGBA8>(3, 2, true);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            image->rows[y][4 * x] = uint8_t(x);
            image->rows[y][4 * x + 1] = uint8_t(y);
        }
    return image;
}

// The screen positions in the old picture of the new one's pixels, row by row from the top.
std::string Origins(const CqdImage& image) {
    std::string out;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x)
            out += std::to_string(image.rows[y][4 * x]) + std::to_string(image.rows[y][4 * x + 1]) + " ";
        out += "/ ";
    }
    return out;
}

TEST(ThumbnailRotation, CodesTurnAndMirrorOnScreenAndTheInverseUndoes) {
    struct Case {
        int code;
        const char* origins;
    } const cases[] = {
        {0, "00 10 20 / 01 11 21 / "},
        {1, "20 21 / 10 11 / 00 01 / "},  // counter-clockwise: the right column comes on top
        {2, "01 00 / 11 10 / 21 20 / "},  // clockwise: the bottom row comes to the left
        {3, "21 11 01 / 20 10 00 / "},
        {4, "20 10 00 / 21 11 01 / "},
        {5, "01 11 21 / 00 10 20 / "},
    };
    const auto picture = Picture();
    for (const Case& c : cases) {
        const auto turned = CqdRotateThumbnail(*picture, c.code);
        ASSERT_TRUE(turned) << c.code;
        EXPECT_EQ(Origins(*turned), c.origins) << c.code;
        const auto back = CqdRotateThumbnail(*turned, CqdInverseRotation(c.code));
        EXPECT_EQ(Origins(*back), Origins(*picture)) << c.code;
    }
    EXPECT_FALSE(CqdRotateThumbnail(*picture, 6));
    EXPECT_FALSE(CqdRotateThumbnail(CqdImageRGB8(2, 2, true), 1));
}

}  // namespace
