/*
 * Keeps the pages in a vector and, once the window exists, in a notebook in the same order, so one
 * index names the same page in both. Before that, selecting a page only records which one to show
 * first. User changes of page arrive as notebook events and changes by code go through
 * SetActivePage; both ask the page being left before the new one is activated. The buttons lead to
 * OnOK, OnCancel and OnApplyNow, which walk all pages, and the pages report their modified marks
 * back to drive the Apply button.
 */
#include "toolkit/wx/CqxPageContainer.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

#include <algorithm>

#include "core/CqdDataControl.h"
#include "core/CqdMessageServer.h"
#include "toolkit/wx/CqxPage.h"
#include "toolkit/wx/CtkFrameWnd.h"
#include "toolkit/wx/CtkIconButton.h"
#include "toolkit/wx/CtkWxText.h"

CqxPageContainer::CqxPageContainer(const CqdString& caption, int selectPage)
    : m_caption(CtkWxString(caption)), m_selectPage(selectPage) {}

CqxPageContainer::CqxPageContainer(int captionMessageId, int selectPage)
    : CqxPageContainer(CqdMessageServer::GetInstance().GetMessage(captionMessageId), selectPage) {}

CqxPageContainer::~CqxPageContainer() {
    // Pages that never got a window are not children of the sheet: they go here.
    if (m_notebook == nullptr)
        for (CqxPage* page : m_pages) delete page;
}

// Returns null for an index out of range, including the -1 a notebook gives when nothing is
// selected, so callers pass selections in unchecked.
CqxPage* CqxPageContainer::PageAt(int index) const {
    return index >= 0 && index < static_cast<int>(m_pages.size()) ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

int CqxPageContainer::GetPageCount() const { return static_cast<int>(m_pages.size()); }

CqdPage* CqxPageContainer::GetActivePage() const {
    if (m_notebook == nullptr) return PageAt(m_selectPage);
    return dynamic_cast<CqxPage*>(m_notebook->GetCurrentPage());
}

CqdPage* CqxPageContainer::GetPage(int index) const { return PageAt(index); }

bool CqxPageContainer::SetActivePage(CqdPage* page) {
    // A null pointer or a page of another class casts to null, which AddPage never stores, so the
    // search fails and the answer is false.
    auto it = std::find(m_pages.begin(), m_pages.end(), dynamic_cast<CqxPage*>(page));
    return it != m_pages.end() && SetActivePage(static_cast<int>(it - m_pages.begin()));
}

bool CqxPageContainer::SetActivePage(int index) {
    if (PageAt(index) == nullptr) return false;
    // Without a window no page is active yet: the index is only kept for CreateSheet, and no page
    // is asked or told.
    if (m_notebook == nullptr) {
        m_selectPage = index;
        return true;
    }
    // The page being left may refuse. The notebook honours a refusal only for a change the user
    // makes, so a change made here asks the pages itself.
    const int current = m_notebook->GetSelection();
    if (current == index) return true;
    CqxPage* leaving = PageAt(current);
    if (leaving && !leaving->OnKillActive()) return false;
    // ChangeSelection sends no page events, unlike SetSelection, so OnPageChanging and
    // OnPageChanged do not ask the pages a second time. That is also why OnSetActive is called
    // here directly.
    m_notebook->ChangeSelection(static_cast<std::size_t>(index));
    PageAt(index)->OnSetActive();
    return true;
}

void CqxPageContainer::AddPage(CqdPage* page) {
    auto* own = dynamic_cast<CqxPage*>(page);
    if (own == nullptr) return;
    // Appended here and at the end of the notebook, which keeps the indexes of both in step.
    m_pages.push_back(own);
    if (m_notebook) AddPageWindow(own);
}

void CqxPageContainer::RemovePage(int index) {
    CqxPage* page = PageAt(index);
    if (page == nullptr) return;
    m_pages.erase(m_pages.begin() + index);
    // DeletePage destroys the page's window, which is the page object itself; only a page without
    // a notebook is deleted by hand.
    if (m_notebook)
        m_notebook->DeletePage(static_cast<std::size_t>(index));
    else
        delete page;
}

void CqxPageContainer::RemovePage(CqdPage* page) {
    auto it = std::find(m_pages.begin(), m_pages.end(), dynamic_cast<CqxPage*>(page));
    if (it != m_pages.end()) RemovePage(static_cast<int>(it - m_pages.begin()));
}

void CqxPageContainer::AddPageWindow(CqxPage* page) {
    // The notebook is the parent because wxNotebook requires its pages to be its children; it then
    // destroys them with itself.
    page->CreatePage(this, m_notebook);
    m_notebook->AddPage(page, page->GetTitle());
}

void CqxPageContainer::AddTopRow(wxSizer&) {}

bool CqxPageContainer::CreateSheet(wxWindow* parent, long style, bool withButtons) {
    if (m_notebook) return true;
    if (!wxDialog::Create(parent, wxID_ANY, m_caption, wxDefaultPosition, wxDefaultSize, style)) return false;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Runs before the notebook is made, so whatever a subclass adds lies above the tabs.
    AddTopRow(*sizer);
    m_notebook = new wxNotebook(this, wxID_ANY);
    for (CqxPage* page : m_pages) AddPageWindow(page);
    sizer->Add(m_notebook, 1, wxEXPAND | wxALL, 7);
    if (withButtons) {
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        buttons->AddStretchSpacer();
        buttons->Add(new wxButton(this, wxID_OK), 0, wxALL, 4);
        buttons->Add(new wxButton(this, wxID_CANCEL), 0, wxALL, 4);
        m_applyButton = new wxButton(this, kApplyNowId, _("&Apply"));
        // The pages were created before this button existed, so marks they set during creation did
        // not reach it; it starts disabled.
        m_applyButton->Enable(false);
        buttons->Add(m_applyButton, 0, wxALL, 4);
        sizer->Add(buttons, 0, wxEXPAND | wxRIGHT | wxBOTTOM, 3);
        // These handlers do not skip the event, so wxDialog's own handling of OK and Cancel does
        // not close the sheet when a page refuses.
        Bind(wxEVT_BUTTON, &CqxPageContainer::OnButtonEvent, this, wxID_OK);
        Bind(wxEVT_BUTTON, &CqxPageContainer::OnButtonEvent, this, wxID_CANCEL);
        Bind(wxEVT_BUTTON, &CqxPageContainer::OnButtonEvent, this, kApplyNowId);
    }
    SetSizerAndFit(sizer);
    // Bound after the pages were added, so selection changes made by the notebook while filling up
    // ask or activate no page. The first page is activated once, explicitly, below.
    m_notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, &CqxPageContainer::OnPageChanging, this);
    m_notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CqxPageContainer::OnPageChanged, this);
    if (PageAt(m_selectPage)) m_notebook->ChangeSelection(static_cast<std::size_t>(m_selectPage));
    if (CqxPage* first = dynamic_cast<CqxPage*>(m_notebook->GetCurrentPage())) first->OnSetActive();
    return true;
}

int CqxPageContainer::DoModal(wxWindow* parent) {
    // A window that cannot be created counts as cancelled, so the caller has one failure result to
    // handle.
    if (!CreateSheet(parent, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, true)) return wxID_CANCEL;
    return ShowModal();
}

void CqxPageContainer::OnPageChanging(wxBookCtrlEvent& event) {
    event.Skip();
    // Notebook events travel up to parent windows, so one from a notebook nested inside a page
    // arrives here too; its indexes do not belong to m_pages.
    if (event.GetEventObject() != m_notebook) return;
    CqxPage* leaving = PageAt(event.GetOldSelection());
    if (leaving && !leaving->OnKillActive()) event.Veto();
}

void CqxPageContainer::OnPageChanged(wxBookCtrlEvent& event) {
    event.Skip();
    if (event.GetEventObject() != m_notebook) return;
    if (CqxPage* shown = PageAt(event.GetSelection())) shown->OnSetActive();
}

void CqxPageContainer::OnButtonEvent(wxCommandEvent& event) {
    switch (event.GetId()) {
        case wxID_OK:
            OnOK();
            break;
        case wxID_CANCEL:
            OnCancel();
            break;
        // Just three ids are bound to this handler, so what remains is Apply Now.
        default:
            OnApplyNow();
            break;
    }
}

// Stops at the first refusal, leaving earlier pages applied. With three pages where the second
// refuses, the first has been applied, the third is not asked, and no modified mark is cleared.
bool CqxPageContainer::ApplyPages() {
    for (CqxPage* page : m_pages)
        if (!page->OnApply()) return false;
    for (CqxPage* page : m_pages) page->SetModified(false);
    return true;
}

void CqxPageContainer::OnOK() {
    auto* shown = dynamic_cast<CqxPage*>(GetActivePage());
    // Asking the shown page first commits its focused control, so the value being typed is part of
    // what is applied.
    if (shown && !shown->OnKillActive()) return;
    if (!ApplyPages()) return;
    EndSheet(wxID_OK);
}

void CqxPageContainer::OnCancel() {
    for (CqxPage* page : m_pages) page->OnCancel();
    EndSheet(wxID_CANCEL);
}

void CqxPageContainer::OnApplyNow() {
    auto* shown = dynamic_cast<CqxPage*>(GetActivePage());
    if (shown && !shown->OnKillActive()) return;
    ApplyPages();
}

void CqxPageContainer::OnPageModified() {
    if (m_applyButton == nullptr) return;
    // Looks at all pages, so clearing one page's mark leaves the button enabled while another is
    // still modified.
    m_applyButton->Enable(std::any_of(m_pages.begin(), m_pages.end(), [](CqxPage* p) { return p->IsModified(); }));
}

void CqxPageContainer::EndSheet(int code) {
    // EndModal is valid only inside ShowModal; a floating sheet stores its code and hides.
    if (IsModal()) {
        EndModal(code);
        return;
    }
    SetReturnCode(code);
    Hide();
}

bool CqxTabCtrl::CreateModeless(wxWindow* parent) {
    if (!CreateSheet(parent, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW, false)) return false;
    // OnClose is virtual, so this binding reaches the override of a derived sheet.
    Bind(wxEVT_CLOSE_WINDOW, &CqxTabCtrl::OnClose, this);
    Bind(wxEVT_SHOW, &CqxTabCtrl::OnShowEvent, this);
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
        event.Skip();
        if (!event.GetActive()) CtkFrameCore::NoteDeactivated(this);
    });
    Hide();
    return true;
}

void CqxTabCtrl::OnClose(wxCloseEvent& event) {
    // The sheet is made once and kept: closing it only hides it.
    if (event.CanVeto()) event.Veto();
    Hide();
}

void CqxTabCtrl::OnShowEvent(wxShowEvent& event) {
    event.Skip();
    if (!event.IsShown()) return;
    if (auto* shown = dynamic_cast<CqxPage*>(GetActivePage())) shown->RefreshAll(kRefreshStandard);
}

void CqxPropertySheet::AddTopRow(wxSizer& sizer) {
    m_pin = new CtkIconButton;
    m_pin->Create(this, kPinUpIcon, kPinDownIcon, wxRect(0, 0, 20, 20), kPinCommand);
    // The pin is down when auto-hide is off. A toggle made before the window existed is therefore
    // shown correctly.
    m_pin->SetDown(!m_autoHide);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddStretchSpacer();
    row->Add(m_pin, 0, wxALL, 1);
    sizer.Add(row, 0, wxEXPAND);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { TogglePin(); }, kPinCommand);
}

void CqxPropertySheet::TogglePin() {
    m_autoHide = !m_autoHide;
    if (m_pin) m_pin->SetDown(!m_autoHide);
}

void CqxPropertySheet::OnClose(wxCloseEvent& event) {
    CqxTabCtrl::OnClose(event);
    m_autoHide = true;
    if (m_pin) m_pin->SetDown(false);
}

void CqxPreferenceSheet::OnApplyNow() {
    // A click on Apply Now takes the focus in the window system this sheet was made for: the
    // focused control commits first.
    if (auto* shown = dynamic_cast<CqxPage*>(GetActivePage())) shown->CommitFocusedWidget();
    // Unlike the base version, this does not ask the shown page whether it may be left, so its
    // answer cannot stop the apply here.
    ApplyPages();
    // Released only after all pages have been applied: lifting a suspension between two pages
    // would let a group they share be applied twice. It runs even when ApplyPages stopped at a
    // refusal.
    for (int i = 0; i < GetPageCount(); ++i)
        if (auto* page = dynamic_cast<CqxPreferencePage*>(PageAt(i))) page->ReleaseApplySuspension();
}
