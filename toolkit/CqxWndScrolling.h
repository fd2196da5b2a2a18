// The scrolling of a plain window that shows scrolled content without scroll bars (CqxWnd): a
// scrollable extent and a scroll origin kept within it, 0 <= origin <= max(0, extent - client
// size) on each axis. A too large or negative origin is clamped, never refused, and every change of
// the extent or of the client size clamps the origin again. The window supplies its client size and
// its redraw.
#pragma once

#include "core/CqdPoint.h"
#include "core/CqdSize.h"

class CqxWndScrolling {
public:
    virtual ~CqxWndScrolling();

    // Axis 0 is horizontal, 1 vertical. Clamps the position, stores it, redraws the whole window
    // when asked, and returns the old position minus the new one (positive when scrolling back).
    virtual int SetScrollPosition(int axis, int position, bool redraw);
    // max(0, extent - client size) along the axis; 0 for any other axis.
    virtual int GetScrollLimit(int axis) const;

    // The pane's scroll operations.
    void SetScrollExtent(int cx, int cy);
    CqdSize GetScrollExtent() const { return m_extent; }
    CqdPoint GetScrollOrigin() const { return m_origin; }
    // x without redraw, then y with it.
    void SetScrollOrigin(const CqdPoint& origin);
    void ScrollToOrigin(const CqdPoint& origin);
    void ScrollByDelta(const CqdPoint& delta);
    // Applies the current origin again after the extent or the client size changed.
    void ClampScrollOrigin(bool redraw);

protected:
    virtual CqdSize GetScrollClientSize() const = 0;
    virtual void RedrawScrolled() = 0;

private:
    CqdSize m_extent;
    CqdPoint m_origin;
};
