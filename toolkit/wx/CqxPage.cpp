/*
 * Runs a page's life in its sheet: the window is made, the controls are created and then bound to
 * the widget server, and from then on the page answers the sheet's calls for showing, leaving,
 * applying and cancelling. Sent values come back as a modified mark that is passed on to the
 * sheet. The preference page also counts the locks it places on its groups in the widget server,
 * because each lock has to be lifted again by the same page.
 */
#include "toolkit/wx/CqxPage.h"

#include "core/CqdWidgetServer.h"
#include "toolkit/wx/CqxPageContainer.h"

CqxPage::CqxPage() = default;

CqxPage::~CqxPage() = default;

bool CqxPage::CreatePage(CqxPageContainer* sheet, wxWindow* parent) {
    // Set before the window exists, so the controls' creation and binding can already reach the
    // sheet. The controls must exist before OnInitDialog, which binds them.
    m_sheet = sheet;
    if (!wxPanel::Create(parent, wxID_ANY)) return false;
    BindSizeHook();
    OnCreate();
    CreateControls();
    return OnInitDialog();
}

void CqxPage::CreateControls() {}

bool CqxPage::OnInitDialog() {
    BindWidgetsAndNotify();
    return true;
}

bool CqxPage::OnSetActive() { return true; }

bool CqxPage::OnKillActive() {
    CommitFocusedWidget();
    return true;
}

bool CqxPage::OnApply() {
    OnOK();
    return true;
}

void CqxPage::OnOK() {}

void CqxPage::OnCancel() {}

void CqxPage::SetModified(bool modified) {
    m_modified = modified;
    if (m_sheet) m_sheet->OnPageModified();
}

void CqxPage::RefreshPage(uint32_t flags, bool onlyIfVisible) {
    if (onlyIfVisible && !IsContainerVisible()) return;
    CqdWidgetServer* server = GetWidgetServer();
    if (server == nullptr) return;
    for (int32_t group : GetGroupIds()) server->UpdateGroup(group, flags);
    // Widgets bound outside any group are not reached through the groups.
    for (wxWindow* child : GetChildren()) {
        // Only direct children are looked at, and a widget bound to another server is passed over.
        auto* widget = dynamic_cast<CqdWidget*>(child);
        if (widget && !widget->HasGroup() && widget->GetWidgetServer() == server) server->RefreshWidget(widget, flags);
    }
}

bool CqxPropertyPage::OnSetActive() {
    SetActive(true);
    return CqxPage::OnSetActive();
}

bool CqxPropertyPage::OnKillActive() {
    OnActivate(false);
    // Read before the base call commits, so a focus change during the commit cannot alter which
    // control is judged.
    auto* focused = dynamic_cast<CqdWidget*>(wxWindow::FindFocus());
    const bool answer = CqxPage::OnKillActive();
    // The focused control's group was just committed (or was before): its last validation
    // decides.
    if (focused && focused->HasGroup() && IsDescendant(dynamic_cast<wxWindow*>(focused)))
        return CqdWidgetServer::LastGroupCheck;
    return answer;
}

CqxPreferencePage::~CqxPreferencePage() {
    CqdWidgetServer* server = GetWidgetServer();
    if (server == nullptr) return;
    // The groups come from GetGroupIds because GetDataId is pure virtual and cannot be called in
    // this destructor.
    for (int32_t group : GetGroupIds()) {
        if (m_held) server->UnlockGroupReset(group);
        for (int i = 0; i < m_suspensions; ++i) server->UnlockGroupApply(group);
    }
}

bool CqxPreferencePage::OnInitDialog() {
    PushGroup(GetDataId(), false);
    CqxPage::OnInitDialog();
    SetActive(true);
    // Held groups keep their edited values through the refreshes of an open sheet.
    if (CqdWidgetServer* server = GetWidgetServer()) {
        for (int32_t group : GetGroupIds()) server->LockGroupReset(group);
        m_held = true;
    }
    return true;
}

bool CqxPreferencePage::OnKillActive() {
    CqxPage::OnKillActive();
    CqdWidgetServer* server = GetWidgetServer();
    // The base call has committed the focused control by now, so the group is judged with the
    // value just typed.
    return server == nullptr || server->CanApplyGroup(GetDataId());
}

void CqxPreferencePage::OnOK() {
    CqdWidgetServer* server = GetWidgetServer();
    if (server == nullptr) return;
    server->ApplyGroup(GetDataId());
    for (int32_t group : GetGroupIds()) server->LockGroupApply(group);
    // Counts rounds, not groups: after two OnOK calls without a release, each group needs two
    // unlocks.
    ++m_suspensions;
}

void CqxPreferencePage::ReleaseApplySuspension() {
    CqdWidgetServer* server = GetWidgetServer();
    if (server == nullptr) return;
    for (; m_suspensions > 0; --m_suspensions)
        for (int32_t group : GetGroupIds()) server->UnlockGroupApply(group);
}
