// A plain child window that is a pane with a scroll origin of its own and no scroll bars: 2D
// windows and the splash window derive from it and draw their content shifted by the origin. It
// routes the commands bound in its command part before its own routing, and hands its messages to
// its tool (a derived window names it through CqdToolHandler).
#pragma once

#include "toolkit/CqxCommandWidget.h"
#include "toolkit/CqxWndScrolling.h"
#include "toolkit/wx/CqxPaneWindow.h"

class wxSizeEvent;

class CqxWnd : public CqxPaneWindow, public CqxCommandWidget, public CqxWndScrolling {
public:
    CqxWnd();
    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);

    // Scrolling by the window's own origin (see CqxWndScrolling).
    void SetScrollSize(int cx, int cy) override;
    void GetOrigin(CqdPoint& origin) const override;
    void SetOrigin(const CqdPoint& origin) override;
    void ScrollTo(const CqdPoint& origin) override;
    void ScrollBy(const CqdPoint& delta) override;

    bool OnCmdMsg(int commandId, int code, void* extra, void* handlerInfo) override;
    void BindCommands() override;

protected:
    CqdSize GetScrollClientSize() const override;
    void RedrawScrolled() override;

private:
    void OnSizeEvent(wxSizeEvent& event);
};
