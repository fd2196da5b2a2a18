// Edit fields bound to a data id: they show what the serving kernel puts in the update control
// and send what the user typed. Without live update a value is sent when the focus leaves the
// field, and only when its text differs from the text last shown; with live update every change
// is sent at once. A read-only field never sends. The subclasses read and write the value as an
// integer, a real number with a number of decimals, or a text.
//
// Numbers are read from the leading number of the text ("640px" is 640, "1e3" is 1000, text
// without a number is 0); a number that does not fit its type, "nan" and "inf" are refused: they
// are not sent and the field shows its value again, selected.
#pragma once

#include <wx/textctrl.h>

#include "core/CqdEditableMantissa.h"
#include "core/CqdString.h"
#include "toolkit/wx/CqxWidget.h"

class CqdDataControl;

// The value of a control as a text and back, shared by the edits and the static texts.
CqdString CqxFormatInteger(const CqdDataControl& control);
bool CqxParseInteger(const CqdString& text, CqdDataControl& control);
CqdString CqxFormatString(const CqdDataControl& control);
bool CqxParseString(const CqdString& text, CqdDataControl& control);

class CqxEdit : public CqxWidgetOf<wxTextCtrl> {
public:
    CqxEdit();
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);

    void SetLiveUpdate(bool live) { m_liveUpdate = live; }
    bool GetLiveUpdate() const { return m_liveUpdate; }
    // The text the field was last given to show.
    const CqdString& GetShownText() const { return m_shownText; }

    void OnValueUpdate() override;
    void OnUnserved() override;
    bool SelectContents() override;
    bool FillEditControl() override;
    bool HasPendingEdit() override;
    void OnFocusLeaving(CqdWidget* receiver) override;

    // The served value as the field's text.
    virtual CqdString FormatValue(const CqdDataControl& control) = 0;
    // The text into the control about to be sent; false refuses the text.
    virtual bool ParseText(const CqdString& text, CqdDataControl& control) = 0;

private:
    void ShowText(const CqdString& text);
    void OnTextEvent(wxCommandEvent& event);

    CqdString m_shownText;
    bool m_liveUpdate = false;
};

class CqxIntegerEdit : public CqxEdit {
public:
    CqdString FormatValue(const CqdDataControl& control) override;
    bool ParseText(const CqdString& text, CqdDataControl& control) override;
};

class CqxDoubleEdit : public CqxEdit {
public:
    // A negative number of decimals is ignored.
    void SetDecimals(int decimals) { m_mantissa.SetPrecision(decimals); }
    int GetDecimals() const { return m_mantissa.GetPrecision(); }

    CqdString FormatValue(const CqdDataControl& control) override;
    bool ParseText(const CqdString& text, CqdDataControl& control) override;

private:
    CqdEditableMantissa m_mantissa;
};

class CqxStringEdit : public CqxEdit {
public:
    CqdString FormatValue(const CqdDataControl& control) override;
    bool ParseText(const CqdString& text, CqdDataControl& control) override;
};
