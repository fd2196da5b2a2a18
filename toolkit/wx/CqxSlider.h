// A slider bound to an integer data id. The served limits become its range, with a tick every
// tenth of it; its position is sent when the user ends a move (the thumb let go, a key or a page
// step), or at every step of a drag with live update.
#pragma once

#include <wx/slider.h>

#include "toolkit/wx/CqxWidget.h"

class wxScrollEvent;

class CqxSlider : public CqxWidgetOf<wxSlider> {
public:
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxSL_HORIZONTAL | wxSL_AUTOTICKS);

    void SetLiveUpdate(bool live) { m_liveUpdate = live; }
    // Positions between two ticks; 0 shows none.
    int GetTickFrequency() const { return m_tickFrequency; }

    void OnValueUpdate() override;
    bool FillEditControl() override;

private:
    void OnScrollEvent(wxScrollEvent& event);

    bool m_liveUpdate = false;
    int m_tickFrequency = 0;
};
