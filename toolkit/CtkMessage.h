// One window message in the form the toolkit's dispatch works on: what happened, where, and which
// buttons and modifiers the window system reported with it. The window layer (toolkit/wx) turns
// its toolkit's events into these records; tests build them directly, so the dispatch to tools and
// the application's keyboard filter run without any window system.
#pragma once

#include <cstdint>

#include "core/CqdPoint.h"
#include "core/CqdToolEvent.h"

class CqdPane;

enum class CtkMessageKind {
    Other,
    SetFocus,     // otherPane: the pane that lost the focus
    KillFocus,    // otherPane: the pane that gets the focus
    SetCursor,    // the pointer is over the window: its cursor is wanted
    ContextMenu,  // point in screen coordinates; (-1, -1) when asked for from the keyboard
    KeyDown,
    SysKeyDown,  // a key pressed with Alt held
    KeyUp,
    SysKeyUp,
    Char,  // a typed character
    Timer,
    MouseMove,
    ButtonDown,
    ButtonUp,
    DoubleClick,
    MouseWheel,   // point in screen coordinates
    IdleUpdate,   // the idle pass that updates command states
    CaptureLost,  // the window system took the pointer capture away
};

enum class CtkButton { None, Left, Right, Middle };

// The ToolEventFlags bit of a button; 0 for none.
constexpr std::uint32_t CtkButtonFlag(CtkButton button) {
    switch (button) {
        case CtkButton::Left:
            return ToolEventLeftButton;
        case CtkButton::Right:
            return ToolEventRightButton;
        case CtkButton::Middle:
            return ToolEventMiddleButton;
        case CtkButton::None:
            break;
    }
    return 0;
}

struct CtkMessage {
    CtkMessageKind kind = CtkMessageKind::Other;
    // The button of ButtonDown, ButtonUp and DoubleClick.
    CtkButton button = CtkButton::None;
    // Client coordinates of the window, except where the kind says otherwise.
    CqdPoint point;
    // The buttons and modifiers held, as ToolEventFlags (buttons, Control, Shift, Alt), as the window
    // system reported them with the message. A press carries its own button, a release no longer.
    std::uint32_t state = 0;
    // Whether the message reports state at all (input messages do; timers, focus and idle do not).
    bool hasState = false;
    // Virtual key (CqdVirtualKey) of key messages.
    std::uint32_t key = 0;
    // A key-down message of a key that was already down (auto-repeat of the keyboard).
    bool keyWasDown = false;
    // Wheel rotation in 120ths of a notch; positive away from the user.
    int wheelDelta = 0;
    int timerId = 0;
    CqdPane* otherPane = nullptr;

    static CtkMessage Mouse(CtkMessageKind kind, CtkButton button, const CqdPoint& point, std::uint32_t state) {
        CtkMessage m;
        m.kind = kind;
        m.button = button;
        m.point = point;
        m.state = state;
        m.hasState = true;
        return m;
    }
    static CtkMessage Key(CtkMessageKind kind, std::uint32_t key, std::uint32_t state) {
        CtkMessage m;
        m.kind = kind;
        m.key = key;
        m.state = state;
        m.hasState = true;
        return m;
    }
    static CtkMessage Wheel(const CqdPoint& screenPoint, int delta, std::uint32_t state) {
        CtkMessage m = Mouse(CtkMessageKind::MouseWheel, CtkButton::None, screenPoint, state);
        m.wheelDelta = delta;
        return m;
    }
    static CtkMessage TimerTick(int id) {
        CtkMessage m;
        m.kind = CtkMessageKind::Timer;
        m.timerId = id;
        return m;
    }
    static CtkMessage Focus(CtkMessageKind kind, CqdPane* other) {
        CtkMessage m;
        m.kind = kind;
        m.otherPane = other;
        return m;
    }
    static CtkMessage Plain(CtkMessageKind kind, const CqdPoint& point = CqdPoint()) {
        CtkMessage m;
        m.kind = kind;
        m.point = point;
        return m;
    }
};
