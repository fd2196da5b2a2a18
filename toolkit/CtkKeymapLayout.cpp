#include "toolkit/CtkKeymapLayout.h"

#include "core/CqdVirtualKey.h"

namespace {

// Characters whose virtual key is the character itself whatever the layout: the US table holds
// them.
bool IsKeyByCharacter(int character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9') || character <= ' ';
}

}  // namespace

CtkKeymap::~CtkKeymap() = default;

CtkKeymapLayout::CtkKeymapLayout(const CtkKeymap& keymap) : m_keymap(keymap) {}

std::uint32_t CtkKeymapLayout::VirtualKeyOfPosition(int key) {
    // The evdev codes of the digit row and of the punctuation keys, and the virtual key a US
    // keyboard gives each.
    struct Position {
        int key;
        std::uint32_t virtualKey;
    };
    static constexpr Position kPositions[] = {
        {20, VK_OEM_MINUS}, {21, VK_OEM_PLUS},   {34, VK_OEM_4}, {35, VK_OEM_6},
        {47, VK_OEM_1},     {48, VK_OEM_7},      {49, VK_OEM_3}, {51, VK_OEM_5},
        {59, VK_OEM_COMMA}, {60, VK_OEM_PERIOD}, {61, VK_OEM_2}, {94, VK_OEM_102},
    };
    // "1" to "9", then "0".
    if (key >= 10 && key <= 18) return VK_0 + static_cast<std::uint32_t>(key - 9);
    if (key == 19) return VK_0;
    for (const Position& position : kPositions)
        if (position.key == key) return position.virtualKey;
    return 0;
}

int CtkKeymapLayout::KeyScan(int character) const {
    if (IsKeyByCharacter(character)) return CqdKeyboardLayout::KeyScan(character);
    int key = 0, level = 0;
    if (!m_keymap.FindKey(character, key, level)) return NoKey;
    const std::uint32_t virtualKey = VirtualKeyOfPosition(key);
    if (virtualKey == 0) return NoKey;
    // AltGr is Ctrl + Alt to the programs, as on Windows.
    const int modifiers = level == 0 ? 0 : level == 1 ? ShiftState : ControlState | AltState;
    return static_cast<int>(virtualKey) | modifiers;
}

std::uint32_t CtkKeymapLayout::VirtualKeyTyping(int character) const {
    int key = 0, level = 0;
    if (!m_keymap.FindKey(character, key, level) || level != 0) return 0;
    return VirtualKeyOfPosition(key);
}
