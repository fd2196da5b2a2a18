/*
 * Joins a pane window to the shared scrolling code. The public scroll calls forward to that code,
 * which asks the window back for its client size and for a redraw. Create binds the size handler
 * only once the window exists, and each resize then clamps the origin again.
 */
#include "toolkit/wx/CqxWnd.h"

CqxWnd::CqxWnd() = default;

bool CqxWnd::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style) {
    if (!CqxPaneWindow::Create(parent, id, position, size, style)) return false;
    wxWindow::Bind(wxEVT_SIZE, &CqxWnd::OnSizeEvent, this);
    return true;
}

void CqxWnd::OnSizeEvent(wxSizeEvent& event) {
    ClampScrollOrigin(false);
    // Skipped so that other size handlers run as well.
    event.Skip();
}

void CqxWnd::SetScrollSize(int cx, int cy) { SetScrollExtent(cx, cy); }

void CqxWnd::GetOrigin(CqdPoint& origin) const { origin = GetScrollOrigin(); }

void CqxWnd::SetOrigin(const CqdPoint& origin) { SetScrollOrigin(origin); }

void CqxWnd::ScrollTo(const CqdPoint& origin) { ScrollToOrigin(origin); }

void CqxWnd::ScrollBy(const CqdPoint& delta) { ScrollByDelta(delta); }

bool CqxWnd::OnCmdMsg(int commandId, int code, void* extra, void* handlerInfo) {
    return RouteCmdMsg(commandId, code, extra, handlerInfo) ||
           CtkCmdTarget::OnCmdMsg(commandId, code, extra, handlerInfo);
}

void CqxWnd::BindCommands() {}

CqdSize CqxWnd::GetScrollClientSize() const {
    const wxSize size = GetClientSize();
    return CqdSize(size.x, size.y);
}

void CqxWnd::RedrawScrolled() { Redraw(nullptr); }
