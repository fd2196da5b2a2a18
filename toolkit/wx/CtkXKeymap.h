// The keymap of the X display (CtkKeymap): the key and shift level of the first keyboard group
// that type a character, as the display maps them now. wx reports a key event's key code as the
// character its key types without Shift in that group, so the two agree.
#pragma once

#include "toolkit/CtkKeymapLayout.h"

struct _XDisplay;

class CtkXKeymap : public CtkKeymap {
public:
    // The display is not owned; null finds no key.
    explicit CtkXKeymap(_XDisplay* display) : m_display(display) {}

    bool FindKey(int character, int& key, int& level) const override;

private:
    _XDisplay* m_display;
};
