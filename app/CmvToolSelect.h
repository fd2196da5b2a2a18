// The selection tool of the program, one tool for both places that show shots: in the image strip
// it is the strip's selection and move tool (clicks, rubber band, moving thumbnails), in the 3D
// view the 3D half (Cmv3DToolSelect). The halves meet when a single unstitched shot is dragged out
// of the strip into the 3D view: it is handed over there, and handed back when it returns to the
// strip. A click that changes nothing at its press selects at its release what is under the
// pointer then (in the 3D view, the next shot of a stack), or clears the shot selection over
// nothing. In close-panorama mode clicks never change the selection. Bindings: left button, and
// Ctrl + left button to add and remove shots.
#pragma once

#include <memory>

#include "toolkit/CqdImageStripToolSelect.h"

class Cmv3DToolSelect;
class CmvToolController;

class CmvToolSelect : public CqdImageStripToolSelect {
public:
    // The cursor while the 3D half drags shots.
    enum : int { kDragCursor = 108 };

    CmvToolSelect();
    ~CmvToolSelect() override;

    std::string_view GetToolClass() const override { return "CmvToolSelect"; }
    // The 3D half's bindings, and only in the 3D view and the image strip.
    bool Accepts(const CqdToolEvent& event) override;
    int GetCursor(const CqdToolEvent& event) override;
    void OnButtonDown(const CqdToolEvent& event) override;
    void OnDrag(const CqdToolEvent& event) override;
    void OnButtonUp(const CqdToolEvent& event) override;
    void Draw(Cqd2DDraw& draw) override;
    // The strip's rubber band and moving outlines are drawn over the strip as it is; every other
    // paint (the 3D view while shots are clicked or dragged there) draws the scene afresh.
    bool PaintsUnder() const override;

    // The strip half's move ends because the thumbnails left the strip: the hand-over begins.
    void CancelMove() override;
    CqdKernel* GetKernel() override;
    // Close-panorama mode.
    bool IsSelectionLocked() override;
    // No rubber band is being tracked.
    bool IsIdle() const { return !IsTracking(); }

    Cmv3DToolSelect& Get3DHalf();
    bool IsStripHandOver() const { return m_stripHandOver; }

private:
    class ThreeDHalf;

    CmvToolController* GetToolController() const;

    std::unique_ptr<ThreeDHalf> m_3DHalf;
    bool m_stripHandOver = false;
    bool m_singleUnstitched = false;
};
