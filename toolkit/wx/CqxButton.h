// Buttons bound to a data id. A push button runs a command: its click sends the data id and its
// parameter and nothing else (CqxButton::OnClicked, which a browse button replaces). A radio
// button shows whether the served choice is its own parameter and sends its parameter with its
// state when clicked; every radio button of an id follows each refresh, so the whole set shows
// the new choice. A check box shows and sends a state of 0, 1 or 2 (2 undetermined).
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>

#include "toolkit/wx/CqxWidget.h"

class CqxButton : public CqxWidgetOf<wxButton> {
public:
    bool Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);

    // Sends the command.
    virtual void OnClicked();

private:
    void OnButtonEvent(wxCommandEvent& event);
};

class CqxRadioButton : public CqxWidgetOf<wxRadioButton> {
public:
    // wxRB_GROUP starts a new set of radio buttons.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);

    void OnValueUpdate() override;
    void OnUnserved() override;
    bool FillEditControl() override;
    bool AlwaysRefresh() override;

private:
    void OnRadioEvent(wxCommandEvent& event);
};

class CqxCheckBox : public CqxWidgetOf<wxCheckBox> {
public:
    bool Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);

    // 0 unchecked, 1 checked, 2 undetermined.
    int GetCheckState() const;

    void OnValueUpdate() override;
    void OnUnserved() override;
    bool FillEditControl() override;

private:
    void OnCheckEvent(wxCommandEvent& event);
};
