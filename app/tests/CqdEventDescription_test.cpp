// Input bindings against synthetic events: keys by character and by accelerator code, mouse
// buttons and modifiers, every state matched exactly, under more than one keyboard layout.
#include "app/CqdEventDescription.h"

#include <gtest/gtest.h>

#include "app/tests/ToolEventFlags.h"
#include "core/CqdKeyboardLayout.h"
#include "core/CqdVirtualKey.h"

namespace {

// One row of the table: a binding, the state of one synthetic event and whether the two must
// match. The name is printed when the row fails, so it should tell the rows apart.
struct MatchCase {
    const char* name;
    CqdEventDescription description;
    // Buttons and modifiers held during the event, ORed together; 0 means none.
    std::uint32_t flags;
    std::uint32_t key;  // 0 for a pointer event
    bool matches;
};

// The key picks the constructor: any nonzero code builds a key event, and 0 builds a pointer
// event, so key code 0 cannot be tested through this table.
CqdToolEvent EventOf(const MatchCase& c) {
    return c.key ? CqdToolEvent(nullptr, c.flags, c.key, CqdPoint(0, 0))
                 : CqdToolEvent(nullptr, c.flags, CqdPoint(0, 0));
}

using apptest::kAlt;
using apptest::kCtrl;
using apptest::kLeft;
using apptest::kRight;
using apptest::kShift;

TEST(EventDescription, EveryStateMustMatchExactly) {
    // The first string holds the buttons, left in its first place and right in its third; the
    // second holds Alt, Meta, Ctrl and Shift in that order. So "100" with "1010" needs left, Alt
    // and Ctrl, and an added Shift would break the match. The short pair "1", "1" reads as "100",
    // "1000", which is Alt + left.
    const MatchCase cases[] = {
        {"Alt + left", CqdEventDescription("100", "1000"), kLeft | kAlt, 0, true},
        {"Alt + left is not Ctrl + Alt + left", CqdEventDescription("100", "1000"), kLeft | kAlt | kCtrl, 0, false},
        {"Ctrl + Alt + left", CqdEventDescription("100", "1010"), kLeft | kAlt | kCtrl, 0, true},
        {"left without modifiers", CqdEventDescription("100", "0000"), kLeft, 0, true},
        {"left is not Shift + left", CqdEventDescription("100", "0000"), kLeft | kShift, 0, false},
        {"right is not left", CqdEventDescription("100", "0000"), kRight, 0, false},
        {"Shift + right", CqdEventDescription("001", "0001"), kRight | kShift, 0, true},
        {"left and right together are neither", CqdEventDescription("001", "0001"), kRight | kLeft | kShift, 0, false},
        {"the wheel bit is no state", CqdEventDescription("000", "0000"), ToolEventWheel, 0, true},
        {"meta is never reported", CqdEventDescription("100", "0100"), kLeft, 0, false},
        {"a string too short reads as 0", CqdEventDescription("1", "1"), kLeft | kAlt, 0, true},
        {"G", CqdEventDescription('G', "0000"), 0, VK_G, true},
        {"g binds the same key", CqdEventDescription('g', "0000"), 0, VK_G, true},
        {"G is not Shift + G", CqdEventDescription('G', "0000"), kShift, VK_G, false},
        {"G is not G with a button down", CqdEventDescription('G', "0000"), kLeft, VK_G, false},
        {"G is not H", CqdEventDescription('G', "0000"), 0, VK_H, false},
        {"Shift + H", CqdEventDescription('H', "0001"), kShift, VK_H, true},
        {"Shift + H is not H", CqdEventDescription('H', "0001"), 0, VK_H, false},
        {"Return", CqdEventDescription(ToolKeyReturn, "0000", true), 0, VK_RETURN, true},
        {"the Execute key stands for Return", CqdEventDescription(ToolKeyReturn, "0000", true), 0, VK_EXECUTE, true},
        {"without the flag it does not", CqdEventDescription(ToolKeyReturn, "0000"), 0, VK_EXECUTE, false},
        {"Alt + Return is not Return", CqdEventDescription(ToolKeyReturn, "0000", true), kAlt, VK_RETURN, false},
        {"Shift + Return", CqdEventDescription(ToolKeyReturn, "0001", true), kShift, VK_RETURN, true},
        {"Tab", CqdEventDescription(ToolKeyTab, "0000"), 0, VK_TAB, true},
        {"a letter has no key code", CqdEventDescription(ToolKeyTab, "0000"), 0, VK_A, false},
        {"a key binding is no pointer binding", CqdEventDescription(ToolKeyTab, "0000"), kLeft, 0, false},
        {"a pointer binding is no key binding", CqdEventDescription("000", "0000"), 0, VK_TAB, true},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure.
    for (const MatchCase& c : cases) EXPECT_EQ(c.description.Matches(EventOf(c)), c.matches) << c.name;
}

// A layout that types '+' and '-' on their own keys without Shift (the main keyboard's '+' needs
// Shift in the US layout).
class PlusLayout : public CqdKeyboardLayout {
public:
    PlusLayout() {
        SetKey('+', VK_OEM_PLUS);
        SetKey('-', VK_OEM_MINUS);
        // The key that types '=' in the US layout types '+' here, so '=' is left without a key.
        SetKey('=', CqdKeyboardLayout::NoKey);
    }
};

TEST(EventDescription, TheKeypadsPlusAndMinusMatchInEveryLayout) {
    const CqdEventDescription plus(ToolKeyAdd, "0000"), minus(ToolKeySubtract, "0000");
    // The flags are 0, so each key arrives without Shift, as the "0000" bindings demand.
    const auto key = [](std::uint32_t vk) { return CqdToolEvent(nullptr, 0, vk, CqdPoint(0, 0)); };
    // Declared outside the loop because the table and the current layout hold its address.
    PlusLayout unshifted;
    const struct {
        const char* name;
        const CqdKeyboardLayout* layout;
        // Whether the main keyboard's '+' key, pressed without Shift, must match the keypad's plus
        // binding.
        bool mainPlus;
    } layouts[] = {{"US", nullptr, false}, {"'+' without Shift", &unshifted, true}};
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.name);
        // The current layout is shared by the whole program, so the one replaced is kept and put
        // back at the end of each pass. An ASSERT in between would return early and leave a
        // pointer to a destroyed local.
        const CqdKeyboardLayout* previous = CqdKeyboardLayout::SetCurrent(l.layout);
        EXPECT_TRUE(plus.Matches(key(VK_ADD)));
        EXPECT_TRUE(minus.Matches(key(VK_SUBTRACT)));
        // Starts at a value other than the expected one, so a call that leaves it untouched fails
        // the comparison below.
        int code = 0;
        EXPECT_TRUE(MapVirtualKeyToToolKey(VK_ADD, code));
        EXPECT_EQ(code, 35);
        EXPECT_EQ(plus.Matches(key(VK_OEM_PLUS)), l.mainPlus) << "the main keyboard's '+' key";
        CqdKeyboardLayout::SetCurrent(previous);
    }
}

}  // namespace
