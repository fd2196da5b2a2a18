/*
 * Checks how a mosaic keeps its shots: entry and removal by id, stitch indices, links between
 * pairs, and a walk over the ids. The fixture gives each test an empty mosaic and a helper that
 * enters 640 x 480 shots differing in id and stitch index. Queries for an unknown id are expected
 * to answer with a zero or null default.
 */
#include "project/CqdMosaic.h"

#include <gtest/gtest.h>

#include "image/CqdEqualizationFunction.h"

namespace {

class CqdMosaicTest : public testing::Test {
protected:
    void Add(int32_t id, int32_t index) { mosaic.AddShot(640, 480, id, 0, index, nullptr, 1.0f, 3, nullptr); }
    CqdMosaic mosaic;
};

TEST_F(CqdMosaicTest, UnknownIdsGiveDefaultsAndGetShotCameraCreatesANullEntry) {
    EXPECT_EQ(mosaic.GetShotSize(9), CqdVect2<double>(0.0));
    EXPECT_EQ(mosaic.GetShotMaskMode(9), 0);
    EXPECT_EQ(mosaic.GetShotCoefficient(9), 0.0);
    EXPECT_EQ(mosaic.GetEqualizationFunction(9), nullptr);
    EXPECT_EQ(mosaic.GetShotCamera(9), nullptr);
    EXPECT_EQ(mosaic.FindShotCamera(9), nullptr);
    EXPECT_FALSE(mosaic.HasShot(9));
}

TEST_F(CqdMosaicTest, StitchIndices) {
    Add(1, 0);
    Add(2, 3);
    Add(3, 3);
    Add(4, 5);
    std::set<int32_t> indices;
    // The result is one above the highest index, 5 + 1 = 6, not the 3 distinct indices.
    EXPECT_EQ(mosaic.CollectStitchIndices(indices), 6);
    EXPECT_EQ(indices, (std::set<int32_t>{0, 3, 5}));
    mosaic.ReplaceStitchIndex(3, 2);
    EXPECT_EQ(mosaic.GetShotStitchIndex(2), 2);
    EXPECT_EQ(mosaic.GetShotStitchIndex(3), 2);
    EXPECT_EQ(mosaic.GetShotStitchIndex(4), 5);
    // Shots 2, 3 and 4 count; shot 1 does not, because its index is 0.
    EXPECT_EQ(mosaic.CountIndexedShots(), 3);
    CqdMosaic empty;
    EXPECT_EQ(empty.CollectStitchIndices(indices), 1);
}

TEST_F(CqdMosaicTest, LinksAreSymmetric) {
    mosaic.LinkShots(1, 2);
    EXPECT_TRUE(mosaic.AreShotsLinked(2, 1));
    mosaic.UnlinkShots(2, 1);
    EXPECT_FALSE(mosaic.AreShotsLinked(1, 2));
    EXPECT_FALSE(mosaic.IsShotLinked(1));
}

TEST_F(CqdMosaicTest, IteratorAscendsAndSeeks) {
    Add(7, 0);
    Add(3, 0);
    Add(5, 0);
    CqdMosaicIterator it(mosaic);
    std::vector<int32_t> ids;
    for (it.First(); !it.IsDone(); it.Next()) ids.push_back(it.GetShotId());
    EXPECT_EQ(ids, (std::vector<int32_t>{3, 5, 7}));
    // Id 4 lies between 3 and 5: a failed seek ends the iterator instead of stopping at 5.
    EXPECT_FALSE(it.Seek(4));
    EXPECT_TRUE(it.IsDone());
}

TEST_F(CqdMosaicTest, OwnsItsEqualisationTablesAndRemovesEveryEntry) {
    mosaic.AddShot(100, 50, 4, 2, 1, std::make_unique<CqdEqualizationFunction8bits>(true, 0), 0.5f, 2, nullptr);
    ASSERT_NE(mosaic.GetEqualizationFunction(4), nullptr);
    EXPECT_EQ((*mosaic.GetEqualizationFunction(4))[17], 17);
    EXPECT_EQ(mosaic.GetShotWidth(4), 100);
    EXPECT_EQ(mosaic.GetShotMaskMode(4), 2);
    EXPECT_TRUE(mosaic.RemoveShot(4));
    EXPECT_FALSE(mosaic.RemoveShot(4));
    EXPECT_EQ(mosaic.GetEqualizationFunction(4), nullptr);
    EXPECT_EQ(mosaic.GetShotCount(), 0);
}

}  // namespace
