#include "toolkit/wx/CqxSlider.h"

#include "core/CqdDataControl.h"

bool CqxSlider::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style) {
    if (!wxSlider::Create(parent, id, 0, 0, 100, position, size, style)) return false;
    // The end of a move: the thumb let go, a key or a page step. A drag reports each step first.
    wxSlider::Bind(wxEVT_SCROLL_CHANGED, &CqxSlider::OnScrollEvent, this);
    wxSlider::Bind(wxEVT_SCROLL_THUMBTRACK, &CqxSlider::OnScrollEvent, this);
    BindFocusLoss();
    return true;
}

void CqxSlider::OnValueUpdate() {
    const CqdDataControl& control = GetUpdateControl();
    const int position = control.IsUnserved() ? 0 : control.GetInt();
    if (control.HasLimits()) {
        const int32_t minimum = control.GetIntMin();
        const int32_t maximum = control.GetIntMax();
        // The toolkit takes no empty range; such limits leave the range as it was.
        if (minimum < maximum) SetRange(minimum, maximum);
        // A tick every tenth of the range; a range under ten positions shows none.
        m_tickFrequency = static_cast<int>((int64_t{maximum} - minimum + 1) / 10);
        if (m_tickFrequency > 0)
            SetTickFreq(m_tickFrequency);
        else
            ClearTicks();
    }
    SetValue(position);
}

bool CqxSlider::FillEditControl() {
    GetEditControl().SetInt(GetValue());
    return true;
}

void CqxSlider::OnScrollEvent(wxScrollEvent& event) {
    event.Skip();
    if (event.GetEventType() == wxEVT_SCROLL_CHANGED || m_liveUpdate) SendValue();
}
