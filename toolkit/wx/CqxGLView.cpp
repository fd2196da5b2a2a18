/*
 * Lays a GL canvas over the view's client area and attaches the area once the canvas can be drawn
 * into. Create makes the canvas and binds the handlers; paint and resize events then try
 * EnsureAttached until it succeeds or Attach fails. Repaint requests go to the canvas, whose paint
 * event leads through OnCanvasPaint and OnDraw to the area's Paint.
 */
#include "toolkit/wx/CqxGLView.h"

#include <wx/dcclient.h>

#include "core/CqdTool.h"
#include "toolkit/wx/CqxGLCanvas.h"

CqxGLView::CqxGLView() = default;

CqxGLView::~CqxGLView() {
    // The window-system window outlives this part of the object: what it still sends must not
    // reach it.
    if (m_canvas) {
        m_canvas->Unbind(wxEVT_PAINT, &CqxGLView::OnCanvasPaint, this);
        wxWindow::Unbind(wxEVT_SIZE, &CqxGLView::OnViewSize, this);
        wxWindow::Unbind(wxEVT_DESTROY, &CqxGLView::OnViewDestroy, this);
    }
    CqdglArea::Detach();
}

bool CqxGLView::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style) {
    if (!CqxView::Create(parent, id, position, size, style | wxCLIP_CHILDREN)) return false;
    // The canvas paints every pixel: the view itself is never erased.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const int format = ChooseSurfaceFormat();
    if (format <= 0) return false;
    m_canvas = new CqxGLCanvas(this, format);
    if (!m_canvas->IsOk()) {
        m_canvas->Destroy();
        // The null pointer tells the other methods and the destructor that no handlers were bound.
        m_canvas = nullptr;
        return false;
    }
    m_canvas->Bind(wxEVT_PAINT, &CqxGLView::OnCanvasPaint, this);
    wxWindow::Bind(wxEVT_SIZE, &CqxGLView::OnViewSize, this);
    wxWindow::Bind(wxEVT_DESTROY, &CqxGLView::OnViewDestroy, this);
    return true;
}

bool CqxGLView::EnsureAttached() {
    if (IsAttached()) return true;
    if (!m_canvas || m_attachFailed || !m_canvas->IsReady()) return false;
    if (!Attach(m_canvas)) {
        // Remembered so that later paints and resizes do not repeat the failed attach.
        m_attachFailed = true;
        return false;
    }
    const wxSize client = m_canvas->GetClientSize();
    // Size events before the attach did not reach the area, so it gets the current size here.
    Resize(client.x, client.y);
    return true;
}

void CqxGLView::Invalidate() {
    if (m_canvas) m_canvas->Refresh(false);
}

void CqxGLView::InvalidateRect(const CqdRect* rect) {
    if (!m_canvas) return;
    if (!rect) {
        m_canvas->Refresh(false);
        return;
    }
    const wxRect area(rect->left, rect->top, rect->Width(), rect->Height());
    m_canvas->Refresh(false, &area);
}

void CqxGLView::Redraw(const CqdRect* rect) {
    InvalidateRect(rect);
    if (m_canvas) m_canvas->Update();
}

void CqxGLView::OnDraw() {
    CqdTool* tool = GetTool();
    Paint(this, tool ? tool->GetToolForPane(this) : nullptr);
}

void CqxGLView::OnCanvasPaint(wxPaintEvent&) {
    // wx needs a paint DC made in the paint handler even when the area is not attached and nothing
    // is drawn.
    wxPaintDC dc(m_canvas);
    if (EnsureAttached()) OnDraw();
}

void CqxGLView::OnViewSize(wxSizeEvent& event) {
    event.Skip();
    if (!m_canvas) return;
    const wxSize client = GetClientSize();
    m_canvas->SetSize(0, 0, client.x, client.y);
    if (IsAttached())
        Resize(client.x, client.y);
    else
        EnsureAttached();
}

// Destroy events travel up from child windows, so the canvas's own can arrive here too; only the
// view's own event detaches the area.
void CqxGLView::OnViewDestroy(wxWindowDestroyEvent& event) {
    event.Skip();
    // While the derived view is whole, so that it can let go of its OpenGL objects.
    if (event.GetEventObject() == this) Detach();
}
