/*
 * Runs the press, drag and release state machine between window messages and a tool.
 * OnWindowMessage picks the tool and Dispatch routes by message kind, with an active drag's tool
 * taking precedence. A press records the held button and the starting points, then may take the
 * capture and start the repeat timer; the release undoes these in OnButtonUp, which a lost capture
 * also goes through. The return value decides whether the window passes the message on, and an
 * unhandled right release is followed by a context menu request.
 */
#include "toolkit/CtkDispatchMessage.h"

#include <algorithm>
#include <limits>

#include "core/CqdDragManager.h"
#include "core/CqdPane.h"
#include "core/CqdTool.h"
#include "core/CqdToolEvent.h"
#include "core/CqdToolHandler.h"
#include "toolkit/CtkKeyboardState.h"

namespace {

constexpr std::uint32_t kButtonsControlShift = ToolEventButtons | ToolEventControl | ToolEventShift;

std::uint32_t KeyboardFlags() { return CtkKeyboardState::GetCurrent().GetFlags(); }

// A right press or release with nothing else held (no modifier, no other button) is the one the
// window system turns into a context menu.
bool IsPlainRightClick() {
    // The right button is left out of the mask, because it may itself be reported as held while
    // its press is handled.
    const std::uint32_t others =
        ToolEventControl | ToolEventShift | ToolEventAlt | ToolEventLeftButton | ToolEventMiddleButton;
    return (KeyboardFlags() & others) == 0;
}

CqdPoint ToScreen(const CqdPane& pane, const CqdPoint& client) {
    CqdPoint screen = client;
    pane.PointToScreen(screen);
    return screen;
}

}  // namespace

CtkDispatchMessage::~CtkDispatchMessage() = default;

std::uint32_t CtkDispatchMessage::MouseFlags(const CtkMessage& message) {
    std::uint32_t flags = message.state & kButtonsControlShift;
    if (KeyboardFlags() & ToolEventAlt) flags |= ToolEventAlt;
    return flags;
}

bool CtkDispatchMessage::OnWindowMessage(CqdPane& pane, CqdToolHandler& handler, const CtkMessage& message) {
    CqdTool* tool = m_created ? handler.GetTool() : nullptr;
    const bool handled = Dispatch(pane, tool, message);
    // The menu request carries a screen point, as OfferContextMenu expects, while the release
    // carries a client point. The release itself still counts as unhandled.
    if (!handled && message.kind == CtkMessageKind::ButtonUp && message.button == CtkButton::Right)
        Dispatch(pane, tool, CtkMessage::Plain(CtkMessageKind::ContextMenu, ToScreen(pane, message.point)));
    return handled;
}

bool CtkDispatchMessage::Dispatch(CqdPane& pane, CqdTool* tool, const CtkMessage& message) {
    CqdDragManager& drags = CqdDragManager::GetInstance();
    // The drag tool replaces even a null tool, so a pane without a tool of its own still forwards
    // events during a drag.
    if (drags.IsDragging()) tool = drags.GetDragTool();
    if (tool == nullptr) return false;

    switch (message.kind) {
        case CtkMessageKind::SetFocus:
            pane.OnFocusIn(message.otherPane);
            return true;
        case CtkMessageKind::KillFocus:
            pane.OnFocusOut(message.otherPane);
            return true;
        case CtkMessageKind::SetCursor:
            UpdateCursor(*tool, CqdToolEvent(&pane, KeyboardFlags(), m_lastPoint));
            return true;
        case CtkMessageKind::ContextMenu:
            OfferContextMenu(pane, *tool, message.point);
            return true;
        case CtkMessageKind::KeyDown:
        case CtkMessageKind::SysKeyDown: {
            const CqdToolEvent event(&pane, KeyboardFlags(), message.key, m_lastPoint);
            // A held key repeats without a new cursor query; only the first press and the release
            // ask for the cursor, after the tool has processed the key.
            if (message.keyWasDown) {
                tool->OnKeyRepeat(event);
            } else {
                tool->OnKeyDown(event);
                UpdateCursor(*tool, event);
            }
            // Keys pressed with Alt go on, so the menus' shortcuts keep working.
            return message.kind == CtkMessageKind::KeyDown;
        }
        case CtkMessageKind::KeyUp:
        case CtkMessageKind::SysKeyUp: {
            const CqdToolEvent event(&pane, KeyboardFlags(), message.key, m_lastPoint);
            tool->OnKeyUp(event);
            UpdateCursor(*tool, event);
            return message.kind == CtkMessageKind::KeyUp;
        }
        case CtkMessageKind::Char:
            // Tools take keys as keys; a typed character would only reach the window's default.
            return true;
        case CtkMessageKind::Timer:
            OnTimer(pane, *tool, message.timerId);
            return false;
        case CtkMessageKind::MouseMove:
            return OnPointerMove(pane, *tool, message);
        case CtkMessageKind::ButtonDown:
            return OnButtonDown(pane, *tool, message);
        case CtkMessageKind::ButtonUp:
            return OnButtonUp(pane, *tool, message);
        case CtkMessageKind::DoubleClick:
            return OnDoubleClick(pane, *tool, message);
        case CtkMessageKind::MouseWheel: {
            // Integer division drops partial steps towards zero: a delta of 300 gives 2, -300
            // gives -2 and 60 gives 0. The clamp keeps the cast to 16 bits from overflowing.
            const int steps = std::clamp(message.wheelDelta / 120, int{std::numeric_limits<std::int16_t>::min()},
                                         int{std::numeric_limits<std::int16_t>::max()});
            tool->OnWheel(CqdToolEvent(&pane, MouseFlags(message) | ToolEventWheel, message.point,
                                       static_cast<std::int16_t>(steps)));
            return true;
        }
        case CtkMessageKind::IdleUpdate:
            pane.OnTick();
            return false;
        case CtkMessageKind::CaptureLost:
            return OnCaptureLost(pane, *tool);
        case CtkMessageKind::Other:
            break;
    }
    return false;
}

bool CtkDispatchMessage::OnPointerMove(CqdPane& pane, CqdTool& tool, const CtkMessage& message) {
    const CqdPoint screen = ToScreen(pane, message.point);
    // Compared in screen coordinates, so a repeated message for the same spot on the screen is
    // swallowed even if the pane has moved beneath the pointer.
    if (screen == m_lastScreenPoint) return true;
    // Built before m_lastPoint is overwritten, so the tool receives the previous position along
    // with the new one and can work out the step.
    const CqdToolEvent event(&pane, MouseFlags(message), message.point, m_pressPoint, m_lastPoint);
    m_lastPoint = message.point;
    m_lastScreenPoint = screen;
    // A drag needs both a tracked press and a button reported down in this message; otherwise the
    // tool gets a plain move.
    if (m_tracking && (message.state & ToolEventButtons)) {
        if (tool.CapturesPointer()) UpdateCursor(tool, event);
        // While this pane drags, the other panes' enter, hover and leave hooks stay quiet.
        CqdPane::SetPointerPane(&pane);
        tool.OnDrag(event);
    } else {
        tool.OnMove(event);
    }
    return true;
}

bool CtkDispatchMessage::OnButtonDown(CqdPane& pane, CqdTool& tool, const CtkMessage& message) {
    m_tracking = true;
    // While one button is held, further presses are swallowed and the first button stays the one
    // whose release counts.
    if (m_heldButton != CtkButton::None) return true;
    m_heldButton = message.button;
    pane.SetFocus();
    if (message.button == CtkButton::Right && IsPlainRightClick()) {
        // The tool sees no press; the release brings the context menu.
        m_contextMenuPending = true;
        return false;
    }
    StartPress(pane, tool, message, &CqdTool::OnButtonDown);
    return true;
}

bool CtkDispatchMessage::OnButtonUp(CqdPane& pane, CqdTool& tool, const CtkMessage& message) {
    // The release of a button other than the held one is swallowed, matching its ignored press.
    // With no button recorded, as after a double click alone, the release goes on.
    if (m_heldButton != CtkButton::None && m_heldButton != message.button) return true;
    const bool pending = m_contextMenuPending;
    m_heldButton = CtkButton::None;
    // Checked again at the release: a modifier or another button pressed since then cancels the
    // menu.
    if (pending && message.button == CtkButton::Right && IsPlainRightClick()) {
        m_contextMenuPending = false;
        return false;
    }
    m_contextMenuPending = false;
    // Asked before the tool hears of the release, since handling it may change the tool's answer.
    const bool captured = tool.CapturesPointer();
    if (tool.HasAutoRepeat()) {
        pane.KillTimer(kRepeatIntervalTimer);
        pane.KillTimer(kRepeatDelayTimer);
    }
    if (m_tracking) tool.OnButtonUp(CqdToolEvent(&pane, MouseFlags(message), message.point, m_pressPoint, m_lastPoint));
    m_tracking = false;
    // m_heldButton is already None here, so a CaptureLost message caused by letting go finds
    // nothing to end and does not run the release twice.
    if (captured) ReleaseMouse();
    CqdPane::SetPointerPane(nullptr);
    return true;
}

bool CtkDispatchMessage::OnDoubleClick(CqdPane& pane, CqdTool& tool, const CtkMessage& message) {
    // With tracking off, moves after a double click arrive as OnMove and the coming release is not
    // reported to the tool, though it still stops the timers and gives up the capture.
    m_tracking = false;
    StartPress(pane, tool, message, &CqdTool::OnDoubleClick);
    return true;
}

void CtkDispatchMessage::StartPress(CqdPane& pane, CqdTool& tool, const CtkMessage& message,
                                   void (CqdTool::*handler)(const CqdToolEvent&)) {
    // All three points restart here, so a drag measures from this press and a move message for the
    // same spot is ignored.
    m_pressPoint = message.point;
    m_lastPoint = message.point;
    m_lastScreenPoint = ToScreen(pane, message.point);
    const CqdToolEvent event(&pane, MouseFlags(message), message.point);
    (tool.*handler)(event);
    // The tool is asked after its handler has run, so the handler can still decide whether this
    // press captures.
    if (tool.CapturesPointer()) {
        UpdateCursor(tool, event);
        CaptureMouse();
    }
    // Only the delay timer starts here; OnTimer swaps it for the interval timer when it fires.
    if (tool.HasAutoRepeat()) pane.SetTimer(kRepeatDelayTimer, tool.GetRepeatDelay());
}

bool CtkDispatchMessage::OnCaptureLost(CqdPane& pane, CqdTool& tool) {
    // Without a held button there is no press to finish.
    if (m_heldButton == CtkButton::None) return true;
    if (m_contextMenuPending) {
        // The tool never saw this press, and a menu must not pop up for a click that was taken away.
        m_contextMenuPending = false;
        m_heldButton = CtkButton::None;
        m_tracking = false;
        return true;
    }
    // Losing the pointer ends the drag as its release would, where the pointer was last seen.
    CtkMessage release = CtkMessage::Mouse(CtkMessageKind::ButtonUp, m_heldButton, m_lastPoint,
                                           KeyboardFlags() & ~CtkButtonFlag(m_heldButton));
    // The made-up release names the held button, so it passes OnButtonUp's check and gets the full
    // cleanup of timers, tracking and capture.
    return OnButtonUp(pane, tool, release);
}

void CtkDispatchMessage::OnTimer(CqdPane& pane, CqdTool& tool, int timerId) {
    if (timerId == kRepeatDelayTimer) {
        // Ends the delay timer after one firing; the interval timer takes over the rhythm until
        // the release kills both.
        pane.KillTimer(kRepeatDelayTimer);
        pane.SetTimer(kRepeatIntervalTimer, tool.GetRepeatInterval());
        // The delay is the one before the first repeat: that repeat comes now, not an interval later.
        Repeat(pane, tool);
    } else if (timerId == kRepeatIntervalTimer) {
        Repeat(pane, tool);
    } else {
        // Timer ids other than the two repeat ids belong to the pane.
        pane.OnTimer(timerId);
    }
}

void CtkDispatchMessage::Repeat(CqdPane& pane, CqdTool& tool) {
    CqdPoint point;
    // A timer brings no pointer position, so the current one is read from the screen and converted
    // to the pane's coordinates.
    pane.GetCursorPos(point);
    pane.PointFromScreen(point);
    tool.OnAutoRepeat(CqdToolEvent(&pane, KeyboardFlags(), point, m_pressPoint, m_lastPoint));
}

void CtkDispatchMessage::OfferContextMenu(CqdPane& pane, CqdTool& tool, const CqdPoint& screenPoint) {
    CqdPoint client = screenPoint;
    pane.PointFromScreen(client);
    const int menu = tool.GetContextMenu(CqdToolEvent(&pane, KeyboardFlags(), client));
    // A negative answer means no menu. Otherwise the low 16 bits are the resource id, so 0x12345
    // shows menu 0x2345. The tool was asked with a client point, but the popup opens at the screen
    // point.
    if (menu >= 0) ShowContextMenu(menu & 0xFFFF, screenPoint);
}

void CtkDispatchMessage::UpdateCursor(CqdTool& tool, const CqdToolEvent& event) {
    // A positive answer selects a cursor by its low 16 bits, a negative one the standard arrow,
    // and 0 leaves the present cursor alone.
    const int cursor = tool.GetCursor(event);
    if (cursor > 0)
        ShowCursor(cursor & 0xFFFF);
    else if (cursor < 0)
        ShowCursor(kArrowCursor);
}
