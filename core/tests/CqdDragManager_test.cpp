/*
 * Feeds hand-made pointer events to the drag tool of the process-wide drag manager and checks
 * which view is asked, which cursor shows and when the dragged object is deleted. The fake panes
 * lie side by side, so the screen x picks the target: 50 is the source, 150 the refusing view and
 * 250 the accepting one. The manager deletes the object when the drag ends or another object
 * replaces it.
 */
#include "core/CqdDragManager.h"

#include <gtest/gtest.h>

#include "core/CqdVirtualKey.h"
#include "core/tests/ToolTestPanes.h"

namespace {

using Hooks = std::vector<std::string>;

// Reports its own deletion through a flag, which must outlive the object.
class CountedDragObject : public CqdDragObject {
public:
    explicit CountedDragObject(bool* destroyed) : m_destroyed(destroyed) {
        SetCursor(0, 300);  // cannot drop
        SetCursor(1, 301);  // can drop
    }
    ~CountedDragObject() override { *m_destroyed = true; }

private:
    bool* m_destroyed;
};

// A source pane, a view that refuses drops and a view that takes them, side by side.
class DragTest : public ::testing::Test {
protected:
    DragTest() {
        accepting.canDrop = true;
        (new CountedDragObject(&destroyed))->StartDrag();
    }
    // The manager outlives the fixture. A drag left running would reach into the next test, and
    // its object would later write to a `destroyed` flag that is gone.
    ~DragTest() override { manager.EndDrag(); }

    // The event names the source pane and keeps the local points at 5, 5 wherever the pointer is,
    // so the target can be found from the screen point alone.
    CqdToolEvent Drag(int screenX) {
        return CqdToolEvent(&source, ToolEventLeftButton, CqdPoint(screenX, 5), CqdPoint(5, 5), CqdPoint(5, 5));
    }
    CqdToolEvent Release(int screenX) {
        return CqdToolEvent(&source, 0, CqdPoint(screenX, 5), CqdPoint(5, 5), CqdPoint(5, 5));
    }

    CqdDragManager& manager = CqdDragManager::GetInstance();
    CqdDragTool& tool = *manager.GetDragTool();
    tooltest::FakePane source{0, 0, 100, 100};
    tooltest::FakeView refusing{100, 0, 100, 100};
    tooltest::FakeView accepting{200, 0, 100, 100};
    bool destroyed = false;
};

TEST_F(DragTest, CursorFollowsTheAnswerOfTheViewUnderThePointer) {
    ASSERT_TRUE(manager.IsDragging());
    tool.OnDrag(Drag(250));
    EXPECT_EQ(tool.GetCursor(Drag(250)), 301);
    tool.OnDrag(Drag(150));
    EXPECT_EQ(tool.GetCursor(Drag(150)), 300);
    tool.OnDrag(Drag(250));
    tool.OnDrag(Drag(50));  // over a pane that is no view
    EXPECT_EQ(tool.GetCursor(Drag(50)), 300);
    // One question for the whole visit: GetCursor at 150 used the answer that OnDrag had stored.
    EXPECT_EQ(refusing.hooks, Hooks{"canDrop"});
    EXPECT_TRUE(source.hooks.empty());
}

TEST_F(DragTest, ReleaseDropsOnTheViewEvenWhenItRefusedAndEndsTheDrag) {
    // Kept for comparing addresses; the object is deleted by the button release, so it must not be
    // dereferenced after that.
    const CqdDragObject* dragged = manager.GetDragObject();
    tool.OnDrag(Drag(150));
    // Escape does not cancel the drag: the release that follows still drops.
    tool.OnKeyDown(CqdToolEvent(&source, 0, VK_ESCAPE, CqdPoint(150, 5)));  // swallowed
    tool.OnButtonUp(Release(150));
    EXPECT_EQ(refusing.hooks, (Hooks{"canDrop", "drop"}));
    EXPECT_EQ(refusing.droppedObject, dragged);
    EXPECT_FALSE(manager.IsDragging());
    EXPECT_EQ(manager.GetDragObject(), nullptr);
    EXPECT_TRUE(destroyed);
}

TEST_F(DragTest, DropOutsideEveryViewOnlyDeletesTheObject) {
    tool.OnDrag(Drag(50));
    tool.OnButtonUp(Release(500));
    EXPECT_TRUE(refusing.hooks.empty());
    EXPECT_TRUE(accepting.hooks.empty());
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(manager.IsDragging());
}

TEST_F(DragTest, StartingTheDraggedObjectAgainKeepsIt) {
    // The object replaces itself here, so the manager must not delete the old one before taking
    // the new one.
    manager.GetDragObject()->StartDrag();
    EXPECT_FALSE(destroyed);
    bool secondDestroyed = false;
    (new CountedDragObject(&secondDestroyed))->StartDrag();
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(manager.IsDragging());
    // Ends the drag while `secondDestroyed` still exists; the fixture's destructor would run after
    // that local is gone.
    manager.EndDrag();
    EXPECT_TRUE(secondDestroyed);
}

}  // namespace
