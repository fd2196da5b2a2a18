/*
 * Supplies the default behaviour of a pane: it picks nothing, refuses drops and ignores focus,
 * pointer and timer events until a derived class overrides them. Rectangles are converted by two
 * corners through the derived class's point conversions. PointerEnter, PointerStay and
 * PointerLeave act only while the one pointer holder shared by all panes is null or this pane.
 */
#include "core/CqdPane.h"

namespace {

// Not owned; null while no pane holds the pointer.
CqdPane* g_pointerPane = nullptr;

}  // namespace

CqdPane::~CqdPane() {
    // A pane destroyed during a drag must not be left as the pointer holder.
    if (g_pointerPane == this) g_pointerPane = nullptr;
}

int CqdPane::Pick(const CqdPoint&, std::vector<int>&) { return -1; }

void CqdPane::GetScreenBounds(CqdRect& rect) const {
    GetBounds(rect);
    RectToScreen(rect);
}

void CqdPane::RectToScreen(CqdRect& rect) const {
    CqdPoint topLeft(rect.left, rect.top);
    CqdPoint bottomRight(rect.right, rect.bottom);
    PointToScreen(topLeft);
    PointToScreen(bottomRight);
    rect.SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
}

void CqdPane::RectFromScreen(CqdRect& rect) const {
    CqdPoint topLeft(rect.left, rect.top);
    CqdPoint bottomRight(rect.right, rect.bottom);
    PointFromScreen(topLeft);
    PointFromScreen(bottomRight);
    rect.SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
}

void CqdPane::SelectInRect(const CqdRect&) {}

// With the origin at (0, 100), the point (10, 20) becomes (10, 120); ParentToPane takes the origin
// off again.
void CqdPane::PaneToParent(CqdPoint& point) const {
    CqdPoint origin;
    GetOrigin(origin);
    point = point + origin;
}

void CqdPane::ParentToPane(CqdPoint& point) const {
    CqdPoint origin;
    GetOrigin(origin);
    point = point - origin;
}

void CqdPane::OnFocusIn(CqdPane*) {}
void CqdPane::OnFocusOut(CqdPane*) {}
void CqdPane::OnPointerEnter() {}
void CqdPane::OnPointerStay() {}
void CqdPane::OnPointerLeave() {}
bool CqdPane::IsPointerInside() const { return m_pointerInside; }
bool CqdPane::CanDrop(const CqdDragEvent&) { return false; }
void CqdPane::Drop(const CqdDragEvent&) {}
void CqdPane::OnTimer(int) {}
void CqdPane::OnTick() {}

void CqdPane::PointerEnter() {
    if (!HoldsPointerOrNone()) return;
    m_pointerInside = true;
    OnPointerEnter();
}

void CqdPane::PointerStay() {
    if (!HoldsPointerOrNone()) return;
    // Set here too, because the enter may have been ignored while another pane held the pointer.
    m_pointerInside = true;
    OnPointerStay();
}

void CqdPane::PointerLeave() {
    if (!HoldsPointerOrNone()) return;
    m_pointerInside = false;
    OnPointerLeave();
}

void CqdPane::SetPointerPane(CqdPane* pane) { g_pointerPane = pane; }

CqdPane* CqdPane::GetPointerPane() { return g_pointerPane; }

bool CqdPane::HoldsPointerOrNone() const { return g_pointerPane == nullptr || g_pointerPane == this; }
