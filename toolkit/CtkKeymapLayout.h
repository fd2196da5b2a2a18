// The keyboard layout the user types with, read from the window system's keymap: which key, with
// which shift level, types a character. Tools name the keys of their shortcuts by character ("+"
// zooms in, "=" looks at the selected shot), and on a German keyboard "+" is a key of its own
// while "=" needs Shift; the layout of the keyboard in use decides, as it does for the user.
//
// Keys are the window system's key numbers, which name positions on the keyboard (X11's evdev
// codes). A punctuation key gets the virtual key of its position on a US keyboard, the one
// Windows gives it; letters, digits, Space and the control characters keep the US table, as they
// are virtual keys by character. A key event's virtual key (CtkWxKeyToVirtualKey) and the layout's
// KeyScan come from the same keymap, so a tool's character binding matches exactly the key that
// types the character without Shift.
#pragma once

#include <cstdint>

#include "core/CqdKeyboardLayout.h"

class CtkKeymap {
public:
    virtual ~CtkKeymap();
    // The key and the shift level (0 plain, 1 Shift, 2 and above AltGr) at which the keyboard's
    // first group types the character; false when no key does.
    virtual bool FindKey(int character, int& key, int& level) const = 0;
};

class CtkKeymapLayout : public CqdKeyboardLayout {
public:
    // The keymap is not owned and must outlive the layout.
    explicit CtkKeymapLayout(const CtkKeymap& keymap);

    int KeyScan(int character) const override;
    // The virtual key of the key that types the character without Shift; 0 when none does.
    std::uint32_t VirtualKeyTyping(int character) const;
    // The virtual key of a punctuation or digit key by its position (evdev code); 0 for others.
    static std::uint32_t VirtualKeyOfPosition(int key);

private:
    const CtkKeymap& m_keymap;
};
