// A small button that is only an icon (the pin of the floating property sheet): one icon while up,
// another while down. It lights up with a raised frame while the pointer is over it (it holds the
// pointer captured meanwhile, to see it leave), shows a sunken frame while down or pressed, and a
// click sends its command id to its parent as a button event.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>

class wxMouseCaptureLostEvent;
class wxMouseEvent;
class wxPaintEvent;

class CtkIconButton : public wxControl {
public:
    CtkIconButton();

    // The icons of the program's resources, by the low 16 bits of their ids; the button is shown
    // at once in the rectangle.
    bool Create(wxWindow* parent, int normalIconId, int downIconId, const wxRect& rect, int commandId);

    // Redraws at once when the state changes.
    void SetDown(bool down);
    bool IsDown() const { return m_down; }
    bool IsHot() const { return m_hot; }
    bool IsPressed() const { return m_pressed; }
    const wxBitmap& GetShownIcon() const { return m_down ? m_downIcon : m_normalIcon; }

private:
    void RedrawNow();
    void OnPaintEvent(wxPaintEvent& event);
    void OnMotionEvent(wxMouseEvent& event);
    void OnButtonEvent(wxMouseEvent& event);
    void OnCaptureLostEvent(wxMouseCaptureLostEvent& event);

    wxBitmap m_normalIcon;
    wxBitmap m_downIcon;
    bool m_down = false;
    bool m_hot = false;
    bool m_pressed = false;
};
