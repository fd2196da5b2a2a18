// The list with a cursor of the scene and mesh classes: the cursor stops at both ends, is part
// of a copy, and the list never owns what its pointers point to.
#include "core/CqdCollection.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(CqdCollection, CursorStopsAtBothEnds) {
    CqdCollection<int> list;
    list.Last();
    EXPECT_EQ(list.GetCursor(), -1);
    EXPECT_FALSE(list.IsValid());
    for (int v : {4, 5, 6}) list.Append(v);
    std::vector<int> seen;
    for (list.First(); list.IsValid(); list.Next()) seen.push_back(list.Current());
    EXPECT_EQ(seen, (std::vector<int>{4, 5, 6}));
    list.Next();
    EXPECT_EQ(list.GetCursor(), 3);
    list.Last();
    list.Prev();
    list.Prev();
    list.Prev();
    list.Prev();
    EXPECT_EQ(list.GetCursor(), -1);

    // A copy takes the cursor with the elements; Clear keeps nothing but sets the cursor to 0.
    list.SetCursor(2);
    CqdCollection<int> copy = list;
    EXPECT_EQ(copy.GetCursor(), 2);
    EXPECT_EQ(copy.Current(), 6);
    copy.Clear();
    EXPECT_EQ(copy.Count(), 0);
    EXPECT_EQ(copy.GetCursor(), 0);
    EXPECT_EQ(list.Count(), 3);
}

TEST(CqdCollection, DoesNotOwnWhatItPointsTo) {
    auto owned = std::make_unique<int>(7);
    {
        CqdCollection<int*> pointers;
        pointers.Append(owned.get());
        EXPECT_EQ(pointers.Find(owned.get()), 0);
        pointers.RemoveAt(0);
        EXPECT_TRUE(pointers.IsEmpty());
        pointers.Append(owned.get());
    }
    EXPECT_EQ(*owned, 7);
}

}  // namespace
