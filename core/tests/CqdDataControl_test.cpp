/*
 * Checks the control that carries one data request and its answer, using only its own setters and
 * getters. Three things are tracked side by side: the values, a mask of what has been set, and
 * whether the request was answered. They can differ, since preparing a control marks bits but is
 * no answer, and setters that share a value still mark separate bits. The remaining tests cover
 * limits, keyed items, lists and copies.
 */
#include "core/CqdDataControl.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Gives the mask of one position, so Bit(0) | Bit(2) is 5.
constexpr uint32_t Bit(int n) { return 1u << n; }

// Cleared does not mean zero throughout: enabled, visible and unserved are true, and the data id,
// index and parameter are -1. A new control must look the same as a used one after Clear.
void ExpectCleared(const CqdDataControl& c) {
    EXPECT_EQ(c.GetSetMask(), 0u);
    EXPECT_EQ(c.GetRequestFlags(), 0u);
    EXPECT_TRUE(c.IsItemListEmpty());
    EXPECT_TRUE(c.GetIntList().empty());
    EXPECT_TRUE(c.GetString().IsEmpty());
    EXPECT_EQ(c.GetDouble(), 0.0);
    EXPECT_EQ(c.GetInt(), 0);
    EXPECT_EQ(c.GetColor(), CqdColor());
    EXPECT_FALSE(c.GetBool());
    EXPECT_EQ(c.GetIntMin(), 0);
    EXPECT_EQ(c.GetDoubleMax(), 0.0);
    EXPECT_TRUE(c.IsEnabled());
    EXPECT_TRUE(c.IsVisible());
    EXPECT_FALSE(c.IsReadOnly());
    EXPECT_FALSE(c.GetStateA());
    EXPECT_FALSE(c.GetStateB());
    EXPECT_TRUE(c.IsUnserved());
    EXPECT_EQ(c.GetDataId(), -1);
    EXPECT_EQ(c.GetIndex(), -1);
    EXPECT_EQ(c.GetParam(), -1);
}

TEST(CqdDataControlTest, NewAndClearedControlsHoldTheClearedState) {
    CqdDataControl fresh;
    ExpectCleared(fresh);

    CqdDataControl used;
    // The values differ from the cleared ones, such as false for enabled and 2.5 for the double,
    // so a field that Clear forgets would show up.
    used.Prepare(7, 3, 2);
    used.SetRequestFlags(31);
    used.SetString("x");
    used.SetDouble(2.5);
    used.SetColor(CqdColor(1, 2, 3));
    used.SetBool(true);
    used.SetEnabled(false);
    used.SetVisible(false);
    used.SetReadOnly(true);
    used.SetStateA(true);
    used.SetStateB(true);
    used.SetIntRange(1, 9);
    used.SetDoubleRange(0.5, 1.5);
    used.AddItem(1, "one");
    used.AppendInt(4);
    used.Clear();
    ExpectCleared(used);
}

TEST(CqdDataControlTest, PrepareSetsTheIndexOnlyWhenNotNegative) {
    CqdDataControl c;
    c.Prepare(1000003, -1, 5);
    // The negative index leaves bit 1 unset, which gives the mask 1 + 4 = 5.
    EXPECT_EQ(c.GetSetMask(), Bit(0) | Bit(2));
    EXPECT_FALSE(c.HasIndex());
    EXPECT_EQ(c.GetIndex(), -1);
    EXPECT_TRUE(c.IsUnserved()) << "preparing is not an answer";

    // Zero is a real index, so the mask grows from 5 to 7. A test for "not zero" instead of "not
    // negative" would lose the first position.
    c.Prepare(1000003, 0, 5);
    EXPECT_EQ(c.GetSetMask(), Bit(0) | Bit(1) | Bit(2));
    EXPECT_EQ(c.GetIndex(), 0);
    EXPECT_EQ(c.GetDataId(), 1000003);
    EXPECT_EQ(c.GetParam(), 5);
}

// Every setter marks its own bit; all but the states and ClearItems answer the request.
TEST(CqdDataControlTest, SettersMarkTheirBitAndTheAnswer) {
    struct Row {
        const char* name;
        std::function<void(CqdDataControl&)> set;
        uint32_t bits;
        bool answers;
    };
    // Enabled and visible share bit 3 and do not count as answers, whereas read-only, state A and
    // state B do. Each range marks two bits, one per bound.
    const Row rows[] = {
        {"enabled", [](CqdDataControl& c) { c.SetEnabled(false); }, Bit(3), false},
        {"visible", [](CqdDataControl& c) { c.SetVisible(false); }, Bit(3), false},
        {"read-only", [](CqdDataControl& c) { c.SetReadOnly(true); }, Bit(4), true},
        {"state A", [](CqdDataControl& c) { c.SetStateA(true); }, Bit(5), true},
        {"state B", [](CqdDataControl& c) { c.SetStateB(true); }, Bit(6), true},
        {"string", [](CqdDataControl& c) { c.SetString("a"); }, Bit(7), true},
        {"integer", [](CqdDataControl& c) { c.SetInt(1); }, Bit(8), true},
        {"double", [](CqdDataControl& c) { c.SetDouble(1); }, Bit(9), true},
        {"colour", [](CqdDataControl& c) { c.SetColor(CqdColor(1, 2, 3)); }, Bit(10), true},
        {"boolean", [](CqdDataControl& c) { c.SetBool(true); }, Bit(11), true},
        {"choice", [](CqdDataControl& c) { c.SetChoice(1); }, Bit(12), true},
        {"double range", [](CqdDataControl& c) { c.SetDoubleRange(0, 1); }, Bit(13) | Bit(14), true},
        {"integer range", [](CqdDataControl& c) { c.SetIntRange(0, 1); }, Bit(15) | Bit(16), true},
        {"item", [](CqdDataControl& c) { c.AddItem(1, "a"); }, Bit(17), true},
        {"clear items", [](CqdDataControl& c) { c.ClearItems(); }, Bit(17), false},
        {"selected item", [](CqdDataControl& c) { c.SetSelectedItem(4); }, Bit(19), true},
        {"integer list", [](CqdDataControl& c) { c.AppendInt(4); }, Bit(20), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The mask collects bits over several calls, so each row needs a fresh control to show
        // only its own.
        CqdDataControl c;
        row.set(c);
        EXPECT_EQ(c.GetSetMask(), row.bits);
        EXPECT_EQ(c.IsUnserved(), !row.answers);
    }
}

TEST(CqdDataControlTest, IntegerChoiceAndSelectedItemShareOneValue) {
    CqdDataControl c;
    c.SetInt(5);
    // Overwrites the 5 but leaves the integer's bit set, so HasInt stays true and GetInt now
    // returns 2. The bits tell which setters ran, not which one wrote last.
    c.SetChoice(2);
    EXPECT_TRUE(c.HasInt());
    EXPECT_TRUE(c.HasChoice());
    EXPECT_FALSE(c.HasSelectedItem());
    EXPECT_EQ(c.GetInt(), 2);
    c.SetSelectedItem(9);
    EXPECT_EQ(c.GetChoice(), 9);
}

TEST(CqdDataControlTest, LimitTestsReadEitherKind) {
    CqdDataControl c;
    EXPECT_FALSE(c.HasLimits());
    c.SetIntMin(3);
    EXPECT_TRUE(c.HasMinimum());
    EXPECT_FALSE(c.HasMaximum());
    // The minimum is an integer and the maximum a double, yet both tests for presence see them,
    // since they accept either kind.
    c.SetDoubleMax(4.5);
    EXPECT_TRUE(c.HasMaximum());
    int32_t lo = 0, hi = 0;
    // Succeeds although only the integer minimum was set, so a true result does not prove that
    // both bounds were given.
    EXPECT_TRUE(c.GetIntRange(lo, hi));
    EXPECT_EQ(lo, 3);

    // Either 32 or 64 alone is enough, and 65535 contains both. The 31 below is the sum of the
    // five lower bits and contains neither.
    for (uint32_t flags : {32u, 64u, 65535u}) {
        c.SetRequestFlags(flags);
        EXPECT_TRUE(c.WantsLimits()) << flags;
    }
    c.SetRequestFlags(31);
    EXPECT_FALSE(c.WantsLimits());
}

TEST(CqdDataControlTest, ItemsAreKeptByKeyAndReplaced) {
    CqdDataControl c;
    // The keys are added as 3, 1, 2 so that the loop further down proves the iteration follows the
    // keys and not the order of adding.
    c.AddItemNumber(3, -12);
    c.AddItem(1, "one");
    // A null text still creates an item with an empty text, which differs from the missing key 4,
    // where the lookup returns null.
    c.AddItemChars(2, nullptr);
    ASSERT_EQ(c.GetItemCount(), 3);
    EXPECT_EQ(*c.GetItemText(3), "-12");
    EXPECT_TRUE(c.GetItemText(2)->IsEmpty());
    EXPECT_EQ(c.GetItemText(4), nullptr);
    EXPECT_EQ(c.GetItem(4), nullptr);

    // Adding under an existing key replaces the text, so the count stays at 3.
    c.AddItemChars(1, u"uno");
    EXPECT_EQ(c.GetItemCount(), 3);
    EXPECT_EQ(*c.GetItemText(1), "uno");

    std::vector<int32_t> keys;
    for (const auto& [key, item] : c.GetItems()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<int32_t>{1, 2, 3}));

    c.ClearItems();
    EXPECT_TRUE(c.IsItemListEmpty());
    EXPECT_TRUE(c.HasItemList()) << "an empty list stays present";
}

TEST(CqdDataControlTest, CopiesOwnTheirItems) {
    // Held by pointers so that the test can destroy the source and the copy at chosen moments,
    // while another control still reads its own items.
    auto source = std::make_unique<CqdDataControl>();
    source->Prepare(5, 1, 2);
    source->AddItem(1, "a");
    source->SetString("s");
    source->AppendInt(8);

    auto copy = std::make_unique<CqdDataControl>(*source);
    copy->AddItem(2, "c");
    EXPECT_EQ(source->GetItemCount(), 1);
    EXPECT_EQ(copy->GetSetMask(), source->GetSetMask());
    EXPECT_EQ(copy->GetString(), "s");
    EXPECT_EQ(copy->GetIntList(), std::vector<int32_t>{8});

    CqdDataControl assigned;
    assigned = *copy;
    copy.reset();  // either may be destroyed first; the sanitizers catch a shared item
    EXPECT_EQ(*source->GetItemText(1), "a");
    source.reset();
    // Key 2 was added to the copy, which is gone by now, so this text must belong to the assigned
    // control.
    EXPECT_EQ(*assigned.GetItemText(2), "c");
}

TEST(CqdDataControlTest, ClearingTheIntegerListClearsItsBit) {
    CqdDataControl c;
    c.AppendInt(1);
    c.AppendInt(2);
    EXPECT_TRUE(c.HasIntList());
    // Unlike ClearItems, which keeps the item list present but empty, this also removes the mark.
    c.ClearIntList();
    EXPECT_FALSE(c.HasIntList());
    EXPECT_TRUE(c.GetIntList().empty());
}

TEST(CqdItemDataTest, DefaultsToMinusOneValues) {
    CqdItemData item(CqdString("x"));
    EXPECT_EQ(item.GetValue1(), -1);
    EXPECT_EQ(item.GetValue2(), -1);
    item.SetValue2(4);
    // The clone comes back as a more general type, hence the casts. It must carry both the text
    // and the changed second value.
    auto clone = item.Clone();
    EXPECT_EQ(static_cast<CqdItemData&>(*clone).GetValue2(), 4);
    EXPECT_EQ(static_cast<CqdItemData&>(*clone).GetText(), "x");
}

}  // namespace
