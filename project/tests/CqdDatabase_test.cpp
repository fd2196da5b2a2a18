#include "project/CqdDatabase.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int32_t kShotA = MakeElementId(kShotElement, 1);
constexpr int32_t kShotB = MakeElementId(kShotElement, 2);
constexpr int32_t kStitch = MakeElementId(kStitchElement, 1);

std::vector<int32_t> Ids(CqdDequeIterator<int32_t> it) {
    std::vector<int32_t> ids;
    for (; !it.IsDone(); it.Next()) ids.push_back(*it);
    return ids;
}

TEST(ElementIdTest, TypeInTheTopByteSerialBelow) {
    EXPECT_EQ(kShotA, 0x01000001);
    EXPECT_EQ(kStitch, 0x02000001);
    EXPECT_EQ(ElementTypeOf(0x06ABCDEF), 6);
    EXPECT_EQ(MakeElementId(kShotElement, 0x1000005), 0x01000005) << "the serial keeps its low 24 bits";
}

TEST(CqdDatabaseSelectionTest, AddingPutsNewestFirstWithoutDuplicateTest) {
    CqdDatabase db;
    EXPECT_FALSE(db.IsModified());
    db.AddToSelection(kShotA);
    db.AddToSelection(kShotB);
    EXPECT_EQ(Ids(db.GetCurrentSelection()), (std::vector<int32_t>{kShotB, kShotA}));
    EXPECT_TRUE(db.IsModified());
    EXPECT_EQ(db.GetSelectionType(), kShotElement);

    db.AddToSelection(kShotB);
    EXPECT_EQ(Ids(db.GetSelection(kShotElement)), (std::vector<int32_t>{kShotB, kShotB, kShotA}));
    db.RemoveFromSelection(kShotB);
    EXPECT_EQ(Ids(db.GetSelection(kShotElement)), (std::vector<int32_t>{kShotB, kShotA}));
}

TEST(CqdDatabaseSelectionTest, EachTypeKeepsItsOwnList) {
    CqdDatabase db;
    db.AddToSelection(kShotA);
    db.SetSelection(kStitch);
    EXPECT_EQ(db.GetSelectionType(), kStitchElement);
    EXPECT_TRUE(db.IsCurrentSelectionType(kStitchElement));
    EXPECT_EQ(Ids(db.GetSelection(kShotElement)), std::vector<int32_t>{kShotA});
    EXPECT_TRUE(db.IsSelected(kShotA));
    EXPECT_FALSE(db.IsInCurrentSelection(kShotA));
    EXPECT_TRUE(db.IsInCurrentSelection(kStitch));

    db.SetSelection(kShotB);
    EXPECT_EQ(Ids(db.GetCurrentSelection()), std::vector<int32_t>{kShotB}) << "the whole selection of its type";

    db.RemoveFromSelection(kStitch);
    EXPECT_EQ(db.GetSelectionType(), kShotElement) << "removing keeps the current type";
    EXPECT_FALSE(db.HasSelection(kStitchElement));
    EXPECT_TRUE(Ids(db.GetSelection(kEntityElement)).empty());
}

TEST(CqdDatabaseSelectionTest, ToggleAndClear) {
    CqdDatabase db;
    db.ToggleSelection(kShotA);
    EXPECT_TRUE(db.IsSelected(kShotA));
    db.ToggleSelection(kShotA);
    EXPECT_FALSE(db.IsSelected(kShotA));
    EXPECT_EQ(db.GetSelectionType(), kShotElement);

    db.AddToSelection(kShotA);
    db.AddToSelection(kStitch);
    db.ClearSelection(kShotElement);
    EXPECT_EQ(db.GetSelectionType(), kStitchElement) << "clearing another type keeps the current one";
    EXPECT_FALSE(db.HasSelection(kShotElement));
    db.ClearSelection(kStitchElement);
    EXPECT_EQ(db.GetSelectionType(), kNoElementType);

    db.AddToSelection(kShotA);
    db.SetModified(false);
    db.ClearAllSelections();
    EXPECT_TRUE(db.IsModified());
    EXPECT_FALSE(db.HasSelection(kShotElement));
    EXPECT_EQ(db.GetSelectionType(), kNoElementType);
}

}  // namespace
