// Float-image operations the engine relies on (type, depth, crop, resample, clone) and the
// bilinear samplers.
#include "stitch/CqdImageSamplers.h"

#include <gtest/gtest.h>

namespace {

CqdImageFloat ImageSamplersRamp(int w, int h) {
    CqdImageFloat image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.At(x, y) = float(10 * x + 100 * y);
    return image;
}

TEST(FloatImage, ReportsItsTypeAndDepthAndCropsAndClonesAsFloat) {
    CqdImageFloat image = ImageSamplersRamp(5, 4);
    EXPECT_EQ(image.GetType(), ImageTypeFloat);
    EXPECT_EQ(image.GetBitsPerChannel(), 32);
    auto crop = image.Crop(1, 2, 3, 2, nullptr);
    ASSERT_NE(crop, nullptr);
    ASSERT_EQ(crop->GetType(), ImageTypeFloat);
    auto& c = static_cast<CqdImageGrayF&>(*crop);
    EXPECT_EQ(c.At(0, 0).v, 210);
    EXPECT_EQ(c.At(2, 1).v, 330);
    EXPECT_TRUE(image.Crop(3, 3, 3, 3, nullptr)->IsEmpty());
    auto clone = image.CloneImage();
    EXPECT_EQ(static_cast<CqdImageGrayF&>(*clone).At(4, 3).v, 340);
    CqdImageFloat empty;
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(FloatImage, ResampleSamplesAtWholeSourceSteps) {
    // 4 x 4 to 2 x 2 samples the source exactly at (0, 0), (2, 0), (0, 2) and (2, 2).
    CqdImageFloat image = ImageSamplersRamp(4, 4);
    auto out = image.Resample(2, 2, nullptr);
    ASSERT_EQ(out->GetType(), ImageTypeFloat);
    auto& r = static_cast<CqdImageGrayF&>(*out);
    EXPECT_EQ(r.At(0, 0).v, 0);
    EXPECT_EQ(r.At(1, 0).v, 20);
    EXPECT_EQ(r.At(0, 1).v, 200);
    EXPECT_EQ(r.At(1, 1).v, 220);
}

TEST(FloatImage, EnlargingCopiesTheLastColumnAndBlendsInside) {
    CqdImageFloat image = ImageSamplersRamp(4, 2);
    auto out = image.Resample(8, 2, nullptr);
    auto& r = static_cast<CqdImageGrayF&>(*out);
    EXPECT_FLOAT_EQ(r.At(1, 0).v, 5);  // x = 0.5
    // Columns 6 and 7 map to x = 3 and 3.5, at or past the last column, which they copy.
    EXPECT_EQ(r.At(6, 0).v, 30);
    EXPECT_EQ(r.At(7, 0).v, 30);
    EXPECT_EQ(r.At(7, 1).v, 130);
}

TEST(Samplers, BlendTheFourNeighbours) {
    CqdImageGray8 grey(3, 3);
    CqdImageFloat real(3, 3);
    CqdImageRGB8 colour(3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            grey.At(x, y) = uint8_t(10 * x + 40 * y);
            real.At(x, y) = float(10 * x + 40 * y) + 0.25f;
            colour.At(x, y) = CqdColor(uint8_t(10 * x + 40 * y), uint8_t(200 - 10 * x), uint8_t(7 * y));
        }
    // At (0.25, 0.5): 10·0.25 + 40·0.5 = 22.5 on the grey plane.
    EXPECT_DOUBLE_EQ(SampleGray8Bilinear(grey, 0.25, 0.5), 22.5);
    EXPECT_DOUBLE_EQ(SampleFloatBilinear(real, 0.25, 0.5), 22.75);
    EXPECT_DOUBLE_EQ(SampleGray8Bilinear(grey, 1, 1), 50);
    CqdColor c;
    SampleColorBilinear(colour, 0.25, 0.5, c);
    // Red 22.5 and blue 3.5 round half up; green 197.5 likewise.
    EXPECT_EQ(c, CqdColor(23, 198, 4));
    SampleColorBilinear(colour, 1.5, 1.5, c);
    EXPECT_EQ(c, CqdColor(75, 185, 11));
}

}  // namespace
