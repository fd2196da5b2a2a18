/*
 * Fits a position between a minimum and a maximum onto a wxGauge, which counts from 0: the setters
 * and served updates store new numbers, then ApplyToBar passes them to the bar.
 */
#include "toolkit/wx/CqxProgressCtrl.h"

#include <algorithm>
#include <cstdint>

#include "core/CqdDataControl.h"

bool CqxProgressCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style) {
    return wxGauge::Create(parent, id, 100, position, size, style);
}

void CqxProgressCtrl::ApplyToBar() {
    // Widened to 64 bits so the subtraction cannot overflow; an empty or reversed range becomes 1.
    // With 20 to 70 and position 45, the bar gets range 50 and value 25.
    const int64_t range = std::clamp<int64_t>(int64_t{m_maximum} - m_minimum, 1, INT32_MAX);
    wxGauge::SetRange(static_cast<int>(range));
    wxGauge::SetValue(static_cast<int>(std::clamp<int64_t>(int64_t{m_position} - m_minimum, 0, range)));
}

void CqxProgressCtrl::SetRange(int minimum, int maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
    ApplyToBar();
}

void CqxProgressCtrl::SetPos(int position) {
    m_position = position;
    ApplyToBar();
}

void CqxProgressCtrl::OnValueUpdate() {
    const CqdDataControl& control = GetUpdateControl();
    // The value is kept as served; only the bar's copy is clamped.
    m_position = control.IsUnserved() ? 0 : control.GetInt();
    if (control.HasLimits()) {
        m_minimum = control.GetIntMin();
        m_maximum = control.GetIntMax();
    }
    ApplyToBar();
}

void CqxProgressCtrl::OnUnserved() { SetPos(0); }

bool CqxProgressCtrl::FillEditControl() { return false; }
