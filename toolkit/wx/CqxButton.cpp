/*
 * Connects three wx controls to data ids, each following the same path. Create makes the window
 * and binds its event, and the event handler passes the event on and calls SendValue. In the other
 * direction, OnValueUpdate reads the update control into the wx state, while FillEditControl
 * writes the wx state into the edit control. The radio button and the check box clear themselves
 * when their id is unserved.
 */
#include "toolkit/wx/CqxButton.h"

#include "core/CqdDataControl.h"

bool CqxButton::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& position,
                       const wxSize& size, long style) {
    // Handlers are bound only once the window exists; a failed creation returns with nothing
    // bound.
    if (!wxButton::Create(parent, id, label, position, size, style)) return false;
    wxButton::Bind(wxEVT_BUTTON, &CqxButton::OnButtonEvent, this);
    BindFocusLoss();
    return true;
}

void CqxButton::OnClicked() { SendValue(); }

void CqxButton::OnButtonEvent(wxCommandEvent& event) {
    // A button of its dialog's own (OK, Cancel) goes on to the dialog as well.
    event.Skip();
    OnClicked();
}

bool CqxRadioButton::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& position,
                            const wxSize& size, long style) {
    if (!wxRadioButton::Create(parent, id, label, position, size, style)) return false;
    wxRadioButton::Bind(wxEVT_RADIOBUTTON, &CqxRadioButton::OnRadioEvent, this);
    return true;
}

void CqxRadioButton::OnValueUpdate() {
    const CqdDataControl& control = GetUpdateControl();
    const int32_t parameter = GetParam(GetDataId());
    // A choice takes precedence over a bool, and a bool over a selected item. With parameter 2, a
    // served choice of 2 checks the button and a choice of 3 clears it; with none of the three it
    // is cleared.
    bool checked = false;
    if (control.HasChoice())
        checked = control.GetChoice() == parameter;
    else if (control.HasBool())
        checked = control.GetBool();
    else if (control.HasSelectedItem())
        checked = control.GetSelectedItem() == parameter;
    SetValue(checked);
}

void CqxRadioButton::OnUnserved() { SetValue(false); }

bool CqxRadioButton::FillEditControl() {
    CqdDataControl& control = GetEditControl();
    const bool checked = GetValue();
    control.SetBool(checked);
    // This choice is the button's state, 1 or 0, and not the parameter that OnValueUpdate compares
    // a served choice with.
    control.SetChoice(checked ? 1 : 0);
    return true;
}

bool CqxRadioButton::AlwaysRefresh() { return true; }

void CqxRadioButton::OnRadioEvent(wxCommandEvent& event) {
    event.Skip();
    SendValue();
}

bool CqxCheckBox::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& position,
                         const wxSize& size, long style) {
    // Three states, so that an undetermined value can be shown; the user still toggles between
    // two unless the style allows the third.
    if (!wxCheckBox::Create(parent, id, label, position, size, style | wxCHK_3STATE)) return false;
    wxCheckBox::Bind(wxEVT_CHECKBOX, &CqxCheckBox::OnCheckEvent, this);
    BindFocusLoss();
    return true;
}

int CqxCheckBox::GetCheckState() const {
    switch (Get3StateValue()) {
        case wxCHK_CHECKED:
            return 1;
        case wxCHK_UNDETERMINED:
            return 2;
        default:
            return 0;
    }
}

void CqxCheckBox::OnValueUpdate() {
    const CqdDataControl& control = GetUpdateControl();
    int state = 0;
    // A bool hides a choice, so the undetermined state can appear only when no bool is served.
    if (control.HasBool())
        state = control.GetBool() ? 1 : 0;
    else if (control.HasChoice())
        state = control.GetChoice();
    // States other than 1 and 2 show as unchecked.
    Set3StateValue(state == 1 ? wxCHK_CHECKED : state == 2 ? wxCHK_UNDETERMINED : wxCHK_UNCHECKED);
}

void CqxCheckBox::OnUnserved() { Set3StateValue(wxCHK_UNCHECKED); }

bool CqxCheckBox::FillEditControl() {
    CqdDataControl& control = GetEditControl();
    const int state = GetCheckState();
    control.SetChoice(state);
    // Undetermined counts as true here: state 2 is sent as choice 2 with bool true.
    control.SetBool(state != 0);
    return true;
}

void CqxCheckBox::OnCheckEvent(wxCommandEvent& event) {
    event.Skip();
    SendValue();
}
