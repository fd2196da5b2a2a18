// Shift + right drag in the 3D view turns the movable selected shots about the direction under
// the press point, as one undoable camera change committed at the release. The roll indicator
// shows around the press point, even when no shot can move.
#pragma once

#include "app/CmvTool3DShotManipulator.h"
#include "app/CmvToolRoll.h"

class CmvToolRollShot : public CmvDrawableToolRoll, public CmvTool3DShotManipulator {
public:
    enum Binding : std::int32_t { kShiftRightDrag = 0 };
    enum : int { kCursor = 109 };

    CmvToolRollShot();

    std::string_view GetToolClass() const override { return "CmvToolRollShot"; }
    // Only in the 3D view.
    bool Accepts(const CqdToolEvent& event) override;
    int GetCursor(const CqdToolEvent& event) override;
    void OnButtonDown(const CqdToolEvent& event) override;
    void OnDrag(const CqdToolEvent& event) override;
    void OnButtonUp(const CqdToolEvent& event) override;
};
