/*
 * Each change of extent or origin ends in SetScrollPosition, which clamps one axis against
 * GetScrollLimit and stores it. A subclass therefore controls scrolling through the client size it
 * reports and its redraw.
 */
#include "toolkit/CqxWndScrolling.h"

#include <algorithm>

CqxWndScrolling::~CqxWndScrolling() = default;

int CqxWndScrolling::GetScrollLimit(int axis) const {
    const CqdSize client = GetScrollClientSize();
    if (axis == 0) return std::max(0, m_extent.cx - client.cx);
    if (axis == 1) return std::max(0, m_extent.cy - client.cy);
    return 0;
}

int CqxWndScrolling::SetScrollPosition(int axis, int position, bool redraw) {
    if (axis != 0 && axis != 1) return 0;
    const int clamped = std::clamp(position, 0, GetScrollLimit(axis));
    int& stored = axis == 0 ? m_origin.x : m_origin.y;
    const int old = stored;
    stored = clamped;
    if (redraw) RedrawScrolled();
    // The clamped value counts, not the requested one: from 30 with a limit of 100, a request for
    // 150 stores 100 and returns -70.
    return old - clamped;
}

void CqxWndScrolling::SetScrollExtent(int cx, int cy) {
    m_extent = CqdSize(cx, cy);
    // A smaller extent may leave the origin beyond the new limit.
    ClampScrollOrigin(false);
}

void CqxWndScrolling::SetScrollOrigin(const CqdPoint& origin) {
    SetScrollPosition(0, origin.x, false);
    SetScrollPosition(1, origin.y, true);
}

void CqxWndScrolling::ScrollToOrigin(const CqdPoint& origin) {
    SetScrollOrigin(origin);
    RedrawScrolled();
}

void CqxWndScrolling::ScrollByDelta(const CqdPoint& delta) { SetScrollOrigin(m_origin + delta); }

void CqxWndScrolling::ClampScrollOrigin(bool redraw) {
    const CqdPoint origin = m_origin;
    SetScrollPosition(0, origin.x, false);
    SetScrollPosition(1, origin.y, redraw);
}
