#include "toolkit/wx/CqxGLCanvas.h"

#include <GL/glx.h>

namespace {

wxGLAttributes ConfigAttributes(int pixelFormat) {
    wxGLAttributes attributes;
    // A configuration id selects that configuration alone.
    attributes.AddAttribute(GLX_FBCONFIG_ID);
    attributes.AddAttribute(pixelFormat);
    attributes.EndList();
    return attributes;
}

const wxEventType kForwarded[] = {
    wxEVT_LEFT_DOWN,    wxEVT_LEFT_UP,       wxEVT_LEFT_DCLICK,        wxEVT_MIDDLE_DOWN,
    wxEVT_MIDDLE_UP,    wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DOWN,         wxEVT_RIGHT_UP,
    wxEVT_RIGHT_DCLICK, wxEVT_MOTION,        wxEVT_MOUSEWHEEL,         wxEVT_KEY_DOWN,
    wxEVT_KEY_UP,       wxEVT_CHAR,          wxEVT_SET_FOCUS,          wxEVT_KILL_FOCUS,
    wxEVT_SET_CURSOR,   wxEVT_CONTEXT_MENU,  wxEVT_MOUSE_CAPTURE_LOST,
};

}  // namespace

CqxGLCanvas::CqxGLCanvas(wxWindow* owner, int pixelFormat)
    // Tab, Enter and the arrows belong to the tools, as on the owner.
    : wxGLCanvas(owner, ConfigAttributes(pixelFormat), wxID_ANY, wxPoint(0, 0), owner->GetClientSize(),
                 wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      m_owner(owner),
      m_pixelFormat(pixelFormat) {
    m_ok = GetXVisualInfo() != nullptr;
    if (!m_ok) return;
    // The canvas paints every pixel itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    for (wxEventType type : kForwarded) Bind(type, &CqxGLCanvas::Forward, this);
}

CqxGLCanvas::~CqxGLCanvas() {
    if (m_ok)
        for (wxEventType type : kForwarded) Unbind(type, &CqxGLCanvas::Forward, this);
}

void CqxGLCanvas::Forward(wxEvent& event) {
    // The canvas lies at the owner's client origin, so positions need no change.
    if (!m_owner->GetEventHandler()->ProcessEvent(event)) event.Skip();
}
