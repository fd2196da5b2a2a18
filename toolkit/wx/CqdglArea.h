// An OpenGL drawing area joined to a window (CqxArea): the window's GL port (CqxglDisplay) with
// the paint protocol of the program's GL views. Attaching makes the context current and lets the
// owner set up its OpenGL state (OnAttached); every paint clears and draws the scene (Clear,
// Draw) unless the pane's tool paints only its overlay, lets the tool draw its overlay
// (CqdTool::DrawOverlay) and ends the frame with a buffer swap, or a flush for a single-buffered
// format. Nothing is drawn while the context cannot be made current.
#pragma once

#include <string>

#include "core/CqdString.h"
#include "toolkit/wx/CqxArea.h"
#include "toolkit/wx/CqxglDisplay.h"

class CqdglArea : public CqxglDisplay, public CqxArea {
public:
    CqdglArea() = default;
    // Detaches (without the owner's OnBeforeDetach, whose part is gone by then: owners detach in
    // their own destructor).
    ~CqdglArea() override;

    // The window must be the area's GL canvas.
    bool Attach(wxWindow* window) override;
    // Both at least 1: makes the context current and sets the viewport.
    void Resize(int width, int height) override;
    // The pane is not used; the tool is the one that paints over the pane, or null.
    void Paint(CqdPane* pane, CqdTool* tool) override;
    void Detach() override;

    // The context class attaching uses (null or empty: the default class). Only before Attach.
    void SetContextClassName(const char* name) { m_contextClassName = CqdString(name ? name : ""); }
    const CqdString& GetContextClassName() const { return m_contextClassName; }
    // The pixel format the context class gives a new surface: what the area's canvas is made with.
    int ChooseSurfaceFormat() const;
    // Set at attach on a driver that forgets its viewport between frames: it is applied again at
    // the start of every paint.
    bool HasFixViewport() const { return m_fixViewport; }

protected:
    virtual void OnBeforeAttach() {}
    // The context is current: the owner sets up its OpenGL state.
    virtual void OnAttached() {}
    virtual void SetViewport(int width, int height);
    // The colour buffer only.
    virtual void Clear();
    virtual void Draw() = 0;
    virtual void OnBeforeDetach() {}
    // The OpenGL vendor string of the current context.
    virtual std::string GetVendor() const;

private:
    CqdString m_contextClassName;
    bool m_fixViewport = false;
};
