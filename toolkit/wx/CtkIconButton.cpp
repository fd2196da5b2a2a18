/*
 * Draws a small icon control by hand and turns pointer events into button commands. The handlers
 * change the hot, down and pressed flags and then redraw, and painting reads nothing but those
 * flags and the two icons. Pointer capture links the handlers: motion over the control takes it,
 * and motion or a release outside gives it back. A click leaves the down state alone; that changes
 * through SetDown.
 */
#include "toolkit/wx/CtkIconButton.h"

#include <wx/dcclient.h>
#include <wx/pen.h>
#include <wx/settings.h>

#include "toolkit/CtkApplication.h"
#include "toolkit/wx/CtkWxResources.h"

namespace {

wxBitmap Icon(int id) {
    const CtkApplication* application = CtkApplication::GetRunning();
    return CtkWxPicture(application ? application->GetResources().FindIcon(id & 0xFFFF) : nullptr);
}

// A one-pixel frame: one colour on the top and left sides, the other on the bottom and right.
void Frame(wxDC& dc, const wxRect& rect, const wxColour& topLeft, const wxColour& bottomRight) {
    // DrawLine leaves out its end point, so each line starts on the pixel the one before omitted.
    // In a 16 by 16 rectangle the last line runs from x 15 to -1 and so still paints x 0.
    dc.SetPen(wxPen(topLeft));
    dc.DrawLine(rect.GetLeft(), rect.GetBottom(), rect.GetLeft(), rect.GetTop());
    dc.DrawLine(rect.GetLeft(), rect.GetTop(), rect.GetRight(), rect.GetTop());
    dc.SetPen(wxPen(bottomRight));
    dc.DrawLine(rect.GetRight(), rect.GetTop(), rect.GetRight(), rect.GetBottom());
    dc.DrawLine(rect.GetRight(), rect.GetBottom(), rect.GetLeft() - 1, rect.GetBottom());
}

}  // namespace

CtkIconButton::CtkIconButton() = default;

bool CtkIconButton::Create(wxWindow* parent, int normalIconId, int downIconId, const wxRect& rect, int commandId) {
    m_normalIcon = Icon(normalIconId);
    m_downIcon = Icon(downIconId);
    if (!wxControl::Create(parent, commandId, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE)) return false;
    // The system no longer erases the background, so the paint handler must fill the whole area
    // itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CtkIconButton::OnPaintEvent, this);
    Bind(wxEVT_MOTION, &CtkIconButton::OnMotionEvent, this);
    Bind(wxEVT_LEFT_DOWN, &CtkIconButton::OnButtonEvent, this);
    Bind(wxEVT_LEFT_UP, &CtkIconButton::OnButtonEvent, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CtkIconButton::OnCaptureLostEvent, this);
    Show();
    return true;
}

void CtkIconButton::SetDown(bool down) {
    if (down == m_down) return;
    m_down = down;
    RedrawNow();
}

void CtkIconButton::RedrawNow() {
    Refresh();
    Update();
}

void CtkIconButton::OnPaintEvent(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    if (m_hot || m_down || m_pressed) {
        const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
        const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
        // Raised while only lit, sunken while down or pressed.
        if (m_hot && !m_down && !m_pressed)
            Frame(dc, GetClientRect(), highlight, shadow);
        else
            Frame(dc, GetClientRect(), shadow, highlight);
    }
    const wxBitmap& icon = GetShownIcon();
    if (icon.IsOk()) dc.DrawBitmap(icon, 0, 0, true);
}

void CtkIconButton::OnMotionEvent(wxMouseEvent& event) {
    // A drag that began elsewhere passes over the button without lighting it.
    if (event.LeftIsDown() && !m_hot) {
        wxWindow* capture = wxWindow::GetCapture();
        if (capture && capture != this) return;
    }
    if (HasCapture()) {
        const bool inside = GetClientRect().Contains(event.GetPosition());
        if (!inside) {
            if (m_hot) {
                m_hot = false;
                RedrawNow();
            }
            // While the left button is held the capture stays, so the release still arrives here
            // and coming back lights the button again.
            if (!event.LeftIsDown()) ReleaseMouse();
        } else if (!m_hot) {
            m_hot = true;
            RedrawNow();
        }
    } else {
        m_hot = true;
        CaptureMouse();
        RedrawNow();
    }
    event.Skip();
}

void CtkIconButton::OnButtonEvent(wxMouseEvent& event) {
    const bool inside = GetClientRect().Contains(event.GetPosition());
    if (event.GetEventType() == wxEVT_LEFT_DOWN) {
        m_pressed = true;
        // A press may come with no motion before it, so the capture may not be held yet; taking it
        // twice would need two releases.
        if (!HasCapture()) CaptureMouse();
        RedrawNow();
        return;
    }
    // Read before the flag is cleared: a release counts only if the press began here and the
    // pointer is still inside.
    const bool click = m_pressed && inside;
    m_pressed = false;
    if (!inside && HasCapture()) ReleaseMouse();
    RedrawNow();
    if (click) {
        wxCommandEvent command(wxEVT_BUTTON, GetId());
        command.SetEventObject(this);
        ProcessWindowEvent(command);
    }
}

void CtkIconButton::OnCaptureLostEvent(wxMouseCaptureLostEvent&) {
    // The capture is already gone, so it must not be released here.
    m_hot = false;
    m_pressed = false;
    RedrawNow();
}
