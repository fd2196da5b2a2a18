/*
 * Feeds small pictures into the accumulation of a single output pixel and reads back its average,
 * weight and mark, then checks the functions that correct a pixel by an equalization table. The
 * accumulation tests share one buffer of one pixel, and calling SetUp again within a test starts
 * it afresh. The mark left by earlier shots decides whether a later one blends, replaces them or
 * is dropped, so the order of the calls matters there.
 */
#include "stitch/CmvWarper.h"

#include <gtest/gtest.h>

#include "image/CqdEqualizationFunction.h"
#include "stitch/tests/RenderTestSupport.h"

namespace {

class SampleAndAccumulateTest : public testing::Test {
protected:
    // Four channels are allocated so that the same buffer serves the one-channel and the
    // four-channel calls.
    void SetUp() override { ASSERT_TRUE(buffers.Allocate(1, 1, 4)); }
    // Needs a weight other than 0; tests where nothing is added read the weight instead.
    double Average(int c) const { return buffers.Sum(c, 0, 0) / buffers.Weight(0, 0); }
    uint8_t Mark() const { return buffers.Mark(0, 0); }
    void AddGrey(uint8_t v, int32_t mode, float w = 1, int channels = 1) {
        // The picture has one value throughout, so the sampling position has no influence on the
        // result.
        CqdImageGray8 image(4, 4);
        image.Fill(CqdGrayT<unsigned char>(v));
        warper.SampleAndAccumulate(1, 1, 0, 0, image, buffers, nullptr, 1, channels, 8, w, mode);
    }

    TestComputation computation;
    // Bound to the member above, which must therefore stay declared first. The cast names the
    // sphere warper as the path to the base class.
    CmvWarper& warper = static_cast<CmvWarperSphere&>(computation);
    CmvAccumulationBuffers buffers;
};

// Overlay shots replace or defer to the ordinary blend by the pixel's mark.
TEST_F(SampleAndAccumulateTest, OverlayMarks) {
    // Mode 0 is an ordinary shot, 2 a foreground and 3 a background. Equal kinds blend, a higher
    // kind replaces what is there and a lower one is dropped: after foregrounds of 100 and 200, an
    // ordinary 10 leaves the average at 150, where blending would give about 103.
    struct Step {
        uint8_t value;
        int32_t mode;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        double average;
        uint8_t mark;
    } cases[] = {
        {"ordinary shots blend", {{100, 0}, {200, 0}}, 150, kMarkOrdinary},
        {"ordinary replaces background", {{50, 3}, {100, 0}}, 100, kMarkOrdinary},
        {"background defers to ordinary", {{100, 0}, {50, 3}}, 100, kMarkOrdinary},
        {"background defers to foreground", {{100, 2}, {50, 3}}, 100, kMarkForeground},
        {"foregrounds blend, ordinary ignored", {{100, 2}, {200, 2}, {10, 0}}, 150, kMarkForeground},
        {"foreground replaces ordinary", {{100, 0}, {30, 2}}, 30, kMarkForeground},
        {"backgrounds blend", {{100, 3}, {200, 3}}, 150, kMarkBackground},
    };
    for (const Case& c : cases) {
        SetUp();
        for (const Step& s : c.steps) AddGrey(s.value, s.mode);
        EXPECT_DOUBLE_EQ(Average(0), c.average) << c.name;
        EXPECT_EQ(Mark(), c.mark) << c.name;
    }
}

TEST_F(SampleAndAccumulateTest, TransparentOverlayAddsNothing) {
    CqdImageRGBA8 overlay(4, 4);
    // An alpha of 127 is not zero, yet it counts as transparent here. The mark must stay unset as
    // well, or the empty overlay would keep later shots off the pixel.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) overlay.At(x, y) = CqdRGBA(200, 200, 200, 127);
    warper.SampleAndAccumulate(1, 1, 0, 0, overlay, buffers, nullptr, 1, 4, 8, 1, kMaskForeground);
    EXPECT_EQ(buffers.Weight(0, 0), 0);
    EXPECT_EQ(Mark(), kMarkNone);
}

TEST_F(SampleAndAccumulateTest, NegativeWeightAddsNothing) {
    AddGrey(100, 0, 2);
    // Were it added, the weight would fall to 0.5 and the sum to 200 - 375 = -175, an average of
    // -350.
    AddGrey(250, 0, -1.5f);
    EXPECT_EQ(buffers.Weight(0, 0), 2);
    EXPECT_DOUBLE_EQ(Average(0), 100);
}

TEST_F(SampleAndAccumulateTest, ColourIntoOneAndFourChannels) {
    CqdImageRGB8 image(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) image.At(x, y) = CqdColor(200, 100, 50);
    // This comes to 124.2. One channel receives it alone; with four, the colours keep their own
    // channels and it goes into the last.
    const double luma = 0.299 * 200 + 0.587 * 100 + 0.114 * 50;
    warper.SampleAndAccumulate(1, 1, 0, 0, image, buffers, nullptr, 1, 1, 8, 1, 0);
    EXPECT_NEAR(Average(0), luma, 1e-4);
    SetUp();
    warper.SampleAndAccumulate(1, 1, 0, 0, image, buffers, nullptr, 1, 4, 8, 1, 0);
    EXPECT_DOUBLE_EQ(Average(0), 200);
    EXPECT_DOUBLE_EQ(Average(2), 50);
    EXPECT_NEAR(Average(3), luma, 1e-4);
}

TEST_F(SampleAndAccumulateTest, BitDepthScaling) {
    AddGrey(255, 0, 0.75f);
    SetUp();
    CqdImageGray8 image(4, 4);
    image.Fill(CqdGrayT<unsigned char>(255));
    // Going from 8 to 16 bits multiplies by 256, so 255 becomes 65280 and not 65535. The weight of
    // 0.75 cancels out in the average.
    warper.SampleAndAccumulate(1, 1, 0, 0, image, buffers, nullptr, 1, 1, 16, 0.75f, 0);
    EXPECT_DOUBLE_EQ(Average(0), 65280);
    SetUp();
    CqdImageGray16 deep(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) deep.At(x, y).v = 0x8000;
    warper.SampleAndAccumulate(1, 1, 0, 0, deep, buffers, nullptr, 1, 1, 8, 1, 0);
    EXPECT_DOUBLE_EQ(Average(0), 128);
}

// A table that shifts every level by one: the correction is then coefficient·1.1643828125.
CqdEqualizationFunction ShiftByOne() {
    CqdEqualizationFunction8bits f(true, 0);
    // The last entry is 256, so the table has to hold values beyond a byte.
    for (int i = 0; i < 256; ++i) f[i] = i + 1;
    return f;
}

TEST(Equalizers, EightBitCorrectionClampsAndLeavesAlpha) {
    const CqdEqualizationFunction f = ShiftByOne();
    const double gain = 1.1643828125;
    struct Case {
        const char* name;
        uint8_t value;
        double d;
        uint8_t expected;
    } cases[] = {
        {"clamps above", 250, 10, 255},
        {"clamps below", 250, -260, 0},
        {"moves within range", 100, -20.5, 79},
    };
    for (const Case& c : cases) {
        CqdGrayT<unsigned char> g(c.value);
        // Dividing by the gain makes the applied correction exactly d. 250 + 10 is held at 255,
        // 250 - 260 at 0, and 100 - 20.5 = 79.5 loses its fraction and gives 79.
        EqualizePixelGray8(&f, g, c.d / gain);
        EXPECT_EQ(g.v, c.expected) << c.name;
        CqdRGBA rgba(c.value, c.value, c.value, 200);
        EqualizePixelRGBA8(&f, rgba, c.d / gain);
        EXPECT_EQ(rgba.r, c.expected) << c.name;
        EXPECT_EQ(rgba.a, 200) << c.name << ": alpha is never equalised";
    }
    CqdGrayT<unsigned char> untouched(42);
    // Without a table the pixel stays as it is, whatever the coefficient.
    EqualizePixelGray8(nullptr, untouched, 5);
    EXPECT_EQ(untouched.v, 42);
}

TEST(Equalizers, SixteenBitInterpolatesBetweenLevels) {
    const CqdEqualizationFunction8bits identity(true, 0);
    // The high byte 0x12 picks the level and the low byte 0x80 lies halfway to the next. An
    // identity table corrects neither level, so the value must come back exactly, low byte
    // included.
    CqdGrayT<unsigned short> g(0x1280);
    EqualizePixelGray16(&identity, g, 1);
    EXPECT_EQ(g.v, 0x1280);
    // The third sample has the high byte 255, whose upper neighbour would be level 256, one past
    // the end of a table of 256 entries.
    CqdRGBA16 rgba(0x1280, 0x3000, 0xFF80, 0x1234);
    const CqdEqualizationFunction shift = ShiftByOne();
    EqualizePixelRGBA16(&shift, rgba, 1000);
    EXPECT_EQ(rgba.r, (65280 + 65535) / 2);  // both levels saturate, the low byte blends them
    EXPECT_EQ(rgba.a, 0x1234);
    // A table of the wrong size is not read out of its bounds.
    const CqdEqualizationFunction tiny(8, true, 0);
    // The value 200 would index far beyond a table of 8 entries, so the colour is left unchanged.
    CqdColor c(200, 200, 200);
    EqualizePixelRGB8(&tiny, c, 1);
    EXPECT_EQ(c, CqdColor(200, 200, 200));
}

}  // namespace
