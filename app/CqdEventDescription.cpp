#include "app/CqdEventDescription.h"

#include "core/CqdKeyboardLayout.h"

namespace {

// The meta key's flag: the window layer never sets it.
constexpr std::uint32_t kMetaFlag = 64;

// The i-th state of a state string; a string that is too short reads as 0 beyond its end.
std::uint8_t State(const char* states, int i) {
    if (!states) return 0;
    for (int k = 0; k < i; ++k)
        if (states[k] == '\0') return 0;
    return states[i] == '1' ? 1 : 0;
}

// The character an accelerator key code stands for, 0 for codes that name a key.
int CharacterOf(int keyCode) {
    switch (keyCode) {
        case ToolKeyAdd:
            return '+';
        case ToolKeySubtract:
            return '-';
        case ToolKeyEquals:
            return '=';
        case ToolKeyMultiply:
            return '*';
        case ToolKeyDivide:
            return '/';
        case ToolKeyDecimal:
            return '.';
        default:
            return 0;
    }
}

// Whether the event's key, with the modifiers it was pressed with, types the character on the
// keyboard in use; typed then gets the modifier flags the layout needs for it ("=" is Shift + 0 on a
// German keyboard, "+" is Shift + = on a US one).
bool TypesWithModifiers(const CqdToolEvent& event, int character, std::uint32_t& typed) {
    const int keyValue = CqdKeyboardLayout::GetCurrent().KeyScan(character);
    if (keyValue == CqdKeyboardLayout::NoKey || static_cast<std::uint32_t>(keyValue & 0xFF) != event.GetKey())
        return false;
    typed = 0;
    if (keyValue & CqdKeyboardLayout::ShiftState) typed |= ToolEventShift;
    if (keyValue & CqdKeyboardLayout::ControlState) typed |= ToolEventControl;
    if (keyValue & CqdKeyboardLayout::AltState) typed |= ToolEventAlt;
    return (event.GetFlags() & typed) == typed;
}

}  // namespace

CqdEventDescription::CqdEventDescription(int character, const char* modifiers) : m_character(character) {
    SetModifiers(modifiers);
}

CqdEventDescription::CqdEventDescription(ToolKeyCode keyCode, const char* modifiers, bool returnOrEnter)
    : m_keyCode(keyCode), m_returnOrEnter(returnOrEnter ? 1 : 0) {
    SetModifiers(modifiers);
}

CqdEventDescription::CqdEventDescription(const char* buttons, const char* modifiers)
    : m_left(State(buttons, 0)), m_middle(State(buttons, 1)), m_right(State(buttons, 2)) {
    SetModifiers(modifiers);
}

void CqdEventDescription::SetModifiers(const char* modifiers) {
    m_alt = State(modifiers, 0);
    m_meta = State(modifiers, 1);
    m_ctrl = State(modifiers, 2);
    m_shift = State(modifiers, 3);
}

bool CqdEventDescription::Matches(const CqdToolEvent& event) const {
    if (m_character != -1 && !event.IsChar(m_character, false)) return false;
    // The modifiers that only make the key type the binding's character; they are not the
    // binding's modifiers.
    std::uint32_t typed = 0;
    if (m_keyCode != 0) {
        if (m_returnOrEnter && (m_keyCode == ToolKeyReturn || m_keyCode == ToolKeyExecute)) {
            if (!event.IsKey(ToolKeyReturn) && !event.IsKey(ToolKeyExecute)) return false;
        } else if (!event.IsKey(m_keyCode)) {
            const int character = CharacterOf(m_keyCode);
            if (character == 0 || !TypesWithModifiers(event, character, typed)) return false;
        }
    }
    const std::uint32_t flags = event.GetFlags() & ~typed;
    const auto same = [flags](std::uint8_t required, std::uint32_t bit) { return required == ((flags & bit) ? 1 : 0); };
    return same(m_left, ToolEventLeftButton) && same(m_right, ToolEventRightButton) &&
           same(m_middle, ToolEventMiddleButton) && same(m_ctrl, ToolEventControl) && same(m_shift, ToolEventShift) &&
           same(m_alt, ToolEventAlt) && same(m_meta, kMetaFlag);
}
