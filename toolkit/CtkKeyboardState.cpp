/*
 * Answers which buttons and keys are down, from a state object that can be exchanged at run time.
 * GetCurrent falls back to an object that reports nothing down, so callers need no null check.
 * CtkInputState keeps two records: m_flags for buttons and modifiers, replaced as a whole by
 * messages that carry state, and m_keys for the keys held, followed press by press.
 */
#include "toolkit/CtkKeyboardState.h"

#include "core/CqdToolEvent.h"
#include "core/CqdVirtualKey.h"
#include "toolkit/CtkMessage.h"

namespace {

class NothingDown : public CtkKeyboardState {
public:
    bool IsKeyDown(std::uint32_t) const override { return false; }
};

const NothingDown kNothingDown;
// Not owned: whoever installs a state must take it out again before destroying it.
const CtkKeyboardState* g_currentKeyboardState = nullptr;

}  // namespace

CtkKeyboardState::~CtkKeyboardState() = default;

bool CtkKeyboardState::IsKeyToggled(std::uint32_t) const { return false; }

std::uint32_t CtkKeyboardState::GetFlags() const {
    std::uint32_t flags = 0;
    if (IsKeyDown(VK_LBUTTON)) flags |= ToolEventLeftButton;
    if (IsKeyDown(VK_RBUTTON)) flags |= ToolEventRightButton;
    if (IsKeyDown(VK_MBUTTON)) flags |= ToolEventMiddleButton;
    if (IsKeyDown(VK_CONTROL)) flags |= ToolEventControl;
    if (IsKeyDown(VK_SHIFT)) flags |= ToolEventShift;
    if (IsKeyDown(VK_MENU) || IsKeyDown(VK_LMENU) || IsKeyDown(VK_RMENU)) flags |= ToolEventAlt;
    return flags;
}

const CtkKeyboardState& CtkKeyboardState::GetCurrent() {
    return g_currentKeyboardState ? *g_currentKeyboardState : kNothingDown;
}

const CtkKeyboardState* CtkKeyboardState::SetCurrent(const CtkKeyboardState* state) {
    const CtkKeyboardState* previous = g_currentKeyboardState;
    g_currentKeyboardState = state;
    return previous;
}

// Both sides of a modifier share one flag, so asking for VK_LCONTROL is also true while the right
// Control key is held. Modifiers and buttons are answered from m_flags even if m_keys holds their
// key.
bool CtkInputState::IsKeyDown(std::uint32_t virtualKey) const {
    switch (virtualKey) {
        case VK_LBUTTON:
            return (m_flags & ToolEventLeftButton) != 0;
        case VK_RBUTTON:
            return (m_flags & ToolEventRightButton) != 0;
        case VK_MBUTTON:
            return (m_flags & ToolEventMiddleButton) != 0;
        case VK_CONTROL:
        case VK_LCONTROL:
        case VK_RCONTROL:
            return (m_flags & ToolEventControl) != 0;
        case VK_SHIFT:
        case VK_LSHIFT:
        case VK_RSHIFT:
            return (m_flags & ToolEventShift) != 0;
        case VK_MENU:
        case VK_LMENU:
        case VK_RMENU:
            return (m_flags & ToolEventAlt) != 0;
        default:
            return m_keys.count(virtualKey) != 0;
    }
}

void CtkInputState::Observe(CtkMessage& message) {
    // A message without state, such as a timer tick, leaves the flags of the last input message in
    // force.
    if (message.hasState) m_flags = message.state;
    switch (message.kind) {
        case CtkMessageKind::KeyDown:
        case CtkMessageKind::SysKeyDown:
            // insert reports false in second when the key is already in the set: the first press
            // gives keyWasDown false, and further ones give true until a key-up erases the key.
            message.keyWasDown = !m_keys.insert(message.key).second;
            break;
        case CtkMessageKind::KeyUp:
        case CtkMessageKind::SysKeyUp:
            m_keys.erase(message.key);
            break;
        case CtkMessageKind::KillFocus:
            // Releases of keys held while the focus leaves go to another window; forgetting them
            // keeps the next press of such a key from passing for a repeat.
            m_keys.clear();
            break;
        default:
            break;
    }
}
