// The part of every toolkit window that turns its window messages into calls of its tool. Tools
// never see window messages: the window hands each message to OnWindowMessage, which builds a
// CqdToolEvent and calls the current tool's handler, keeps the press and last positions, decides
// when a right press becomes a context menu, captures the pointer while a button is held, runs the
// auto-repeat timers (ids 10002 for the delay before the first repeat, 10001 for the interval) and
// sets the cursor the tool asks for. While the drag manager drags, its drag tool takes every event instead.
//
// The window class implements the window-system side: capture, cursor and context menu. Everything
// else goes through the pane, so the whole state machine runs on fake panes in tests.
#pragma once

#include <cstdint>

#include "core/CqdPoint.h"
#include "toolkit/CtkMessage.h"

class CqdPane;
class CqdTool;
class CqdToolEvent;
class CqdToolHandler;

class CtkDispatchMessage {
public:
    // Timers set on the pane while an auto-repeating tool's button is held.
    static constexpr int kRepeatDelayTimer = 10002;
    static constexpr int kRepeatIntervalTimer = 10001;
    // ShowCursor's id of the standard arrow.
    static constexpr int kArrowCursor = -1;

    CtkDispatchMessage() = default;
    CtkDispatchMessage(const CtkDispatchMessage&) = delete;
    CtkDispatchMessage& operator=(const CtkDispatchMessage&) = delete;
    virtual ~CtkDispatchMessage();

    // Capture the pointer for the window; release it only while the window itself holds it.
    virtual void CaptureMouse() = 0;
    virtual void ReleaseMouse() = 0;
    // Sets the cursor resource of the id (from the application's resources; an id that names no
    // cursor shows none), or the standard arrow for kArrowCursor.
    virtual void ShowCursor(int resourceId) = 0;
    // Shows the first submenu of the menu resource as a popup at the screen point; the chosen
    // command goes to the application's main window.
    virtual void ShowContextMenu(int menuResourceId, const CqdPoint& screenPoint) = 0;

    // Hands a message to the tool; true when it was handled and the window must not pass it on.
    // Without a tool (and no drag in progress) nothing is handled.
    bool Dispatch(CqdPane& pane, CqdTool* tool, const CtkMessage& message);

    // What a window calls for each of its messages: until the window is created no tool receives
    // anything. A right release that is passed on makes the window system ask for the context
    // menu, as it does with every right release nobody handles.
    bool OnWindowMessage(CqdPane& pane, CqdToolHandler& handler, const CtkMessage& message);
    // The window has been created: its tool receives its messages from now on.
    void SetCreated() { m_created = true; }
    bool IsCreated() const { return m_created; }

    bool IsTracking() const { return m_tracking; }
    CtkButton GetHeldButton() const { return m_heldButton; }
    bool IsContextMenuPending() const { return m_contextMenuPending; }
    CqdPoint GetPressPoint() const { return m_pressPoint; }
    CqdPoint GetLastPoint() const { return m_lastPoint; }

private:
    bool OnPointerMove(CqdPane& pane, CqdTool& tool, const CtkMessage& message);
    bool OnButtonDown(CqdPane& pane, CqdTool& tool, const CtkMessage& message);
    bool OnButtonUp(CqdPane& pane, CqdTool& tool, const CtkMessage& message);
    bool OnDoubleClick(CqdPane& pane, CqdTool& tool, const CtkMessage& message);
    // A press or double click: the points start here, the tool hears of it, and the capture and the
    // first repeat timer follow the tool.
    void StartPress(CqdPane& pane, CqdTool& tool, const CtkMessage& message,
                    void (CqdTool::*handler)(const CqdToolEvent&));
    bool OnCaptureLost(CqdPane& pane, CqdTool& tool);
    void OnTimer(CqdPane& pane, CqdTool& tool, int timerId);
    void Repeat(CqdPane& pane, CqdTool& tool);
    void OfferContextMenu(CqdPane& pane, CqdTool& tool, const CqdPoint& screenPoint);
    void UpdateCursor(CqdTool& tool, const CqdToolEvent& event);
    // Buttons, Control and Shift as the message reports them, Alt from the keyboard state.
    static std::uint32_t MouseFlags(const CtkMessage& message);

    CqdPoint m_pressPoint;
    CqdPoint m_lastPoint;
    CqdPoint m_lastScreenPoint;
    bool m_contextMenuPending = false;
    CtkButton m_heldButton = CtkButton::None;
    bool m_tracking = false;
    bool m_created = false;
};
