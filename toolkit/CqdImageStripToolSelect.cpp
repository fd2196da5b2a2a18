/*
 * Turns presses, drags and releases over an image strip into selection changes in the kernel, a
 * rubber band or moved thumbnails. The press chooses the path: on empty space it may set
 * m_tracking, and then drag, release and drawing go to the base class. Otherwise a drag fills
 * m_outlines with shifted thumbnail rectangles, Draw frames them, and the release hands them to
 * the strip. The flags and the outlines carry this state from one event to the next, so the
 * release has to reset them.
 */
#include "toolkit/CqdImageStripToolSelect.h"

#include <cmath>
#include <vector>

#include "core/CqdPane.h"
#include "core/CqdToolEvent.h"
#include "project/CqdKernel.h"
#include "toolkit/Cqd2DDraw.h"
#include "toolkit/CqdImageStrip.h"
#include "toolkit/CtkSystemSettings.h"

CqdImageStripToolSelect::CqdImageStripToolSelect(bool rubberBandAllowed) : m_rubberBandAllowed(rubberBandAllowed) {}

CqdImageStrip* CqdImageStripToolSelect::StripOf(CqdPane* pane) { return dynamic_cast<CqdImageStrip*>(pane); }

void CqdImageStripToolSelect::StartMove() {
    m_moving = true;
    // The outlines move over the strip as it is: each step draws the picture afresh under them.
    SetPaintsUnder(true);
}

void CqdImageStripToolSelect::CancelMove() {
    m_outlines.clear();
    m_moving = false;
    SetPaintsUnder(false);
}

void CqdImageStripToolSelect::RepaintWhole(CqdPane& pane) {
    SetPaintsUnder(true);
    pane.Redraw(nullptr);
    SetPaintsUnder(false);
}

void CqdImageStripToolSelect::OnButtonDown(const CqdToolEvent& event) {
    // Copied and cleared ahead of the early returns, so that a press that meets no strip still
    // uses up the request.
    const bool add = m_addRequest;
    m_addRequest = false;
    m_moving = false;
    m_tracking = false;
    CqdImageStrip* strip = StripOf(event.GetPane());
    CqdKernel* kernel = GetKernel();
    if (!strip || !kernel) return;
    std::vector<int> ids;
    const int hit = strip->Pick(event.GetPoint(), ids);
    const bool locked = IsSelectionLocked();
    if (hit == 0) {
        if (locked) return;
        if (m_rubberBandAllowed) {
            m_tracking = true;
            // A band counts as moving from the press on, without StartMove and its painting mode.
            m_moving = true;
        } else if (!add) {
            kernel->ClearSelectionOfType(CqdImageStrip::kShotElementType);
        }
        return;
    }
    // One selected shot among those picked is enough to keep the whole selection, so a group can
    // be dragged by one of its thumbnails.
    for (int id : ids) {
        if (!kernel->IsSelected(id)) continue;
        // Already selected: ready to move, or taken out by an add request.
        if (m_rubberBandAllowed && add && !locked) {
            kernel->RemoveFromSelection(id);
            m_selectionChanged = true;
        }
        return;
    }
    if (locked) return;
    if (m_rubberBandAllowed && add)
        kernel->ToggleSelection(hit);
    else
        kernel->SelectOnly(hit);
    m_selectionChanged = true;
}

void CqdImageStripToolSelect::OnDrag(const CqdToolEvent& event) {
    if (m_tracking) {
        CqdToolRectTracker::OnDrag(event);
        return;
    }
    CqdKernel* kernel = GetKernel();
    if (!kernel) return;
    auto selection = kernel->GetSelection(CqdImageStrip::kShotElementType);
    if (selection.IsDone() || !kernel->GetDatabase()->FindShot(selection.GetValue())) return;
    CqdPane* pane = event.GetPane();
    CqdImageStrip* strip = StripOf(pane);
    const CqdPoint d = event.GetPoint() - event.GetPressPoint();
    // Doubling keeps the limit a whole number: an offset of (2, 1) gives about 4.47 and waits, (2,
    // 2) gives about 5.66 and starts the move.
    if (!m_moving && strip && 2 * std::hypot(d.x, d.y) > 5) StartMove();
    if (!m_moving) return;
    // Leaving the strip drops the move. Coming back can start it again, as the offset is still
    // measured from the press.
    if (!strip) {
        CancelMove();
        return;
    }
    for (; !selection.IsDone(); selection.Next()) {
        CqdRect rect;
        if (!strip->GetThumbnailRect(selection.GetValue(), rect)) continue;
        // The offset is the whole way from the press, so steps replace each other: with a
        // thumbnail at left 100, offsets of 7 and then 9 give 107 and then 109.
        rect.SetRect(rect.left + d.x, rect.top + d.y, rect.right + d.x, rect.bottom + d.y);
        m_outlines[selection.GetValue()] = rect;
    }
    pane->Redraw(nullptr);
}

void CqdImageStripToolSelect::OnButtonUp(const CqdToolEvent& event) {
    CqdPane* pane = event.GetPane();
    if (m_tracking) {
        m_tracking = false;
        m_moving = false;
        CqdToolRectTracker::OnButtonUp(event);
    } else if (CqdImageStrip* strip = StripOf(pane)) {
        // A move ends over a strip or not at all. Either way the strip is painted whole: a new
        // selection shows, and outlines left over vanish.
        if (StripOf(event.GetView()))
            for (const auto& [id, rect] : m_outlines) strip->MoveThumbnail(id, rect);
        // Emptied before the repaint, since Draw frames whatever the map still holds.
        m_outlines.clear();
        RepaintWhole(*pane);
    }
    // Needed for the paths that skip the strip branch: the end of a band, and a release whose pane
    // is no strip.
    m_outlines.clear();
    m_moving = false;
    m_selectionChanged = false;
    SetPaintsUnder(false);
}

void CqdImageStripToolSelect::Draw(Cqd2DDraw& draw) {
    if (m_tracking) {
        CqdToolRectTracker::Draw(draw);
        return;
    }
    if (m_outlines.empty()) return;
    draw.SetPen(CqdPen(CqdPen::kSolid, 1, CtkSystemSettings::GetCurrent().GetColor(CtkSystemColor::Highlight)));
    for (const auto& [id, rect] : m_outlines) draw.FrameRect(rect);
}
