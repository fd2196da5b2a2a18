// Toolkit-independent interface of a window that shows content and receives tool events. The
// toolkit implements the pure operations (client rectangle, screen conversion, invalidation,
// scrolling, focus, timers) on its windows; tools and the drag manager talk to panes only through
// this interface. CqdView marks the panes that show the document.
#pragma once

#include <vector>

#include "core/CqdPoint.h"
#include "core/CqdRect.h"

class CqdDragEvent;

class CqdPane {
public:
    CqdPane() = default;
    CqdPane(const CqdPane&) = delete;
    CqdPane& operator=(const CqdPane&) = delete;
    virtual ~CqdPane();

    // The element id under a point (ids of everything hit are appended), or a negative value.
    virtual int Pick(const CqdPoint& point, std::vector<int>& ids);
    virtual void GetClientRect(CqdRect& rect) const = 0;
    virtual void GetBounds(CqdRect& rect) const = 0;
    virtual void GetScreenBounds(CqdRect& rect) const;
    virtual void Invalidate() = 0;
    // A null rectangle stands for the whole pane.
    virtual void InvalidateRect(const CqdRect* rect) = 0;
    virtual void ValidateRect(const CqdRect* rect) = 0;
    virtual void Redraw(const CqdRect* rect) = 0;
    virtual void GetCursorPos(CqdPoint& screenPoint) const = 0;
    virtual CqdPane* GetPaneAt(const CqdPoint& screenPoint) const = 0;
    // Conversions between client and screen coordinates, in place.
    virtual void RectToScreen(CqdRect& rect) const;
    virtual void PointToScreen(CqdPoint& point) const = 0;
    virtual void RectFromScreen(CqdRect& rect) const;
    virtual void PointFromScreen(CqdPoint& point) const = 0;
    virtual void ScrollBy(const CqdPoint& delta) = 0;
    // What a rectangle dragged over the pane selects; nothing by default.
    virtual void SelectInRect(const CqdRect& rect);
    virtual void SetScrollSize(int cx, int cy) = 0;
    virtual void GetOrigin(CqdPoint& origin) const = 0;
    virtual void ScrollTo(const CqdPoint& origin) = 0;
    virtual void SetOrigin(const CqdPoint& origin) = 0;
    // Between client coordinates and the scrolled content's coordinates, in place.
    virtual void PaneToParent(CqdPoint& point) const;
    virtual void ParentToPane(CqdPoint& point) const;
    virtual void SetFocus() = 0;
    virtual void OnFocusIn(CqdPane* other);
    virtual void OnFocusOut(CqdPane* other);
    virtual void OnPointerEnter();
    virtual void OnPointerStay();
    virtual void OnPointerLeave();
    virtual bool IsPointerInside() const;
    virtual bool CanDrop(const CqdDragEvent& event);
    virtual void Drop(const CqdDragEvent& event);
    virtual void SetTimer(int timerId, int milliseconds) = 0;
    virtual void KillTimer(int timerId) = 0;
    virtual void OnTimer(int timerId);
    // Called periodically while the program is idle.
    virtual void OnTick();

    // The window layer's pointer tracking. While another pane holds the pointer (a drag with a
    // button held), these change nothing.
    void PointerEnter();
    void PointerStay();
    void PointerLeave();

    static void SetPointerPane(CqdPane* pane);
    static CqdPane* GetPointerPane();
    bool HoldsPointerOrNone() const;

private:
    bool m_pointerInside = false;
};

class CqdView : public CqdPane {};
