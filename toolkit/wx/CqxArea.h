// The drawing back end attached to a toolkit window: GDI-style 2D drawing or an OpenGL context.
// The window class that owns it attaches it once the window exists, tells it every new size and
// lets it paint: the content first, then the overlay of the tool (a 2D area through the tool's
// Draw with its drawer, an OpenGL area through DrawOverlay).
#pragma once

class CqdPane;
class CqdTool;
class wxWindow;

class CqxArea {
public:
    virtual ~CqxArea() = default;

    // True when the area could attach itself to the window.
    virtual bool Attach(wxWindow* window) = 0;
    // Implementations do nothing unless both are at least 1.
    virtual void Resize(int width, int height) = 0;
    // The tool may be null.
    virtual void Paint(CqdPane* pane, CqdTool* tool) = 0;
    virtual void Detach() = 0;
};
