// The selection and move tool of the image strip. A press on a thumbnail selects its shot (with
// an add request: toggles it, or takes a selected one out); a press on empty space starts a rubber
// band, which selects the shots it meets, or clears the selection when no band is allowed. A drag
// of more than 2.5 pixels from a selected thumbnail moves the outlines of every selected
// thumbnail; the release puts the thumbnails there, when it happens over a strip.
//
// The band is drawn as an overlay only (CqdToolRectTracker). Outlines of a move are drawn in the
// highlight colour over a fresh picture of the strip at every step, and the release repaints the
// whole strip at once, so that neither old outlines nor an old selection stay on screen.
#pragma once

#include <cstdint>
#include <map>

#include "core/CqdRect.h"
#include "toolkit/CqdToolRectTracker.h"

class CqdImageStrip;
class CqdKernel;

class CqdImageStripToolSelect : public CqdToolRectTracker {
public:
    explicit CqdImageStripToolSelect(bool rubberBandAllowed);

    std::string_view GetToolClass() const override { return "CqdImageStripToolSelect"; }
    void OnButtonDown(const CqdToolEvent& event) override;
    void OnDrag(const CqdToolEvent& event) override;
    void OnButtonUp(const CqdToolEvent& event) override;
    void Draw(Cqd2DDraw& draw) override;

    virtual void StartMove();
    virtual void CancelMove();
    virtual bool IsTracking() const { return m_tracking; }
    virtual CqdRect GetTrackRect() const { return GetCurrentRect(); }
    // The main kernel whose shot selection the tool changes.
    virtual CqdKernel* GetKernel() = 0;
    // When true, presses never change the selection.
    virtual bool IsSelectionLocked() { return false; }

    // The next press adds to or toggles the selection (a subclass sets it before passing the
    // press on; every press clears it).
    void SetAddRequest(bool on) { m_addRequest = on; }
    bool IsMoving() const { return m_moving; }
    bool HasSelectionChanged() const { return m_selectionChanged; }
    // The outlines of a move, by shot id, in view coordinates.
    const std::map<int32_t, CqdRect>& GetMovedOutlines() const { return m_outlines; }

private:
    // The strip the event's pane is, or null.
    static CqdImageStrip* StripOf(CqdPane* pane);
    // Paints the strip whole, band and outlines gone.
    void RepaintWhole(CqdPane& pane);

    std::map<int32_t, CqdRect> m_outlines;
    const bool m_rubberBandAllowed;
    bool m_addRequest = false;
    bool m_moving = false;
    bool m_selectionChanged = false;
    bool m_tracking = false;
};
