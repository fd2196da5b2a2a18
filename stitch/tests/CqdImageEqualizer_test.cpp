#include "stitch/CqdImageEqualizer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "AlignmentTestSupport.h"
#include "ShotSetGenerator.h"
#include "StitchTestSupport.h"
#include "geometry/CqdCameraEstimation.h"

namespace {

// A table whose every level goes `shift` levels up.
CqdEqualizationFunction8bits Shifted(int shift) {
    CqdEqualizationFunction8bits t(true, 0);
    for (int j = 0; j < 256; ++j) t[j] = j + shift;
    return t;
}

TEST(Equalisation, ApplyToGreyAndColourPixels) {
    const CqdEqualizationFunction8bits up10 = Shifted(10), up20 = Shifted(20), down200 = Shifted(-200);
    struct Case {
        const char* what;
        uint8_t value;
        const CqdEqualizationFunction* table;
        double strength;
        uint8_t expected;
    };
    const Case cases[] = {
        {"luma 101 one level up by 10", 100, &up10, 1.0, 111},  // trunc(10 x 1.1643828125 + 100)
        {"strength 0 copies", 100, &up10, 0.0, 100},
        {"half strength", 100, &up10, 0.5, 105},
        {"clamped at white", 250, &up20, 1.0, 255},
        {"clamped at black", 100, &down200, 1.0, 0},
        {"no table copies", 100, nullptr, 1.0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CqdImageGray8 grey(3, 2, true), out(3, 2);
        grey.At(2, 1).v = c.value;
        ASSERT_TRUE(ApplyEqualizationGray8(grey, out, c.table, c.strength));
        EXPECT_EQ(out.At(2, 1).v, c.expected);

        // Colour: every channel receives the correction of the pixel's luma.
        CqdImageRGB8 colour(3, 2, true), result(3, 2);
        colour.At(1, 1) = CqdColor(c.value, c.value, c.value);
        ASSERT_TRUE(ApplyEqualizationRGB24(colour, result, c.table, c.strength));
        EXPECT_EQ(result.At(1, 1), CqdColor(c.expected, c.expected, c.expected));
    }
    CqdImageRGB8 colour(1, 1);
    colour.At(0, 0) = CqdColor(60, 120, 200);                         // luma trunc(16 + 15.41 + 60.50 + 19.58) = 111
    ASSERT_TRUE(ApplyEqualizationRGB24(colour, colour, &up10, 1.0));  // in place
    EXPECT_EQ(colour.At(0, 0), CqdColor(71, 131, 211));
}

// 16-bit pixels are corrected at 8-bit resolution: the table is indexed by the luma of the high
// byte and of the next level, and the low byte interpolates between the two corrections.
TEST(Equalisation, ApplyTo16BitPixels) {
    const CqdEqualizationFunction8bits up10 = Shifted(10), up20 = Shifted(20);
    struct Case {
        uint16_t value;
        const CqdEqualizationFunction* table;
        uint16_t expected;
    };
    const Case cases[] = {
        // hi 100 -> 111 x 256, hi1 101 -> 112 x 256, halfway: 28544.
        {0x6480, &up10, 28544},
        {0x6400, &up10, 28416},
        // White: the level above the high byte is 256, whose luma still indexes the table; the
        // result stays within 16 bits.
        {0xFFFF, &up20, 65534},
        {0x6480, nullptr, 0x6480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CqdImageRGB16 colour(2, 2, true), colourOut(2, 2);
        colour.At(1, 0).r = colour.At(1, 0).g = colour.At(1, 0).b = c.value;
        ASSERT_TRUE(ApplyEqualizationRGB48(colour, colourOut, c.table, 1.0));
        EXPECT_EQ(colourOut.At(1, 0).g, c.expected);

        // Grey gives what colour gives for three equal channels, not a value cut to 8 bits.
        CqdImageGray16 grey(2, 2, true), greyOut(2, 2);
        grey.At(1, 0).v = c.value;
        ASSERT_TRUE(ApplyEqualizationGray16(grey, greyOut, c.table, 1.0));
        EXPECT_EQ(greyOut.At(1, 0).v, c.expected);
    }
}

TEST(Equalisation, ApplyRefusesOtherTypesAndSizes) {
    const CqdEqualizationFunction8bits up10 = Shifted(10);
    CqdImageGray8 grey(4, 4), smaller(3, 4);
    CqdImageRGB8 colour(4, 4);
    grey.At(0, 0).v = 7;
    CqdImageGray8 untouched(4, 4, true);
    EXPECT_FALSE(ApplyEqualizationGray8(grey, smaller, &up10, 1.0));
    EXPECT_FALSE(ApplyEqualizationGray8(colour, untouched, &up10, 1.0));
    EXPECT_EQ(untouched.At(0, 0).v, 0);
    EXPECT_FALSE(ApplyEqualizationRGB24(grey, colour, &up10, 1.0));
    EXPECT_FALSE(ApplyEqualizationGray16(grey, grey, &up10, 1.0));
    EXPECT_FALSE(ApplyEqualizationRGB48(colour, colour, &up10, 1.0));
}

TEST(Equalisation, SampleStepFromTheSmallestOverlap) {
    struct Case {
        int64_t width, height;
        std::map<int32_t, double> shares;
        int step;
    };
    const Case cases[] = {
        {1000, 800, {{2, 0.2}}, 2},  // m = 160000: trunc(sqrt(6.25))
        {1000, 800, {{2, 0.6}, {3, 0.2}}, 2},
        {1000, 800, {}, 5},               // the whole area
        {100, 80, {{2, 0.5}}, 1},         // never below 1
        {50000, 50000, {{2, 0.5}}, 220},  // an area beyond 32 bits
    };
    for (const Case& c : cases) EXPECT_EQ(EqualizationSampleStep(c.width, c.height, c.shares), c.step) << c.width;
}

// An equaliser on its own, whose user may cancel.
class ImageEqualizerEqualiser : public CqdImageEqualizer<CqdColor> {
public:
    bool CheckContinue() override { return !cancel; }
    void Advance(int64_t) override {}
    void NextStage(int64_t) override {}
    void EndStage() override {}
    bool cancel = false;
};

// Grey levels 0..255 across the picture, so that every luma level 16..235 occurs.
CqdImageRGB8 Ramp(int w, int h, int add = 0) {
    CqdImageRGB8 image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t v = uint8_t(std::clamp((x * 7 + y * 3) % 256 + add, 0, 255));
            image.At(x, y) = CqdColor(v, v, v);
        }
    return image;
}

TEST(Equalisation, TableOfTheSameHistogramIsTheIdentity) {
    ImageEqualizerEqualiser e;
    const CqdImageRGB8 a = Ramp(200, 150);
    CqdEqualizationFunction8bits table(false, 0);
    int64_t samples = 0;
    ASSERT_TRUE(e.ComputeFunction(a, a, CqdMatrix33(), table, 1, 0, 0, &samples));
    EXPECT_EQ(samples, 199 * 149);
    for (int j = 15; j <= 240; ++j) EXPECT_EQ(table[j], j) << j;
    // Smoothing over a window cut by the ends of the table.
    EXPECT_EQ(table[0], 7);
    EXPECT_EQ(table[255], 247);
}

TEST(Equalisation, TableMapsOntoTheNeighboursLevelsButNotTheEnds) {
    ImageEqualizerEqualiser e;
    const CqdImageRGB8 a = Ramp(200, 150), brighter = Ramp(200, 150, 20), far = Ramp(200, 150, 120);
    CqdEqualizationFunction8bits table(false, 0);
    ASSERT_TRUE(e.ComputeFunction(a, brighter, CqdMatrix33(), table, 1, 0, 0));
    // 20 grey levels are 17 luma levels.
    for (int j = 60; j <= 180; j += 10) EXPECT_NEAR(table[j], j + 17, 2) << j;
    // Levels up to 17 and from 234 keep their place before smoothing, whatever the neighbour.
    ASSERT_TRUE(e.ComputeFunction(a, far, CqdMatrix33(), table, 1, 0, 0));
    EXPECT_EQ(table[2], 8);  // the mean of 0..17
    EXPECT_EQ(table[253], 246);
}

TEST(Equalisation, SamplingStepsMarginsAndMapping) {
    ImageEqualizerEqualiser e;
    const CqdImageRGB8 a = Ramp(100, 80);
    struct Case {
        const char* what;
        CqdMatrix33 h;
        int step, marginX, marginY;
        int64_t samples;
    };
    const Case cases[] = {
        // Mapped points must lie strictly inside: column and row 0 drop out.
        {"identity", CqdMatrix33(), 1, 0, 0, 99 * 79},
        // Columns 5, 7, ..., 93 and rows 3, 5, ..., 75, less the first of each on the margin.
        {"step and margins", CqdMatrix33(), 2, 5, 3, 44 * 36},
        // Shifted 50 to the right: only b's columns 0 to 49 land in a.
        {"half overlap", CqdMatrix33(1, 0, 50, 0, 1, 0, 0, 0, 1), 1, 0, 0, 50 * 79},
        {"nothing overlaps", CqdMatrix33(1, 0, 500, 0, 1, 0, 0, 0, 1), 1, 0, 0, 0},
        {"margins take everything", CqdMatrix33(), 1, 50, 0, 0},
        {"behind the camera", CqdMatrix33(1, 0, 0, 0, 1, 0, 0, 0, -1), 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CqdEqualizationFunction8bits table(false, 3);
        int64_t samples = -1;
        ASSERT_TRUE(e.ComputeFunction(a, a, c.h, table, c.step, c.marginX, c.marginY, &samples));
        EXPECT_EQ(samples, c.samples);
        // Without a sample there is nothing to match: the table stays as it came.
        if (c.samples == 0) {
            EXPECT_EQ(table[100], 3);
        }
    }
}

TEST(Equalisation, TableRefusedForOtherPicturesAndWhenCancelled) {
    ImageEqualizerEqualiser e;
    const CqdImageRGB8 a = Ramp(100, 80), smaller = Ramp(99, 80);
    const CqdImageGray8 grey(100, 80);
    CqdEqualizationFunction8bits table(false, 3);
    EXPECT_FALSE(e.ComputeFunction(a, smaller, CqdMatrix33(), table, 1, 0, 0));
    EXPECT_FALSE(e.ComputeFunction(a, grey, CqdMatrix33(), table, 1, 0, 0));
    EXPECT_FALSE(e.ComputeFunction(grey, grey, CqdMatrix33(), table, 1, 0, 0));
    CqdEqualizationFunction empty;
    EXPECT_FALSE(e.ComputeFunction(a, a, CqdMatrix33(), empty, 1, 0, 0));
    e.cancel = true;
    EXPECT_FALSE(e.ComputeFunction(a, a, CqdMatrix33(), table, 1, 0, 0));
    EXPECT_EQ(table[100], 3);
}

// The set with exposure gains, small, at its true cameras.
struct GainsFixture {
    GainsFixture() {
        ShotSetOptions options;
        options.width = 160;
        options.height = 120;
        std::string why;
        EXPECT_TRUE(GenerateShotSetOnce(ShotSetKind::kGains6, options, scratch / "", set, &why)) << why;
        start = std::make_unique<ShotSetMosaic>(set, 0.0);
        for (const GeneratedShot& s : set.shots) {
            start->mosaic.FindShotCamera(s.id)->SetParameters(set.TrueCamera(s), -1);
            computation.images[s.id] = s.image.get();
        }
    }
    // The table of shot a against shot b alone, at the step EqualizeShot chooses for a.
    CqdEqualizationFunction8bits TableAgainst(int32_t a, int32_t b, int step) {
        CqdEqualizationFunction8bits t(false, 0);
        const CqdMatrix33 h =
            CameraPairHomographyFirstFrame(*start->mosaic.FindShotCamera(b), *start->mosaic.FindShotCamera(a));
        EXPECT_TRUE(computation.ComputeFunction(*set.Find(a)->image, *set.Find(b)->image, h, t, step, 0, 0));
        return t;
    }
    int StepOf(int32_t a) {
        ShotNeighbourTable neighbours;
        computation.FindNeighbourShots(start->mosaic, a, false, false, neighbours);
        return EqualizationSampleStep(set.width, set.height, neighbours);
    }
    StitchScratch scratch;
    GeneratedShotSet set;
    std::unique_ptr<ShotSetMosaic> start;
    QuietComputation computation;
};

TEST(Equalisation, ShotTableIsTheMeanOfItsNeighboursTables) {
    GainsFixture f;
    ShotNeighbourTable neighbours;
    f.computation.FindNeighbourShots(f.start->mosaic, 1, false, false, neighbours);
    ASSERT_EQ(neighbours.size(), 2u);  // shots 2 and 6 of the ring
    const int step = f.StepOf(1);
    const CqdEqualizationFunction8bits t2 = f.TableAgainst(1, 2, step), t6 = f.TableAgainst(1, 6, step);

    ASSERT_TRUE(f.computation.EqualizeShot(f.start->mosaic, 1, -1, 0, 0));
    const CqdEqualizationFunction* stored = f.start->mosaic.GetEqualizationFunction(1);
    ASSERT_NE(stored, nullptr);
    for (int j = 0; j < 256; ++j) ASSERT_EQ((*stored)[j], (t2[j] + t6[j]) / 2) << j;

    // Shot 1 (gain 1.6) is brighter than both neighbours: its table takes it down.
    EXPECT_LT((*stored)[150], 140);
}

TEST(Equalisation, ShotsAndNeighboursThatTakeNoPart) {
    struct Case {
        const char* what;
        std::function<void(GainsFixture&)> change;
        bool result;
        int stored;  // 0 none, 1 the table against shot 2 alone, 2 the mean of both
    };
    static CqdImageRGB8 otherSize(100, 100);
    const Case cases[] = {
        {"both neighbours", [](GainsFixture&) {}, true, 2},
        {"the shot masked",
         [](GainsFixture& f) {
             f.start->mosaic.AddShot(160, 120, 1, 2, 0, nullptr, 1.0f, 1, f.start->mosaic.FindShotCamera(1));
         },
         false, 0},
        {"a neighbour masked",
         [](GainsFixture& f) {
             f.start->mosaic.AddShot(160, 120, 6, 3, 0, nullptr, 1.0f, 1, f.start->mosaic.FindShotCamera(6));
         },
         true, 1},
        {"a neighbour without image", [](GainsFixture& f) { f.computation.images.erase(6); }, true, 1},
        {"the shot without image", [](GainsFixture& f) { f.computation.images.erase(1); }, false, 0},
        // A neighbour's picture of another size fails the whole shot.
        {"a neighbour of another size", [](GainsFixture& f) { f.computation.images[6] = &otherSize; }, false, 0},
        {"no neighbour",
         [](GainsFixture& f) {
             for (int32_t id = 2; id <= 6; ++id) f.start->mosaic.RemoveShot(id);
         },
         true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GainsFixture f;
        const int step = f.StepOf(1);
        const CqdEqualizationFunction8bits t2 = f.TableAgainst(1, 2, step), t6 = f.TableAgainst(1, 6, step);
        c.change(f);
        EXPECT_EQ(f.computation.EqualizeShot(f.start->mosaic, 1, -1, 0, 0), c.result);
        const CqdEqualizationFunction* stored = f.start->mosaic.GetEqualizationFunction(1);
        if (c.stored == 0) {
            EXPECT_EQ(stored, nullptr);
            continue;
        }
        ASSERT_NE(stored, nullptr);
        for (int j = 0; j < 256; ++j) ASSERT_EQ((*stored)[j], c.stored == 1 ? t2[j] : (t2[j] + t6[j]) / 2) << j;
    }

    // Margins that leave no sample: no neighbour gives a table, and nothing is stored.
    GainsFixture f;
    EXPECT_TRUE(f.computation.EqualizeShot(f.start->mosaic, 1, -1, 80, 0));
    EXPECT_EQ(f.start->mosaic.GetEqualizationFunction(1), nullptr);
}

// Shots kept in 16-bit colour are equalised on 8-bit copies.
TEST(Equalisation, SixteenBitShotsAreEqualisedOnEightBitCopies) {
    GainsFixture f;
    ASSERT_TRUE(f.computation.EqualizeShot(f.start->mosaic, 1, -1, 0, 0));
    const CqdEqualizationFunction expected = *f.start->mosaic.GetEqualizationFunction(1);
    std::vector<std::unique_ptr<CqdImageRGB16>> deep;
    for (const GeneratedShot& s : f.set.shots) {
        deep.push_back(std::make_unique<CqdImageRGB16>(*s.image, nullptr));
        f.computation.images[s.id] = deep.back().get();
    }
    f.start->mosaic.DeleteEqualizationFunction(1);
    ASSERT_TRUE(f.computation.EqualizeShot(f.start->mosaic, 1, -1, 0, 0));
    const CqdEqualizationFunction* stored = f.start->mosaic.GetEqualizationFunction(1);
    ASSERT_NE(stored, nullptr);
    for (int j = 0; j < 256; ++j) ASSERT_EQ((*stored)[j], expected[j]) << j;
}

}  // namespace
