#include "stitch/CqdEqualizerToolbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "StitchTestSupport.h"
#include "stitch/CqdImageEqualizer.h"

namespace {

class Equaliser : public CqdImageEqualizer<CqdColor> {
public:
    bool CheckContinue() override { return true; }
    void Advance(int64_t) override {}
    void NextStage(int64_t) override {}
    void EndStage() override {}
};

// A colour picture from the grainy test picture, each channel offset.
CqdImageRGB8 Colour(int w, int h, int dr = 0, int dg = 0, int db = 0) {
    const CqdImageGray8 grey = GrainyPicture(w, h);
    CqdImageRGB8 out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = grey.At(x, y).v;
            out.At(x, y) = CqdColor(uint8_t(std::clamp(v + dr, 0, 255)), uint8_t(std::clamp(v / 2 + 60 + dg, 0, 255)),
                                    uint8_t(std::clamp(255 - v + db, 0, 255)));
        }
    return out;
}

TEST(EqualizerToolbox, ColourSpacesAndLuma) {
    const CqdColor colours[] = {{0, 0, 0}, {255, 255, 255}, {200, 40, 90}, {16, 128, 240}, {128, 128, 128}};
    CqdImageRGB8 in(5, 1), ycc(5, 1), back(5, 1), red(5, 1);
    for (int x = 0; x < 5; ++x) in.At(x, 0) = colours[x];
    ASSERT_TRUE(RGBToYCbCrImage(in, ycc));
    ASSERT_TRUE(YCbCrToRGBImage(ycc, back));
    ASSERT_TRUE(LumaToRedChannel(in, red));
    for (int x = 0; x < 5; ++x) {
        SCOPED_TRACE(x);
        // Both ways truncate: a few levels go.
        EXPECT_NEAR(back.At(x, 0).r, in.At(x, 0).r, 5);
        EXPECT_NEAR(back.At(x, 0).g, in.At(x, 0).g, 5);
        EXPECT_NEAR(back.At(x, 0).b, in.At(x, 0).b, 5);
        EXPECT_EQ(red.At(x, 0).r, ycc.At(x, 0).r);
        EXPECT_EQ(red.At(x, 0).g, in.At(x, 0).g);
    }
    // Black and white at the ends of the video range; grey has no chroma.
    EXPECT_EQ(ycc.At(0, 0), CqdColor(16, 128, 128));
    EXPECT_EQ(ycc.At(1, 0).r, 235);
    EXPECT_NEAR(ycc.At(4, 0).g, 128, 1);
    CqdImageGray8 grey(5, 1);
    EXPECT_FALSE(RGBToYCbCrImage(grey, ycc));
    CqdImageRGB8 narrow(4, 1);
    EXPECT_FALSE(YCbCrToRGBImage(in, narrow));
}

TEST(EqualizerToolbox, ChannelHistogramsMatchedUnderAMask) {
    const CqdImageRGB8 a = Colour(64, 48), b = Colour(64, 48, 30, -20, 10);
    CqdImageGray8 mask(64, 48, true);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 32; ++x) mask.At(x, y).v = 1;
    const std::unique_ptr<CqdImageRGB8> out = MatchChannelHistogramsMasked(a, b, mask);
    ASSERT_TRUE(out);
    int far = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 32; ++x) {
            far += std::abs(out->At(x, y).r - a.At(x, y).r) > 1;
            far += std::abs(out->At(x, y).g - a.At(x, y).g) > 1;
        }
    EXPECT_LT(far, 64);
    // Without a masked pixel there is nothing to match: picture 2 as it was.
    const CqdImageGray8 none(64, 48, true);
    const std::unique_ptr<CqdImageRGB8> copy = MatchChannelHistogramsMasked(a, b, none);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->At(10, 10), b.At(10, 10));
    EXPECT_FALSE(MatchChannelHistogramsMasked(a, b, CqdImageGray8(10, 10)));
}

TEST(EqualizerToolbox, SharpenChromaKeyAndScale) {
    CqdImageGray8 grey(3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) grey.At(x, y).v = 100;
    grey.At(1, 1).v = 110;
    ASSERT_TRUE(SharpenPixel(grey, 0.5, 1, 1));
    EXPECT_EQ(grey.At(1, 1).v, 118);  // (110 − 0.5 × 101.11) / 0.5
    ASSERT_TRUE(SharpenPixel(grey, 0.5, 0, 0));
    EXPECT_EQ(grey.At(0, 0).v, 95);  // corner: (100 − 0.5 × 102.5) / 0.5
    EXPECT_FALSE(SharpenPixel(grey, 1.0, 1, 1));
    EXPECT_FALSE(SharpenPixel(grey, 0.5, 3, 1));

    // A green background keyed out: only the red square is copied.
    CqdImageRGB8 scene(20, 20), out(20, 20, true);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            scene.At(x, y) = x >= 8 && x < 12 && y >= 8 && y < 12 ? CqdColor(220, 30, 30) : CqdColor(20, 200, 30);
    const CqdYCbCr green = RGBToYCbCrPixel(20, 200, 30);
    const uint32_t key = uint32_t(green.cb) | uint32_t(green.cr) << 8;
    ASSERT_TRUE(ChromaKeyCopy(scene, key, 100, out));
    EXPECT_EQ(out.At(10, 10), CqdColor(220, 30, 30));
    EXPECT_EQ(out.At(2, 2), CqdColor(0, 0, 0));

    CqdPointMap points = {{1, {2, 3}}, {2, {-1, 4}}};
    ScalePointMap(points, 2.5);
    EXPECT_EQ(points[1].x, 5);
    EXPECT_EQ(points[2].y, 10);
}

TEST(EqualizerToolbox, PatchMatchedPointsOfTwoShots) {
    const CqdImageGray8 a = GrainyPicture(160, 120), b = Shifted(a, 7, -3);
    const CqdMatrix33 guess(1, 0, 5, 0, 1, -2, 0, 0, 1);  // two pixels and one off
    const CqdPointMap points = {{1, {60, 50}}, {2, {90.5, 70.25}}, {3, {40, 60}}};
    CqdPointMap matched;
    EXPECT_EQ(MatchShotPatches(a, b, guess, points, matched), 3);
    for (const auto& [id, p] : points) {
        EXPECT_NEAR(matched[id].x, p.x + 7, 0.2) << id;
        EXPECT_NEAR(matched[id].y, p.y - 3, 0.2) << id;
    }
}

TEST(EqualizerToolbox, TableVariants) {
    Equaliser e;
    const CqdImageRGB8 a = Colour(160, 120), brighter = Colour(160, 120, 25, 25, 25);
    CqdEqualizationFunction8bits table(false, 0), reference(false, 0);
    ASSERT_TRUE(e.ComputeFunction(a, brighter, CqdMatrix33(), reference, 1, 0, 0));

    // Sampled: at whole-pixel positions the bilinear sample is the pixel, so the table is the
    // plain one but for the last column and row, which have no neighbour to interpolate with.
    CqdImageRGB8 matched(160, 120, true);
    EXPECT_EQ(e.ComputeFunctionSampled(a, brighter, CqdMatrix33(), table, 1, 0, 0, &matched), 158 * 118);
    for (int j = 0; j < 256; ++j) ASSERT_NEAR(table[j], reference[j], 1) << j;
    EXPECT_NE(matched.At(50, 50), CqdColor(0, 0, 0));
    // Too small an overlap: nothing changes.
    CqdEqualizationFunction8bits untouched(false, 9);
    EXPECT_EQ(e.ComputeFunctionSampled(a, brighter, CqdMatrix33(), untouched, 1, 0, 75), 0);
    EXPECT_EQ(untouched[100], 9);

    // Through Y, Cb, Cr: a's levels go up towards the brighter picture's.
    CqdImageRGB8 back(160, 120, true);
    EXPECT_GT(e.ComputeFunctionYCbCr(a, brighter, CqdMatrix33(), table, 1, 0, 0, &back), 10000);
    EXPECT_GT(table[120], 130);

    // Per channel: b's channels move to a's by the corrections times 1.1643828125.
    const CqdImageRGB8 shifted = Colour(160, 120, 20, -10, 0);
    CqdImageRGB8 out(160, 120, true);
    EXPECT_GT(e.MatchChannelHistogramsWarped(a, shifted, CqdMatrix33(), 1, 0, 0, 1.0, out), 10000);
    double red = 0, green = 0;
    for (int y = 20; y < 100; ++y)
        for (int x = 20; x < 140; ++x) {
            red += out.At(x, y).r - shifted.At(x, y).r;
            green += out.At(x, y).g - shifted.At(x, y).g;
        }
    EXPECT_NEAR(red / (80 * 120), -20 * kEqualizationGain, 3);
    EXPECT_NEAR(green / (80 * 120), 10 * kEqualizationGain, 3);
}

}  // namespace
