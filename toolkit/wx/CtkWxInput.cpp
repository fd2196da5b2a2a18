/*
 * Supplies the program's single keyboard state object, which asks wx for the lock keys.
 */
#include "toolkit/wx/CtkWxInput.h"

#include <wx/utils.h>

#include "core/CqdVirtualKey.h"
#include "toolkit/CtkKeyboardState.h"

namespace {

// The messages' state, and the lock keys as the display has them.
class WxInputState : public CtkInputState {
public:
    bool IsKeyToggled(std::uint32_t virtualKey) const override {
        switch (virtualKey) {
            case VK_CAPITAL:
                return wxGetKeyState(WXK_CAPITAL);
            case VK_NUMLOCK:
                return wxGetKeyState(WXK_NUMLOCK);
            case VK_SCROLL:
                return wxGetKeyState(WXK_SCROLL);
            // Only the three lock keys have a toggle state here.
            default:
                return false;
        }
    }
};

}  // namespace

// Each call gives the same object, so its address can be compared to tell whether it is the
// installed state.
CtkInputState& CtkWxInputState() {
    static WxInputState state;
    return state;
}
