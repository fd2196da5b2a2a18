// One input binding of a tool: a key (by its character or by its accelerator key code), the
// state of the three mouse buttons and the state of the four modifier keys, and the test of a
// tool event against it. Every state must match exactly: a binding of Alt + left button does not
// match Ctrl + Alt + left button, and a key binding without modifiers does not match while a
// button or a modifier is down. The key codes of characters ("+", "-", "=", "*", "/", ".") match
// the key that types the character on the keyboard in use, with the modifiers that layout needs
// for it: "=" is Shift + 0 on a German keyboard and "+" is Shift + = on a US one.
//
// The state strings are written as "0" and "1" characters (any character but '1' is 0):
//     CqdEventDescription('G', "0000");               // the G key, no modifiers
//     CqdEventDescription(ToolKeyReturn, "0001", true); // Shift + Return or Shift + Execute
//     CqdEventDescription("100", "1010");             // Ctrl + Alt + left button
// Buttons are in the order left, middle, right; modifiers in the order alt, meta, ctrl, shift.
// The window layer never reports meta, so a description that requires it never matches.
#pragma once

#include <cstdint>

#include "core/CqdToolEvent.h"

class CqdEventDescription {
public:
    // No key, every state 0.
    CqdEventDescription() = default;
    // A character whose key must be the event's key (letters in either case), no buttons.
    CqdEventDescription(int character, const char* modifiers);
    // An accelerator key code; with returnOrEnter, the codes of Return (9) and of the Execute key
    // (22) stand for each other.
    CqdEventDescription(ToolKeyCode keyCode, const char* modifiers, bool returnOrEnter = false);
    // Mouse buttons, no key.
    CqdEventDescription(const char* buttons, const char* modifiers);
    virtual ~CqdEventDescription() = default;
    CqdEventDescription(const CqdEventDescription&) = default;
    CqdEventDescription& operator=(const CqdEventDescription&) = default;

    bool Matches(const CqdToolEvent& event) const;

    int GetCharacter() const { return m_character; }
    int GetKeyCode() const { return m_keyCode; }

private:
    void SetModifiers(const char* modifiers);

    std::int32_t m_character = -1;
    std::int32_t m_keyCode = 0;
    std::uint8_t m_returnOrEnter = 0;
    std::uint8_t m_left = 0;
    std::uint8_t m_middle = 0;
    std::uint8_t m_right = 0;
    std::uint8_t m_alt = 0;
    std::uint8_t m_meta = 0;
    std::uint8_t m_ctrl = 0;
    std::uint8_t m_shift = 0;
};
