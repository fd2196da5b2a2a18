/*
 * Keeps a text field and a served value in step. A served value is formatted by the subclass and
 * remembered in m_shownText, and the field's text is parsed for sending only when it differs from
 * that memory. Sends start from a text change with live update on, or from the focus leaving the
 * field. The code rewrites the field with ChangeValue, which raises no wxEVT_TEXT, so showing a
 * value does not send it back.
 */
#include "toolkit/wx/CqxEdit.h"

#include <cstring>

#include "core/CqdDataControl.h"
#include "toolkit/CtkNumberText.h"
#include "toolkit/wx/CtkWxText.h"

CqxEdit::CqxEdit() = default;

bool CqxEdit::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style) {
    if (!wxTextCtrl::Create(parent, id, wxEmptyString, position, size, style)) return false;
    wxTextCtrl::Bind(wxEVT_TEXT, &CqxEdit::OnTextEvent, this);
    BindFocusLoss();
    return true;
}

void CqxEdit::ShowText(const CqdString& text) {
    // Compared as narrow text, byte by byte: only a real difference rewrites the field, so the
    // caret and the selection stay where the user left them.
    if (std::strcmp(CtkQdString(GetValue()).GetMultiByte(), text.GetMultiByte()) != 0) ChangeValue(CtkWxString(text));
}

// The read-only state is touched only when the refresh flags ask for it. An unserved control
// leaves m_shownText empty, which blanks the field.
void CqxEdit::OnValueUpdate() {
    const CqdDataControl& control = GetUpdateControl();
    if (control.GetRequestFlags() & kRefreshReadOnly) SetEditable(!control.IsReadOnly());
    m_shownText.Empty();
    if (!control.IsUnserved()) m_shownText = FormatValue(control);
    ShowText(m_shownText);
}

void CqxEdit::OnUnserved() {
    m_shownText.Empty();
    ChangeValue(wxEmptyString);
    SelectContents();
}

bool CqxEdit::SelectContents() {
    // Selecting everything puts the caret at the end, in view.
    SelectAll();
    return true;
}

bool CqxEdit::HasPendingEdit() { return IsEditable() && CtkQdString(GetValue()) != m_shownText; }

// False means there is nothing to send: the field is read-only, its text equals the shown one, or
// the subclass refused it. With "50" shown, typing "640px" in an integer field puts 640 into the
// edit control.
bool CqxEdit::FillEditControl() {
    if (!IsEditable()) return false;
    const CqdString text = CtkQdString(GetValue());
    if (std::strcmp(text.GetMultiByte(), m_shownText.GetMultiByte()) == 0) return false;
    if (ParseText(text, GetEditControl())) return true;
    // A refused text goes back to the value the field showed, ready to be typed over.
    ChangeValue(CtkWxString(m_shownText));
    SelectContents();
    return false;
}

void CqxEdit::OnTextEvent(wxCommandEvent& event) {
    event.Skip();
    if (m_liveUpdate) SendValue();
    SetItemsDirty(true);
}

// The value is sent first, so the group is committed after the user's last edit.
void CqxEdit::OnFocusLeaving(CqdWidget* receiver) {
    SendValue();
    CommitGroup(receiver);
}

CqdString CqxFormatInteger(const CqdDataControl& control) {
    CqdString text;
    text.Format("%d", control.GetInt());
    return text;
}

bool CqxParseInteger(const CqdString& text, CqdDataControl& control) {
    int32_t value = 0;
    if (!CtkTextToInt(text, value)) return false;
    control.SetInt(value);
    return true;
}

CqdString CqxFormatString(const CqdDataControl& control) { return control.GetString(); }

bool CqxParseString(const CqdString& text, CqdDataControl& control) {
    control.SetString(text);
    return true;
}

CqdString CqxIntegerEdit::FormatValue(const CqdDataControl& control) { return CqxFormatInteger(control); }

bool CqxIntegerEdit::ParseText(const CqdString& text, CqdDataControl& control) {
    return CqxParseInteger(text, control);
}

CqdString CqxDoubleEdit::FormatValue(const CqdDataControl& control) {
    CqdString text;
    // With a two-decimal format 0.123 shows as "0.12". Left untouched, that text compares equal in
    // FillEditControl, so the hidden digits are not overwritten.
    text.Format(m_mantissa.GetFormat().GetMultiByte(), control.GetDouble());
    return text;
}

bool CqxDoubleEdit::ParseText(const CqdString& text, CqdDataControl& control) {
    double value = 0.0;
    if (!CtkTextToDouble(text, value)) return false;
    control.SetDouble(value);
    return true;
}

CqdString CqxStringEdit::FormatValue(const CqdDataControl& control) { return CqxFormatString(control); }

bool CqxStringEdit::ParseText(const CqdString& text, CqdDataControl& control) { return CqxParseString(text, control); }
