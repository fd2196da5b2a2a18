/*
 * Exercises the string-keyed hash map, the linked list with its iterators, and the fixed-size unit
 * pool. The map tests go through the component factory and need Initialize before any other call,
 * while list and pool are plain local objects. Most cases pin behaviour that callers could come to
 * rely on: which duplicate key wins, where an iterator goes when its element is removed, and when
 * the pool adds a block.
 */
#include <gtest/gtest.h>

#include <set>

#include "w3d/CIFXHashMap.h"
#include "w3d/IFXClassIds.h"
#include "w3d/IFXLinkedList.h"
#include "w3d/IFXUnitPool.h"

namespace {

// Uses EXPECT because gtest's ASSERT macros need a function returning void. A failed creation is
// therefore reported, but the helper carries on.
IFXPtr<IFXHashMap> MakeMap(uint32_t buckets) {
    IFXPtr<IFXHashMap> map;
    EXPECT_EQ(IFXCreate(CLSID_CIFXHashMap, map), IFX_OK);
    EXPECT_EQ(map->Initialize(buckets), IFX_OK);
    return map;
}

TEST(CIFXHashMapTest, BucketsFollowTheFixedRuleOverTheKeyBytes) {
    // Worked out by hand over the bytes of each key and its terminator.
    struct Case {
        const char* key;
        uint32_t in50, in127;
    };
    // Two bucket counts per key make it unlikely that a changed rule passes by chance. With a
    // single bucket the answer can only be 0.
    const Case cases[] = {{"a", 22, 26}, {"front", 8, 3}, {"world", 20, 67}, {"defaultlight", 8, 125}};
    for (const Case& c : cases) {
        const CIFXStringBuffer key(c.key);
        EXPECT_EQ(CIFXHashMap::Bucket(key, 50), c.in50) << c.key;
        EXPECT_EQ(CIFXHashMap::Bucket(key, 127), c.in127) << c.key;
        EXPECT_EQ(CIFXHashMap::Bucket(key, 1), 0u) << c.key;
    }
}

TEST(CIFXHashMapTest, ARepeatedKeyShadowsTheOlderEntryUntilDeleted) {
    // One bucket forces both keys into the same chain, so lookup must compare the keys themselves;
    // 50 buckets cover the usual spread.
    for (uint32_t buckets : {1u, 50u}) {
        IFXPtr<IFXHashMap> map = MakeMap(buckets);
        const CIFXStringBuffer key("front"), other("back");
        ASSERT_EQ(map->Add(&key, 1), IFX_OK);
        ASSERT_EQ(map->Add(&other, 7), IFX_OK);
        ASSERT_EQ(map->Add(&key, 2), IFX_OK);
        uint32_t id = 0;
        EXPECT_EQ(map->Find(&key, &id), IFX_OK);
        EXPECT_EQ(id, 2u);
        // Removes only the newest entry: the value 2 goes and the older 1 becomes visible again. A
        // second Delete is needed before the key is gone.
        EXPECT_EQ(map->Delete(&key), IFX_OK);
        EXPECT_EQ(map->Find(&key, &id), IFX_OK);
        EXPECT_EQ(id, 1u);
        EXPECT_EQ(map->Delete(&key), IFX_OK);
        EXPECT_EQ(map->Find(&key, &id), IFX_E_NOT_FOUND);
        // A failed Find overwrites the caller's value with 0, so the earlier 1 does not linger.
        EXPECT_EQ(id, 0u);
        EXPECT_EQ(map->Delete(&key), IFX_E_NOT_FOUND);
        EXPECT_EQ(map->Find(&other, &id), IFX_OK);
        EXPECT_EQ(id, 7u);
        // Keys keep their case.
        const CIFXStringBuffer upper("BACK");
        EXPECT_EQ(map->Find(&upper, &id), IFX_E_NOT_FOUND);
    }
}

// Covers the required order of calls: each operation is refused until Initialize has succeeded
// with at least one bucket.
TEST(CIFXHashMapTest, UseBeforeInitializeAndBadArguments) {
    IFXPtr<IFXHashMap> map;
    ASSERT_EQ(IFXCreate(CLSID_CIFXHashMap, map), IFX_OK);
    const CIFXStringBuffer key("x");
    uint32_t id = 0;
    EXPECT_EQ(map->Find(&key, &id), IFX_E_NOT_INITIALIZED);
    EXPECT_EQ(map->Add(&key, 1), IFX_E_NOT_INITIALIZED);
    EXPECT_EQ(map->Delete(&key), IFX_E_NOT_INITIALIZED);
    EXPECT_EQ(map->Initialize(0), IFX_E_INVALID_RANGE);
    ASSERT_EQ(map->Initialize(3), IFX_OK);
    EXPECT_EQ(map->Add(nullptr, 1), IFX_E_INVALID_POINTER);
    EXPECT_EQ(map->Find(&key, nullptr), IFX_E_INVALID_POINTER);
    // Initialising again empties the map.
    ASSERT_EQ(map->Add(&key, 1), IFX_OK);
    ASSERT_EQ(map->Initialize(3), IFX_OK);
    EXPECT_EQ(map->Find(&key, &id), IFX_E_NOT_FOUND);
}

// The flag of Insert chooses the side: true puts the element before the iterator, false after it.
// Starting from a, adding c after it, b before it and d at the end gives b, a, c, d.
TEST(IFXLinkedListTest, InsertionFollowsTheIterator) {
    IFXLinkedList list;
    int a = 1, b = 2, c = 3, d = 4;
    IFXLinkedList::Iterator it;
    list.ToHead(it);
    list.Insert(false, it, &a);  // empty list
    list.ToTail(it);
    list.Insert(false, it, &c);  // after a
    list.Insert(true, it, &b);   // the iterator still stands on a
    IFXLinkedList::Iterator end;
    list.ToTail(end);
    // Steps off the tail, c, so the iterator has no element to insert beside and d is appended.
    end.Next();  // past the end: no node, at the end
    list.Insert(false, end, &d);
    ASSERT_EQ(list.GetCount(), 4u);
    EXPECT_EQ(list.Get(0), &b);
    EXPECT_EQ(list.Get(1), &a);
    EXPECT_EQ(list.Get(2), &c);
    EXPECT_EQ(list.Get(3), &d);
    EXPECT_EQ(list.Get(4), nullptr);
}

TEST(IFXLinkedListTest, AnIteratorOnARemovedElementMovesToItsNeighbour) {
    int values[3] = {10, 20, 30};
    struct Case {
        int removed;  // index of the element the iterator stands on
        const int* expected;
    };
    // The iterator moves to the following element, or to the previous one when the tail is
    // removed. From 10, 20, 30, removing 10 leads to 20, removing 20 to 30, and removing 30 back
    // to 20.
    const Case cases[] = {{0, &values[1]}, {1, &values[2]}, {2, &values[1]}};
    for (const Case& c : cases) {
        IFXLinkedList list;
        IFXLinkedList::Iterator it;
        list.ToHead(it);
        for (int& v : values) {
            list.ToTail(it);
            if (list.GetCount() == 0) list.ToHead(it);
            // Inserting after the tail each time keeps the list in the order of the array, which
            // lets the index in a case stand for a position in the list.
            list.Insert(false, it, &v);
        }
        list.ToHead(it);
        for (int k = 0; k < c.removed; ++k) it.Next();
        ASSERT_EQ(it.Current(), &values[c.removed]);
        EXPECT_TRUE(list.Remove(&values[c.removed]));
        EXPECT_EQ(it.Current(), c.expected) << c.removed;
        EXPECT_EQ(list.GetCount(), 2u);
        // Removing the neighbour too walks on along the links.
        list.RemoveAll();
        EXPECT_EQ(it.Current(), nullptr);
    }
}

// Follows the block count as units run out: the first ten come from one block, and the eleventh
// makes a second.
TEST(IFXUnitPoolTest, TenUnitsBeforeTheFirstGrowth) {
    IFXUnitPool pool;
    // Destroying a pool that was never initialised is an error, not a silent success.
    EXPECT_EQ(pool.Destroy(), IFX_E_UNDEFINED);
    ASSERT_EQ(pool.Initialize(12, 10, 4), IFX_OK);
    std::set<void*> units;
    // The set keeps distinct addresses only, so a size of 10 proves that no unit was handed out
    // twice.
    for (int i = 0; i < 10; ++i) units.insert(pool.Allocate());
    EXPECT_EQ(units.size(), 10u);
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    void* eleventh = pool.Allocate();
    EXPECT_EQ(pool.GetBlockCount(), 2u);
    EXPECT_EQ(units.count(eleventh), 0u);
    // A freed unit is handed out again first.
    pool.Free(eleventh);
    EXPECT_EQ(pool.Allocate(), eleventh);
    // Grow adds a block on request, without waiting for the free units to run out.
    EXPECT_NE(pool.Grow(), nullptr);
    EXPECT_EQ(pool.GetBlockCount(), 3u);
    EXPECT_EQ(pool.Destroy(), IFX_OK);
    EXPECT_EQ(pool.GetBlockCount(), 0u);
}

}  // namespace
