/*
 * Scrolls a document view and connects it to commands, data and focus. The scroll position lives
 * in m_scroll, and the window's bars only mirror it: scroll events, size changes and program calls
 * go through the model first, and its answer is then written to the bars. Moving the origin and
 * repainting are separate steps, so the caller of SetOrigin or ScrollBy draws the content itself.
 * Commands and focus changes are passed outwards, to the document and to the enclosing frame.
 */
#include "toolkit/wx/CqxView.h"

#include <wx/event.h>

#include "toolkit/CqxDocument.h"
#include "toolkit/wx/CtkFrameWnd.h"
#include "toolkit/wx/CtkViewContainer.h"

CqxView::CqxView() = default;

bool CqxView::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style) {
    if (!CqxPaneWindow::Create(parent, id, position, size, style | wxHSCROLL | wxVSCROLL)) return false;
    for (wxEventType type :
         {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
          wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
        wxWindow::Bind(wxEventTypeTag<wxScrollWinEvent>(type), &CqxView::OnScrollEvent, this);
    wxWindow::Bind(wxEVT_SHOW, &CqxView::OnShowEvent, this);
    wxWindow::Bind(wxEVT_SIZE, &CqxView::OnSizeEvent, this);
    // Needs the window to exist, because it reads the client size and sets both bars.
    SetScrollSize(0, 0);
    return true;
}

CqdSize CqxView::ClientSize() const {
    const wxSize size = GetClientSize();
    return CqdSize(size.x, size.y);
}

// Axis 0 is horizontal and axis 1 vertical, here and in the model.
bool CqxView::HasScrollBar(int axis) const { return m_scroll.HasBar(axis, ClientSize()); }

void CqxView::UpdateBars() {
    const CqdSize client = ClientSize();
    const CqdSize total = m_scroll.GetTotalSize();
    const CqdPoint position = m_scroll.GetPosition();
    // The thumb is as long as the client area and the range as long as the content: 400 visible of
    // 1000 gives thumb 400 in range 1000. A range of 0 takes the bar away.
    if (m_scroll.HasBar(0, client))
        SetScrollbar(wxHORIZONTAL, position.x, client.cx, total.cx);
    else
        SetScrollbar(wxHORIZONTAL, 0, 0, 0);
    if (m_scroll.HasBar(1, client))
        SetScrollbar(wxVERTICAL, position.y, client.cy, total.cy);
    else
        SetScrollbar(wxVERTICAL, 0, 0, 0);
}

void CqxView::SetScrollSize(int cx, int cy) {
    m_scroll.SetTotalSize(CqdSize(cx, cy));
    UpdateBars();
    // Setting the old position again clamps it to the new size; after the content shrinks it could
    // otherwise lie past the end.
    SetOrigin(m_scroll.GetPosition());
    // The first size sets the view's mapping, after which everything is drawn anew.
    if (!m_sized) {
        m_sized = true;
        Invalidate();
    }
}

void CqxView::GetOrigin(CqdPoint& origin) const { origin = m_scroll.GetPosition(); }

void CqxView::SetOrigin(const CqdPoint& origin) {
    // The bars get the position the model returns, which can differ from the one asked for.
    const CqdPoint position = m_scroll.SetPosition(origin, ClientSize());
    SetScrollPos(wxHORIZONTAL, position.x, true);
    SetScrollPos(wxVERTICAL, position.y, true);
}

void CqxView::ScrollTo(const CqdPoint& origin) {
    SetOrigin(origin);
    Invalidate();
}

// From (100, 50), a delta of (30, 40) with only a vertical bar leads to (100, 90), before
// SetOrigin clamps it.
void CqxView::ScrollBy(const CqdPoint& delta) {
    if (!HasScrollBar(0) && !HasScrollBar(1)) return;
    CqdPoint target = m_scroll.GetPosition();
    if (HasScrollBar(0)) target.x += delta.x;
    if (HasScrollBar(1)) target.y += delta.y;
    SetOrigin(target);
}

void CqxView::OnScrollEvent(wxScrollWinEvent& event) {
    const wxEventType type = event.GetEventType();
    using Action = CqxScrollModel::Action;
    // Stays in force for the two thumb events, drag and release, which match none of the tests
    // below.
    Action action = Action::Track;
    if (type == wxEVT_SCROLLWIN_TOP) action = Action::Top;
    if (type == wxEVT_SCROLLWIN_BOTTOM) action = Action::Bottom;
    if (type == wxEVT_SCROLLWIN_LINEUP) action = Action::LineUp;
    if (type == wxEVT_SCROLLWIN_LINEDOWN) action = Action::LineDown;
    if (type == wxEVT_SCROLLWIN_PAGEUP) action = Action::PageUp;
    if (type == wxEVT_SCROLLWIN_PAGEDOWN) action = Action::PageDown;
    const int axis = event.GetOrientation() == wxHORIZONTAL ? 0 : 1;
    const CqdPoint before = m_scroll.GetPosition();
    const CqdPoint after = m_scroll.Scroll(axis, action, event.GetPosition(), ClientSize());
    SetScrollPos(axis == 0 ? wxHORIZONTAL : wxVERTICAL, axis == 0 ? after.x : after.y, true);
    // A release at the place the drag already reached changes nothing and costs no repaint.
    if (!(after == before)) Invalidate();
}

void CqxView::OnShowEvent(wxShowEvent& event) {
    if (event.IsShown()) RefreshAll();
    event.Skip();
}

void CqxView::OnSizeEvent(wxSizeEvent& event) {
    // A new client size changes both the need for bars and the furthest position, so the bars are
    // set anew and the origin is clamped again.
    UpdateBars();
    SetOrigin(m_scroll.GetPosition());
    event.Skip();
}

bool CqxView::OnCmdMsg(int commandId, int code, void* extra, void* handlerInfo) {
    if (RouteCmdMsg(commandId, code, extra, handlerInfo)) return true;
    // Without a document, a command the view has not bound is reported as unhandled.
    return m_document && m_document->OnCmdMsg(commandId, code, extra, handlerInfo);
}

// Empty, so a view without commands of its own need not override it; the two data hooks below work
// the same way.
void CqxView::BindCommands() {}

void CqxView::BindDataValues() {}

void CqxView::OnDataValue(int32_t, int32_t) {}

void CqxView::OnFocusIn(CqdPane*) {
    // The view's frame is the nearest frame above it: a view in a container of its own belongs to
    // that container, not to the application's frame.
    for (wxWindow* window = GetParent(); window; window = window->GetParent()) {
        // Tested before the stop condition below, since a frame that is a top-level window would
        // otherwise end the walk without being told.
        if (auto* frame = dynamic_cast<CtkFrameCore*>(window)) {
            frame->OnViewFocus(this);
            return;
        }
        if (dynamic_cast<CtkViewContainer*>(window) || window->IsTopLevel()) return;
    }
}
