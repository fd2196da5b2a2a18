// The keyboard layout read from a keymap: which key types a character, on the US keyboard and on
// a German one, where "+" is a key of its own and "=" needs Shift. A tool bound to a character
// matches exactly the key that types it without Shift.
#include "toolkit/CtkKeymapLayout.h"

#include <gtest/gtest.h>

#include "core/CqdToolEvent.h"
#include "core/CqdVirtualKey.h"
#include "toolkit/tests/TableKeymap.h"

namespace {

// The punctuation of the US layout the tools' bindings care about.
const TableKeymap kUs({{'=', {21, 0}}, {'+', {21, 1}}, {'-', {20, 0}}, {'_', {20, 1}}, {'/', {61, 0}}});
const TableKeymap& kGerman = TableKeymap::German();

TEST(CtkKeymapLayout, TheKeyOfACharacterIsThePositionOfTheKeyThatTypesIt) {
    const CtkKeymapLayout us(kUs), german(kGerman);
    const struct {
        const char* name;
        const CtkKeymapLayout& layout;
        int character;
        int keyValue;
    } cases[] = {
        {"US =", us, '=', VK_OEM_PLUS},
        {"US + needs Shift", us, '+', VK_OEM_PLUS | CqdKeyboardLayout::ShiftState},
        {"US -", us, '-', VK_OEM_MINUS},
        {"German + on a key of its own", german, '+', VK_OEM_6},
        {"German = is Shift + 0", german, '=', VK_0 | CqdKeyboardLayout::ShiftState},
        {"German - where the US keyboard has /", german, '-', VK_OEM_2},
        {"German <, a key the US keyboard lacks", german, '<', VK_OEM_102},
        {"German ~ with AltGr", german, '~', VK_OEM_6 | CqdKeyboardLayout::ControlState | CqdKeyboardLayout::AltState},
        {"a character no key types", german, '$', CqdKeyboardLayout::NoKey},
        {"letters keep their keys", german, 'g', 'G'},
        {"digits keep their keys", german, '0', VK_0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.layout.KeyScan(c.character), c.keyValue) << c.name;
    EXPECT_EQ(german.VirtualKeyTyping('+'), static_cast<std::uint32_t>(VK_OEM_6));
    EXPECT_EQ(german.VirtualKeyTyping('='), 0u) << "= needs Shift there";
    EXPECT_EQ(us.VirtualKeyTyping('='), static_cast<std::uint32_t>(VK_OEM_PLUS));
}

TEST(CtkKeymapLayout, ZoomAndLookAtKeysFollowTheLayout) {
    const CtkKeymapLayout german(kGerman);
    int code = 0;
    // The German "+" key zooms in; on the US keyboard that position is "]".
    ASSERT_TRUE(MapVirtualKeyToToolKey(german.VirtualKeyTyping('+'), code, german));
    EXPECT_EQ(code, ToolKeyAdd);
    EXPECT_TRUE(MapVirtualKeyToToolKey(german.VirtualKeyTyping('-'), code, german));
    EXPECT_EQ(code, ToolKeySubtract);
    // The US "=" key is no "=" there.
    EXPECT_FALSE(MapVirtualKeyToToolKey(VK_OEM_PLUS, code, german) && code == ToolKeyEquals);
    const CtkKeymapLayout us(kUs);
    EXPECT_TRUE(MapVirtualKeyToToolKey(VK_OEM_PLUS, code, us));
    EXPECT_EQ(code, ToolKeyEquals);
    // The keypad's keys are the same in every layout.
    EXPECT_TRUE(MapVirtualKeyToToolKey(VK_ADD, code, german));
    EXPECT_EQ(code, ToolKeyAdd);
}

}  // namespace
