// The pages of property sheets and preference sheets: widget containers shown one at a time in a
// sheet (CqxPageContainer). A page makes its controls in CreateControls and binds them in
// BindWidgets when the sheet creates it. Leaving a page commits its focused control first.
//
// CqxPropertyPage: the pages of the floating property sheet. Shown, a page refreshes all its
// widgets; it cannot be left while the group its focused control last committed is invalid.
//
// CqxPreferencePage: the pages of the preferences sheet. The page's group (GetDataId) is held
// while the sheet is open, so refreshes keep the edited values; the page cannot be left while its
// group is invalid; OK and Apply Now apply the group and then suspend its apply, so that a group
// shared by several pages is applied once per OK or Apply Now (the sheet lifts the suspension
// after Apply Now).
#pragma once

#include <wx/panel.h>

#include "core/CqdPageContainer.h"
#include "toolkit/wx/CqxContainer.h"

class CqxPageContainer;

class CqxPage : public CqxContainerOf<wxPanel>, public CqdPage {
public:
    CqxPage();
    ~CqxPage() override;

    // The title on the page's tab.
    void SetTitle(const wxString& title) { m_title = title; }
    const wxString& GetTitle() const { return m_title; }

    // Makes the page's window in the sheet, its controls (CreateControls) and runs its
    // initialisation.
    bool CreatePage(CqxPageContainer* sheet, wxWindow* parent);
    // The page's controls, as children of the page.
    virtual void CreateControls();
    // Binds the widgets; true.
    virtual bool OnInitDialog();
    // The sheet's steps: the page shown, the page about to be left (false keeps it), the page
    // applied on OK and on Apply Now (OnApply runs OnOK), the sheet cancelled.
    virtual bool OnSetActive();
    virtual bool OnKillActive();
    virtual bool OnApply();
    virtual void OnOK();
    virtual void OnCancel();

    // Marks the page changed; the sheet's Apply Now follows.
    void SetModified(bool modified);
    bool IsModified() const { return m_modified; }
    CqxPageContainer* GetSheet() const { return m_sheet; }

    // Each group is updated with the mask, then every widget of the page outside a group is
    // refreshed; with onlyIfVisible a hidden page is left as it is.
    void RefreshPage(uint32_t flags, bool onlyIfVisible);
    void RefreshAll(uint32_t flags) override { RefreshPage(flags, false); }
    // What a widget sent marks the page modified.
    void OnValueSent(bool sent) override { SetModified(sent); }

private:
    CqxPageContainer* m_sheet = nullptr;
    wxString m_title;
    bool m_modified = false;
};

class CqxPropertyPage : public CqxPage {
public:
    bool OnSetActive() override;
    bool OnKillActive() override;
};

class CqxPreferencePage : public CqxPage {
public:
    // Lifts what the page still holds and suspends.
    ~CqxPreferencePage() override;

    // The page's group.
    virtual int32_t GetDataId() = 0;

    bool OnInitDialog() override;
    bool OnKillActive() override;
    void OnOK() override;
    // Lifts the apply suspensions the page made.
    void ReleaseApplySuspension();

private:
    bool m_held = false;
    int m_suspensions = 0;
};
