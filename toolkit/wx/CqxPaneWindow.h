// The wx window under every pane of the toolkit (CqxWnd, CqxView): it implements the pane on the
// window (client rectangle, screen conversion, invalidation, focus, timers), turns the window's
// wx events into window messages for its tool (CtkDispatchMessage) and gives the dispatch its
// window-system side: pointer capture, the tool's cursor from the program's resources and context
// menus owned by the main window. Events a tool handles end there; the others take their default
// course, except that a right press never does, because GTK would open its context menu on the
// press where the system opens it on the release.
#pragma once

#include <wx/cursor.h>
#include <wx/window.h>

#include <map>
#include <memory>

#include "core/CqdPane.h"
#include "core/CqdToolHandler.h"
#include "toolkit/CtkCmdTarget.h"
#include "toolkit/CtkDispatchMessage.h"

class wxContextMenuEvent;
class wxFocusEvent;
class wxIdleEvent;
class wxKeyEvent;
class wxMouseCaptureLostEvent;
class wxMouseEvent;
class wxSetCursorEvent;
class wxTimer;
class wxTimerEvent;

class CqxPaneWindow : public wxWindow,
                      public CqdView,
                      public CqdToolHandler,
                      public CtkCmdTarget,
                      public CtkDispatchMessage {
public:
    CqxPaneWindow();
    ~CqxPaneWindow() override;

    // Makes the window; its tool receives messages from then on.
    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);

    // The pane on the window.
    void GetClientRect(CqdRect& rect) const override;
    void GetBounds(CqdRect& rect) const override;
    void Invalidate() override;
    void InvalidateRect(const CqdRect* rect) override;
    // The toolkit keeps no invalid region that could be shrunk: nothing to do.
    void ValidateRect(const CqdRect* rect) override;
    void Redraw(const CqdRect* rect) override;
    void GetCursorPos(CqdPoint& screenPoint) const override;
    CqdPane* GetPaneAt(const CqdPoint& screenPoint) const override;
    void PointToScreen(CqdPoint& point) const override;
    void PointFromScreen(CqdPoint& point) const override;
    void SetFocus() override;
    void SetTimer(int timerId, int milliseconds) override;
    void KillTimer(int timerId) override;

    // The dispatch's window-system side.
    void CaptureMouse() override;
    void ReleaseMouse() override;
    void ShowCursor(int resourceId) override;
    void ShowContextMenu(int menuResourceId, const CqdPoint& screenPoint) override;

    // The cursor the tool asked for last, and its id.
    const wxCursor& GetToolCursor() const { return m_cursor; }
    int GetToolCursorId() const { return m_cursorId; }

protected:
    // Feeds the keyboard state and dispatches; true when the message was handled.
    bool SendToTool(CtkMessage message);

private:
    void BindEvents(bool bind);
    void OnMouseEvent(wxMouseEvent& event);
    void OnKeyEvent(wxKeyEvent& event);
    void OnCharEvent(wxKeyEvent& event);
    void OnFocusEvent(wxFocusEvent& event);
    void OnSetCursorEvent(wxSetCursorEvent& event);
    void OnContextMenuEvent(wxContextMenuEvent& event);
    void OnTimerEvent(wxTimerEvent& event);
    void OnIdleEvent(wxIdleEvent& event);
    void OnCaptureLostEvent(wxMouseCaptureLostEvent& event);

    std::map<int, std::unique_ptr<wxTimer>> m_timers;
    wxCursor m_cursor;
    int m_cursorId = CtkDispatchMessage::kArrowCursor;
};
