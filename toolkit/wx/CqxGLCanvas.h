// The window OpenGL draws into: a wx GL canvas made with one GLX configuration, which it keeps
// for its whole life (the pixel format of its surface, CqdglPlatform). A GL view lays it over its
// whole client area and receives its input: pointer, key, focus, cursor and context-menu events
// on the canvas are handed to the view's own handlers, so tools see one pane.
#pragma once

#include <wx/glcanvas.h>

#include "toolkit/CqdglPlatform.h"

class CqxGLCanvas : public wxGLCanvas, public CqdglSurface {
public:
    // A canvas over owner's client area, of the configuration with that id, which must be one the
    // platform chose (CqxglPlatform::ChooseConfig). IsOk is false when the canvas could not be
    // made.
    CqxGLCanvas(wxWindow* owner, int pixelFormat);
    ~CqxGLCanvas() override;

    bool IsOk() const { return m_ok; }
    int GetPixelFormat() const { return m_pixelFormat; }
    // The canvas can be drawn into: it is shown and the display has made its window.
    bool IsReady() const { return IsShownOnScreen(); }

private:
    void Forward(wxEvent& event);

    wxWindow* m_owner;
    int m_pixelFormat;
    bool m_ok = false;
};
