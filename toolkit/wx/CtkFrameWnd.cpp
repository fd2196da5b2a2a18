#include "toolkit/wx/CtkFrameWnd.h"

#include <wx/aui/auibar.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/weakref.h>

#include <utility>
#include <vector>

#include "core/CqdMessageServer.h"
#include "core/CqdPane.h"
#include "toolkit/CqxCommandUI.h"
#include "toolkit/CqxDocument.h"
#include "toolkit/CtkApplication.h"
#include "toolkit/wx/CqxPageContainer.h"
#include "toolkit/wx/CqxView.h"
#include "toolkit/wx/CtkWxCommands.h"
#include "toolkit/wx/CtkWxResources.h"
#include "toolkit/wx/CtkWxText.h"

namespace {

// The value that holds a dock layout in its profile section.
const CqdString kLayoutValue("Layout");

// Show commands of the saved placement.
constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;

// A bar's name in the saved layouts: its control id, the same in every run.
wxString PaneName(int wxId) { return wxString::Format("bar%d", CtkCommandFromWxId(wxId)); }

// The pointer's windows as wx knows them.
class WxPointerWindows : public CtkPointerWindows {
public:
    Handle GetCapture() override { return wxWindow::GetCapture(); }
    Handle GetWindowUnderPointer() override { return wxFindWindowAtPoint(wxGetMousePosition()); }
    CqdPane* GetView(Handle window) override {
        return dynamic_cast<CqdView*>(static_cast<wxWindow*>(const_cast<void*>(window)));
    }
    bool IsWindow(Handle window) override {
        if (window == nullptr) return false;
        for (wxWindow* top : wxTopLevelWindows)
            if (Contains(top, window)) return true;
        return false;
    }

private:
    // Compared, never followed: the handle may name a window that is gone.
    static bool Contains(wxWindow* root, Handle window) {
        if (root == window) return true;
        for (wxWindow* child : root->GetChildren())
            if (Contains(child, window)) return true;
        return false;
    }
};

// The top-level window that lost the activation last (the floating sheet, the frame); it
// forgets a window that is destroyed.
wxWeakRef<wxWindow> g_lastDeactivated;

}  // namespace

CtkFrameCore::CtkFrameCore(wxFrame& frame)
    : m_frame(frame),
      m_normalBarSection("BarSettings\\Normal"),
      m_fullScreenBarSection("BarSettings\\FullScreen"),
      m_placementSection("Frame") {}

CtkFrameCore::~CtkFrameCore() {
    // The dock manager lets go of the frame before the frame's window goes.
    if (m_created) m_dock.UnInit();
}

void CtkFrameCore::OnFullScreen() {}

void CtkFrameCore::OnViewFocus(CqdView*) {}

void CtkFrameCore::PlaceBeforeCreate(wxPoint& position, wxSize& size) {
    CtkApplication* application = CtkApplication::GetRunning();
    if (application == nullptr) return;
    const CtkFramePlacement saved = CtkFramePlacement::Read(*application, m_placementSection);
    const wxSize screen = wxGetDisplaySize();
    const wxRect work = wxDisplay(0u).GetClientArea();
    int iconX = wxSystemSettings::GetMetric(wxSYS_ICON_X);
    int iconY = wxSystemSettings::GetMetric(wxSYS_ICON_Y);
    if (iconX <= 0) iconX = 32;
    if (iconY <= 0) iconY = 32;
    const auto geometry = saved.Restore(CqdSize(screen.x, screen.y), CqdPoint(work.x, work.y), CqdSize(iconX, iconY));
    if (!geometry) return;
    application->SetShowCommand(geometry->showCommand);
    position = wxPoint(geometry->x, geometry->y);
    size = wxSize(geometry->width, geometry->height);
}

void CtkFrameCore::AfterCreate() {
    m_created = true;
    m_normalRect = m_frame.GetRect();
    m_dock.SetManagedWindow(&m_frame);
    m_dock.SetFlags(wxAUI_MGR_ALLOW_FLOATING | wxAUI_MGR_RECTANGLE_HINT | wxAUI_MGR_LIVE_RESIZE);
    m_frame.Bind(wxEVT_MENU, &CtkFrameCore::OnMenuEvent, this);
    m_frame.Bind(wxEVT_UPDATE_UI, &CtkFrameCore::OnUpdateUIEvent, this);
    m_frame.Bind(wxEVT_ACTIVATE, &CtkFrameCore::OnActivateEvent, this);
    m_frame.Bind(wxEVT_IDLE, &CtkFrameCore::OnIdleEvent, this);
    m_frame.Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        FollowNormalRect();
    });
    m_frame.Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
        event.Skip();
        FollowNormalRect();
    });
}

void CtkFrameCore::FollowNormalRect() {
    // The normal position is the one the frame has while it is neither maximised, nor minimised,
    // nor full screen.
    if (m_fullScreen || m_frame.IsMaximized() || m_frame.IsIconized() || m_frame.IsFullScreen()) return;
    m_normalRect = m_frame.GetRect();
}

void CtkFrameCore::BeforeDestroy() {
    if (!m_created) return;
    // In full screen the placement written on entering it stays: the frame's present rectangle is
    // the screen's, not the user's.
    if (!m_fullScreen) WritePlacement();
}

CtkFrameCore::Placement CtkFrameCore::CurrentPlacement() const {
    Placement placement;
    placement.rect = m_normalRect;
    placement.maximized = m_frame.IsMaximized();
    placement.iconized = m_frame.IsIconized();
    return placement;
}

void CtkFrameCore::WritePlacement() {
    CtkApplication* application = CtkApplication::GetRunning();
    if (application == nullptr) return;
    const Placement now = CurrentPlacement();
    CtkFramePlacement placement;
    placement.status = now.maximized ? kShowMaximized : now.iconized ? kShowMinimized : kShowNormal;
    placement.left = now.rect.GetLeft();
    placement.top = now.rect.GetTop();
    placement.right = now.rect.GetRight() + 1;
    placement.bottom = now.rect.GetBottom() + 1;
    const wxSize screen = wxGetDisplaySize();
    placement.screenWidth = screen.x;
    placement.screenHeight = screen.y;
    placement.Write(*application, m_placementSection);
}

CqdString CtkFrameCore::ReadLayout(const CqdString& section) {
    CtkApplication* application = CtkApplication::GetRunning();
    return application ? application->GetProfileString(section, kLayoutValue, CqdString()) : CqdString();
}

void CtkFrameCore::WriteLayout(const CqdString& section, const CqdString& layout) {
    if (CtkApplication* application = CtkApplication::GetRunning())
        application->WriteProfileString(section, kLayoutValue, layout);
}

void CtkFrameCore::ApplyLayout(const CqdString& layout) {
    // A layout that does not read (from another version, or edited by hand) leaves the present
    // one standing. A bar the layout does not know (saved before the bar existed) keeps its place
    // and stays as shown as it was, rather than hidden.
    if (!layout.IsEmpty()) {
        const wxString text = CtkWxString(layout);
        std::vector<std::pair<wxString, bool>> unknown;
        const wxAuiPaneInfoArray& panes = m_dock.GetAllPanes();
        for (size_t i = 0; i < panes.GetCount(); ++i)
            if (!text.Contains("name=" + panes[i].name + ";")) unknown.emplace_back(panes[i].name, panes[i].IsShown());
        m_dock.LoadPerspective(text, false);
        for (const auto& [name, shown] : unknown) m_dock.GetPane(name).Show(shown);
    }
    m_dock.Update();
}

bool CtkFrameCore::CreateFullScreenBar() {
    const CtkApplication* application = CtkApplication::GetRunning();
    const std::vector<CtkToolBarButton>* buttons =
        application ? application->GetResources().FindToolBar(kFullScreenBarResource) : nullptr;
    if (buttons == nullptr || m_fullScreenBar != nullptr) return false;
    m_fullScreenBar = new wxAuiToolBar(&m_frame, CtkWxIdFromCommand(kFullScreenBarId), wxDefaultPosition, wxDefaultSize,
                                       wxAUI_TB_GRIPPER | wxAUI_TB_HORIZONTAL);
    for (const CtkToolBarButton& button : *buttons) {
        if (button.commandId == 0)
            m_fullScreenBar->AddSeparator();
        else
            m_fullScreenBar->AddTool(CtkWxIdFromCommand(button.commandId), CtkWxString(button.tip),
                                     CtkWxPicture(button.xpm), CtkWxString(button.tip));
    }
    m_fullScreenBar->Realize();
    const wxString title = CtkWxString(CqdMessageServer::GetInstance().GetMessage(kFullScreenBarTitle));
    m_dock.AddPane(m_fullScreenBar, wxAuiPaneInfo()
                                        .Name(PaneName(m_fullScreenBar->GetId()))
                                        .Caption(title)
                                        .ToolbarPane()
                                        .Float()
                                        .FloatingPosition(10, 10)
                                        .Hide());
    m_dock.Update();
    m_fullScreenBarCreated = true;
    return true;
}

void CtkFrameCore::DockBar(wxWindow* bar, const CqdString& title, int side) {
    int direction = wxAUI_DOCK_BOTTOM;
    if (side == wxTOP) direction = wxAUI_DOCK_TOP;
    if (side == wxLEFT) direction = wxAUI_DOCK_LEFT;
    if (side == wxRIGHT) direction = wxAUI_DOCK_RIGHT;
    m_dock.AddPane(bar, wxAuiPaneInfo()
                            .Name(PaneName(bar->GetId()))
                            .Caption(CtkWxString(title))
                            .Direction(direction)
                            .Dockable(true)
                            .Floatable(true)
                            .CloseButton(true)
                            .BestSize(bar->GetBestSize()));
    m_dock.Update();
}

void CtkFrameCore::DockToolBar(wxAuiToolBar* bar, const CqdString& title) {
    m_dock.AddPane(bar, wxAuiPaneInfo()
                            .Name(PaneName(bar->GetId()))
                            .Caption(CtkWxString(title))
                            .ToolbarPane()
                            .Top()
                            .Row(0)
                            .Gripper(true)
                            .Dockable(true)
                            .Floatable(true)
                            .LeftDockable(true)
                            .RightDockable(true));
    m_dock.Update();
    // A double click on a floating toolbar, off its buttons, docks it back where it was.
    bar->Bind(wxEVT_LEFT_DCLICK, [this, bar](wxMouseEvent& event) {
        wxAuiPaneInfo& pane = m_dock.GetPane(bar);
        if (!pane.IsOk() || !pane.IsFloating() || bar->FindToolByPosition(event.GetX(), event.GetY())) {
            event.Skip();
            return;
        }
        pane.Dock();
        // Docked after the event has left the toolbar: docking moves it into another window.
        m_frame.CallAfter([this] { m_dock.Update(); });
    });
}

void CtkFrameCore::ShowBar(wxWindow* bar, bool show) {
    wxAuiPaneInfo& pane = m_dock.GetPane(bar);
    if (!pane.IsOk()) return;
    pane.Show(show);
    m_dock.Update();
}

bool CtkFrameCore::IsBarShown(wxWindow* bar) {
    wxAuiPaneInfo& pane = m_dock.GetPane(bar);
    return pane.IsOk() && pane.IsShown();
}

void CtkFrameCore::LoadBarSettings() {
    m_normalDockState = ReadLayout(m_normalBarSection);
    if (m_fullScreenBarCreated) m_fullScreenDockState = ReadLayout(m_fullScreenBarSection);
    ApplyLayout(m_normalDockState);
}

void CtkFrameCore::SaveBarSettings() {
    CurrentLayout() = CtkQdString(m_dock.SavePerspective());
    WriteLayout(m_normalBarSection, m_normalDockState);
    if (m_fullScreenBarCreated) WriteLayout(m_fullScreenBarSection, m_fullScreenDockState);
}

void CtkFrameCore::ToggleFullScreen() {
    // Leaving the present mode: its layout is kept, and the normal placement is saved.
    CurrentLayout() = CtkQdString(m_dock.SavePerspective());
    if (!m_fullScreen) WritePlacement();
    WriteLayout(CurrentSection(), CurrentLayout());

    m_fullScreen = !m_fullScreen;
    m_frame.Freeze();
    if (m_fullScreen) {
        m_normalPlacement = CurrentPlacement();
        // The menu stays; the caption and the borders go.
        m_frame.ShowFullScreen(true, wxFULLSCREEN_NOBORDER | wxFULLSCREEN_NOCAPTION);
    } else {
        m_frame.ShowFullScreen(false);
        if (m_normalPlacement.maximized) {
            m_frame.Maximize(true);
        } else {
            m_frame.Maximize(false);
            // Forced: without a window manager wx's idea of the window's rectangle can still be
            // the normal one while the display shows it over the whole screen.
            m_frame.SetSize(m_normalPlacement.rect, wxSIZE_FORCE);
        }
        m_normalRect = m_normalPlacement.rect;
    }
    if (m_fullScreen) {
        if (m_fullScreenBar) m_dock.GetPane(m_fullScreenBar).Show();
        m_dock.Update();
        OnFullScreen();
    }
    // The new mode's layout, as saved.
    CurrentLayout() = ReadLayout(CurrentSection());
    ApplyLayout(CurrentLayout());
    if (m_fullScreen && m_fullScreenBar) {
        m_dock.GetPane(m_fullScreenBar).Show();
        m_dock.Update();
    }
    m_frame.Thaw();
}

void CtkFrameCore::ToggleFullScreenBar() {
    if (m_fullScreenBar == nullptr) return;
    wxAuiPaneInfo& pane = m_dock.GetPane(m_fullScreenBar);
    pane.Show(!pane.IsShown());
    m_dock.Update();
}

CtkDocument* CtkFrameCore::GetActiveDocument() {
    auto* view = dynamic_cast<CqxView*>(m_activeView);
    return view ? view->GetDocument() : nullptr;
}

bool CtkFrameCore::OnCmdMsg(int commandId, int code, void* extra, void* handlerInfo) {
    if (auto* view = dynamic_cast<CtkCmdTarget*>(m_activeView))
        if (view->OnCmdMsg(commandId, code, extra, handlerInfo)) return true;
    if (commandId != kFullScreenCommand && commandId != kFullScreenBarCommand) return false;
    if (code == kUpdateCommandUi) {
        auto* item = static_cast<CqxCommandUI*>(extra);
        if (item == nullptr) return true;
        if (commandId == kFullScreenCommand) {
            item->Enable(true);
            item->SetCheck(m_fullScreen);
        } else {
            const bool shown = m_fullScreenBar && m_dock.GetPane(m_fullScreenBar).IsShown();
            item->Enable(m_fullScreen && m_fullScreenBar != nullptr);
            item->SetCheck(shown);
        }
        return true;
    }
    if (code == kCommand && extra == nullptr && handlerInfo == nullptr) {
        if (commandId == kFullScreenCommand)
            ToggleFullScreen();
        else
            ToggleFullScreenBar();
    }
    return true;
}

void CtkFrameCore::OnMenuEvent(wxCommandEvent& event) { CtkWxRouteCommand(*this, event); }

void CtkFrameCore::OnUpdateUIEvent(wxUpdateUIEvent& event) {
    bool checkable = false;
    if (wxMenuBar* bar = m_frame.GetMenuBar())
        if (wxMenuItem* item = bar->FindItem(event.GetId())) checkable = item->IsCheckable();
    if (m_fullScreenBar)
        if (wxAuiToolBarItem* tool = m_fullScreenBar->FindTool(event.GetId()))
            checkable = checkable || tool->GetKind() == wxITEM_CHECK;
    CtkWxRouteUpdate(*this, event, checkable);
}

void CtkFrameCore::OnActivated(bool active) {
    if (!active) {
        g_lastDeactivated = &m_frame;
        return;
    }
    // Floating bars stay over the frame: a window manager puts the frame, which a saved layout
    // shows after its floating bars, on top of them when it maps it, and on top again whenever
    // the user clicks it.
    const wxAuiPaneInfoArray& panes = m_dock.GetAllPanes();
    for (size_t i = 0; i < panes.GetCount(); ++i)
        if (panes[i].IsFloating() && panes[i].IsShown() && panes[i].frame) panes[i].frame->Raise();
    if (m_floatingSheet && g_lastDeactivated == m_floatingSheet && m_floatingSheet->IsAutoHide())
        m_floatingSheet->Hide();
    g_lastDeactivated = nullptr;
}

void CtkFrameCore::OnActivateEvent(wxActivateEvent& event) {
    event.Skip();
    OnActivated(event.GetActive());
}

void CtkFrameCore::OnIdleEvent(wxIdleEvent& event) {
    event.Skip();
    WxPointerWindows windows;
    TrackMouse(windows);
}

void CtkFrameCore::NoteDeactivated(wxWindow* window) { g_lastDeactivated = window; }

template class CtkFrameWndT<wxFrame>;
template class CtkFrameWndT<wxMDIParentFrame>;
