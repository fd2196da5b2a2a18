/*
 * Keeps two zooms together: the requested one, which may hold a fraction, and the one in use,
 * rounded from it. A relative step changes the request, lets ApplyZoom round it and then has
 * ClampZoom pull it into the limits. The order matters, because rounding alone can give 0 or a
 * value past the largest zoom. The fraction left in the request carries over, so small changes add
 * up across calls.
 */
#include "toolkit/CqdImageZoom.h"

#include <algorithm>
#include <cstdlib>

bool CqdImageZoom::ApplyZoom(bool exact) {
    const double previous = m_zoom;
    // The cast truncates, so adding 0.5 first rounds to the nearest step: a request of 2.6 gives
    // 3, or 2 when exact. Below 1 the steps are twentieths: 0.37 becomes 7.4, then 7.9, then 7,
    // which is 0.35.
    const double c = exact ? 0.0 : 0.5;
    if (m_requested >= 1)
        m_zoom = static_cast<double>(static_cast<int64_t>(m_requested + c));
    else
        m_zoom = static_cast<double>(static_cast<int64_t>(20 * m_requested + c)) * 0.05;
    return m_zoom != previous;
}

void CqdImageZoom::ClampZoom(int imageWidth, int imageHeight) {
    if (m_zoom < kMinZoom) m_requested = m_zoom = kMinZoom;
    if (m_zoom > kMaxZoom) m_requested = m_zoom = kMaxZoom;
    const CqdSize zoomed = GetZoomedSize(imageWidth, imageHeight);
    const int larger = std::max(imageWidth, imageHeight);
    if (larger > 0 && std::max(zoomed.cx, zoomed.cy) > kMaxExtent) {
        // Whole-number division would give zoom 0 to an image wider than the extent, and every
        // view-to-image conversion would divide by it: the steps below 1 and the least zoom stay.
        m_requested = static_cast<double>(kMaxExtent) / larger;
        ApplyZoom(true);
        if (m_zoom < kMinZoom) m_requested = m_zoom = kMinZoom;
    }
}

CqdSize CqdImageZoom::GetZoomedSize(int imageWidth, int imageHeight) const {
    if (imageWidth <= 0 || imageHeight <= 0) return CqdSize(0, 0);
    // Beyond 32 bits only matters for the extent check, which a clamped size still fails.
    const auto scaled = [this](int v) {
        // The limit is applied while the value is still a double, because converting one out of
        // range to int32_t is undefined.
        return static_cast<int32_t>(std::min<double>(static_cast<int64_t>(v * m_zoom), 2147483647.0));
    };
    return CqdSize(scaled(imageWidth), scaled(imageHeight));
}

bool CqdImageZoom::ZoomIn(int imageWidth, int imageHeight) {
    const double previous = m_zoom;
    // At exactly 1 this goes to 2, while ZoomOut, which tests for more than 1, goes to 0.95.
    m_requested += m_zoom >= 1 ? 1.0 : 0.05;
    ApplyZoom(false);
    ClampZoom(imageWidth, imageHeight);
    // Compared after clamping, so a step that the limits undo answers false.
    return m_zoom != previous;
}

bool CqdImageZoom::ZoomOut(int imageWidth, int imageHeight) {
    const double previous = m_zoom;
    m_requested -= m_zoom > 1 ? 1.0 : 0.05;
    ApplyZoom(false);
    ClampZoom(imageWidth, imageHeight);
    return m_zoom != previous;
}

bool CqdImageZoom::ZoomBy(double factor, int imageWidth, int imageHeight) {
    const double previous = m_zoom;
    m_requested *= factor;
    // The request keeps its change even when no step is reached: from 1, a factor of 1.2 leaves
    // the zoom at 1, and a further 1.3 makes the request 1.56 and the zoom 2.
    if (!ApplyZoom(false)) return false;
    ClampZoom(imageWidth, imageHeight);
    return m_zoom != previous;
}

bool CqdImageZoom::ZoomByDrag(int dx, int dy, int imageWidth, int imageHeight) {
    const int d = std::abs(dx) > std::abs(dy) ? dx : dy;
    // A drag of -100 or less gives a factor of 0 or below, which ClampZoom turns into the least
    // zoom.
    return ZoomBy(1 + d * 0.01, imageWidth, imageHeight);
}

bool CqdImageZoom::ZoomToFit(const CqdSize& client, int imageWidth, int imageHeight) {
    if (imageWidth < 1 || imageHeight < 1) return false;
    const double previous = m_zoom;
    m_requested = std::min(static_cast<double>(client.cx) / imageWidth, static_cast<double>(client.cy) / imageHeight);
    // Rounded down so that the image still fits: 300 x 200 in a client of 800 x 600 asks for 2.67
    // and gets 2.
    if (!ApplyZoom(true)) return false;
    ClampZoom(imageWidth, imageHeight);
    return m_zoom != previous;
}

void CqdImageZoom::ZoomOne() { m_requested = m_zoom = 1.0; }

bool CqdImageZoom::ZoomToRect(const CqdRect& rect, const CqdSize& client, int imageWidth, int imageHeight) {
    CqdRect r = rect;
    r.NormalizeRect();
    if (r.Width() == 0 || r.Height() == 0) return false;
    const double previous = m_zoom;
    // The rectangle is measured at the present zoom, so the ratio multiplies the request: 200 x
    // 100 in 800 x 600 gives the smaller of 4 and 6, four times the zoom.
    m_requested *= std::min(static_cast<double>(client.cx) / r.Width(), static_cast<double>(client.cy) / r.Height());
    if (!ApplyZoom(false)) return false;
    ClampZoom(imageWidth, imageHeight);
    return m_zoom != previous;
}

CqdSize CqdImageZoom::CentringOffset(const CqdSize& client, const CqdSize& zoomed) {
    return CqdSize(zoomed.cx < client.cx ? (client.cx - zoomed.cx) / 2 : 0,
                   zoomed.cy < client.cy ? (client.cy - zoomed.cy) / 2 : 0);
}
