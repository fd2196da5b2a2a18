// The keyboard layout: which key, with which modifiers, types a given character. Accelerators of
// the tools name characters ("+", "=", "g") and compare them with the virtual key of a key event
// through this table. The process has one current layout, a US layout unless the GUI layer (or a
// test) installs another with CqdKeyboardLayout::SetCurrent.
#pragma once

#include <array>

class CqdKeyboardLayout {
public:
    // A key value is the virtual key in the low byte and the modifiers needed in the high byte.
    static constexpr int ShiftState = 0x100;
    static constexpr int ControlState = 0x200;
    static constexpr int AltState = 0x400;
    // The key value of a character that no key types.
    static constexpr int NoKey = -1;

    // A US layout.
    CqdKeyboardLayout();
    virtual ~CqdKeyboardLayout();

    // The key value that types the character (0 to 255), or NoKey.
    virtual int KeyScan(int character) const;
    // Changes the key value of one character; NoKey removes it.
    void SetKey(int character, int keyValue);

    static const CqdKeyboardLayout& GetCurrent();
    // Installs a layout (not owned; null brings back the built-in US layout) and returns the
    // layout that was current, so that a caller can put it back.
    static const CqdKeyboardLayout* SetCurrent(const CqdKeyboardLayout* layout);

private:
    std::array<int, 256> m_keys;
};
