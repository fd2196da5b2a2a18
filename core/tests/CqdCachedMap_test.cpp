/*
 * Checks a map from integer ids to values that remembers one entry as its cache. A successful Find
 * or a Set moves the cache, while Insert, Peek and a missed Find leave it alone, and erasing the
 * cached entry empties it. Copies must carry the cached key and the serial over without depending
 * on the source map.
 */
#include "core/CqdCachedMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

CqdCachedMap<int> MapOf(std::initializer_list<int32_t> ids) {
    CqdCachedMap<int> map;
    // Each value is ten times its id, so a test can tell that a lookup returned the right entry:
    // id 9 must give 90.
    for (int32_t id : ids) map.Insert(id, id * 10);
    return map;
}

TEST(CqdCachedMapTest, FindFollowsTheLookupRules) {
    CqdCachedMap<int> empty;
    EXPECT_FALSE(empty.Find(-1));
    EXPECT_FALSE(empty.HasCached());

    auto map = MapOf({12, 5, 9});
    EXPECT_FALSE(map.HasCached()) << "inserting does not move the cache";

    ASSERT_TRUE(map.Find(-1)) << "-1 stands for the smallest id";
    EXPECT_EQ(map.GetCached()->first, 5);

    ASSERT_TRUE(map.Find(9));
    EXPECT_EQ(map.GetCached()->second, 90);

    EXPECT_FALSE(map.Find(10));
    EXPECT_EQ(map.GetCached()->first, 9) << "a miss leaves the cache where it was";
}

// Worker threads look shots up while the interface's thread finds them for painting: a peek
// gives the same answers as a find and never touches the cache the other thread moves (the
// threaded part is what ThreadSanitizer checks).
TEST(CqdCachedMapTest, PeekAnswersAsFindDoesAndLeavesTheCacheToOthers) {
    auto map = MapOf({12, 5, 9});
    ASSERT_TRUE(map.Find(12));
    ASSERT_NE(map.Peek(-1), nullptr);
    EXPECT_EQ(*map.Peek(-1), 50) << "-1 stands for the smallest id";
    ASSERT_NE(map.Peek(9), nullptr);
    EXPECT_EQ(*map.Peek(9), 90);
    EXPECT_EQ(map.Peek(10), nullptr);
    EXPECT_EQ(CqdCachedMap<int>().Peek(-1), nullptr);
    EXPECT_EQ(map.GetCached()->first, 12) << "peeking leaves the cache where it was";

    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> peekers;
    // Entries are neither added nor removed while these threads run; the only thing that moves is
    // the cache, through Find on the main thread.
    for (int t = 0; t < 3; ++t)
        peekers.emplace_back([&] {
            while (!done)
                for (int32_t id : {5, 9, 12})
                    if (const int* value = map.Peek(id); !value || *value != id * 10) ++wrong;
        });
    for (int round = 0; round < 2000; ++round)
        for (int32_t id : {5, 9, 12}) map.Find(id);
    // Must come before the joins, because the peekers loop until they see it.
    done = true;
    for (std::thread& t : peekers) t.join();
    EXPECT_EQ(wrong, 0);
}

TEST(CqdCachedMapTest, SetInsertsOrAssignsAndCachesTheEntry) {
    auto map = MapOf({1, 3});
    map.Set(2, 7);
    ASSERT_TRUE(map.HasCached());
    EXPECT_EQ(map.GetCached()->first, 2);
    // Id 3 already holds 30, so this overwrites it with 8 and the count stays at three.
    map.Set(3, 8);
    EXPECT_EQ(map.GetCached()->second, 8);
    EXPECT_EQ(map.GetCount(), 3u);

    auto [it, inserted] = map.Insert(3, 99);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(it->second, 8) << "an existing entry stays in place";
}

TEST(CqdCachedMapTest, ErasingTheCachedEntryLeavesNoCache) {
    auto map = MapOf({4, 6});
    ASSERT_TRUE(map.Find(6));
    EXPECT_TRUE(map.Erase(4));
    EXPECT_EQ(map.GetCached()->first, 6) << "erasing another entry keeps the cache";
    EXPECT_TRUE(map.Erase(6));
    EXPECT_FALSE(map.HasCached());
    EXPECT_FALSE(map.Erase(6));
    EXPECT_TRUE(map.IsEmpty());
}

TEST(CqdCachedMapTest, CopiesCacheTheSameKeyInTheirOwnEntries) {
    auto map = MapOf({1, 2, 3});
    map.SetSerial(3);
    ASSERT_TRUE(map.Find(2));
    CqdCachedMap<int> copy(map);
    // Emptying the source shows that the copy's cache refers to its own entry; one still referring
    // to the source would dangle here.
    map.Clear();
    ASSERT_TRUE(copy.HasCached());
    EXPECT_EQ(copy.GetCached()->first, 2);
    EXPECT_EQ(copy.GetCount(), 3u);
    EXPECT_EQ(copy.GetSerial(), 3);

    CqdCachedMap<int> assigned;
    assigned = copy;
    // The same check for assignment, this time erasing only the cached entry of the source.
    copy.Erase(2);
    EXPECT_EQ(assigned.GetCached()->first, 2);
}

TEST(CqdCachedMapTest, SerialCounterWrapsInsteadOfOverflowing) {
    CqdCachedMap<int> map;
    EXPECT_EQ(map.NextSerial(), 1);
    // Adding one to the largest value as a signed integer would be undefined behaviour, so the
    // next serial is expected to be the smallest value.
    map.SetSerial(INT32_MAX);
    EXPECT_EQ(map.NextSerial(), INT32_MIN);
}

}  // namespace
