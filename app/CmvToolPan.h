// Panning: Alt + left drag in any view, a plain left drag in the cubic and planar previews, and
// H, which turns the view straight again. In the OpenGL views the viewing camera turns so that
// the direction grabbed at the press stays under the pointer and the vertical through it stays
// vertical; in the 2D views the content scrolls with the pointer.
#pragma once

#include "app/CmvTool.h"
#include "geometry/CqdCameraParameters.h"

class CmvToolPan : public CmvTool {
public:
    enum Binding : std::int32_t { kAltLeftDrag = 0, kLeftDrag = 1, kReset = 2 };
    enum : int { kCursor = 10000 };

    CmvToolPan();

    std::string_view GetToolClass() const override { return "CmvToolPan"; }
    // A plain left drag only in the previews.
    bool Accepts(const CqdToolEvent& event) override;
    int GetCursor(const CqdToolEvent& event) override;
    void OnButtonDown(const CqdToolEvent& event) override;
    void OnDrag(const CqdToolEvent& event) override;
    void OnButtonUp(const CqdToolEvent& event) override;
    void OnKeyDown(const CqdToolEvent& event) override;

    const CqdCameraParameters& GetSavedCamera() const { return m_savedCamera; }

private:
    CqdCameraParameters m_savedCamera;
};
