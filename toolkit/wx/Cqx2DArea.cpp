/*
 * Paints a window's scene through one drawing object, which is pointed at either the window or an
 * off-screen bitmap. A paint event lends its device context through m_front for the length of the
 * handler; Paint then passes it to PaintRect, which picks the target, erases, draws the scene and
 * the tool, and copies the bitmap to the window. The bitmap is kept between paints, so an overlay
 * can be redrawn without the scene.
 */
#include "toolkit/wx/Cqx2DArea.h"

#include <wx/dcclient.h>

#include <algorithm>

#include "core/CqdTool.h"

Cqx2DArea::Cqx2DArea() = default;

Cqx2DArea::~Cqx2DArea() {
    // A bitmap should not be destroyed while a memory context still has it selected.
    if (m_memory.IsOk()) m_memory.SelectObject(wxNullBitmap);
}

bool Cqx2DArea::Attach(wxWindow* window) {
    m_window = window;
    OnCreateHook();
    OnInitDrawing();
    return true;
}

void Cqx2DArea::Resize(int width, int height) {
    if (width > 0 && height > 0) OnResize(width, height);
}

void Cqx2DArea::Paint(CqdPane* pane, CqdTool* tool) {
    // m_front is set only inside a paint handler, so a call from elsewhere draws nothing.
    if (!m_front || !pane) return;
    CqdRect rect;
    pane->GetClientRect(rect);
    PaintRect(*m_front, rect, tool);
}

namespace {

CqdRect Shifted(const CqdRect& rect, const CqdPoint& by) {
    return CqdRect(rect.left + by.x, rect.top + by.y, rect.right + by.x, rect.bottom + by.y);
}

}  // namespace

wxImage Cqx2DArea::GetBufferPicture() {
    if (!m_pixels.IsOk()) return wxImage();
    // What the memory context drew reaches the bitmap when the context lets go of it.
    const bool selected = m_memory.GetSelectedBitmap().IsOk();
    if (selected) m_memory.SelectObject(wxNullBitmap);
    wxImage picture = m_pixels.ConvertToImage();
    // Selected again only if it was before, so the next overlay paint finds the buffer as it left
    // it.
    if (selected) m_memory.SelectObject(m_pixels);
    return picture;
}

void Cqx2DArea::Detach() {
    OnDestroyHook();
    m_front = nullptr;
    m_window = nullptr;
    // The drawing object must not keep pointing at a device context that is going away.
    m_draw.Attach(nullptr);
}

void Cqx2DArea::EraseBackground(const CqdRect& rect) {
    const CqdColor background = m_draw.GetBackgroundColor();
    // BeginBuffer has already filled the area, so the default colour needs no second fill.
    if (m_doubleBuffer && background == CqdColor()) return;
    m_draw.FillSolidRect(rect, background);
}

bool Cqx2DArea::BeginBuffer(const CqdRect& rect) {
    if (rect.right <= 0 || rect.bottom <= 0 || rect.Width() <= 0 || rect.Height() <= 0) return false;
    // The bitmap grows but never shrinks, each side on its own: 800 by 600 followed by a rectangle
    // reaching 600 by 900 gives 800 by 900. It is measured by right and bottom, not by width,
    // because buffer and window share coordinates.
    if (!m_pixels.IsOk() || m_pixels.GetWidth() < rect.right || m_pixels.GetHeight() < rect.bottom) {
        // The old bitmap has to be released from the context before it is replaced.
        m_memory.SelectObject(wxNullBitmap);
        const int width = std::max(rect.right, m_pixels.IsOk() ? m_pixels.GetWidth() : 0);
        const int height = std::max(rect.bottom, m_pixels.IsOk() ? m_pixels.GetHeight() : 0);
        m_pixels = wxBitmap(width, height, 24);
        if (!m_pixels.IsOk()) return false;
    }
    if (!m_memory.GetSelectedBitmap().IsOk()) m_memory.SelectObject(m_pixels);
    if (!m_memory.IsOk()) return false;
    // The part painted starts black, as a new bitmap would.
    m_memory.DestroyClippingRegion();
    // The context lives on between paints, so the drawing state left by the last scene is reset;
    // another logical function or pen would spoil the black fill.
    m_memory.SetLogicalFunction(wxCOPY);
    m_memory.SetPen(*wxTRANSPARENT_PEN);
    m_memory.SetBrush(*wxBLACK_BRUSH);
    m_memory.DrawRectangle(rect.left, rect.top, rect.Width(), rect.Height());
    m_draw.Attach(&m_memory, &m_memory, &m_pixels);
    return true;
}

void Cqx2DArea::EndBuffer(wxDC& front, const CqdRect& rect) {
    front.Blit(rect.left, rect.top, rect.Width(), rect.Height(), &m_memory, rect.left, rect.top);
    // Pointed back at the window, so that later drawing in this paint does not land in the buffer
    // after it was copied.
    m_draw.Attach(&front);
}

void Cqx2DArea::PaintRect(wxDC& front, const CqdRect& rect, CqdTool* tool) {
    // A page is drawn directly: it has no pixels to keep, and a screen-sized bitmap copied onto
    // it would print at the screen's resolution.
    const bool printing = Cqx2DDraw::IsPrinting(front);
    if (tool && !tool->PaintsUnder()) {
        // Only the overlay changes: drawn on the last picture where there is one.
        const bool onBuffer = m_doubleBuffer && !printing && m_pixels.IsOk() && m_memory.IsOk() &&
                              m_pixels.GetWidth() >= rect.right && m_pixels.GetHeight() >= rect.bottom;
        if (onBuffer)
            m_draw.Attach(&m_memory, &m_memory, &m_pixels);
        else
            m_draw.Attach(&front);
        // The scene hooks and the erase are skipped on this path; the tool draws over whatever the
        // target already holds.
        tool->Draw(m_draw);
        if (onBuffer) EndBuffer(front, rect);
        return;
    }
    OnBeginPaint();
    OnPaintHook();
    // Attached to the window first, so there is a valid target when buffering is off, when
    // printing, or when BeginBuffer fails.
    m_draw.Attach(&front);
    const bool buffered = m_doubleBuffer && !printing && BeginBuffer(rect);
    m_draw.SetOrigin(m_sceneOffset.x, m_sceneOffset.y);
    // The rectangle is in pane coordinates and the eraser expects scene ones. With an offset of
    // (-30, -40), a pane rectangle (0, 0) to (200, 100) becomes (30, 40) to (230, 140).
    EraseBackground(Shifted(rect, CqdPoint(-m_sceneOffset.x, -m_sceneOffset.y)));
    DrawScene(m_draw);
    if (tool) tool->Draw(m_draw);
    if (buffered) EndBuffer(front, rect);
}

Cqx2DView::Cqx2DView() = default;

Cqx2DView::~Cqx2DView() { Detach(); }

bool Cqx2DView::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!CqxView::Create(parent, id, position, size, style)) return false;
    wxWindow::Bind(wxEVT_PAINT, &Cqx2DView::OnPaintEvent, this);
    wxWindow::Bind(wxEVT_SIZE, &Cqx2DView::OnSize2D, this);
    return Attach(this);
}

// Scrolling right moves the scene left, hence the negative origin. Subclasses may add their own
// shift.
CqdPoint Cqx2DView::GetSceneOffset() const {
    CqdPoint origin;
    GetOrigin(origin);
    return CqdPoint(-origin.x, -origin.y);
}

void Cqx2DView::OnPaintEvent(wxPaintEvent&) {
    wxPaintDC dc(this);
    // The context is local to this handler, so the pointer is cleared before it is destroyed. The
    // offset is read once, which keeps the erase and the scene on the same scroll position.
    m_front = &dc;
    m_sceneOffset = GetSceneOffset();
    Paint(this, GetTool());
    m_front = nullptr;
}

void Cqx2DView::OnSize2D(wxSizeEvent& event) {
    // Skipping lets the other size handlers of the window, such as its scrolling, receive the
    // event too.
    event.Skip();
    Resize(event.GetSize().x, event.GetSize().y);
}

Cqx2DWnd::Cqx2DWnd() = default;

Cqx2DWnd::~Cqx2DWnd() { Detach(); }

bool Cqx2DWnd::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style) {
    // Painting fills every pixel itself: no erase beforehand.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!CqxWnd::Create(parent, id, position, size, style)) return false;
    wxWindow::Bind(wxEVT_PAINT, &Cqx2DWnd::OnPaintEvent, this);
    wxWindow::Bind(wxEVT_SIZE, &Cqx2DWnd::OnSize2D, this);
    return Attach(this);
}

// Unlike the view, this window computes no scene offset before painting.
void Cqx2DWnd::OnPaintEvent(wxPaintEvent&) {
    wxPaintDC dc(this);
    m_front = &dc;
    Paint(this, GetTool());
    m_front = nullptr;
}

void Cqx2DWnd::OnSize2D(wxSizeEvent& event) {
    event.Skip();
    Resize(event.GetSize().x, event.GetSize().y);
}
