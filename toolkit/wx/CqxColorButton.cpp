/*
 * Paints a colour swatch by hand and makes it behave like a button. A mouse press and release,
 * Space or Return lead to Click, which runs the chooser on a copy of m_color and then stores,
 * repaints and sends the result. Served values arrive through OnValueUpdate and take the same
 * repaint path. m_pressed tracks a press across mouse events, and m_pickerOpen holds back the
 * group commit while the chooser has the focus.
 */
#include "toolkit/wx/CqxColorButton.h"

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/dcclient.h>
#include <wx/pen.h>
#include <wx/settings.h>

#include "core/CqdDataControl.h"
#include "toolkit/CqdColorChooser.h"

namespace {

wxColour ToWx(const CqdColor& color) { return wxColour(color.r, color.g, color.b); }

// The 8 by 8 checkerboard that greys a disabled button out.
const char kCheckerboard[] = {'\x55', '\xAA', '\x55', '\xAA', '\x55', '\xAA', '\x55', '\xAA'};

}  // namespace

bool CqxColorButton::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style) {
    // OnPaintEvent draws the outline itself, so wx adds no border. wxWANTS_CHARS lets Return reach
    // OnKeyEvent instead of the dialog's default button.
    if (!wxControl::Create(parent, id, position, size, style | wxBORDER_NONE | wxWANTS_CHARS)) return false;
    // Leaves the background to the paint handler, which fills the whole client area; erasing it
    // first would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxControl::Bind(wxEVT_PAINT, &CqxColorButton::OnPaintEvent, this);
    wxControl::Bind(wxEVT_LEFT_DOWN, &CqxColorButton::OnMouseEvent, this);
    wxControl::Bind(wxEVT_LEFT_UP, &CqxColorButton::OnMouseEvent, this);
    // wx requires a window that captures the mouse to handle the loss of the capture. The press is
    // forgotten, so a later release does not click.
    wxControl::Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_pressed = false; });
    wxControl::Bind(wxEVT_KEY_DOWN, &CqxColorButton::OnKeyEvent, this);
    wxControl::Bind(wxEVT_SET_FOCUS, &CqxColorButton::OnFocusEvent, this);
    wxControl::Bind(wxEVT_KILL_FOCUS, &CqxColorButton::OnFocusEvent, this);
    BindFocusLoss();
    return true;
}

wxSize CqxColorButton::DoGetBestSize() const { return FromDIP(wxSize(40, 20)); }

void CqxColorButton::Click() {
    m_pickerOpen = true;
    // The chooser works on a copy, so a cancelled choice leaves m_color as it was.
    CqdColor chosen = m_color;
    CqdColorChooser* chooser = CqdColorChooser::GetCurrent();
    if (chooser && chooser->Choose(chosen)) {
        m_color = chosen;
        Refresh();
        SendValue();
    }
    m_pickerOpen = false;
    TakeFocus();
}

void CqxColorButton::OnValueUpdate() {
    m_color = GetUpdateControl().GetColor();
    Refresh();
}

void CqxColorButton::OnUnserved() {
    m_color = CqdColor();
    Refresh();
}

bool CqxColorButton::FillEditControl() {
    GetEditControl().SetColor(m_color);
    return true;
}

void CqxColorButton::OnFocusLeaving(CqdWidget* receiver) {
    if (!m_pickerOpen) CommitGroup(receiver);
}

void CqxColorButton::OnPaintEvent(wxPaintEvent&) {
    wxPaintDC dc(this);
    wxRect rect = GetClientRect();
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT), 1));
    dc.SetBrush(wxBrush(ToWx(m_color)));
    dc.DrawRectangle(rect);
    if (HasFocus()) {
        // A dotted outline inside, in the colour's inverse so it shows on any colour.
        const CqdColor inverse(m_color.r ^ 0xFF, m_color.g ^ 0xFF, m_color.b ^ 0xFF);
        dc.SetPen(wxPen(ToWx(inverse), 1, wxPENSTYLE_DOT));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(rect.Deflate(2));
        // Deflate changed rect in place; this restores it, so the checkerboard below covers the
        // full button and not only the part inside the focus outline.
        rect.Inflate(2);
    }
    if (!IsEnabled()) {
        const wxBitmap stipple(kCheckerboard, 8, 8);
        wxBrush brush;
        brush.SetStipple(stipple);
        brush.SetStyle(wxBRUSHSTYLE_STIPPLE_MASK_OPAQUE);
        // The stipple is a one-bit pattern: the text foreground and background colours set here
        // paint its two kinds of pixel.
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
        dc.SetTextBackground(wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE));
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT), 1));
        dc.SetBrush(brush);
        dc.DrawRectangle(rect);
    }
}

void CqxColorButton::OnMouseEvent(wxMouseEvent& event) {
    if (event.GetEventType() == wxEVT_LEFT_DOWN) {
        m_pressed = true;
        TakeFocus();
        if (!HasCapture()) CaptureMouse();
        return;
    }
    const bool wasPressed = m_pressed;
    m_pressed = false;
    // The capture is released before Click, so the chooser does not open while this button still
    // holds the mouse. A release outside the button cancels the click.
    if (HasCapture()) ReleaseMouse();
    if (wasPressed && GetClientRect().Contains(event.GetPosition())) Click();
}

void CqxColorButton::OnKeyEvent(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_SPACE || event.GetKeyCode() == WXK_RETURN)
        Click();
    else
        event.Skip();
}

void CqxColorButton::OnFocusEvent(wxFocusEvent& event) {
    event.Skip();
    // The focus outline is drawn only while painting, so gaining or losing the focus needs a
    // repaint.
    Refresh();
}
