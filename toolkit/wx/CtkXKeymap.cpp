#include "toolkit/wx/CtkXKeymap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

bool CtkXKeymap::FindKey(int character, int& key, int& level) const {
    // Latin-1 characters are their own key symbols; others are 0x01000000 + the code point.
    if (m_display == nullptr || character <= 0) return false;
    const KeySym symbol = character < 0x100 ? static_cast<KeySym>(character) : 0x01000000 + character;
    const KeyCode code = XKeysymToKeycode(m_display, symbol);
    if (code == 0) return false;
    for (int l = 0; l < 4; ++l) {
        if (XkbKeycodeToKeysym(m_display, code, 0, static_cast<unsigned>(l)) == symbol) {
            key = code;
            level = l;
            return true;
        }
    }
    // The symbol is there only in another group: not what the keyboard types now.
    return false;
}
