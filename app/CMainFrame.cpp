/*
 * Builds the main window, routes its commands and takes it down again. CreateFrame makes the
 * window, OnCreate fills it with the menu, the main view, the bars and the drop target, and the
 * event handlers are bound last. Commands enter at OnCmdMsg, where UpdateFrameCommand answers for
 * an item's state and RunFrameCommand carries out the action; notifiers enter at OnNotify. The
 * document may be null, so the methods test it before use. A close passes OnCloseEvent, which can
 * refuse it, and then OnDestroyWindow, which saves the settings while the child windows still
 * exist.
 */
#include "app/CMainFrame.h"

#include <wx/accel.h>
#include <wx/aui/auibar.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include "app/CmvApp.h"
#include "app/CmvCommandTable.h"
#include "app/CmvDoc.h"
#include "app/CmvDocTemplate.h"
#include "app/CmvDropTarget.h"
#include "app/CmvFrameViews.h"
#include "core/CqdMessageServer.h"
#include "core/CqdPreferencesKernel.h"
#include "core/CqdPreferencesNotifiers.h"
#include "core/CqdVirtualKey.h"
#include "kernels/CmvkKernel.h"
#include "project/CqdDatabase.h"
#include "project/CqdKernelNotifiers.h"
#include "toolkit/CqxCommandUI.h"
#include "toolkit/CtkApplication.h"
#include "toolkit/CtkKeyboardState.h"
#include "toolkit/wx/CmvGLView.h"
#include "toolkit/wx/CqdFormatOptionsDlg.h"
#include "toolkit/wx/CqdImage2DView.h"
#include "toolkit/wx/CqdImageStripView.h"
#include "toolkit/wx/CqxProgressDlg.h"
#include "toolkit/wx/CtkViewBar.h"
#include "toolkit/wx/CtkViewContainer.h"
#include "toolkit/wx/CtkWxCommands.h"
#include "toolkit/wx/CtkWxMenuPointer.h"
#include "toolkit/wx/CtkWxResources.h"
#include "toolkit/wx/CtkWxText.h"

namespace {

using namespace CmvCommands;

constexpr const char* kApplicationTitle = "Merivane";
// Preference notifiers; sub id 1: the preferences file has another name.
constexpr int kPreferencesNotifierType = 1000001;

// The first-open size of a preview window, before it is shown at the size asked for.
constexpr int kPreviewWidth = 800;
constexpr int kPreviewHeight = 400;

// Only the keys listed here are translated; any other code goes to wxWidgets unchanged. A new
// special key in the accelerator table needs a case here unless its code is already the one
// wxWidgets uses.
int WxKey(int key) {
    switch (key) {
        case kKeyF1:
            return WXK_F1;
        case kKeyEnter:
            return WXK_RETURN;
        default:
            return key;
    }
}

// Translates bit by bit, so combinations carry over: kAccelCtrl with kAccelShift gives
// wxACCEL_CTRL | wxACCEL_SHIFT, and no flag at all leaves wxACCEL_NORMAL.
int WxFlags(int flags) {
    int wx = wxACCEL_NORMAL;
    if (flags & kAccelCtrl) wx |= wxACCEL_CTRL;
    if (flags & kAccelShift) wx |= wxACCEL_SHIFT;
    if (flags & kAccelAlt) wx |= wxACCEL_ALT;
    return wx;
}

// Walks the menu depth first. An item that opens a submenu gets no help text itself, only the
// items below it do, and separators are passed over because they stand for no command.
void SetHelpStrings(wxMenu* menu) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSubMenu()) {
            SetHelpStrings(item->GetSubMenu());
        } else if (!item->IsSeparator()) {
            item->SetHelp(CtkWxString(CmvGetCommandPrompt(CtkCommandFromWxId(item->GetId()))));
        }
    }
}

// The status bar's lock indicators: field, key, and the class library's text id.
struct Indicator {
    int field;
    std::uint32_t key;
    int message;
};
// The fields 1 to 3 must agree with the four fields made in OnCreate; field 0 belongs to
// ShowPrompt.
constexpr Indicator kIndicators[] = {{1, VK_CAPITAL, 59137}, {2, VK_NUMLOCK, 59138}, {3, VK_SCROLL, 59139}};

// The class library's text of the status bar while nothing is pointed at ("Ready").
constexpr int kIdleMessage = 57345;

// Looked up again on each call and not kept, so a message table loaded later takes effect without
// a restart.
wxString IdleText() { return CtkWxString(CqdMessageServer::GetInstance().GetMessage(kIdleMessage)); }

}  // namespace

// The document is only borrowed and may be null. The tool controller gets a plain pointer to this
// frame, which OnDestroyWindow takes back.
CMainFrame::CMainFrame(CmvDoc* document) : m_document(document) {
    // The command handler's base bound the table already; the frame binds it again with the same
    // values.
    BindCommands();
    // The tools' keys run the frame's commands.
    if (m_document) m_document->GetToolController().SetCommands(this);
    Subscribe(CqdDatabaseNotifier::kTypeId, 4);
    Subscribe(kPreferencesNotifierType, 1);
    // "Options..." of the render setup asks for the dialog of the chosen output format.
    CqdInstallFormatOptionsDlgs(*this);
}

CMainFrame::~CMainFrame() {
    // The preview windows are top-level windows of their own; the view bar goes with the frame's
    // window.
    m_cubicPreview.reset();
    m_planarPreview.reset();
}

// The window has to exist before OnCreate, which makes children of it. The handlers are bound only
// after OnCreate succeeded, so a half-built frame never runs OnCloseEvent and never saves a layout
// from there.
bool CMainFrame::CreateFrame() {
    if (!Create(nullptr, wxID_ANY, kApplicationTitle, wxDefaultPosition, wxSize(1000, 760))) return false;
    if (!OnCreate()) return false;
    wxFrame::Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnCloseEvent, this);
    wxFrame::Bind(wxEVT_MENU_HIGHLIGHT, &CMainFrame::OnMenuHighlight, this);
    // The lock keys are polled when the program is idle, so a key pressed while another window had
    // the focus is picked up too. Skip lets wxWidgets go on with its own idle work.
    wxFrame::Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        event.Skip();
        UpdateIndicators();
    });
    UpdateFrameTitle();
    return true;
}

// A missing menu resource is not fatal: the frame then goes on without a menu bar, unlike a
// missing toolbar, which makes OnCreate fail.
void CMainFrame::BuildMenuBar() {
    const CtkApplication* application = CtkApplication::GetRunning();
    std::unique_ptr<wxMenuBar> bar = CtkWxMenuBar(application ? &application->GetResources() : nullptr, kMainMenu);
    if (!bar) return;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) SetHelpStrings(bar->GetMenu(i));
    // A disabled command under the pointer shows its prompt too: it may say why it is disabled.
    CtkWxWatchMenuPointer(*bar);
    // The frame owns the bar from here on, hence the release. The recent files come after it
    // because UpdateRecentFileMenu finds the bar through GetMenuBar.
    SetMenuBar(bar.release());
    UpdateRecentFileMenu();
}

bool CMainFrame::BuildToolBar() {
    const CtkApplication* application = CtkApplication::GetRunning();
    const std::vector<CtkToolBarButton>* buttons =
        application ? application->GetResources().FindToolBar(kMainToolBar) : nullptr;
    // No running application and no toolbar resource end the same way: false goes up through
    // OnCreate and CreateFrame.
    if (buttons == nullptr) return false;
    // A bar of the dock manager, so that the user can dock it on any side or let it float.
    m_toolBar = new wxAuiToolBar(this, CtkWxIdFromCommand(kToolBarId), wxDefaultPosition, wxDefaultSize,
                                 wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_GRIPPER);
    m_toolBar->SetToolBitmapSize(wxSize(16, 16));
    for (const CtkToolBarButton& button : *buttons) {
        // Command id 0 marks a separator in the button list.
        if (button.commandId == 0) {
            m_toolBar->AddSeparator();
            continue;
        }
        // Full screen is the one button with a pressed state, so it alone is a check item. The tip
        // serves as label and tooltip until UpdateCommandTexts replaces the help texts.
        m_toolBar->AddTool(CtkWxIdFromCommand(button.commandId), CtkWxString(button.tip), CtkWxPicture(button.xpm),
                           CtkWxString(button.tip), button.commandId == kFullScreen ? wxITEM_CHECK : wxITEM_NORMAL);
    }
    if (!m_toolBar->Realize()) return false;
    m_toolBar->Bind(wxEVT_MOTION, &CMainFrame::OnToolBarMotion, this);
    // Without this the prompt of the last tool would stay in the status bar after the pointer has
    // left the toolbar.
    m_toolBar->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
        event.Skip();
        ShowPrompt(0);
    });
    DockToolBar(m_toolBar, CqdString("Standard"));
    return true;
}

// Makes the whole table anew from the command table and replaces the one the window had. Ids are
// translated to wx ids, as for the menu and toolbar, so a key raises the same command as its menu
// item.
void CMainFrame::SetAccelerators() {
    std::vector<wxAcceleratorEntry> entries;
    for (const CmvAccelerator& accelerator : CmvAccelerators())
        entries.emplace_back(WxFlags(accelerator.flags), WxKey(accelerator.key),
                             CtkWxIdFromCommand(accelerator.commandId));
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

// The order matters: the bars need the window, and the saved layout needs the bars. Only the
// toolbar and the status bar are required; without a main view the frame still comes up.
bool CMainFrame::OnCreate() {
    BuildMenuBar();
    // 1. The client view.
    m_mainView = CmvMakeMainView(this, m_document);
    if (m_mainView) {
        GetDockManager().AddPane(m_mainView, wxAuiPaneInfo().Name("view").CenterPane());
        SetActiveView(m_mainView);
    }
    // 2, 3. Toolbar and status bar.
    if (!BuildToolBar()) return false;
    m_statusBar = CreateStatusBar(4, wxSTB_DEFAULT_STYLE, CtkWxIdFromCommand(kStatusBarId));
    if (m_statusBar == nullptr) return false;
    // The width -1 takes what the three fixed fields leave: in a bar 1000 pixels wide, about 820
    // for the prompt and 60 for each lock indicator.
    const int widths[] = {-1, 60, 60, 60};
    m_statusBar->SetStatusWidths(4, widths);
    // Has to come after m_statusBar is set, since ShowPrompt returns at once without a status bar.
    ShowPrompt(0);
    // 5. The "2D View" bar with the image strip, docked at the bottom.
    m_viewBar = new CtkViewBar;
    CtkCreateContext context;
    // The view is made by this callback, so that it gets the frame's document, which the bar
    // itself knows only through the context.
    context.viewClass = [this](wxWindow* parent) -> wxWindow* { return CmvMake2DView(parent, m_document); };
    context.document = m_document;
    context.frame = this;
    if (m_viewBar->Create(this, context.viewClass, &context, CqdString("2D View"), 0, kViewBarId))
        DockBar(m_viewBar, CqdString("2D View"), wxBOTTOM);
    // 6. Full screen and the saved bar layout.
    CreateFullScreenBar();
    // Loaded after the bars were docked, so that the saved layout replaces the default places
    // given above and not the other way round.
    LoadBarSettings();
    // 7. Drops of files.
    m_dropTarget = new CmvDropTarget(*this);
    SetDropTarget(m_dropTarget);
    SetAccelerators();
    return true;
}

void CMainFrame::UpdateFrameTitle() {
    wxString title = kApplicationTitle;
    if (m_document) title = CtkWxString(m_document->GetTitle()) + " - " + kApplicationTitle;
    SetTitle(title);
}

// Rebuilds the items in place and can be called as often as the list changes. It relies on an item
// with the id kFirstRecentFile being in the menu: that item marks the place, and without it
// nothing is changed.
void CMainFrame::UpdateRecentFileMenu() {
    wxMenuBar* bar = GetMenuBar();
    if (bar == nullptr) return;
    wxMenu* menu = nullptr;
    const int first = CtkWxIdFromCommand(kFirstRecentFile);
    wxMenuItem* anchor = bar->FindItem(first, &menu);
    if (anchor == nullptr || menu == nullptr) return;
    // The items stand where the first one stands; they are made again from the list.
    size_t position = 0;
    // The index is taken before the items are destroyed, since the anchor is one of them. With the
    // anchor at index 9, three files end up at 9, 10 and 11.
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item == anchor) break;
        ++position;
    }
    // Goes over the whole id range, because the menu may hold more items than the new list has
    // files.
    for (int id = kFirstRecentFile; id <= kLastRecentFile; ++id)
        if (wxMenuItem* item = menu->FindItem(CtkWxIdFromCommand(id))) menu->Destroy(item);
    const CmvDocTemplate* docTemplate = m_document ? m_document->GetDocTemplate() : nullptr;
    const std::vector<CqdString> none;
    const std::vector<CqdString>& files = docTemplate ? docTemplate->GetRecentFiles() : none;
    // The placeholder keeps the first id in the menu, so that the next call finds its anchor
    // again. UpdateFrameCommand shows it disabled, as no file is listed.
    if (files.empty()) {
        menu->Insert(position, first, "Recent File", CtkWxString(CmvGetCommandPrompt(kFirstRecentFile)));
        return;
    }
    // Labels count from 1 and ids from kFirstRecentFile: the first file gets "&1" before its path,
    // with 1 as its mnemonic key, and OnOpenRecentFile later gets index 0 for it. The list must
    // fit the id range, as the loop above removes nothing beyond it.
    for (size_t i = 0; i < files.size(); ++i) {
        const wxString label = wxString::Format("&%d %s", static_cast<int>(i + 1), CtkWxString(files[i]));
        menu->Insert(position + i, CtkWxIdFromCommand(kFirstRecentFile + static_cast<int>(i)), label,
                     CtkWxString(CmvGetCommandPrompt(kFirstRecentFile)));
    }
}

bool CMainFrame::IsImageStripVisible() { return m_viewBar && IsBarShown(m_viewBar); }

void CMainFrame::ToggleImageStrip() {
    if (m_viewBar) ShowBar(m_viewBar, !IsBarShown(m_viewBar));
}

// A hidden bar counts as having no strip, so callers must expect null whenever the user has closed
// the bar. The cast also gives null when the bar holds a view of another class.
CqdImageStripView* CMainFrame::Get2DView() {
    if (!IsImageStripVisible()) return nullptr;
    return dynamic_cast<CqdImageStripView*>(m_viewBar->GetView());
}

namespace {

// A preview window: made hidden at the top left, 800 by 400, on first use and again after it was
// closed.
template <class View>
View* PreviewView(std::unique_ptr<CtkViewContainerWnd>& window, wxWindow* frame,
                  std::function<wxWindow*(wxWindow*)> make) {
    // A window that still exists is handed out as it is, with its size and visibility unchanged.
    // After a close the holder remains but IsCreated is false, and a new window takes its place.
    if (window && window->IsCreated()) return dynamic_cast<View*>(window->GetView());
    window = std::make_unique<CtkViewContainerWnd>();
    if (!window->Create(frame, CqdString("Preview"), std::move(make), nullptr)) return nullptr;
    wxFrame* shown = window->GetWindow();
    shown->Move(0, 0);
    shown->SetClientSize(kPreviewWidth, kPreviewHeight);
    // Stays hidden so that the caller gets the view first; ShowPreview brings it up at the final
    // size.
    shown->Hide();
    return dynamic_cast<View*>(window->GetView());
}

// Shows only a window that PreviewView has made before. GetCubicPreview must therefore come before
// ShowCubicPreview, and GetPlanePreview before ShowPlanePreview; otherwise nothing happens.
void ShowPreview(CtkViewContainerWnd* window, int width, int height) {
    if (window == nullptr || !window->IsCreated()) return;
    wxFrame* shown = window->GetWindow();
    // Adds the resize border to the styles the window has. The size that follows is that of the
    // client area, so the picture gets width by height and the borders come on top.
    shown->SetWindowStyleFlag(shown->GetWindowStyleFlag() | wxRESIZE_BORDER);
    shown->SetClientSize(width, height);
    shown->Show();
    shown->Raise();
}

}  // namespace

CmvGLView* CMainFrame::GetCubicPreview() {
    return PreviewView<CmvGLView>(m_cubicPreview, this,
                                  [](wxWindow* parent) -> wxWindow* { return CmvMakeCubicView(parent); });
}

void CMainFrame::ShowCubicPreview(int width, int height) { ShowPreview(m_cubicPreview.get(), width, height); }

CqdImage2DView* CMainFrame::GetPlanePreview() {
    return PreviewView<CqdImage2DView>(m_planarPreview, this,
                                       [](wxWindow* parent) -> wxWindow* { return CmvMakePlaneView(parent); });
}

void CMainFrame::ShowPlanePreview(int width, int height) { ShowPreview(m_planarPreview.get(), width, height); }

// The first handler to return true ends the routing, so the order decides who wins: a command in
// the bound table never reaches the frame's own cases.
bool CMainFrame::OnCmdMsg(int commandId, int code, void* extra, void* handlerInfo) {
    if (RouteCmdMsg(commandId, code, extra, handlerInfo)) return true;
    if (code == kUpdateCommandUi) {
        if (UpdateFrameCommand(commandId, extra)) return true;
    } else if (code == kCommand && extra == nullptr && handlerInfo == nullptr) {
        // Reached only with both extra and handlerInfo null; a call that carries either one goes
        // on along the route without running the frame's action.
        if (RunFrameCommand(commandId)) return true;
    }
    if (CtkFrameCore::OnCmdMsg(commandId, code, extra, handlerInfo)) return true;
    if (m_document && m_document->OnCmdMsg(commandId, code, extra, handlerInfo)) return true;
    if (CmvApp* application = CmvGetApp()) return application->OnCmdMsg(commandId, code, extra, handlerInfo);
    return false;
}

// True means that the frame answers for this command, even when extra is null and nothing was set.
// False lets OnCmdMsg ask the frame base, the document and the application.
bool CMainFrame::UpdateFrameCommand(int commandId, void* extra) {
    auto* item = static_cast<CqxCommandUI*>(extra);
    CmvkKernel* kernel = GetKernel();
    // Without a kernel this is false, so the recent files then depend on the list alone.
    const bool closing = kernel && kernel->CmvkMerivaneKernel::IsClosePanoramaMode();
    switch (commandId) {
        case kFileNew:
        case kFileOpen:
        case kAppExit:
            // Without a document the state stays as it is.
            if (item && kernel) item->Enable(!closing);
            return true;
        case kFileSave:
        case kFileSaveAs:
            // Saving needs a kernel, no close-panorama mode and at least one shot. Unlike New and
            // Open, the items are disabled outright when there is no kernel.
            if (item) item->Enable(kernel && !closing && kernel->GetDatabase()->GetShotIterator().GetCount() > 0);
            return true;
        case kTechCenterCommand:
            if (item) item->Enable(true);
            return true;
        case kViewStatusBar:
            if (item) {
                item->Enable(true);
                item->SetCheck(m_statusBar && m_statusBar->IsShown());
            }
            return true;
        case kViewToolBar:
            if (item) {
                item->Enable(true);
                item->SetCheck(m_toolBar && IsBarShown(m_toolBar));
            }
            return true;
        default:
            break;
    }
    if (commandId >= kFirstRecentFile && commandId <= kLastRecentFile) {
        const CmvDocTemplate* docTemplate = m_document ? m_document->GetDocTemplate() : nullptr;
        // The offset from the first id is the index in the list: kFirstRecentFile + 2 is enabled
        // only with three files or more. For the placeholder the test is 0 < 0, which is false.
        const bool listed =
            docTemplate && commandId - kFirstRecentFile < static_cast<int>(docTemplate->GetRecentFiles().size());
        if (item) item->Enable(listed && !closing);
        return true;
    }
    return false;
}

// True means the command is used up, even if there was no document to act on, so nothing later in
// the route sees it. New and Open have no case here and travel on.
bool CMainFrame::RunFrameCommand(int commandId) {
    CmvDocTemplate* docTemplate = m_document ? m_document->GetDocTemplate() : nullptr;
    switch (commandId) {
        case kFileSave:
            if (m_document) m_document->DoFileSave();
            return true;
        case kFileSaveAs:
            if (m_document) m_document->DoSave(CqdString(), true);
            return true;
        case kAppExit:
            // Raises a close event that may be vetoed, so Exit passes the same checks in
            // OnCloseEvent as the window's close button.
            Close(false);
            return true;
        case kFullScreen:
            ToggleFullScreen();
            // The status bar is not part of the saved layouts: it comes back here.
            if (!IsFullScreenMode()) {
                if (m_statusBar) m_statusBar->Show();
                SendSizeEvent();
            }
            return true;
        case kTechCenterCommand:
            OnTechCenter();
            return true;
        case kViewStatusBar:
            if (m_statusBar) {
                m_statusBar->Show(!m_statusBar->IsShown());
                // Showing or hiding the status bar does not lay out the frame by itself; the size
                // event makes the other panes take or give up the room.
                SendSizeEvent();
            }
            return true;
        case kViewToolBar:
            if (m_toolBar) ShowBar(m_toolBar, !IsBarShown(m_toolBar));
            return true;
        default:
            break;
    }
    if (commandId >= kFirstRecentFile && commandId <= kLastRecentFile) {
        if (docTemplate) docTemplate->OnOpenRecentFile(commandId - kFirstRecentFile);
        return true;
    }
    return false;
}

// The new preferences file name is dealt with entirely here and goes no further. Every other
// notifier reaches the command handler's base, including the database one that redraws the window.
void CMainFrame::OnNotify(CqdNotifier& notifier) {
    if (notifier.GetTypeId() == kPreferencesNotifierType && notifier.GetSubId() == 1) {
        if (CqdApplication* application = CqdApplication::GetApplication())
            application->SetPreferencesFile(CqdApplication::GetPreferencesKernel()->GetFileName());
        return;
    }
    if (notifier.GetTypeId() == CqdDatabaseNotifier::kTypeId && notifier.GetSubId() == 4) {
        // Refresh only marks the window as needing paint; Update paints it at once, without
        // waiting for the event loop.
        wxFrame::Refresh(true);
        wxFrame::Update();
    }
    CmvCommandHandler::OnNotify(notifier);
}

// Only hides things. On the way back RunFrameCommand shows the status bar again, since the saved
// layout covers the other bars but not this one.
void CMainFrame::OnFullScreen() {
    if (m_viewBar) ShowBar(m_viewBar, false);
    if (m_toolBar) ShowBar(m_toolBar, false);
    if (m_statusBar) m_statusBar->Hide();
    SendSizeEvent();
}

// The one place that writes field 0. A command without a prompt shows the idle text, and callers
// pass 0 when nothing is pointed at.
void CMainFrame::ShowPrompt(int commandId) {
    if (m_statusBar == nullptr) return;
    const CqdString prompt = CmvGetCommandPrompt(commandId);
    m_statusBar->SetStatusText(prompt.IsEmpty() ? IdleText() : CtkWxString(prompt), 0);
}

void CMainFrame::OnMenuHighlight(wxMenuEvent& event) { ShowPrompt(CtkCommandFromWxId(event.GetMenuId())); }

// Skip leaves the toolbar its own hover handling. A gap or a separator under the pointer counts as
// no command.
void CMainFrame::OnToolBarMotion(wxMouseEvent& event) {
    event.Skip();
    const wxAuiToolBarItem* tool = m_toolBar ? m_toolBar->FindToolByPosition(event.GetX(), event.GetY()) : nullptr;
    ShowPrompt(tool && tool->GetKind() != wxITEM_SEPARATOR ? CtkCommandFromWxId(tool->GetId()) : 0);
}

void CMainFrame::UpdateCommandTexts() {
    if (wxMenuBar* bar = GetMenuBar())
        for (size_t i = 0; i < bar->GetMenuCount(); ++i) SetHelpStrings(bar->GetMenu(i));
    // Either bar may be null. The tooltips set when the toolbar was built came from the resource;
    // here they are taken from the command table.
    for (wxAuiToolBar* toolBar : {m_toolBar, GetFullScreenBar()}) {
        if (toolBar == nullptr) continue;
        for (size_t i = 0; i < toolBar->GetToolCount(); ++i) {
            wxAuiToolBarItem* tool = toolBar->FindToolByIndex(static_cast<int>(i));
            if (tool == nullptr || tool->GetKind() == wxITEM_SEPARATOR) continue;
            const int command = CtkCommandFromWxId(tool->GetId());
            tool->SetShortHelp(CtkWxString(CmvGetCommandTooltip(command)));
            tool->SetLongHelp(CtkWxString(CmvGetCommandPrompt(command)));
        }
    }
    // An empty field means that no idle text was available when it was last written. A prompt on
    // display is left alone.
    if (m_statusBar && m_statusBar->GetStatusText(0).empty()) ShowPrompt(0);
}

void CMainFrame::UpdateIndicators() {
    if (m_statusBar == nullptr || m_statusBar->GetFieldsCount() < 4) return;
    const CtkKeyboardState& keys = CtkKeyboardState::GetCurrent();
    for (const Indicator& indicator : kIndicators) {
        const wxString text = keys.IsKeyToggled(indicator.key)
                                  ? CtkWxString(CqdMessageServer::GetInstance().GetMessage(indicator.message))
                                  : wxString();
        // Runs on every idle event, so the field is written only when its text differs; otherwise
        // the bar would be redrawn over and over.
        if (m_statusBar->GetStatusText(indicator.field) != text) m_statusBar->SetStatusText(text, indicator.field);
    }
}

// Looks at the frame's direct children only, so a progress dialog must have the frame as its
// parent to count. One that exists but is hidden does not.
bool CMainFrame::IsComputing() {
    for (wxWindow* child : GetChildren())
        if (dynamic_cast<CqxProgressDlg*>(child) && child->IsShown()) return true;
    return false;
}

bool CMainFrame::AcceptsDrops() {
    // Nor while a modal dialog waits for the user: the drop would change the project under it.
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal()) return false;
    return !IsComputing();
}

void CMainFrame::OnCloseEvent(wxCloseEvent& event) {
    // A computation on the stack keeps the frame, the document and the kernels alive: the close
    // is refused.
    if (IsComputing() && event.CanVeto()) {
        event.Veto();
        return;
    }
    // The document is asked only if the close can still be refused. A forced close skips the
    // question and goes straight to the teardown.
    if (m_document && event.CanVeto() && !m_document->CanCloseFrame()) {
        event.Veto();
        return;
    }
    // The settings are saved first, while the bars and the view exist; then the template is told,
    // and the window goes last. Destroy on a top-level window defers the deletion, so the object
    // lives on for a short while.
    OnDestroyWindow();
    if (m_document && m_document->GetDocTemplate()) m_document->GetDocTemplate()->OnFrameDestroyed();
    Destroy();
}

void CMainFrame::OnDestroyWindow() {
    // The flag makes the teardown run once; a second call would detach the view and save the
    // layout again.
    if (m_destroyed) return;
    m_destroyed = true;
    // The object outlives its window for a moment; the tools must not reach it meanwhile.
    if (m_document && m_document->GetToolController().GetCommands() == this)
        m_document->GetToolController().SetCommands(nullptr);
    SaveBarSettings();
    if (m_mainView) m_mainView->Detach();
    if (CqdApplication* application = CqdApplication::GetApplication()) application->SavePreferencesFileSetting();
    CqdApplication::GetPreferencesKernel()->Save();
}
