// Dragging an object between views. CqdDragManager::GetInstance is the one drag manager of the
// process; while it is dragging, the window layer hands every event of every pane to its drag
// tool instead of the pane's tool. The drag tool asks the view under the pointer whether it can
// take the object (CqdPane::CanDrop, which picks the cursor) and drops it on the view under the
// pointer at the button release (CqdPane::Drop), which ends the drag.
#pragma once

#include <array>
#include <memory>

#include "core/CqdTool.h"

class CqdDragObject;

// The object being dragged. It owns nothing of the source; it describes what is dragged and the
// cursors to show.
class CqdDragObject {
public:
    CqdDragObject();
    virtual ~CqdDragObject();

    // Hands the object (which must have been made with new) to the drag manager and starts the drag.
    void StartDrag();
    // Cursor ids for drag states 0 to 3 (0 cannot drop, 1 can drop); -1 unless set.
    void SetCursor(int state, int cursorId);
    int GetCursor(int state) const;

private:
    std::array<int, 4> m_cursors;
};

// What a view is told while an object is dragged over it or dropped on it.
class CqdDragEvent {
public:
    CqdDragEvent(const CqdToolEvent& toolEvent, CqdDragObject& dragObject)
        : m_toolEvent(&toolEvent), m_dragObject(&dragObject) {}
    virtual ~CqdDragEvent();

    const CqdToolEvent& GetToolEvent() const { return *m_toolEvent; }
    CqdDragObject& GetDragObject() const { return *m_dragObject; }

private:
    const CqdToolEvent* m_toolEvent;
    CqdDragObject* m_dragObject;
};

class CqdDragTool : public CqdTool {
public:
    enum : int { CannotDrop = 0, CanDrop = 1 };

    std::string_view GetToolClass() const override;
    int GetCursor(const CqdToolEvent& event) override;
    void OnDrag(const CqdToolEvent& event) override;
    void OnButtonUp(const CqdToolEvent& event) override;
    // Keys reach the base handlers, which swallow them.

    int GetDropState() const { return m_dropState; }

private:
    int m_dropState = CanDrop;
};

class CqdDragManager {
public:
    static CqdDragManager& GetInstance();

    CqdDragManager();
    CqdDragManager(const CqdDragManager&) = delete;
    CqdDragManager& operator=(const CqdDragManager&) = delete;
    ~CqdDragManager();

    // Starts dragging the object; a drag still running is ended first.
    void BeginDrag(std::unique_ptr<CqdDragObject> object);
    // Ends the drag and deletes the dragged object.
    void EndDrag();
    bool IsDragging() const { return m_dragging; }
    CqdDragObject* GetDragObject() const { return m_dragObject.get(); }
    CqdDragTool* GetDragTool() const { return m_dragTool.get(); }

private:
    bool m_dragging = false;
    std::unique_ptr<CqdDragObject> m_dragObject;
    std::unique_ptr<CqdDragTool> m_dragTool;
};
