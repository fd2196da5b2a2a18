// Sheets of pages (CqxPage) on tabs. A sheet is made with its caption and the page to show first,
// is given its pages (it owns them from then on) and creates its window when shown: modal with
// OK, Cancel and Apply Now (DoModal), or as a floating window without buttons (CqxTabCtrl).
// Leaving a page asks the page first (it may refuse); OK asks the shown page, then applies every
// page and closes; Apply Now applies every page and stays; Apply Now is enabled while a page is
// modified.
//
// CqxTabCtrl: the floating sheet. Closing it hides it; showing it refreshes the shown page.
// CqxPropertySheet: the floating property sheet, with a pin. Unpinned (auto-hide) the frame hides
// it when the user clicks back into the frame; pinned it stays. Closing it re-arms auto-hide.
// CqxPreferenceSheet: the modal preferences sheet; after Apply Now the pages' groups may be
// applied again by the next OK or Apply Now.
#pragma once

#include <wx/dialog.h>

#include <vector>

#include "core/CqdPageContainer.h"
#include "core/CqdString.h"

class CqxPage;
class CtkIconButton;
class wxBookCtrlEvent;
class wxButton;
class wxNotebook;

class CqxPageContainer : public wxDialog, public CqdPageContainer {
public:
    // The id of Apply Now.
    static constexpr int kApplyNowId = 12321;

    // The caption as a text, or as a message id of the message server.
    CqxPageContainer(const CqdString& caption, int selectPage);
    CqxPageContainer(int captionMessageId, int selectPage);
    ~CqxPageContainer() override;

    int GetPageCount() const override;
    CqdPage* GetActivePage() const override;
    CqdPage* GetPage(int index) const override;
    bool SetActivePage(CqdPage* page) override;
    bool SetActivePage(int index) override;
    // The page must be a CqxPage made with new; the sheet owns it.
    void AddPage(CqdPage* page) override;
    void RemovePage(int index) override;
    void RemovePage(CqdPage* page) override;

    // Creates the window with its buttons and shows it modal; the button that closed it.
    int DoModal(wxWindow* parent);
    bool IsSheetCreated() const { return m_notebook != nullptr; }

    // What OK, Cancel and Apply Now do.
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnApplyNow();
    // A page changed its modified mark.
    void OnPageModified();
    wxButton* GetApplyButton() const { return m_applyButton; }
    wxNotebook* GetNotebook() const { return m_notebook; }

protected:
    bool CreateSheet(wxWindow* parent, long style, bool withButtons);
    // Applies every page; false when one refused.
    bool ApplyPages();
    // Closes with the code: ends a modal sheet, hides a floating one.
    void EndSheet(int code);
    CqxPage* PageAt(int index) const;
    // Laid out above the tabs by the subclasses (the pin).
    virtual void AddTopRow(wxSizer& sizer);

private:
    void AddPageWindow(CqxPage* page);
    void OnPageChanging(wxBookCtrlEvent& event);
    void OnPageChanged(wxBookCtrlEvent& event);
    void OnButtonEvent(wxCommandEvent& event);

    wxString m_caption;
    int m_selectPage;
    std::vector<CqxPage*> m_pages;
    wxNotebook* m_notebook = nullptr;
    wxButton* m_applyButton = nullptr;
};

class CqxTabCtrl : public CqxPageContainer {
public:
    using CqxPageContainer::CqxPageContainer;

    // Creates the sheet as a floating tool window with caption and close box, hidden.
    bool CreateModeless(wxWindow* parent);

protected:
    virtual void OnClose(wxCloseEvent& event);

private:
    void OnShowEvent(wxShowEvent& event);
};

class CqxPropertySheet : public CqxTabCtrl {
public:
    // The pin's icons and command.
    static constexpr int kPinUpIcon = 10006;
    static constexpr int kPinDownIcon = 10007;
    static constexpr int kPinCommand = 10018;

    using CqxTabCtrl::CqxTabCtrl;

    bool IsAutoHide() const { return m_autoHide; }
    CtkIconButton* GetPin() const { return m_pin; }
    // A click on the pin.
    void TogglePin();

protected:
    void AddTopRow(wxSizer& sizer) override;
    void OnClose(wxCloseEvent& event) override;

private:
    CtkIconButton* m_pin = nullptr;
    bool m_autoHide = true;
};

class CqxPreferenceSheet : public CqxPageContainer {
public:
    using CqxPageContainer::CqxPageContainer;

    void OnApplyNow() override;
};
