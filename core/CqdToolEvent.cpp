/*
 * Translates window-system virtual keys into the program's own key codes and answers questions
 * about one event. A key goes through tests in a fixed order: letters are refused, digits taken,
 * then the keyboard layout is asked, then a fixed table, then the function-key range. The
 * accelerator tests build on this mapping or ask the layout directly. The coordinate helpers share
 * one lookup of the view under the event point, repeated on each call.
 */
#include "core/CqdToolEvent.h"

#include "core/CqdKeyboardLayout.h"
#include "core/CqdPane.h"
#include "core/CqdVirtualKey.h"

namespace {

// Whether the layout types the character with exactly this key and no modifier. A character that
// needs shift (or no key at all) never matches a plain virtual key.
bool TypesCharacter(const CqdKeyboardLayout& layout, int character, std::uint32_t virtualKey) {
    const int keyValue = layout.KeyScan(character);
    return keyValue != CqdKeyboardLayout::NoKey && static_cast<std::uint32_t>(keyValue) == virtualKey;
}

struct FixedKey {
    std::uint32_t virtualKey;
    int code;
};

// Consulted after the layout. KeyScan gives one key per character, so a keypad operator is found
// here when the layout names a different key for that character.
const FixedKey kFixedKeys[] = {
    {VK_BACK, ToolKeyBackspace},    {VK_TAB, ToolKeyTab},
    {VK_RETURN, ToolKeyReturn},     {VK_SHIFT, ToolKeyShift},
    {VK_CONTROL, ToolKeyControl},   {VK_MENU, ToolKeyAlt},
    {VK_PAUSE, ToolKeyPause},       {VK_CAPITAL, ToolKeyCapsLock},
    {VK_ESCAPE, ToolKeyEscape},     {VK_SPACE, ToolKeySpace},
    {VK_PRIOR, ToolKeyPageUp},      {VK_NEXT, ToolKeyPageDown},
    {VK_END, ToolKeyEnd},           {VK_HOME, ToolKeyHome},
    {VK_LEFT, ToolKeyLeft},         {VK_UP, ToolKeyUp},
    {VK_RIGHT, ToolKeyRight},       {VK_DOWN, ToolKeyDown},
    {VK_PRINT, ToolKeyPrint},       {VK_EXECUTE, ToolKeyExecute},
    {VK_DELETE, ToolKeyDelete},     {VK_HELP, ToolKeyHelp},
    {VK_MULTIPLY, ToolKeyMultiply}, {VK_ADD, ToolKeyAdd},
    {VK_SUBTRACT, ToolKeySubtract}, {VK_DECIMAL, ToolKeyDecimal},
    {VK_DIVIDE, ToolKeyDivide},
};

}  // namespace

bool MapVirtualKeyToToolKey(std::uint32_t virtualKey, int& code) {
    return MapVirtualKeyToToolKey(virtualKey, code, CqdKeyboardLayout::GetCurrent());
}

bool MapVirtualKeyToToolKey(std::uint32_t virtualKey, int& code, const CqdKeyboardLayout& layout) {
    // Set before the first return, so a refused key leaves 0 and not the caller's old value.
    code = ToolKeyNone;
    if (virtualKey >= VK_A && virtualKey <= VK_Z) return false;
    // Digits are settled before the layout is asked. On a French layout the 6 key types '-'
    // without shift, yet it still gives 24 + 6 = 30 and not ToolKeySubtract.
    if (virtualKey >= VK_0 && virtualKey <= VK_9) {
        code = ToolKeyDigit0 + static_cast<int>(virtualKey - VK_0);
        return true;
    }
    // Keypad digits share the codes of the main row: keypad 7 gives 24 + 7 = 31, as does the main
    // 7.
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9) {
        code = ToolKeyDigit0 + static_cast<int>(virtualKey - VK_NUMPAD0);
        return true;
    }
    // Characters whose key moves between layouts are looked up in the layout first.
    static const struct {
        char character;
        int code;
    } layoutKeys[] = {
        {'*', ToolKeyMultiply}, {'+', ToolKeyAdd},  {'-', ToolKeySubtract}, {'.', ToolKeyDecimal},
        {'/', ToolKeyDivide},   {'\t', ToolKeyTab}, {'=', ToolKeyEquals},
    };
    // The first match wins. '=' has no entry in kFixedKeys, so ToolKeyEquals comes from this loop
    // alone.
    for (const auto& k : layoutKeys) {
        if (TypesCharacter(layout, k.character, virtualKey)) {
            code = k.code;
            return true;
        }
    }
    for (const FixedKey& k : kFixedKeys) {
        if (k.virtualKey == virtualKey) {
            code = k.code;
            return true;
        }
    }
    // F5 gives 40 + 4 = 44 and F12 gives 40 + 11 = 51.
    if (virtualKey >= VK_F1 && virtualKey <= VK_F12) {
        code = ToolKeyF1 + static_cast<int>(virtualKey - VK_F1);
        return true;
    }
    return false;
}

CqdToolEvent::CqdToolEvent(CqdPane* pane, std::uint32_t flags, const CqdPoint& point)
    : m_pane(pane), m_point(point), m_previous(point), m_press(point), m_flags(flags) {}

CqdToolEvent::CqdToolEvent(CqdPane* pane, std::uint32_t flags, std::uint32_t key, const CqdPoint& point)
    : m_pane(pane), m_point(point), m_flags(flags), m_key(key) {}

CqdToolEvent::CqdToolEvent(CqdPane* pane, std::uint32_t flags, const CqdPoint& current, const CqdPoint& press,
                           const CqdPoint& previous)
    : m_pane(pane), m_point(current), m_previous(previous), m_press(press), m_flags(flags) {}

CqdToolEvent::CqdToolEvent(CqdPane* pane, std::uint32_t flags, const CqdPoint& point, std::int16_t wheelSteps)
    : m_pane(pane), m_point(point), m_previous(point), m_press(point), m_flags(flags), m_wheelSteps(wheelSteps) {}

CqdToolEvent::~CqdToolEvent() = default;

// Takes m_point as client coordinates of the pane and asks the pane what lies at that screen
// position. The cast gives null when the pane found there is not a view.
CqdView* CqdToolEvent::GetView() const {
    if (!m_pane) return nullptr;
    CqdPoint screen = m_point;
    m_pane->PointToScreen(screen);
    return dynamic_cast<CqdView*>(m_pane->GetPaneAt(screen));
}

// The view is chosen by the event position, not by the argument, so the result may lie outside the
// view. With the pane's origin at screen (100, 50) and the view's at (130, 90), (40, 60) becomes
// (140, 110) and then (10, 20). Without a view the point comes back unchanged.
CqdPoint CqdToolEvent::PaneToView(const CqdPoint& point) const {
    CqdView* view = GetView();
    if (!view) return point;
    CqdPoint p = point;
    m_pane->PointToScreen(p);
    view->PointFromScreen(p);
    return p;
}

CqdPoint CqdToolEvent::ViewToPane(const CqdPoint& point) const {
    CqdView* view = GetView();
    if (!view) return point;
    CqdPoint p = point;
    view->PointToScreen(p);
    m_pane->PointFromScreen(p);
    return p;
}

bool CqdToolEvent::GetPaneRect(CqdRect& rect) const {
    if (!m_pane) return false;
    m_pane->GetClientRect(rect);
    return true;
}

bool CqdToolEvent::GetViewRect(CqdRect& rect) const {
    CqdView* view = GetView();
    if (!view) return false;
    view->GetClientRect(rect);
    return true;
}

bool CqdToolEvent::IsChar(int character, bool exact) const {
    return IsChar(character, exact, CqdKeyboardLayout::GetCurrent());
}

bool CqdToolEvent::IsChar(int character, bool exact, const CqdKeyboardLayout& layout) const {
    // Unless exact, a letter is looked up in lower case: the layout types an upper-case letter
    // with shift, which a plain virtual key never carries. The key number itself is never folded,
    // so keypad and function keys (whose codes lie where lower-case letters would) do not pass for
    // letters.
    if (!exact && character >= 'A' && character <= 'Z') character += 'a' - 'A';
    const int keyValue = layout.KeyScan(character);
    return keyValue != CqdKeyboardLayout::NoKey && static_cast<std::uint32_t>(keyValue) == m_key;
}

// The mapping's result must be tested too: a letter leaves code at ToolKeyNone, which would
// otherwise equal a toolKeyCode of 0.
bool CqdToolEvent::IsKey(int toolKeyCode) const {
    int code = ToolKeyNone;
    return MapVirtualKeyToToolKey(m_key, code) && code == toolKeyCode;
}
