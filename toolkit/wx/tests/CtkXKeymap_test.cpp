// The display's own keymap, on the virtual display of the tests, which has the US layout; and the
// key codes wx reports, turned into virtual keys through the layout read from it.
#include "toolkit/wx/CtkXKeymap.h"

#include <gtest/gtest.h>
#include <wx/utils.h>

#include "core/CqdKeyboardLayout.h"
#include "core/CqdVirtualKey.h"
#include "toolkit/wx/CtkWxKeys.h"
#include "toolkit/wx/tests/GuiTest.h"

namespace {

TEST(CtkXKeymap, TheDisplaysKeymapTellsTheKeyAndLevelOfACharacter) {
    const wxDisplayInfo display = wxGetDisplayInfo();
    ASSERT_EQ(display.type, wxDisplayX11);
    const CtkXKeymap keymap(static_cast<_XDisplay*>(display.dpy));
    const struct {
        int character, key, level;
    } cases[] = {{'=', 21, 0}, {'+', 21, 1}, {'-', 20, 0}, {'a', 38, 0}, {'A', 38, 1}};
    for (const auto& c : cases) {
        int key = 0, level = -1;
        ASSERT_TRUE(keymap.FindKey(c.character, key, level)) << char(c.character);
        EXPECT_EQ(key, c.key) << char(c.character);
        EXPECT_EQ(level, c.level) << char(c.character);
    }
    int key = 0, level = 0;
    EXPECT_FALSE(keymap.FindKey(0x20AC, key, level)) << "no key of the US layout types the euro sign";
    EXPECT_FALSE(CtkXKeymap(nullptr).FindKey('=', key, level));
}

TEST(CtkXKeymap, WxKeyCodesBecomeTheVirtualKeysOfTheLayoutInUse) {
    // The host installed the layout of the display.
    ASSERT_NE(dynamic_cast<const CtkKeymapLayout*>(&CqdKeyboardLayout::GetCurrent()), nullptr);
    EXPECT_EQ(CtkWxKeyToVirtualKey('='), std::uint32_t(VK_OEM_PLUS));
    EXPECT_EQ(CtkWxKeyToVirtualKey('-'), std::uint32_t(VK_OEM_MINUS));
    EXPECT_EQ(CtkWxKeyToVirtualKey('g'), std::uint32_t('G'));
    EXPECT_EQ(CtkWxKeyToVirtualKey(WXK_NUMPAD_ADD), std::uint32_t(VK_ADD));
    EXPECT_EQ(CqdKeyboardLayout::GetCurrent().KeyScan('+'), VK_OEM_PLUS | CqdKeyboardLayout::ShiftState);
}

}  // namespace
