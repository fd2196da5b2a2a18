/*
 * Runs a drag from its start to the drop. StartDrag passes the object to the manager, which owns
 * it until EndDrag; meanwhile the drag tool asks the view under the pointer about each move and
 * keeps the answer as the state that selects the cursor. The button release offers the object to
 * the view and then ends the drag.
 */
#include "core/CqdDragManager.h"

#include "core/CqdPane.h"
#include "core/CqdToolEvent.h"

CqdDragObject::CqdDragObject() { m_cursors.fill(-1); }

CqdDragObject::~CqdDragObject() = default;

// Ownership passes to the manager here, so the caller must not delete the object afterwards.
void CqdDragObject::StartDrag() { CqdDragManager::GetInstance().BeginDrag(std::unique_ptr<CqdDragObject>(this)); }

void CqdDragObject::SetCursor(int state, int cursorId) {
    if (state >= 0 && state < static_cast<int>(m_cursors.size())) m_cursors[state] = cursorId;
}

int CqdDragObject::GetCursor(int state) const {
    return state >= 0 && state < static_cast<int>(m_cursors.size()) ? m_cursors[state] : -1;
}

CqdDragEvent::~CqdDragEvent() = default;

std::string_view CqdDragTool::GetToolClass() const { return "CqdDragTool"; }

int CqdDragTool::GetCursor(const CqdToolEvent&) {
    CqdDragObject* object = CqdDragManager::GetInstance().GetDragObject();
    return object ? object->GetCursor(m_dropState) : -1;
}

void CqdDragTool::OnDrag(const CqdToolEvent& event) {
    CqdDragObject* object = CqdDragManager::GetInstance().GetDragObject();
    CqdView* view = event.GetView();
    if (!object || !view) {
        // With no object or no view under the pointer there is nowhere to drop, so the cursor for
        // state 0 is shown.
        m_dropState = CannotDrop;
        return;
    }
    m_dropState = view->CanDrop(CqdDragEvent(event, *object)) ? CanDrop : CannotDrop;
}

void CqdDragTool::OnButtonUp(const CqdToolEvent& event) {
    CqdDragManager& manager = CqdDragManager::GetInstance();
    // The view decides at the drop itself; the state shown while dragging is only a hint.
    if (CqdDragObject* object = manager.GetDragObject()) {
        if (CqdView* view = event.GetView()) view->Drop(CqdDragEvent(event, *object));
    }
    // Must follow Drop, because it deletes the object the drag event refers to. It also runs when
    // the release is outside every view, so the drag cannot stay active.
    manager.EndDrag();
}

CqdDragManager& CqdDragManager::GetInstance() {
    static CqdDragManager instance;
    return instance;
}

CqdDragManager::CqdDragManager() : m_dragTool(std::make_unique<CqdDragTool>()) {}

CqdDragManager::~CqdDragManager() = default;

void CqdDragManager::BeginDrag(std::unique_ptr<CqdDragObject> object) {
    // Starting the same object twice must not delete it under its own feet.
    if (object.get() == m_dragObject.get())
        object.release();
    else
        m_dragObject = std::move(object);
    m_dragging = true;
}

void CqdDragManager::EndDrag() {
    // Cleared before the object is deleted, so its destructor already sees IsDragging as false.
    m_dragging = false;
    m_dragObject.reset();
}
