/*
 * Keeps one image, its zoom and its scroll position in step. The explicit zoom steps first store
 * the image point in the middle of the client area, then change the zoom, then set new scroll
 * sizes and scroll that point back to the middle. The reverse order would measure the middle with
 * the new zoom. Painting and tool coordinates both take the centring from the same helper, so a
 * pane point and the pixel drawn there agree.
 */
#include "toolkit/wx/CqdImage2DView.h"

#include <algorithm>

#include "image/CqdImage.h"

// The zoom carries over to the new image, so the scroll sizes must be worked out again from it. A
// null image counts as 0 by 0.
void CqdImage2DView::SetImage(const CqdImage* image) {
    m_image = image;
    const CqdSize zoomed = GetZoomedSize();
    SetScrollSize(zoomed.cx, zoomed.cy);
    Invalidate();
}

void CqdImage2DView::ImageSize(int& width, int& height) const {
    const CqdImage* image = GetImage();
    width = image ? image->width : 0;
    height = image ? image->height : 0;
}

CqdSize CqdImage2DView::GetZoomedSize() const {
    int width = 0, height = 0;
    ImageSize(width, height);
    return m_zoom.GetZoomedSize(width, height);
}

CqdSize CqdImage2DView::Client() const {
    CqdRect client;
    GetClientRect(client);
    return CqdSize(client.Width(), client.Height());
}

CqdSize CqdImage2DView::Centring() const {
    if (!m_centre) return CqdSize(0, 0);
    return CqdImageZoom::CentringOffset(Client(), GetZoomedSize());
}

// Counterpart of PaneToParent: the centring is added here when drawing and subtracted there when
// reading a point. Change both together, or tools will hit beside what is painted.
CqdPoint CqdImage2DView::GetSceneOffset() const {
    const CqdPoint scrolled = Cqx2DView::GetSceneOffset();
    const CqdSize centring = Centring();
    return CqdPoint(scrolled.x + centring.cx, scrolled.y + centring.cy);
}

void CqdImage2DView::PaneToParent(CqdPoint& point) const {
    Cqx2DView::PaneToParent(point);
    const CqdSize centring = Centring();
    point.x -= centring.cx;
    point.y -= centring.cy;
}

// Stored in unzoomed image units so that it outlives a zoom change. With a 400 by 300 client at
// zoom 2, no scrolling and no centring, the middle (200, 150) becomes (100, 75).
void CqdImage2DView::StoreZoomCentre() {
    const CqdSize client = Client();
    CqdPoint middle(client.cx / 2, client.cy / 2);
    PaneToParent(middle);
    m_centreX = middle.x / m_zoom.GetZoom();
    m_centreY = middle.y / m_zoom.GetZoom();
}

// Takes image units, not zoomed ones. Going on to zoom 4 with (100, 75) and a 400 by 300 client
// gives (400, 300), so the origin becomes (200, 150). The scroll sizes are set first, so that the
// origin is applied to the new extent.
void CqdImage2DView::UpdateAndScroll(double x, double y) {
    const CqdSize zoomed = GetZoomedSize();
    SetScrollSize(zoomed.cx, zoomed.cy);
    const CqdSize client = Client();
    const int px = static_cast<int>(x * m_zoom.GetZoom());
    const int py = static_cast<int>(y * m_zoom.GetZoom());
    SetOrigin(CqdPoint(px - client.cx / 2, py - client.cy / 2));
    Invalidate();
}

void CqdImage2DView::ZoomIn() {
    int w = 0, h = 0;
    ImageSize(w, h);
    StoreZoomCentre();
    m_zoom.ZoomIn(w, h);
    UpdateAndScroll(m_centreX, m_centreY);
}

void CqdImage2DView::ZoomOut() {
    int w = 0, h = 0;
    ImageSize(w, h);
    StoreZoomCentre();
    m_zoom.ZoomOut(w, h);
    UpdateAndScroll(m_centreX, m_centreY);
}

void CqdImage2DView::ZoomBy(double factor) {
    int w = 0, h = 0;
    ImageSize(w, h);
    StoreZoomCentre();
    if (m_zoom.ZoomBy(factor, w, h)) UpdateAndScroll(m_centreX, m_centreY);
}

// The axis with the larger movement decides, and the vertical one on a tie; its sign picks the
// direction. A drag of (30, -10) gives factor 1.3, and (10, -50) gives 0.5.
void CqdImage2DView::ZoomByDrag(const CqdPoint& delta) {
    const int d = std::abs(delta.x) > std::abs(delta.y) ? delta.x : delta.y;
    ZoomBy(1 + d * 0.01);
}

// No middle point is stored or restored here, and the window is left alone when the zoom object
// reports false.
void CqdImage2DView::ZoomToFit() {
    int w = 0, h = 0;
    ImageSize(w, h);
    if (m_zoom.ZoomToFit(Client(), w, h)) {
        const CqdSize zoomed = GetZoomedSize();
        SetScrollSize(zoomed.cx, zoomed.cy);
        Invalidate();
    }
}

void CqdImage2DView::ZoomOne() {
    StoreZoomCentre();
    m_zoom.ZoomOne();
    UpdateAndScroll(m_centreX, m_centreY);
}

void CqdImage2DView::CentreImage() {
    int w = 0, h = 0;
    ImageSize(w, h);
    UpdateAndScroll(w / 2, h / 2);
}

void CqdImage2DView::ZoomToRect(const CqdRect& rect) {
    CqdRect r = rect;
    r.NormalizeRect();
    if (r.Width() == 0 || r.Height() == 0) return;
    int w = 0, h = 0;
    ImageSize(w, h);
    // The rectangle is in zoomed coordinates, so its middle is divided by the old zoom before
    // ZoomToRect changes it. At zoom 2, left 100 and width 100 give 75.
    m_centreX = (r.left + r.Width() / 2) / m_zoom.GetZoom();
    m_centreY = (r.top + r.Height() / 2) / m_zoom.GetZoom();
    if (m_zoom.ZoomToRect(r, Client(), w, h)) UpdateAndScroll(m_centreX, m_centreY);
}

bool CqdImage2DView::HandleCommand(int32_t, int32_t param) {
    if (param == kZoomToFitItem)
        ZoomToFit();
    else if (param == kZoomOneItem)
        ZoomOne();
    else
        return false;
    return true;
}

bool CqdImage2DView::HandleUpdate(int32_t, int32_t param) {
    if (param != kZoomToFitItem && param != kZoomOneItem) return false;
    SetCommandEnabled(true);
    return true;
}

int CqdImage2DView::Pick(const CqdPoint&, std::vector<int>&) { return -1; }

void CqdImage2DView::SelectInRect(const CqdRect& rect) { ZoomToRect(rect); }

void CqdImage2DView::EraseBackground(const CqdRect& rect) {
    // For an image of 200 by 100 and the rectangle (-50, -20) to (250, 170), the bands are 20 high
    // above, 70 high below, and 50 wide at the left and right between rows 0 and 100. The image
    // area itself is not filled.
    const CqdSize zoomed = GetZoomedSize();
    if (zoomed.cx >= rect.Width() && zoomed.cy >= rect.Height()) return;
    Cqd2DDraw& draw = GetDraw();
    const CqdColor background = draw.GetBackgroundColor();
    // The four bands of the rectangle around the image.
    const CqdRect bands[] = {
        CqdRect(rect.left, rect.top, rect.right, std::min(rect.bottom, 0)),
        CqdRect(rect.left, std::max(rect.top, zoomed.cy), rect.right, rect.bottom),
        CqdRect(rect.left, std::max(rect.top, 0), std::min(rect.right, 0), std::min(rect.bottom, zoomed.cy)),
        CqdRect(std::max(rect.left, zoomed.cx), std::max(rect.top, 0), rect.right, std::min(rect.bottom, zoomed.cy)),
    };
    // A band on a side where the image reaches past the rectangle comes out with no or negative
    // size and is dropped.
    for (const CqdRect& band : bands)
        if (band.Width() > 0 && band.Height() > 0) draw.FillSolidRect(band, background);
}

void CqdImage2DView::DrawScene(Cqd2DDraw& draw) {
    const CqdSize client = Client();
    // The pane's corner in image coordinates; it is negative while the image is centred with a
    // margin.
    CqdPoint topLeft(0, 0);
    PaneToParent(topLeft);
    const CqdRect visible(topLeft.x, topLeft.y, topLeft.x + client.cx, topLeft.y + client.cy);
    draw.DrawImageZoomed(m_zoom.GetZoom(), visible, GetImage());
}
