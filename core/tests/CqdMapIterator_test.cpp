/*
 * Checks iterators over a cached map, a plain std::map and a deque. They share the First, Next and
 * IsDone walk, but one built on a CqdCachedMap also moves the map's cached entry along, which the
 * tests watch through CachedId. A failed search differs by method: Find on a map iterator goes to
 * the end, while FindValue and the deque's Find keep the position.
 */
#include "core/CqdMapIterator.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "core/CqdDequeIterator.h"

namespace {

struct Shot {
    int id;
};

class CqdMapIteratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (Shot* shot : {&s5, &s9, &s12}) registry.Insert(shot->id, shot);
    }
    // -1 stands for an empty cache; none of the ids used here is negative.
    int32_t CachedId() const { return registry.HasCached() ? registry.GetCached()->first : -1; }

    Shot s5{5}, s9{9}, s12{12};
    CqdCachedMap<Shot*> registry;
};

TEST_F(CqdMapIteratorTest, WalkingKeepsTheRegistryCacheOnTheCurrentEntry) {
    CqdMapIterator<Shot*> it(&registry);
    // Construction alone already moves to the first entry and caches it.
    EXPECT_EQ(CachedId(), 5);
    it.Next();
    EXPECT_EQ(CachedId(), 9);
    EXPECT_EQ(it.GetKey(), 9);
    EXPECT_EQ(it.GetValue(), &s9);
    EXPECT_TRUE(registry.Find(9));
    EXPECT_EQ(CachedId(), 9);

    std::vector<int32_t> ids;
    for (it.First(); !it.IsDone(); it.Next()) ids.push_back(it.GetKey());
    EXPECT_EQ(ids, (std::vector<int32_t>{5, 9, 12}));
    EXPECT_EQ(CachedId(), 12) << "stepping past the last entry leaves the cache on it";
    EXPECT_EQ(it.GetCount(), 3);
}

TEST_F(CqdMapIteratorTest, FindMovesToExactIdsOrToTheEnd) {
    CqdMapIterator<Shot*> it(&registry);
    // 10 lies between the ids 9 and 12, so an iterator that settled for the next larger key would
    // be caught here.
    EXPECT_FALSE(it.Find(10));
    EXPECT_TRUE(it.IsDone());
    EXPECT_EQ(CachedId(), 5) << "a miss leaves the cache";
    // The iterator is at the end after the miss, so Find has to search the whole map and not just
    // what lies ahead.
    EXPECT_TRUE(it.Find(12));
    EXPECT_EQ(it.GetKey(), 12);
    EXPECT_EQ(CachedId(), 12);
}

TEST_F(CqdMapIteratorTest, FindValueMatchesByIdentityAndStaysPutOnAMiss) {
    CqdMapIterator<Shot*> it(&registry);
    it.Next();
    // Has the same id as s9 but another address, so a comparison by content would wrongly match
    // it.
    Shot stranger{9};
    EXPECT_FALSE(it.FindValue(&stranger));
    EXPECT_EQ(it.GetKey(), 9);
    EXPECT_TRUE(it.FindValue(&s12));
    EXPECT_EQ(it.GetKey(), 12);

    it.GetValue() = &stranger;  // the value is writable in place
    // The cache refers to the map's own entry, not to a copy, so the write through the iterator
    // shows here.
    EXPECT_EQ(registry.GetCached()->second, &stranger);
}

TEST_F(CqdMapIteratorTest, EmptyAndNullMapsAreDoneAtOnce) {
    CqdCachedMap<Shot*> empty;
    std::map<int32_t, Shot*> plainEmpty;
    // The casts choose between the constructors for the two map types, which a bare nullptr would
    // leave ambiguous.
    CqdMapIterator<Shot*> iterators[] = {
        CqdMapIterator<Shot*>(&empty),
        CqdMapIterator<Shot*>(static_cast<CqdCachedMap<Shot*>*>(nullptr)),
        CqdMapIterator<Shot*>(static_cast<std::map<int32_t, Shot*>*>(nullptr)),
        CqdMapIterator<Shot*>(&plainEmpty),
        CqdMapIterator<Shot*>(),
    };
    for (auto& it : iterators) {
        EXPECT_TRUE(it.IsDone());
        EXPECT_EQ(it.GetCount(), 0);
        EXPECT_FALSE(it.Find(5));
        EXPECT_FALSE(it.FindValue(&s5));
    }
}

TEST_F(CqdMapIteratorTest, PlainMapsAndCopiesWalkTheSameEntries) {
    // std::map sorts by key, so the walk meets 5 before 9 whatever the order in this list.
    std::map<int32_t, Shot*> members{{9, &s9}, {5, &s5}};
    CqdMapIterator<Shot*> it(&members);
    it.Next();
    // The copy starts at the same entry, 9, and then moves on its own: stepping it to the end
    // leaves `it` on 9.
    CqdMapIterator<Shot*> copy(it);
    EXPECT_EQ(copy.GetKey(), 9);
    copy.Next();
    EXPECT_TRUE(copy.IsDone());
    EXPECT_FALSE(it.IsDone());
    // s5 lies before the current entry, so FindValue must search from the start of the map.
    EXPECT_TRUE(it.FindValue(&s5));
    EXPECT_EQ(it.GetKey(), 5);
}

TEST(CqdDequeIteratorTest, WalksInQueueOrderAndFindsTheFirstOccurrence) {
    const std::deque<int> queue{7, 3, 7};
    CqdDequeIterator<int> it(queue);
    std::vector<int> seen;
    for (; !it.IsDone(); it.Next()) seen.push_back(it.GetValue());
    EXPECT_EQ(seen, (std::vector<int>{7, 3, 7}));
    EXPECT_EQ(it.GetCount(), 3);

    it.First();
    it.Next();
    EXPECT_FALSE(it.Find(4));
    EXPECT_EQ(*it, 3) << "a miss leaves the position";
    // Moves from the 3 to the second 7. Find(7) must still go back to the first one, which the
    // step to 3 after it proves.
    it.Next();
    ASSERT_TRUE(it.Find(7));
    it.Next();
    EXPECT_EQ(*it, 3) << "Find stopped at the first 7";

    const std::deque<int> none;
    CqdDequeIterator<int> empty(none);
    EXPECT_TRUE(empty.IsDone());
    EXPECT_EQ(empty.GetCount(), 0);
}

}  // namespace
