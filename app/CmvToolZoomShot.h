// Ctrl + Alt + Shift + left drag in the 3D view changes the focal length of the first selected
// shot when it is an overlay (mask mode 2 or 3): dragging up lengthens it (the shot shrinks on the
// sphere), dragging down shortens it, one undoable camera change per step.
#pragma once

#include "app/CmvTool.h"
#include "core/CqdPoint.h"

class CmvToolZoomShot : public CmvTool {
public:
    enum Binding : std::int32_t { kCtrlAltShiftLeftDrag = 0 };
    enum : int { kCursor = 10005 };

    CmvToolZoomShot();

    std::string_view GetToolClass() const override { return "CmvToolZoomShot"; }
    int GetCursor(const CqdToolEvent& event) override;
    void OnButtonDown(const CqdToolEvent& event) override;
    void OnDrag(const CqdToolEvent& event) override;
    void OnButtonUp(const CqdToolEvent& event) override;

    void IncreaseFocal(const CqdPoint& d);
    // Nothing when the step is not shorter than the focal length.
    void DecreaseFocal(const CqdPoint& d);

private:
    void ChangeFocal(double delta);
};
