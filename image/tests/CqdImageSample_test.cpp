#include <gtest/gtest.h>

#include "image/CqdImage.h"

namespace {

// A 4 x 3 ramp: value 10·x + 100·y in every channel, so blends are easy to predict.
template <typename T>
void FillRamp(CqdImageT<T>& image) {
    using Channel = typename CqdPixelTraits<T>::Channel;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            Channel* c = reinterpret_cast<Channel*>(&image.At(x, y));
            for (int k = 0; k < CqdPixelTraits<T>::kChannels; ++k) c[k] = Channel(10 * x + 100 * y);
        }
}

TEST(CqdImageSample, PositionsAndModes) {
    CqdImageRGB8 rgb(4, 3);
    CqdImageGray16 grey(4, 3);
    FillRamp(rgb);
    FillRamp(grey);
    struct Case {
        const char* name;
        double x, y;
        int mode;
        int expected;
    } cases[] = {
        {"outside left", -0.01, 1, 1, 0},
        {"outside bottom", 1, 3, 1, 0},
        {"last column takes the truncated pixel", 3, 1.5, 1, 130},
        {"last column, fractional", 3.5, 0, 1, 30},
        {"nearest rounds", 1.6, 0.4, 0, 20},
        {"bilinear midpoint", 1.5, 0.5, 1, 65},
        {"bilinear on a pixel", 2, 1, 1, 120},
        {"unknown mode is black", 1, 1, 7, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rgb.Sample(c.x, c.y, c.mode).g, c.expected) << c.name;
        EXPECT_EQ(grey.Sample(c.x, c.y, c.mode).v, c.expected) << c.name;
    }
}

// The 8-bit colour sampler weighs in 1/256 steps: a fraction of 0.999 rounds to a full weight on
// the right pixel, where the float path of the other types truncates the blend.
TEST(CqdImageSample, FixedPointWeightsOfEightBitColour) {
    CqdImageRGB8 rgb(4, 3);
    CqdImageGray8 grey(4, 3);
    FillRamp(rgb);
    FillRamp(grey);
    EXPECT_EQ(rgb.Sample(0.999, 0, 1).r, 10);
    EXPECT_EQ(grey.Sample(0.999, 0, 1).v, 9);
}

}  // namespace
