// Rolling: Alt + right drag turns the OpenGL views about their axis. CmvDrawableToolRoll draws
// the indicator both roll tools share, a circle of 10 pixels (the dead zone: the pointer inside it
// turns nothing) around the centre of the roll with a line to the pointer; CmvToolRoll rolls the
// view about the window's centre, keeping the direction grabbed at the press under the pointer.
#pragma once

#include "app/CmvTool.h"
#include "core/CqdPoint.h"
#include "geometry/CqdCameraParameters.h"

class CmvDrawableToolRoll : public CmvTool {
public:
    // The radius of the indicator circle and of the dead zone, in pixels.
    static constexpr double kDeadZone = 10.0;

    // The indicator over the scene, in the current OpenGL context, in "MV-GridColor".
    void DrawOverlay() override;

    bool IsIndicatorShown() const { return m_indicatorShown; }
    const CqdPoint& GetIndicatorCentre() const { return m_indicatorCentre; }
    const CqdPoint& GetIndicatorEnd() const { return m_indicatorEnd; }

protected:
    CqdPoint m_indicatorCentre;
    CqdPoint m_indicatorEnd;
    bool m_indicatorShown = false;
};

class CmvToolRoll : public CmvDrawableToolRoll {
public:
    enum Binding : std::int32_t { kAltRightDrag = 0 };
    enum : int { kCursor2D = 204, kCursorGL = 10002 };

    CmvToolRoll();

    std::string_view GetToolClass() const override { return "CmvToolRoll"; }
    int GetCursor(const CqdToolEvent& event) override;
    void OnButtonDown(const CqdToolEvent& event) override;
    void OnDrag(const CqdToolEvent& event) override;
    void OnButtonUp(const CqdToolEvent& event) override;

private:
    CqdCameraParameters m_savedCamera;
    int m_width = 0;
    int m_height = 0;
};
