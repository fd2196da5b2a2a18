// Static texts bound to a data id: they show the served value and never send (a progress dialog's
// percentages and times, a dialog's computed sizes). They cannot take the focus.
#pragma once

#include <wx/stattext.h>

#include "core/CqdString.h"
#include "toolkit/wx/CqxWidget.h"

class CqdDataControl;

class CqxStatic : public CqxWidgetOf<wxStaticText> {
public:
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);

    // The text last written.
    const CqdString& GetShownText() const { return m_shownText; }
    // Writes the text as it stands (an "&" is no mnemonic here).
    void ShowText(const CqdString& text);

    void OnValueUpdate() override;
    void OnUnserved() override;
    bool FillEditControl() override;

    virtual CqdString FormatValue(const CqdDataControl& control) = 0;
    virtual bool ParseText(const CqdString& text, CqdDataControl& control) = 0;

protected:
    bool TakeFocus() override;

private:
    CqdString m_shownText;
};

class CqxStaticInteger : public CqxStatic {
public:
    CqdString FormatValue(const CqdDataControl& control) override;
    bool ParseText(const CqdString& text, CqdDataControl& control) override;
};

class CqxStaticString : public CqxStatic {
public:
    CqdString FormatValue(const CqdDataControl& control) override;
    bool ParseText(const CqdString& text, CqdDataControl& control) override;
};
