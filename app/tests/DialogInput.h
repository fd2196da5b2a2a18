// What a user does to the controls of the program's dialogs, as the window system tells the
// controls: typing into an edit and leaving it, choosing an item of a list, clicking a button.
// Events are handled at once.
#pragma once

#include <gtest/gtest.h>
#include <wx/window.h>

#include <string>

#include "toolkit/wx/CqxComboBox.h"
#include "toolkit/wx/CqxEdit.h"
#include "toolkit/wx/tests/GuiTest.h"

namespace apptest {

template <class Widget>
Widget* Control(wxWindow& window, int id) {
    return dynamic_cast<Widget*>(window.FindWindow(id));
}

// Types into an edit and leaves it, as the user does.
inline void Type(wxWindow& window, int id, const std::string& text) {
    auto* edit = Control<CqxEdit>(window, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->SetValue(wxString::FromUTF8(text));
    edit->OnFocusLeaving(nullptr);
    guitest::Pump();
}

// Changes an edit's text as a keystroke does, without leaving it: what follows every keystroke.
inline void TypeLive(wxWindow& window, int id, const std::string& text) {
    auto* edit = Control<CqxEdit>(window, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->SetValue(wxString::FromUTF8(text));
    guitest::Pump();
}

inline void Click(wxWindow& window, int id) {
    wxWindow* control = window.FindWindow(id);
    ASSERT_NE(control, nullptr) << id;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
    guitest::Pump();
}

// Chooses the list's item of that label; false when the list has none.
inline bool Choose(wxWindow& window, int id, const std::string& label) {
    auto* list = Control<CqxComboBox>(window, id);
    if (list == nullptr) return false;
    const int index = list->FindString(wxString::FromUTF8(label), true);
    if (index == wxNOT_FOUND) return false;
    list->SetSelection(index);
    wxCommandEvent choice(wxEVT_CHOICE, id);
    choice.SetEventObject(list);
    choice.SetInt(index);
    list->GetEventHandler()->ProcessEvent(choice);
    guitest::Pump();
    return true;
}

inline bool OkEnabled(wxWindow& dialog) { return dialog.FindWindow(wxID_OK)->IsEnabled(); }

}  // namespace apptest
