// The base of every dialog: a widget container whose controls are widgets bound to data ids. At
// its first showing it opens its group (GetDataId) and binds its controls into it; every control
// then sends its value by itself. OK commits the focused control, has the widget server validate
// the group and, only when it is valid, apply it, and closes; an invalid group keeps the dialog
// open (the data validater has shown why). Every 500 ms the panes among its controls get a tick.
// A dialog is shown modal (ShowModal) or modeless (ShowModeless).
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include "toolkit/wx/CqxContainer.h"

class CqxDialog : public CqxContainerOf<wxDialog> {
public:
    // The timer of the panes' ticks, and its period.
    static constexpr int kTickTimerId = 11789;
    static constexpr int kTickMilliseconds = 500;

    CqxDialog();
    ~CqxDialog() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE);

    // The dialog's group: the widgets bound at the initialisation belong to it, and OK validates
    // and applies it.
    virtual int32_t GetDataId() = 0;
    // Runs once, at the first showing: the group, the binding, the tick timer. True lets the
    // window system set the focus.
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // Closes with the code: ends a modal dialog, hides a modeless one.
    void EndDialog(int code);

    // Shown: refreshes every widget, then shows the dialog; hidden: hides it.
    void ShowModeless(bool show);

    // Each group of the dialog is updated with the mask.
    void RefreshAll(uint32_t flags) override;

    bool IsInitialised() const { return m_initialised; }
    const wxTimer& GetTickTimer() const { return m_tickTimer; }

private:
    void OnInitDialogEvent(wxInitDialogEvent& event);
    void OnButtonEvent(wxCommandEvent& event);
    void OnShowEvent(wxShowEvent& event);
    void OnTimerEvent(wxTimerEvent& event);

    wxTimer m_tickTimer;
    bool m_initialised = false;
};
