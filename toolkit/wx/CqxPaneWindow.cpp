/*
 * Turns wxWidgets events into toolkit messages and hands them through SendToTool to
 * OnWindowMessage, whose answer decides whether the event is consumed or skipped to default
 * handling. The same object also serves the dispatch as the pane and as the window-system side,
 * which is why it passes itself twice. Tools thereby reach back into it for capture, cursor,
 * timers, repainting and menus. The shared input state is updated before each dispatch, and key
 * messages take their mouse buttons from it.
 */
#include "toolkit/wx/CqxPaneWindow.h"

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "core/CqdToolEvent.h"
#include "core/CqdVirtualKey.h"
#include "toolkit/CtkApplication.h"
#include "toolkit/CtkKeyboardState.h"
#include "toolkit/wx/CtkWxInput.h"
#include "toolkit/wx/CtkWxKeys.h"
#include "toolkit/wx/CtkWxResources.h"

namespace {

// Null when no application is running; the cursor and menu helpers are handed that null as it is.
const CtkResources* ProgramResources() {
    CtkApplication* application = CtkApplication::GetRunning();
    return application ? &application->GetResources() : nullptr;
}

std::uint32_t ModifierFlags(const wxKeyboardState& state) {
    std::uint32_t flags = 0;
    if (state.ControlDown()) flags |= ToolEventControl;
    if (state.ShiftDown()) flags |= ToolEventShift;
    if (state.AltDown()) flags |= ToolEventAlt;
    return flags;
}

struct Button {
    CtkMessageKind kind;
    CtkButton button;
};

// A chain of comparisons, because wxWidgets event types are values assigned at run time and cannot
// be case labels. Moves and the wheel carry no button.
Button Classify(wxEventType type) {
    if (type == wxEVT_LEFT_DOWN) return {CtkMessageKind::ButtonDown, CtkButton::Left};
    if (type == wxEVT_RIGHT_DOWN) return {CtkMessageKind::ButtonDown, CtkButton::Right};
    if (type == wxEVT_MIDDLE_DOWN) return {CtkMessageKind::ButtonDown, CtkButton::Middle};
    if (type == wxEVT_LEFT_UP) return {CtkMessageKind::ButtonUp, CtkButton::Left};
    if (type == wxEVT_RIGHT_UP) return {CtkMessageKind::ButtonUp, CtkButton::Right};
    if (type == wxEVT_MIDDLE_UP) return {CtkMessageKind::ButtonUp, CtkButton::Middle};
    if (type == wxEVT_LEFT_DCLICK) return {CtkMessageKind::DoubleClick, CtkButton::Left};
    if (type == wxEVT_RIGHT_DCLICK) return {CtkMessageKind::DoubleClick, CtkButton::Right};
    if (type == wxEVT_MIDDLE_DCLICK) return {CtkMessageKind::DoubleClick, CtkButton::Middle};
    if (type == wxEVT_MOTION) return {CtkMessageKind::MouseMove, CtkButton::None};
    if (type == wxEVT_MOUSEWHEEL) return {CtkMessageKind::MouseWheel, CtkButton::None};
    return {CtkMessageKind::Other, CtkButton::None};
}

}  // namespace

CqxPaneWindow::CqxPaneWindow() = default;

CqxPaneWindow::~CqxPaneWindow() {
    // The window-system window outlives this part of the object: nothing it still sends may reach
    // the tool.
    if (IsCreated()) BindEvents(false);
    // Destroying a wxTimer stops it, so no tick can arrive for a window that is going away.
    m_timers.clear();
    if (HasCapture()) wxWindow::ReleaseMouse();
}

bool CqxPaneWindow::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style) {
    // Tab, Enter and the arrows are keys for the tool, not for moving the focus.
    if (!wxWindow::Create(parent, id, position, size, style | wxWANTS_CHARS)) return false;
    // The created mark is set only after binding, and the destructor unbinds only when it is set.
    // A failed Create leaves nothing bound and nothing to undo.
    BindEvents(true);
    SetCreated();
    return true;
}

// Binding and unbinding share one list, so a handler added here is also removed in the destructor.
// Unbind must get the same type, method and object as Bind to find the entry.
void CqxPaneWindow::BindEvents(bool bind) {
    auto connect = [this, bind](auto type, auto handler) {
        if (bind)
            Bind(type, handler, this);
        else
            Unbind(type, handler, this);
    };
    // In the loop the type is a plain number; the tag gives it back its event class, which Bind
    // needs to match the handler's parameter.
    for (wxEventType type :
         {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, wxEVT_MIDDLE_DCLICK,
          wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_RIGHT_DCLICK, wxEVT_MOTION, wxEVT_MOUSEWHEEL})
        connect(wxEventTypeTag<wxMouseEvent>(type), &CqxPaneWindow::OnMouseEvent);
    connect(wxEVT_KEY_DOWN, &CqxPaneWindow::OnKeyEvent);
    connect(wxEVT_KEY_UP, &CqxPaneWindow::OnKeyEvent);
    connect(wxEVT_CHAR, &CqxPaneWindow::OnCharEvent);
    connect(wxEVT_SET_FOCUS, &CqxPaneWindow::OnFocusEvent);
    connect(wxEVT_KILL_FOCUS, &CqxPaneWindow::OnFocusEvent);
    connect(wxEVT_SET_CURSOR, &CqxPaneWindow::OnSetCursorEvent);
    connect(wxEVT_CONTEXT_MENU, &CqxPaneWindow::OnContextMenuEvent);
    connect(wxEVT_TIMER, &CqxPaneWindow::OnTimerEvent);
    connect(wxEVT_IDLE, &CqxPaneWindow::OnIdleEvent);
    connect(wxEVT_MOUSE_CAPTURE_LOST, &CqxPaneWindow::OnCaptureLostEvent);
}

bool CqxPaneWindow::SendToTool(CtkMessage message) {
    // Observed first, so a tool that reads the input state while handling a message already finds
    // that message counted in.
    CtkWxInputState().Observe(message);
    return OnWindowMessage(*this, *this, message);
}

// ---- Events into messages

void CqxPaneWindow::OnMouseEvent(wxMouseEvent& event) {
    const Button what = Classify(event.GetEventType());
    std::uint32_t state = ModifierFlags(event);
    if (event.LeftIsDown()) state |= ToolEventLeftButton;
    if (event.RightIsDown()) state |= ToolEventRightButton;
    if (event.MiddleIsDown()) state |= ToolEventMiddleButton;
    // A press holds its button and a release no longer does, whatever the toolkit reports.
    if (what.kind == CtkMessageKind::ButtonDown || what.kind == CtkMessageKind::DoubleClick)
        state |= CtkButtonFlag(what.button);
    // Example: Shift is held and the left button released while the toolkit still reports it down.
    // The state starts as Shift plus left button, and clearing the left flag leaves Shift alone.
    if (what.kind == CtkMessageKind::ButtonUp) state &= ~CtkButtonFlag(what.button);

    const CqdPoint point(event.GetX(), event.GetY());
    CtkMessage message = CtkMessage::Mouse(what.kind, what.button, point, state);
    if (what.kind == CtkMessageKind::MouseWheel) {
        // Sideways scrolling has no message of its own here and is left to the default handling.
        if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) {
            event.Skip();
            return;
        }
        // Wheel messages carry a screen position, while the other mouse messages carry one in the
        // window's client area.
        CqdPoint screen = point;
        PointToScreen(screen);
        // Scales the rotation so that one full notch is 120. With a delta of 30, a rotation of 15
        // gives 15 * 120 / 30 = 60, half a notch. A delta of zero is replaced by 120, which avoids
        // a division by zero.
        const int unit = event.GetWheelDelta() > 0 ? event.GetWheelDelta() : 120;
        message = CtkMessage::Wheel(screen, event.GetWheelRotation() * 120 / unit, state);
    }
    const bool handled = SendToTool(message);
    const bool rightPress = what.kind == CtkMessageKind::ButtonDown && what.button == CtkButton::Right;
    // A right press is consumed even when the tool declines it, so the toolkit's default handling
    // of it does not run.
    if (!handled && !rightPress) event.Skip();
}

void CqxPaneWindow::OnKeyEvent(wxKeyEvent& event) {
    const std::uint32_t key = CtkWxKeyToVirtualKey(event.GetKeyCode());
    // Zero means the key has no virtual-key counterpart, so the tool does not hear of it.
    if (key == 0) {
        event.Skip();
        return;
    }
    const bool down = event.GetEventType() == wxEVT_KEY_DOWN;
    // Keys with Alt, Alt itself and F10 are the keys of the menus.
    const bool menuKey = event.AltDown() || key == VK_MENU || key == VK_F10;
    // Alt+A going down becomes SysKeyDown, and F10 alone going up becomes SysKeyUp. Alt is also
    // tested by its key code because its own release may arrive with the Alt modifier already off.
    const CtkMessageKind kind = down ? (menuKey ? CtkMessageKind::SysKeyDown : CtkMessageKind::KeyDown)
                                     : (menuKey ? CtkMessageKind::SysKeyUp : CtkMessageKind::KeyUp);
    // A wxWidgets key event knows the modifiers but not the mouse buttons, so those come from the
    // messages observed earlier.
    const std::uint32_t buttons = CtkWxInputState().GetFlags() & ToolEventButtons;
    // Skipping a key press is also what lets wxWidgets produce the character event, so a press the
    // tool handled is not followed by a Char message.
    if (!SendToTool(CtkMessage::Key(kind, key, buttons | ModifierFlags(event)))) event.Skip();
}

void CqxPaneWindow::OnCharEvent(wxKeyEvent& event) {
    CtkMessage message = CtkMessage::Plain(CtkMessageKind::Char);
    // Keys without a character give zero here, and the message is still sent.
    message.key = static_cast<std::uint32_t>(event.GetUnicodeKey());
    if (!SendToTool(message)) event.Skip();
}

void CqxPaneWindow::OnFocusEvent(wxFocusEvent& event) {
    const CtkMessageKind kind =
        event.GetEventType() == wxEVT_SET_FOCUS ? CtkMessageKind::SetFocus : CtkMessageKind::KillFocus;
    // The event names the other window involved, the one losing or gaining the focus. The cast
    // yields null when that window is unknown or is not a pane.
    if (!SendToTool(CtkMessage::Focus(kind, dynamic_cast<CqdPane*>(event.GetWindow())))) event.Skip();
}

void CqxPaneWindow::OnSetCursorEvent(wxSetCursorEvent& event) {
    // The tool may call ShowCursor while handling this message, so m_cursor is read only
    // afterwards.
    if (SendToTool(CtkMessage::Plain(CtkMessageKind::SetCursor)))
        event.SetCursor(m_cursor);
    else
        event.Skip();
}

void CqxPaneWindow::OnContextMenuEvent(wxContextMenuEvent& event) {
    // Asked for from the keyboard, the menu has no position, which the dispatch receives as (-1, -1).
    const wxPoint at = event.GetPosition();
    const CqdPoint screen = at == wxDefaultPosition ? CqdPoint(-1, -1) : CqdPoint(at.x, at.y);
    if (!SendToTool(CtkMessage::Plain(CtkMessageKind::ContextMenu, screen))) event.Skip();
}

void CqxPaneWindow::OnTimerEvent(wxTimerEvent& event) { SendToTool(CtkMessage::TimerTick(event.GetId())); }

void CqxPaneWindow::OnIdleEvent(wxIdleEvent& event) {
    SendToTool(CtkMessage::Plain(CtkMessageKind::IdleUpdate));
    // Skipped whatever the tool answered, so other idle handlers still run. No further idle events
    // are requested, so the tool does not keep the program busy.
    event.Skip();
}

// wxWidgets requires a window that captures the mouse to handle this event and asserts otherwise,
// so it is consumed whatever the tool answers.
void CqxPaneWindow::OnCaptureLostEvent(wxMouseCaptureLostEvent&) {
    SendToTool(CtkMessage::Plain(CtkMessageKind::CaptureLost));
}

// ---- The pane

void CqxPaneWindow::GetClientRect(CqdRect& rect) const {
    const wxSize size = GetClientSize();
    rect.SetRect(0, 0, size.x, size.y);
}

// The bounds are the client area with its origin at (0, 0), not the window's place in its parent.
void CqxPaneWindow::GetBounds(CqdRect& rect) const { GetClientRect(rect); }

void CqxPaneWindow::Invalidate() { Refresh(true); }

void CqxPaneWindow::InvalidateRect(const CqdRect* rect) {
    if (!rect) {
        Refresh(true);
        return;
    }
    const wxRect area(rect->left, rect->top, rect->Width(), rect->Height());
    Refresh(true, &area);
}

void CqxPaneWindow::ValidateRect(const CqdRect*) {}

void CqxPaneWindow::Redraw(const CqdRect* rect) {
    InvalidateRect(rect);
    // Update paints the pending area before returning instead of waiting for the event loop.
    Update();
}

void CqxPaneWindow::GetCursorPos(CqdPoint& screenPoint) const {
    const wxPoint at = wxGetMousePosition();
    screenPoint = CqdPoint(at.x, at.y);
}

CqdPane* CqxPaneWindow::GetPaneAt(const CqdPoint& screenPoint) const {
    // The window there may be a part of a pane (the canvas of a GL view): its pane is the first
    // window above it that is one.
    for (wxWindow* window = wxFindWindowAtPoint(wxPoint(screenPoint.x, screenPoint.y)); window;
         window = window->GetParent())
        if (auto* pane = dynamic_cast<CqdPane*>(window)) return pane;
    return nullptr;
}

void CqxPaneWindow::PointToScreen(CqdPoint& point) const {
    const wxPoint screen = ClientToScreen(wxPoint(point.x, point.y));
    point = CqdPoint(screen.x, screen.y);
}

void CqxPaneWindow::PointFromScreen(CqdPoint& point) const {
    const wxPoint client = ScreenToClient(wxPoint(point.x, point.y));
    point = CqdPoint(client.x, client.y);
}

void CqxPaneWindow::SetFocus() { wxWindow::SetFocus(); }

void CqxPaneWindow::SetTimer(int timerId, int milliseconds) {
    // Looking up an unknown id inserts an empty entry, which the next line fills. For a known id
    // the timer is reused, and Start restarts it with the new interval. It repeats until killed.
    std::unique_ptr<wxTimer>& timer = m_timers[timerId];
    if (!timer) timer = std::make_unique<wxTimer>(this, timerId);
    timer->Start(milliseconds);
}

void CqxPaneWindow::KillTimer(int timerId) {
    auto it = m_timers.find(timerId);
    // The timer is stopped but stays in the map, so a tool may kill it while handling its own
    // tick, and SetTimer can start it again. An unknown id does nothing.
    if (it != m_timers.end()) it->second->Stop();
}

// ---- The dispatch's window-system side

void CqxPaneWindow::CaptureMouse() {
    // wxWidgets asserts when a window captures twice or releases a capture it does not hold; the
    // two checks make repeated calls harmless.
    if (!HasCapture()) wxWindow::CaptureMouse();
}

void CqxPaneWindow::ReleaseMouse() {
    if (HasCapture()) wxWindow::ReleaseMouse();
}

void CqxPaneWindow::ShowCursor(int resourceId) {
    m_cursorId = resourceId;
    // Kept as well as set, because OnSetCursorEvent hands it out again whenever the tool handles a
    // cursor request.
    m_cursor = CtkWxCursor(ProgramResources(), resourceId);
    SetCursor(m_cursor);
}

void CqxPaneWindow::ShowContextMenu(int menuResourceId, const CqdPoint& screenPoint) {
    std::unique_ptr<wxMenu> menu = CtkWxPopupMenu(ProgramResources(), menuResourceId, 0);
    if (!menu) return;
    // The menu belongs to the program's top window, so its commands are sent there; this pane
    // stands in when there is none.
    wxWindow* owner = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (!owner) owner = this;
    // PopupMenu expects client coordinates of the owner, not of this pane. The pair (-1, -1)
    // becomes the default position, which opens the menu at the mouse pointer.
    const wxPoint at = screenPoint == CqdPoint(-1, -1) ? wxDefaultPosition
                                                       : owner->ScreenToClient(wxPoint(screenPoint.x, screenPoint.y));
    // Returns once the menu is dismissed, so the menu may be destroyed at the end of this method.
    owner->PopupMenu(menu.get(), at);
}
