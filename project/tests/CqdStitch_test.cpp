/*
 * Checks how a stitch numbers its shots, stores links and survives its binary form. The grouping
 * tests fill a stitch with shots and links, run AssignStitchIndices and then compare the shots'
 * indices and the index set; the random test also compares the link table, since the pass changes
 * it. ReferenceAssign recomputes the same result by a slow, plain route and so defines the
 * expected numbering. The last test writes a stitch to bytes and reads it back against a database,
 * which has to hold the shots that the record names.
 */
#include "project/CqdStitch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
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
    // No shot has these ids: the query answers false instead of needing members or a link row.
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
    // Holds each number the pass used up, even one that no shot carries. In the first case shot 4
    // has no links and keeps its preset 9, yet 3 is in the set because its turn consumed that
    // number.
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
            // Shots without a preset are expected to start at 0, so a 0 in the results means that
            // the pass never wrote to that shot.
            if (c.preset.count(i)) shots.back()->SetStitchIndex(c.preset.at(i));
            stitch.AddShot(shots.back().get());
        }
        for (const auto& [a, b] : c.links) {
            stitch.SetLink(a, b, true);
            // For a self-link this sets the same entry a second time, which changes nothing.
            if (c.both) stitch.SetLink(b, a, true);
        }
        stitch.AssignStitchIndices();
        std::vector<int32_t> indices;
        for (const auto& shot : shots) indices.push_back(shot->GetStitchIndex());
        EXPECT_EQ(indices, c.indices);
        EXPECT_EQ(stitch.GetIndexSet(), c.indexSet);
    }
}

// The grouping written as the plain closure over every pair of members (cubic, for small
// stitches only): what any faster pass must give, shot by shot and index by index.
struct ReferenceResult {
    std::map<int32_t, int32_t> indices;
    std::set<int32_t> indexSet;
    CqdStitch::Links links;
};

// Singles take the first numbers in member order, then each group takes the next one. The links
// come by value because singles lose their self-link here, and the caller's table must stay as it
// was for the real pass. Indices start from the shots' earlier ones, so a member that nothing
// reaches keeps its old value.
ReferenceResult ReferenceAssign(const std::vector<int32_t>& members, CqdStitch::Links links,
                                std::map<int32_t, int32_t> indices) {
    ReferenceResult result;
    int32_t n = 1;
    std::set<int32_t> pending;
    for (const int32_t s : members) {
        // A set link to a shot outside the stitch also counts as other, so a self-linked member
        // with such a link is no single and waits for the group stage.
        bool self = false, other = false;
        if (const auto row = links.find(s); row != links.end())
            for (const auto& [b, flag] : row->second)
                if (flag) (b == s ? self : other) = true;
        if (self && !other) {
            // Cleared before the closure is built, so a single can't reach itself and be numbered
            // again with a group.
            links[s][s] = false;
            result.indexSet.insert(n);
            indices[s] = n++;
        } else {
            pending.insert(s);
        }
    }
    result.links = links;
    // Tells whether a member can get to another along set links. Only members have entries, so
    // links to or from outside shots drop out at this point.
    std::map<int32_t, std::map<int32_t, bool>> reach;
    for (const int32_t a : members)
        for (const int32_t b : members) reach[a][b] = links.count(a) && links[a].count(b) && links[a][b];
    // The middle member k has to be the outermost loop: each round then allows paths through one
    // more member, and a single sweep is enough for chains of any length.
    for (const int32_t k : members)
        for (const int32_t i : members)
            for (const int32_t j : members) reach[j][i] = reach[j][i] || (reach[j][k] && reach[k][i]);
    // Takes the lowest waiting id as the start of the next group. Where links run one way, a later
    // start can overwrite an earlier number: with 1 to 3 and 2 to 3, shot 3 first gets 1 and then
    // 2.
    while (!pending.empty()) {
        const int32_t o = *pending.begin();
        for (const auto& [b, flag] : reach[o]) {
            if (!flag) continue;
            indices[b] = n;
            pending.erase(b);
        }
        // A start that can't reach itself was not erased in the loop above; without this line it
        // would be picked forever.
        pending.erase(o);
        // The number is spent even when the start reached nobody, which is why unlinked shots
        // leave gaps.
        result.indexSet.insert(n++);
    }
    result.indices = indices;
    return result;
}

TEST(CqdStitchTest, AssignStitchIndicesGroupsAsTheClosureOfAllLinksDoes) {
    // Random stitches of up to 12 members with gaps in their ids: one-way and two-way links,
    // self-links, cleared flags, links to shots outside the stitch, rows of such shots.
    uint32_t state = 12345;
    // A small generator with a fixed seed, so every run builds the same stitches and a failing
    // round can be repeated. The upper bits are used because the low bits of such a generator
    // repeat after short periods; below must not be 0.
    auto next = [&state](uint32_t below) {
        state = state * 214013u + 2531011u;
        return (state >> 16) % below;
    };
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        std::vector<int32_t> ids;
        for (int32_t id = 1; id <= 16; ++id)
            if (next(4) != 0 && ids.size() < 12) ids.push_back(id);
        std::vector<std::unique_ptr<CqdShot>> shots;
        CqdStitch stitch;
        std::map<int32_t, int32_t> before;
        for (const int32_t id : ids) {
            shots.push_back(std::make_unique<CqdShot>());
            shots.back()->SetElementId(id);
            const int32_t preset = next(3) == 0 ? int32_t(next(9)) : 0;
            shots.back()->SetStitchIndex(preset);
            before[id] = preset;
            stitch.AddShot(shots.back().get());
        }
        const uint32_t links = next(24);
        for (uint32_t k = 0; k < links; ++k) {
            // Ids run to 18 while members stop at 16, so 17 and 18 are always outside the stitch.
            // One draw in five forces a self-link, which would otherwise be rare.
            const int32_t a = int32_t(next(18)) + 1, b = next(5) == 0 ? a : int32_t(next(18)) + 1;
            const bool flag = next(6) != 0;
            stitch.SetLink(a, b, flag);
            if (next(2)) stitch.SetLink(b, a, flag);
        }
        // Has to come before the pass, which clears the self-links of singles in the stitch's own
        // table.
        const ReferenceResult expected = ReferenceAssign(ids, stitch.GetLinks(), before);
        stitch.AssignStitchIndices();
        std::map<int32_t, int32_t> indices;
        for (const auto& shot : shots) indices[shot->GetElementId()] = shot->GetStitchIndex();
        ASSERT_EQ(indices, expected.indices);
        ASSERT_EQ(stitch.GetIndexSet(), expected.indexSet);
        ASSERT_EQ(stitch.GetLinks(), expected.links);
    }
}

TEST(CqdStitchTest, AssignStitchIndicesOfAStitchOfHundredsOfThousandsOfShots) {
    // A chain of 300,000 members, a single and an unlinked member after it: the pass needs
    // memory in proportion to the members and links, not to their pairs. Only the shots at the
    // ends are real; the members between them stand in as null shots.
    constexpr int32_t kChain = 300000;
    CqdShot head, tail, single, alone;
    head.SetElementId(1);
    tail.SetElementId(kChain);
    single.SetElementId(kChain + 1);
    alone.SetElementId(kChain + 2);
    CqdStitch stitch;
    for (CqdShot* shot : {&head, &tail, &single, &alone}) stitch.AddShot(shot);
    // Fills ids 2 to 299,999 directly in the member table; the pass must number across these null
    // entries without touching a shot.
    for (int32_t id = 2; id < kChain; ++id) stitch.GetMembers()[id] = nullptr;
    for (int32_t id = 1; id < kChain; ++id) {
        stitch.SetLink(id, id + 1, true);
        stitch.SetLink(id + 1, id, true);
    }
    stitch.SetLink(kChain + 1, kChain + 1, true);
    stitch.AssignStitchIndices();
    // The single has the highest linked id but is numbered before the chain. The unlinked shot
    // uses up 3 and keeps 0.
    EXPECT_EQ(single.GetStitchIndex(), 1);
    EXPECT_EQ(head.GetStitchIndex(), 2);
    EXPECT_EQ(tail.GetStitchIndex(), 2);
    EXPECT_EQ(alone.GetStitchIndex(), 0);
    EXPECT_EQ(stitch.GetIndexSet(), (std::set<int32_t>{1, 2, 3}));
}

TEST(CqdStitchTest, ASinglesSelfLinkIsCleared) {
    CqdShot shot;
    shot.SetElementId(7);
    CqdStitch stitch;
    stitch.AddShot(&shot);
    stitch.SetLink(7, 7, true);
    stitch.AssignStitchIndices();
    EXPECT_EQ(shot.GetStitchIndex(), 1);
    // The self-link marks a single only until the pass has numbered it; the index on the shot
    // remains.
    EXPECT_FALSE(stitch.IsLinked(7, 7));
    EXPECT_EQ(stitch.GetIndexedShotCount(), 1);
    EXPECT_TRUE(stitch.HasShot(&shot));
}

TEST(CqdStitchBinaryTest, AMemberOutsideTheDatabaseRefusesTheRecord) {
    CqdDatabase db;
    auto a = std::make_unique<CqdShot>(), b = std::make_unique<CqdShot>();
    a->SetStitchIndex(4);
    // The test goes on using this shot after handing it to the database, so it keeps a plain
    // pointer.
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
    // Also guards the writing step: had that failed, bytes would be empty and this read would
    // fail.
    ASSERT_TRUE(ReadFromBytes(copy, bytes, db));
    EXPECT_EQ(WrittenBytes(copy), bytes);
    // AssignStitchIndices never ran on the copy, so the 4 can only come from the member shot found
    // in the database.
    EXPECT_EQ(copy.GetIndexSet(), std::set<int32_t>{4}) << "the members' indices join the index set";

    CqdDatabase empty;
    CqdStitch target;
    EXPECT_FALSE(ReadFromBytes(target, bytes, empty));
    EXPECT_EQ(target.GetShotCount(), 0);
    EXPECT_EQ(target.GetFocal(), CqdStitch::kDefaultFocal) << "nothing of the record was taken";

    // A member naming -1 would otherwise stand for the database's first shot.
    std::string forged = bytes;
    // All bits set is -1 for a signed integer in either byte order.
    for (size_t i = 8; i < 16; ++i) forged[i] = char(0xFF);
    EXPECT_FALSE(ReadFromBytes(target, forged, db));
    // Tries every proper prefix, from no bytes to one short of the whole. The same target serves
    // all rounds, so a refused read that left a member behind would show up at once.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        ASSERT_FALSE(ReadFromBytes(target, bytes.substr(0, cut), db)) << cut;
        ASSERT_EQ(target.GetShotCount(), 0) << cut;
    }
}

}  // namespace
