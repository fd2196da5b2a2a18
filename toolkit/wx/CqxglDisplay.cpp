/*
 * Keeps the canvas pointer and the port's attachment in step: one canvas at a time, taken by
 * Attach and given up by Detach or the destructor.
 */
#include "toolkit/wx/CqxglDisplay.h"

#include "toolkit/wx/CqxGLCanvas.h"
#include "toolkit/wx/CqxglPlatform.h"

CqxglDisplay::CqxglDisplay() : CqdglPort(CqxglPlatform::Instance()) {}

CqxglDisplay::~CqxglDisplay() { Detach(); }

bool CqxglDisplay::Attach(wxWindow* window, const char* className) {
    auto* canvas = dynamic_cast<CqxGLCanvas*>(window);
    if (!canvas || !canvas->IsOk() || m_canvas) return false;
    m_canvas = canvas;
    if (!CqdglPort::Attach(canvas, className)) {
        // Cleared again so that IsAttached does not report a failed attachment.
        m_canvas = nullptr;
        return false;
    }
    return true;
}

void CqxglDisplay::Detach() {
    if (!m_canvas) return;
    CqdglPort::Detach();
    m_canvas = nullptr;
}

int CqxglDisplay::ChooseDefaultPixelFormat(CqdglSurface& surface) {
    return GetPlatform().ChoosePixelFormat(surface, CqxPixelFormatDescriptor::Default());
}
