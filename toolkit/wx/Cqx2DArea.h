// A 2D drawer joined to a window: the area owns the drawer and a back buffer, erases, lets its
// owner draw the scene and then lets the pane's tool draw its overlay. The back buffer outlives
// the paint: a tool that only changes its overlay (no full repaint) draws on the last picture
// with exclusive-or by pixel and only the buffer is copied, the scene is not drawn again. A
// printing context is drawn on directly, without the buffer. Cqx2DWnd carries an area on a plain
// toolkit window.
#pragma once

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include "core/CqdPoint.h"
#include "core/CqdRect.h"
#include "toolkit/wx/Cqx2DDraw.h"
#include "toolkit/wx/CqxArea.h"
#include "toolkit/wx/CqxView.h"
#include "toolkit/wx/CqxWnd.h"

class wxPaintEvent;
class wxEraseEvent;

class Cqx2DArea : public CqxArea {
public:
    Cqx2DArea();
    ~Cqx2DArea() override;

    Cqd2DDraw& GetDraw() { return m_draw; }
    void SetDoubleBuffer(bool on) { m_doubleBuffer = on; }
    bool IsDoubleBuffer() const { return m_doubleBuffer; }

    bool Attach(wxWindow* window) override;
    void Resize(int width, int height) override;
    // Paints the pane's client rectangle on the context the window's paint handler opened.
    void Paint(CqdPane* pane, CqdTool* tool) override;
    void Detach() override;

    // The paint of the rectangle (window coordinates) on the front context, the tool's overlay
    // last; a tool without the full-repaint flag has only its overlay drawn.
    void PaintRect(wxDC& front, const CqdRect& rect, CqdTool* tool);
    // The last picture painted through the buffer (invalid before the first buffered paint).
    wxImage GetBufferPicture();

protected:
    virtual void OnCreateHook() {}
    virtual void OnInitDrawing() {}
    virtual void OnResize(int, int) {}
    virtual void OnBeginPaint() {}
    // Fills the rectangle with the background colour, except in a buffer on black, which the
    // buffer already is.
    virtual void EraseBackground(const CqdRect& rect);
    virtual void DrawScene(Cqd2DDraw& draw) = 0;
    virtual void OnDestroyHook() {}
    virtual void OnPaintHook() {}

    // The paint handler's context for Paint; null outside a paint.
    wxDC* m_front = nullptr;
    // Added to every coordinate of the scene: a scrolled view's content lies at minus its origin.
    CqdPoint m_sceneOffset;

private:
    bool BeginBuffer(const CqdRect& rect);
    void EndBuffer(wxDC& front, const CqdRect& rect);

    Cqx2DDraw m_draw;
    bool m_doubleBuffer = true;
    wxWindow* m_window = nullptr;
    wxBitmap m_pixels;
    wxMemoryDC m_memory;
};

// A scrolling view with an area: the scene is drawn in the view's logical coordinates.
class Cqx2DView : public CqxView, public Cqx2DArea {
public:
    Cqx2DView();
    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);
    ~Cqx2DView() override;

protected:
    // Where logical (0, 0) lies in the window; the scroll origin negated by default.
    virtual CqdPoint GetSceneOffset() const;

private:
    void OnPaintEvent(wxPaintEvent& event);
    void OnSize2D(wxSizeEvent& event);
};

class Cqx2DWnd : public CqxWnd, public Cqx2DArea {
public:
    Cqx2DWnd();
    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);
    ~Cqx2DWnd() override;

private:
    void OnPaintEvent(wxPaintEvent& event);
    void OnSize2D(wxSizeEvent& event);
};
