// The pointer, key and wheel events that panes hand to their tool, and the key codes of
// accelerators. The window layer builds one CqdToolEvent per window event; tools read positions,
// button and modifier flags and the virtual key from it, and use IsChar / IsKey to test
// accelerators against the current keyboard layout (CqdKeyboardLayout).
#pragma once

#include <cstdint>

#include "core/CqdPoint.h"
#include "core/CqdRect.h"

class CqdKeyboardLayout;
class CqdPane;
class CqdView;

// Bits of CqdToolEvent::GetFlags: buttons and modifiers at the time of the event.
enum ToolEventFlags : std::uint32_t {
    ToolEventLeftButton = 1,
    ToolEventRightButton = 2,
    ToolEventMiddleButton = 4,
    ToolEventControl = 8,
    ToolEventShift = 16,
    ToolEventAlt = 32,  // either alt key
    ToolEventWheel = 128,
    ToolEventButtons = ToolEventLeftButton | ToolEventRightButton | ToolEventMiddleButton,
};

// Key codes of accelerators. Letters have none: they are matched as characters.
enum ToolKeyCode : int {
    ToolKeyNone = 0,
    ToolKeyBackspace = 1,
    ToolKeyDelete = 2,
    ToolKeyTab = 3,
    ToolKeyControl = 4,
    ToolKeyAlt = 5,
    ToolKeyShift = 6,
    ToolKeyCapsLock = 8,
    ToolKeyReturn = 9,
    ToolKeyPause = 10,
    ToolKeyEscape = 11,
    ToolKeySpace = 12,
    ToolKeyPageUp = 13,
    ToolKeyPageDown = 14,
    ToolKeyEnd = 15,
    ToolKeyHome = 16,
    ToolKeyLeft = 17,
    ToolKeyUp = 18,
    ToolKeyRight = 19,
    ToolKeyDown = 20,
    ToolKeyPrint = 21,
    ToolKeyExecute = 22,
    ToolKeyHelp = 23,
    ToolKeyDigit0 = 24,  // to ToolKeyDigit0 + 9: main keyboard and keypad digits
    ToolKeyMultiply = 34,
    ToolKeyAdd = 35,
    ToolKeySubtract = 36,
    ToolKeyDecimal = 37,
    ToolKeyDivide = 38,
    ToolKeyEquals = 39,
    ToolKeyF1 = 40,  // to ToolKeyF1 + 11 for F12
};

// Maps a virtual key to its accelerator key code under the current keyboard layout. False, and
// code 0, for letters and for keys without a code.
bool MapVirtualKeyToToolKey(std::uint32_t virtualKey, int& code);
bool MapVirtualKeyToToolKey(std::uint32_t virtualKey, int& code, const CqdKeyboardLayout& layout);

class CqdToolEvent {
public:
    CqdToolEvent() = default;
    // A press or double click: all three positions are the press point.
    CqdToolEvent(CqdPane* pane, std::uint32_t flags, const CqdPoint& point);
    // A key event: the last known pointer position; previous and press positions stay (0, 0).
    CqdToolEvent(CqdPane* pane, std::uint32_t flags, std::uint32_t key, const CqdPoint& point);
    // A pointer move, release or auto-repeat tick.
    CqdToolEvent(CqdPane* pane, std::uint32_t flags, const CqdPoint& current, const CqdPoint& press,
                 const CqdPoint& previous);
    // A wheel event: the position in screen coordinates, as the window system reports it.
    CqdToolEvent(CqdPane* pane, std::uint32_t flags, const CqdPoint& point, std::int16_t wheelSteps);
    virtual ~CqdToolEvent();

    CqdPane* GetPane() const { return m_pane; }
    CqdPoint GetPoint() const { return m_point; }
    CqdPoint GetPreviousPoint() const { return m_previous; }
    CqdPoint GetPressPoint() const { return m_press; }
    std::uint32_t GetFlags() const { return m_flags; }
    void SetFlags(std::uint32_t flags) { m_flags = flags; }
    bool HasFlags(std::uint32_t flags) const { return (m_flags & flags) == flags; }
    bool IsButtonDown() const { return (m_flags & ToolEventButtons) != 0; }
    std::uint32_t GetKey() const { return m_key; }
    std::int16_t GetWheelSteps() const { return m_wheelSteps; }

    // The view under the event position, or null.
    CqdView* GetView() const;
    // Convert between the event pane's client coordinates and those of the view under the pointer.
    CqdPoint PaneToView(const CqdPoint& point) const;
    CqdPoint ViewToPane(const CqdPoint& point) const;
    // Client rectangles of the pane and of the view under the pointer; false (rect unchanged) when
    // there is none.
    bool GetPaneRect(CqdRect& rect) const;
    bool GetViewRect(CqdRect& rect) const;

    // Whether the event's key types the character on the current layout. Unless exact, a letter
    // matches in either case.
    bool IsChar(int character, bool exact) const;
    bool IsChar(int character, bool exact, const CqdKeyboardLayout& layout) const;
    // Whether the event's key has the accelerator key code.
    bool IsKey(int toolKeyCode) const;

private:
    CqdPane* m_pane = nullptr;
    CqdPoint m_point;
    CqdPoint m_previous;
    CqdPoint m_press;
    std::uint32_t m_flags = 0;
    std::uint32_t m_key = 0;
    std::int16_t m_wheelSteps = 0;
};
