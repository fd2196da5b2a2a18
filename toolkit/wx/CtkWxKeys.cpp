/*
 * Turns a wx key code into a virtual key through a chain of tests in which the first match wins.
 * Letters and digits are settled by arithmetic, other printable characters by the layout read from
 * the display, keypad digits and function keys by their offset in a run, and the rest by a fixed
 * table. The current keyboard layout is looked up on each call, so the answer for punctuation
 * changes with it.
 */
#include "toolkit/wx/CtkWxKeys.h"

#include <wx/defs.h>

#include <unordered_map>

#include "core/CqdKeyboardLayout.h"
#include "core/CqdVirtualKey.h"
#include "toolkit/CtkKeymapLayout.h"

// When the current layout is a CtkKeymapLayout, its answer for a character above space and below
// WXK_START is final, even if it is 0. Space, Delete and the control codes such as Tab and Return
// are kept out of that test and so reach the table.
std::uint32_t CtkWxKeyToVirtualKey(int code) {
    // Letters come as upper-case characters and digits as digits, exactly the virtual keys.
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return static_cast<std::uint32_t>(code);
    // 'q' (0x71) becomes 'Q' (0x51), which is also its virtual key.
    if (code >= 'a' && code <= 'z') return static_cast<std::uint32_t>(code - 'a' + 'A');
    // Any other character is what its key types without Shift in the keyboard's layout: the
    // layout read from the display knows the key (a US layout assumed otherwise, below).
    if (const auto* layout = dynamic_cast<const CtkKeymapLayout*>(&CqdKeyboardLayout::GetCurrent());
        layout && code > ' ' && code != WXK_DELETE && code < WXK_START)
        return layout->VirtualKeyTyping(code);
    // Both numberings run without gaps, so the offset carries over: WXK_NUMPAD0 + 5 gives
    // VK_NUMPAD0 + 5, the keypad's 5.
    if (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9) return VK_NUMPAD0 + static_cast<std::uint32_t>(code - WXK_NUMPAD0);
    // The same offset rule: WXK_F5 is 4 past WXK_F1 and gives VK_F1 + 4, which is VK_F5.
    if (code >= WXK_F1 && code <= WXK_F24) return VK_F1 + static_cast<std::uint32_t>(code - WXK_F1);
    // Built once, on the first call that gets this far. Several codes may share a virtual key, so
    // the caller cannot tell the keypad's Enter from Return, or its Home from the other Home.
    static const std::unordered_map<int, std::uint32_t> keys = {
        {WXK_BACK, VK_BACK},
        {WXK_TAB, VK_TAB},
        {WXK_RETURN, VK_RETURN},
        {WXK_ESCAPE, VK_ESCAPE},
        {WXK_SPACE, VK_SPACE},
        {WXK_DELETE, VK_DELETE},
        {WXK_SHIFT, VK_SHIFT},
        {WXK_ALT, VK_MENU},
        {WXK_CONTROL, VK_CONTROL},
        {WXK_MENU, VK_APPS},
        {WXK_PAUSE, VK_PAUSE},
        {WXK_CAPITAL, VK_CAPITAL},
        {WXK_END, VK_END},
        {WXK_HOME, VK_HOME},
        {WXK_LEFT, VK_LEFT},
        {WXK_UP, VK_UP},
        {WXK_RIGHT, VK_RIGHT},
        {WXK_DOWN, VK_DOWN},
        {WXK_SELECT, VK_SELECT},
        {WXK_PRINT, VK_PRINT},
        {WXK_EXECUTE, VK_EXECUTE},
        {WXK_SNAPSHOT, VK_SNAPSHOT},
        {WXK_INSERT, VK_INSERT},
        {WXK_HELP, VK_HELP},
        {WXK_MULTIPLY, VK_MULTIPLY},
        {WXK_ADD, VK_ADD},
        {WXK_SEPARATOR, VK_SEPARATOR},
        {WXK_SUBTRACT, VK_SUBTRACT},
        {WXK_DECIMAL, VK_DECIMAL},
        {WXK_DIVIDE, VK_DIVIDE},
        {WXK_NUMLOCK, VK_NUMLOCK},
        {WXK_SCROLL, VK_SCROLL},
        {WXK_PAGEUP, VK_PRIOR},
        {WXK_PAGEDOWN, VK_NEXT},
        {WXK_CLEAR, VK_CLEAR},
        {WXK_CANCEL, VK_CANCEL},
        {WXK_NUMPAD_SPACE, VK_SPACE},
        {WXK_NUMPAD_TAB, VK_TAB},
        {WXK_NUMPAD_ENTER, VK_RETURN},
        {WXK_NUMPAD_F1, VK_F1},
        {WXK_NUMPAD_F2, VK_F2},
        {WXK_NUMPAD_F3, VK_F3},
        {WXK_NUMPAD_F4, VK_F4},
        {WXK_NUMPAD_HOME, VK_HOME},
        {WXK_NUMPAD_LEFT, VK_LEFT},
        {WXK_NUMPAD_UP, VK_UP},
        {WXK_NUMPAD_RIGHT, VK_RIGHT},
        {WXK_NUMPAD_DOWN, VK_DOWN},
        {WXK_NUMPAD_PAGEUP, VK_PRIOR},
        {WXK_NUMPAD_PAGEDOWN, VK_NEXT},
        {WXK_NUMPAD_END, VK_END},
        {WXK_NUMPAD_BEGIN, VK_CLEAR},
        {WXK_NUMPAD_INSERT, VK_INSERT},
        {WXK_NUMPAD_DELETE, VK_DELETE},
        {WXK_NUMPAD_EQUAL, VK_OEM_PLUS},
        {WXK_NUMPAD_MULTIPLY, VK_MULTIPLY},
        {WXK_NUMPAD_ADD, VK_ADD},
        {WXK_NUMPAD_SEPARATOR, VK_SEPARATOR},
        {WXK_NUMPAD_SUBTRACT, VK_SUBTRACT},
        {WXK_NUMPAD_DECIMAL, VK_DECIMAL},
        {WXK_NUMPAD_DIVIDE, VK_DIVIDE},
        {WXK_WINDOWS_LEFT, VK_LWIN},
        {WXK_WINDOWS_RIGHT, VK_RWIN},
        {WXK_WINDOWS_MENU, VK_APPS},
        // Punctuation keys of the US layout, by their unshifted character, when no layout was read.
        {';', VK_OEM_1},
        {'=', VK_OEM_PLUS},
        {',', VK_OEM_COMMA},
        {'-', VK_OEM_MINUS},
        {'.', VK_OEM_PERIOD},
        {'/', VK_OEM_2},
        {'`', VK_OEM_3},
        {'[', VK_OEM_4},
        {'\\', VK_OEM_5},
        {']', VK_OEM_6},
        {'\'', VK_OEM_7},
    };
    auto it = keys.find(code);
    return it == keys.end() ? 0 : it->second;
}
