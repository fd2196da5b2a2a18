/*
 * Shows a served value as plain text: OnValueUpdate reads the update control, the derived class's
 * FormatValue turns it into a string, and ShowText stores and displays it.
 */
#include "toolkit/wx/CqxStatic.h"

#include "core/CqdDataControl.h"
#include "toolkit/wx/CqxEdit.h"
#include "toolkit/wx/CtkWxText.h"

bool CqxStatic::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style) {
    return wxStaticText::Create(parent, id, wxEmptyString, position, size, style);
}

void CqxStatic::ShowText(const CqdString& text) {
    m_shownText = text;
    // SetLabelText escapes each "&" for the label, while m_shownText keeps the text unescaped.
    SetLabelText(CtkWxString(text));
}

void CqxStatic::OnValueUpdate() {
    const CqdDataControl& control = GetUpdateControl();
    // An unserved value clears the text instead of being formatted, so no earlier number stays on
    // show.
    ShowText(control.IsUnserved() ? CqdString() : FormatValue(control));
}

void CqxStatic::OnUnserved() { ShowText(CqdString()); }

bool CqxStatic::FillEditControl() { return false; }

bool CqxStatic::TakeFocus() { return false; }

CqdString CqxStaticInteger::FormatValue(const CqdDataControl& control) { return CqxFormatInteger(control); }

bool CqxStaticInteger::ParseText(const CqdString& text, CqdDataControl& control) {
    return CqxParseInteger(text, control);
}

CqdString CqxStaticString::FormatValue(const CqdDataControl& control) { return CqxFormatString(control); }

bool CqxStaticString::ParseText(const CqdString& text, CqdDataControl& control) {
    return CqxParseString(text, control);
}
