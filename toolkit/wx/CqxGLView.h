// The toolkit view of an OpenGL window: a view (CqxView, a pane with its tool) whose client area
// is a GL canvas with the area's pixel format (CqdglArea). The area attaches once the canvas is
// on screen (a GL context can only be made current on a window the display has made), at the
// first paint or resize from then on, and detaches when the view is destroyed. Derived views
// draw the scene in Draw and set their OpenGL state up in OnAttached.
//
// Each view gets its own rendering context and list space (the default context class); a view
// that should share sets a context class name (SetContextClassName) before it is created.
#pragma once

#include "toolkit/wx/CqdglArea.h"
#include "toolkit/wx/CqxView.h"

class CqxGLCanvas;
class wxPaintEvent;
class wxSizeEvent;
class wxWindowDestroyEvent;

// An identifier of a GL view, -1 until its owner gives it one.
class CqdGLView {
public:
    int GetGLViewId() const { return m_glViewId; }
    void SetGLViewId(int id) { m_glViewId = id; }

private:
    int m_glViewId = -1;
};

class CqxGLView : public CqxView, public CqdglArea, public CqdGLView {
public:
    CqxGLView();
    // False when the view or its canvas cannot be made (the display offers no suitable pixel
    // format).
    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);
    ~CqxGLView() override;

    CqxGLCanvas* GetGLCanvas() const { return m_canvas; }
    // Attaches the area when the canvas is on screen and the area is not attached yet; true when
    // it is attached afterwards. A view whose attach failed once does not try again.
    bool EnsureAttached();

    // The canvas covers the view: it is what is repainted.
    void Invalidate() override;
    void InvalidateRect(const CqdRect* rect) override;
    void Redraw(const CqdRect* rect) override;

protected:
    // The paint of the canvas: the area's paint with the tool that paints over this pane.
    virtual void OnDraw();

private:
    void OnCanvasPaint(wxPaintEvent& event);
    void OnViewSize(wxSizeEvent& event);
    void OnViewDestroy(wxWindowDestroyEvent& event);

    CqxGLCanvas* m_canvas = nullptr;
    bool m_attachFailed = false;
};
