/*
 * Tracks a dragged rectangle and shows it as a band over the pane. OnDrag stores the new rectangle
 * and asks for a redraw; Draw or DrawOverlay then paints it. With m_xor on, m_drawn remembers the
 * band last painted, so the next paint can take it away; OnButtonUp hands over the result and
 * clears both rectangles.
 */
#include "toolkit/CqdToolRectTracker.h"

#include "core/CqdPane.h"
#include "core/CqdToolEvent.h"
#include "toolkit/CoglOverlay.h"
#include "toolkit/Cqd2DDraw.h"

CqdToolRectTracker::CqdToolRectTracker() { SetPaintsUnder(false); }

bool CqdToolRectTracker::Accepts(const CqdToolEvent& event) {
    return event.HasFlags(ToolEventLeftButton | ToolEventShift | ToolEventAlt) && !event.HasFlags(ToolEventControl);
}

int CqdToolRectTracker::GetCursor(const CqdToolEvent&) { return kCursor; }

void CqdToolRectTracker::OnDrag(const CqdToolEvent& event) {
    CqdPane* pane = event.GetPane();
    if (!pane) return;
    CqdPoint press = event.GetPressPoint();
    CqdPoint point = event.GetPoint();
    pane->PaneToParent(press);
    pane->PaneToParent(point);
    m_current.SetRect(press.x, press.y, point.x, point.y);
    // Kept for DrawOverlay, which gets no event to take the pane from.
    pane->GetClientRect(m_client);
    pane->Redraw(nullptr);
}

void CqdToolRectTracker::OnButtonUp(const CqdToolEvent& event) {
    CqdPane* pane = event.GetPane();
    if (!pane) return;
    // The selection has to come before the reset below, which empties m_current.
    pane->SelectInRect(m_current);
    m_current = CqdRect();
    m_drawn = CqdRect();
    if (m_xor) {
        // The band leaves with a whole repaint; the next drag is overlay-only again.
        SetPaintsUnder(true);
        pane->Redraw(nullptr);
        SetPaintsUnder(false);
    } else {
        pane->Redraw(nullptr);
    }
}

void CqdToolRectTracker::Draw(Cqd2DDraw& draw) {
    draw.SetPen(CqdPen(CqdPen::kSolid, 1, CqdColor(255, 255, 255)));
    int32_t mode = 0;
    if (m_xor) {
        mode = draw.SetDrawMode(Cqd2DDraw::kXor);
        // Inverting the same outline twice restores the pixels, so this removes the old band,
        // provided m_drawn is exactly what was painted last.
        draw.FrameRect(m_drawn);
        m_drawn = m_current;
    }
    draw.FrameRect(m_current);
    if (m_xor) draw.SetDrawMode(mode);
}

void CqdToolRectTracker::DrawOverlay() {
    CoglOverlay* overlay = CoglOverlay::GetCurrent();
    if (!overlay) return;
    if (!m_xor) {
        // Without inversion there is no earlier band to take back, hence the null.
        overlay->DrawBand(m_client, nullptr, m_current, false);
        return;
    }
    overlay->DrawBand(m_client, &m_drawn, m_current, true);
    m_drawn = m_current;
}
