/*
 * Renders synthetic shots through the computation and checks the result three ways: against a
 * reference computation, against the same picture made in tiles, and against the sum of the costs
 * of single tiles. The fixture sets up one mosaic and both computations from the same shots, so a
 * difference in pixels comes from the rendering path alone. A render needs settings and a working
 * set Reset to their size, while the refusal tests spoil the settings only after that Reset, to
 * have an image that must stay as it was.
 */
#include "stitch/CmvStitchingComputation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "stitch/tests/AlignmentTestSupport.h"
#include "stitch/tests/RenderTestSupport.h"

namespace {

// Copies row by row through the row pointers, taking just the bytes that hold pixels, so whatever
// lies behind a row's end cannot make two equal pictures differ.
std::vector<uint8_t> Pixels(const RenderWorkingSet& work) {
    const CqdImage& image = *work.outputImage;
    const size_t rowBytes = size_t(image.width) * image.GetChannelCount() * image.GetBitsPerChannel() / 8;
    std::vector<uint8_t> out;
    for (int y = 0; y < image.height; ++y) out.insert(out.end(), image.rows[y], image.rows[y] + rowBytes);
    return out;
}

TEST(RenderTiled, TileSizesAreWholeGrains) {
    // The result is the nearest multiple of 20, a tie going down (30 gives 20, 31 gives 40), and
    // never below 20, which is also what zero and negative sizes give.
    const int cases[][2] = {{9, 20}, {10, 20}, {11, 20}, {30, 20}, {31, 40}, {0, 20}, {-7, 20}, {512, 520}};
    for (const auto& c : cases) EXPECT_EQ(CmvStitchingComputationBasic::RoundTileSize(c[0]), c[1]) << c[0];
}

TEST(RenderTiled, AnEstimateRendersOneTileInSPlusOne) {
    // The expected count is n / 10 - 1 in whole numbers, held between 0 and 9: 99 tiles give 9 - 1
    // = 8, and from 100 tiles on it stays at 9, one tile in ten.
    const int64_t cases[][2] = {{1, 0}, {10, 0}, {11, 0}, {15, 0}, {20, 1}, {25, 1}, {99, 8}, {100, 9}, {5000, 9}};
    for (const auto& c : cases) EXPECT_EQ(CmvStitchingComputationBasic::EstimateSkipCount(c[0]), c[1]) << c[0];
}

// Three shots 0.8 rad apart around the horizon.
class ComputationRender : public testing::Test {
protected:
    void SetUp() override { AddShotRing(shots, mosaic, computation, reference); }
    static CqdMerivaneRenderParams Settings(int projection) {
        switch (projection) {
            case kProjectionSphere:
                return MakeSettings(projection, 240, 120);
            case kProjectionCylinder:
                return MakeSettings(projection, 240, 80);
            default:
                return MakeSettings(projection, 100, 100);
        }
    }

    // Declared before the mosaic, so the shots are destroyed after it. The pointers keep each shot
    // at its address when the vector grows.
    std::vector<std::unique_ptr<SyntheticShot>> shots;
    CqdMosaic mosaic;
    QuietComputation computation;
    TestComputation reference;
};

TEST_F(ComputationRender, EachProjectionGoesToItsRenderer) {
    for (int projection : {kProjectionPlane, kProjectionCylinder, kProjectionCube, kProjectionSphere}) {
        CqdMerivaneRenderParams s = Settings(projection);
        RenderWorkingSet mine, theirs;
        ASSERT_TRUE(mine.Reset(s) && theirs.Reset(s));
        ASSERT_TRUE(computation.PrepareRender(mosaic, s, mine, {}));
        ASSERT_TRUE(computation.Render(mosaic, s, mine, nullptr)) << projection;
        ASSERT_TRUE(reference.RenderAs(mosaic, s, theirs)) << projection;
        EXPECT_EQ(Pixels(mine), Pixels(theirs)) << projection;
        // Two blank pictures would also be equal, so this proves that something was drawn.
        EXPECT_NE(Pixels(mine), std::vector<uint8_t>(Pixels(mine).size(), 0)) << projection;
    }
}

TEST_F(ComputationRender, AnUnknownProjectionIsRefusedWithTheImageUntouched) {
    for (int projection : {0, 5, -1}) {
        CqdMerivaneRenderParams s = Settings(kProjectionSphere);
        RenderWorkingSet work;
        ASSERT_TRUE(work.Reset(s));
        // A pixel of known colour makes clearing the image show up as a change, too.
        static_cast<CqdImageRGB8&>(*work.outputImage).At(3, 4) = CqdColor(1, 2, 3);
        const std::vector<uint8_t> before = Pixels(work);
        s.projection = projection;
        int64_t counter = 0;
        EXPECT_FALSE(computation.PrepareRender(mosaic, s, work, {})) << projection;
        EXPECT_FALSE(computation.Render(mosaic, s, work, nullptr)) << projection;
        EXPECT_FALSE(computation.RenderTiled(mosaic, s, work, 40, 40, nullptr, false)) << projection;
        EXPECT_FALSE(computation.RenderTiled(mosaic, s, work, 40, 40, &counter, true)) << projection;
        EXPECT_EQ(Pixels(work), before) << projection;
        EXPECT_EQ(counter, 0);
    }
}

TEST_F(ComputationRender, TilesMakeTheWholeImage) {
    for (int projection : {kProjectionPlane, kProjectionSphere}) {
        CqdMerivaneRenderParams s = Settings(projection);
        RenderWorkingSet whole, tiled;
        ASSERT_TRUE(whole.Reset(s) && tiled.Reset(s));
        // The whole image comes first because RenderTiled writes its tile rectangle into s and
        // leaves it there; rendered afterwards, the same s would describe one tile.
        ASSERT_TRUE(computation.Render(mosaic, s, whole, nullptr));
        // 31 rounds to 40: the last column and row of tiles reach past the output.
        ASSERT_TRUE(computation.RenderTiled(mosaic, s, tiled, 31, 25, nullptr, false));
        EXPECT_EQ(Pixels(tiled), Pixels(whole)) << projection;
        EXPECT_TRUE(s.tile);
        EXPECT_EQ(s.tileWidth, 40);
        EXPECT_EQ(s.tileHeight, 20);
        // Whole-number division gives the left edge of the last tile: 99 / 40 * 40 = 80 for the
        // plane, 239 / 40 * 40 = 200 for the sphere.
        EXPECT_EQ(s.tileLeft, (s.outputWidth - 1) / 40 * 40);
        EXPECT_EQ(s.tileTop, (s.outputHeight - 1) / 20 * 20);
    }
}

// 1000 x 1000 in tiles of 100: an estimate counts tiles 1, 11, 21 ... in column order and
// multiplies by 100 / 10.
TEST_F(ComputationRender, AnEstimateCountsEveryTenthTileAndScalesUp) {
    // Shots at both poles, so that the tiles of the top row have work.
    for (int k = 0; k < 2; ++k) {
        shots.push_back(std::make_unique<SyntheticShot>(MakeCameraRecord(0, k ? 1.5 : -1.5, 80, 160, 120), 160, 120));
        mosaic.AddShot(160, 120, k + 4, 0, 1, nullptr, 1.0f, 1, &shots.back()->camera);
    }
    CqdMerivaneRenderParams s = MakeSettings(kProjectionSphere, 1000, 1000);
    RenderWorkingSet work;
    std::vector<int64_t> perTile;
    // x is the outer loop, so tile i lies in column i / 10 and row i % 10, the order in which
    // RenderTiled walks. Swapping the loops would make the sample below pick other tiles.
    for (int x = 0; x < 1000; x += 100)
        for (int y = 0; y < 1000; y += 100) {
            CqdMerivaneRenderParams t = s;
            t.tile = true;
            t.tileLeft = x, t.tileTop = y, t.tileWidth = 100, t.tileHeight = 100;
            int64_t cost = 0;
            ASSERT_TRUE(computation.Render(mosaic, t, work, &cost));
            perTile.push_back(cost);
        }
    int64_t sampled = 0, all = 0;
    for (size_t i = 0; i < perTile.size(); ++i) {
        all += perTile[i];
        // With ten tiles to a column, every tenth one is the top tile of its column.
        if (i % 10 == 0) sampled += perTile[i];
    }
    // If the sampled tiles cost nothing, an estimate of 0 would pass the comparison below without
    // showing any scaling.
    ASSERT_GT(sampled, 0);

    int64_t estimate = 0;
    // A copy, since RenderTiled changes the tile fields and s is needed again for the full count.
    CqdMerivaneRenderParams e = s;
    ASSERT_TRUE(computation.RenderTiled(mosaic, e, work, 100, 100, &estimate, true));
    EXPECT_EQ(estimate, sampled * 100 / 10);
    EXPECT_EQ(e.tileLeft, 900);  // tile 91 of 100 is the last one counted
    EXPECT_EQ(e.tileTop, 0);

    int64_t counted = 0;
    ASSERT_TRUE(computation.RenderTiled(mosaic, s, work, 100, 100, &counted, false));
    EXPECT_EQ(counted, all);
}

TEST_F(ComputationRender, AnOutputWithoutSizeOrFocalLengthIsRefused) {
    struct Case {
        const char* name;
        int width, height;
        double focal;
    } cases[] = {
        {"no width", 0, 100, 50},
        {"no height", 100, 0, 50},
        {"negative height", 100, -3, 50},
        {"reference camera of width 0", 100, 100, std::numeric_limits<double>::infinity()},
        {"reference camera without focal length", 100, 100, 0},
        {"undefined focal length", 100, 100, std::nan("")},
    };
    // The focal length is tested for infinity and NaN as well as 0: a NaN compares false with
    // everything, so a check like focal <= 0 alone would let it through.
    for (const Case& c : cases) {
        CqdMerivaneRenderParams s = MakeSettings(kProjectionPlane, 100, 100);
        RenderWorkingSet work;
        ASSERT_TRUE(work.Reset(s));
        const std::vector<uint8_t> before = Pixels(work);
        s.outputWidth = c.width, s.outputHeight = c.height, s.viewingCamera.focal = c.focal;
        // Starting at 7 shows that a refused call leaves the counter alone rather than setting it
        // to zero.
        int64_t counter = 7;
        EXPECT_FALSE(computation.RenderTiled(mosaic, s, work, 40, 40, &counter, true)) << c.name;
        EXPECT_FALSE(computation.RenderTiled(mosaic, s, work, 40, 40, nullptr, false)) << c.name;
        EXPECT_EQ(counter, 7) << c.name;
        EXPECT_EQ(Pixels(work), before) << c.name;
    }
}

}  // namespace
