#include "toolkit/wx/CqxDialog.h"

#include "core/CqdWidgetServer.h"

CqxDialog::CqxDialog() : m_tickTimer(this, kTickTimerId) {}

CqxDialog::~CqxDialog() { m_tickTimer.Stop(); }

bool CqxDialog::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                       const wxSize& size, long style) {
    if (!wxDialog::Create(parent, id, title, position, size, style)) return false;
    Bind(wxEVT_INIT_DIALOG, &CqxDialog::OnInitDialogEvent, this);
    Bind(wxEVT_BUTTON, &CqxDialog::OnButtonEvent, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CqxDialog::OnButtonEvent, this, wxID_CANCEL);
    Bind(wxEVT_SHOW, &CqxDialog::OnShowEvent, this);
    Bind(wxEVT_TIMER, &CqxDialog::OnTimerEvent, this, kTickTimerId);
    BindSizeHook();
    OnCreate();
    return true;
}

void CqxDialog::OnInitDialogEvent(wxInitDialogEvent& event) {
    // The window system initialises a dialog at every showing; the binding happens once.
    if (m_initialised) return;
    m_initialised = true;
    const bool defaultFocus = OnInitDialog();
    // wx shows a dialog before it initialises it: the refresh of the showing found no widget
    // bound yet, so it follows the binding here.
    SetActive(true);
    if (defaultFocus) event.Skip();
}

bool CqxDialog::OnInitDialog() {
    PushGroup(GetDataId(), false);
    BindWidgetsAndNotify();
    m_tickTimer.Start(kTickMilliseconds);
    return true;
}

void CqxDialog::OnButtonEvent(wxCommandEvent& event) {
    if (event.GetId() == wxID_OK)
        OnOK();
    else
        OnCancel();
}

void CqxDialog::OnOK() {
    // The focused edit's text counts: it is sent before the group is validated.
    CommitFocusedWidget();
    CqdWidgetServer* server = GetWidgetServer();
    const int32_t group = GetDataId();
    if (server && !server->CanApplyGroup(group)) return;
    if (server) server->ApplyGroup(group);
    EndDialog(wxID_OK);
}

void CqxDialog::OnCancel() { EndDialog(wxID_CANCEL); }

void CqxDialog::EndDialog(int code) {
    if (IsModal()) {
        EndModal(code);
        return;
    }
    SetReturnCode(code);
    Hide();
}

void CqxDialog::ShowModeless(bool show) {
    if (!show) {
        Hide();
        return;
    }
    SetActive(true);
    Show();
}

void CqxDialog::RefreshAll(uint32_t flags) {
    CqdWidgetServer* server = GetWidgetServer();
    if (server == nullptr) return;
    for (int32_t group : GetGroupIds()) server->UpdateGroup(group, flags);
}

void CqxDialog::OnShowEvent(wxShowEvent& event) {
    event.Skip();
    // Shown or hidden alike, the widgets are brought up to date.
    SetActive(true);
}

void CqxDialog::OnTimerEvent(wxTimerEvent& event) {
    TickPanes();
    event.Skip();
}
