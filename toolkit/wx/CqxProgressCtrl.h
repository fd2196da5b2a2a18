// A progress bar: bound to a data id it shows the served integer within the served limits (a
// progress dialog's percentages); it can also be driven directly as a CqdProgressCtrl. It never
// sends anything.
#pragma once

#include <wx/gauge.h>

#include "core/CqdProgressCtrl.h"
#include "toolkit/wx/CqxWidget.h"

class CqxProgressCtrl : public CqxWidgetOf<wxGauge>, public CqdProgressCtrl {
public:
    // A range of 0 to 100.
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxGA_HORIZONTAL);

    void SetRange(int minimum, int maximum) override;
    void SetPos(int position) override;
    int GetPos() const { return m_position; }
    int GetMinimum() const { return m_minimum; }
    int GetMaximum() const { return m_maximum; }

    void OnValueUpdate() override;
    void OnUnserved() override;
    bool FillEditControl() override;

private:
    // The bar runs from 0; the range's minimum is taken off every position.
    void ApplyToBar();

    int m_minimum = 0;
    int m_maximum = 100;
    int m_position = 0;
};
