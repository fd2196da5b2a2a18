#include "project/CqdStitch.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "project/CqdDatabase.h"
#include "project/tests/ProjectTestSupport.h"

namespace {

TEST(CqdStitchTest, NewStitch) {
    CqdStitch stitch;
    EXPECT_EQ(stitch.GetFocal(), 622.2222222);
    EXPECT_EQ(stitch.GetDistortion(), 0);
    EXPECT_EQ(stitch.GetFocalState(), 0);
    EXPECT_EQ(stitch.GetDistortionState(), 0);
    EXPECT_EQ(stitch.GetIndexedShotCount(), 0);
    EXPECT_FALSE(stitch.IsLinked(1, 2));
    EXPECT_FALSE(stitch.HasShot(nullptr));
    EXPECT_TRUE(stitch.GetShotIterator().IsDone());
}

// Shots 1 to n (their ids), with links given as pairs; a pair (a, b) sets a to b, and with
// `both` b to a as well.
struct IndexCase {
    const char* name;
    int shots;
    std::vector<std::pair<int32_t, int32_t>> links;
    bool both;
    std::map<int32_t, int32_t> preset;  // stitch indices the shots had before
    std::vector<int32_t> indices;       // per shot after the pass
    std::set<int32_t> indexSet;
};

TEST(CqdStitchTest, AssignStitchIndices) {
    const IndexCase cases[] = {
        {"a pair, a single and an unlinked shot", 4, {{1, 2}, {3, 3}}, true, {{4, 9}}, {2, 2, 1, 9}, {1, 2, 3}},
        {"a chain is closed into one group", 3, {{1, 2}, {2, 3}}, true, {}, {1, 1, 1}, {1}},
        {"a self-link beside another link is no single", 3, {{1, 1}, {1, 2}}, true, {}, {1, 1, 0}, {1, 2}},
        {"singles first in ascending id, groups after",
         5,
         {{5, 5}, {2, 2}, {1, 3}},
         true,
         {},
         {3, 1, 3, 0, 2},
         {1, 2, 3, 4}},
        {"one-way links: the start of the chain is no member of its own group",
         3,
         {{1, 2}, {2, 3}},
         false,
         {},
         {0, 1, 1},
         {1}},
        {"no links at all", 2, {}, true, {}, {0, 0}, {1, 2}},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<CqdShot>> shots;
        CqdStitch stitch;
        for (int i = 1; i <= c.shots; ++i) {
            shots.push_back(std::make_unique<CqdShot>());
            shots.back()->SetElementId(i);
            if (c.preset.count(i)) shots.back()->SetStitchIndex(c.preset.at(i));
            stitch.AddShot(shots.back().get());
        }
        for (const auto& [a, b] : c.links) {
            stitch.SetLink(a, b, true);
            if (c.both) stitch.SetLink(b, a, true);
        }
        stitch.AssignStitchIndices();
        std::vector<int32_t> indices;
        for (const auto& shot : shots) indices.push_back(shot->GetStitchIndex());
        EXPECT_EQ(indices, c.indices);
        EXPECT_EQ(stitch.GetIndexSet(), c.indexSet);
    }
}

TEST(CqdStitchTest, ASinglesSelfLinkIsCleared) {
    CqdShot shot;
    shot.SetElementId(7);
    CqdStitch stitch;
    stitch.AddShot(&shot);
    stitch.SetLink(7, 7, true);
    stitch.AssignStitchIndices();
    EXPECT_EQ(shot.GetStitchIndex(), 1);
    EXPECT_FALSE(stitch.IsLinked(7, 7));
    EXPECT_EQ(stitch.GetIndexedShotCount(), 1);
    EXPECT_TRUE(stitch.HasShot(&shot));
}

TEST(CqdStitchBinaryTest, AMemberOutsideTheDatabaseRefusesTheRecord) {
    CqdDatabase db;
    auto a = std::make_unique<CqdShot>(), b = std::make_unique<CqdShot>();
    a->SetStitchIndex(4);
    CqdShot* first = a.get();
    db.AddShot(a);
    db.AddShot(b);
    CqdStitch source;
    source.AddShot(first);
    source.SetLink(first->GetElementId(), 0x01000002, true);
    source.GetFocal() = 1000;
    source.SetDistortionState(1);
    const std::string bytes = WrittenBytes(source);

    CqdStitch copy;
    ASSERT_TRUE(ReadFromBytes(copy, bytes, db));
    EXPECT_EQ(WrittenBytes(copy), bytes);
    EXPECT_EQ(copy.GetIndexSet(), std::set<int32_t>{4}) << "the members' indices join the index set";

    CqdDatabase empty;
    CqdStitch target;
    EXPECT_FALSE(ReadFromBytes(target, bytes, empty));
    EXPECT_EQ(target.GetShotCount(), 0);
    EXPECT_EQ(target.GetFocal(), CqdStitch::kDefaultFocal) << "nothing of the record was taken";

    // A member naming -1 would otherwise stand for the database's first shot.
    std::string forged = bytes;
    for (size_t i = 8; i < 16; ++i) forged[i] = char(0xFF);
    EXPECT_FALSE(ReadFromBytes(target, forged, db));
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        ASSERT_FALSE(ReadFromBytes(target, bytes.substr(0, cut), db)) << cut;
        ASSERT_EQ(target.GetShotCount(), 0) << cut;
    }
}

}  // namespace
