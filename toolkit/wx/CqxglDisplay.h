// The GL port of a window of the toolkit: it attaches to the window's GL canvas (CqxGLCanvas),
// on the GLX platform of the program's display.
#pragma once

#include "toolkit/CqdglPort.h"

class CqxGLCanvas;
class wxWindow;

class CqxglDisplay : public CqdglPort {
public:
    CqxglDisplay();
    ~CqxglDisplay() override;

    // Attaches the port to the window, which must be a GL canvas; class name as for
    // CqdglPort::Attach. False, leaving the display detached, when it cannot.
    bool Attach(wxWindow* window, const char* className);
    // Nothing when the display is not attached.
    void Detach();
    // The default format of the program's GL views (CqxPixelFormatDescriptor::Default).
    int ChooseDefaultPixelFormat(CqdglSurface& surface) override;

    // The canvas the display is attached to, or null.
    CqxGLCanvas* GetCanvas() const { return m_canvas; }
    bool IsAttached() const { return m_canvas != nullptr; }

private:
    CqxGLCanvas* m_canvas = nullptr;
};
