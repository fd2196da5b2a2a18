// The image strip (CqdImageStrip) in a scrolling window: the strip draws through the view's 2D
// area, picks and selects for the view's tools, and is placed afresh on a resize when it arranges
// itself. The application's 2D view supplies the kernels and the tool handler; the strip's own
// tool handler has no tool controller.
#pragma once

#include "toolkit/CqdImageStrip.h"
#include "toolkit/wx/Cqx2DArea.h"

class CqdImageStripView : public Cqx2DView, public CqdImageStrip {
public:
    CqdImageStripView();

    int Pick(const CqdPoint& point, std::vector<int>& ids) override { return CqdImageStrip::Pick(point, ids); }
    void SelectInRect(const CqdRect& rect) override { CqdImageStrip::SelectInRect(rect); }
    CqdToolController* GetToolController() override { return nullptr; }

protected:
    void OnInitDrawing() override { CqdImageStrip::OnInitDrawing(); }
    void OnResize(int width, int height) override { CqdImageStrip::OnResize(width, height); }
    void EraseBackground(const CqdRect& rect) override { CqdImageStrip::EraseBackground(rect); }
    void DrawScene(Cqd2DDraw& draw) override { CqdImageStrip::DrawScene(draw); }
};
