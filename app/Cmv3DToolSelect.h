// The 3D half of the selection tool. A click picks the shot under the pointer, stepping through
// stacked shots on repeated clicks; Ctrl + click adds or removes a shot; a drag of more than 2.5
// pixels moves the movable selected shots across the sphere as one undoable "Shot Dragging" step.
// A single unstitched shot dragged in from the image strip is added to the selected stitch with its
// middle under the pointer, and follows the pointer, so that it lands where it is dropped (one undo
// group "Add shot to stitch", undone when the pointer leaves the view again); the first shot of an
// empty stitch is placed in front of the viewer at 80 % of the view instead and stitched at once.
//
// CmvToolSelect owns one and hands it the events of the 3D view.
#pragma once

#include "app/CmvTool.h"
#include "app/CmvTool3DShotManipulator.h"
#include "core/CqdPoint.h"

class Cmv3DToolSelect : public CmvTool, public CmvTool3DShotManipulator {
public:
    enum Binding : std::int32_t { kLeft = 0, kCtrlLeft = 1 };
    // The pixel offset of the companion point that keeps the vertical during a shot drag.
    static constexpr int kCompanion = 20;

    explicit Cmv3DToolSelect(bool multiSelect);

    std::string_view GetToolClass() const override { return "Cmv3DToolSelect"; }
    void OnButtonDown(const CqdToolEvent& event) override;
    void OnDrag(const CqdToolEvent& event) override;
    void OnButtonUp(const CqdToolEvent& event) override;

    // A shot dragged out of the image strip enters the 3D view (see above).
    void DropFromStrip(const CqdToolEvent& event);
    // Gives the drag up: the pending camera change and the undo group are undone.
    virtual void CancelDrag();
    // While true, clicks never change the selection.
    virtual bool IsSelectionLocked() { return false; }
    // The rotation under which the shots' point under p at the press shows under q, with the
    // vertical kept, seen through the viewing camera of the press.
    CqdMatrix33 GetDragRotation(const CqdPoint& p, const CqdPoint& q) const;

    void SetToggle(bool on) { m_toggle = on; }
    bool IsDragStarted() const { return m_dragStarted; }
    // The first shot of a stitch was placed and stitched: the release has nothing to do.
    bool IsDragFinished() const { return m_dragFinished; }
    bool HasSelectionChanged() const { return m_selectionChanged; }
    void ClearPressFlags() { m_dragStarted = m_selectionChanged = false; }
    const CqdPoint& GetAnchor() const { return m_anchor; }

private:
    const bool m_multiSelect;
    bool m_toggle = false;
    bool m_dragStarted = false;
    bool m_selectionChanged = false;
    bool m_fromStrip = false;
    bool m_dragFinished = false;
    CqdPoint m_anchor;
};
