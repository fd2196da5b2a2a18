// A button that shows a colour of a data id and lets the user choose another: a click opens the
// colour chooser (CqdColorChooser) on the current colour, and a colour chosen with OK is shown and
// sent at once. While the chooser is open the button does not commit its group, although the
// focus has gone to the chooser.
#pragma once

#include <wx/control.h>

#include "core/CqdColor.h"
#include "toolkit/wx/CqxWidget.h"

class wxKeyEvent;
class wxMouseEvent;
class wxPaintEvent;

class CqxColorButton : public CqxWidgetOf<wxControl> {
public:
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);

    const CqdColor& GetColor() const { return m_color; }
    bool IsPickerOpen() const { return m_pickerOpen; }
    // What a click does: the chooser, then the choice shown and sent.
    void Click();

    void OnValueUpdate() override;
    void OnUnserved() override;
    bool FillEditControl() override;
    void OnFocusLeaving(CqdWidget* receiver) override;

    bool AcceptsFocus() const override { return true; }

protected:
    wxSize DoGetBestSize() const override;

private:
    void OnPaintEvent(wxPaintEvent& event);
    void OnMouseEvent(wxMouseEvent& event);
    void OnKeyEvent(wxKeyEvent& event);
    void OnFocusEvent(wxFocusEvent& event);

    CqdColor m_color;
    bool m_pickerOpen = false;
    bool m_pressed = false;
};
