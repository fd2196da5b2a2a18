/*
 * Exercises the coordinate conversions of a pane, the rule that a pane holding the pointer mutes
 * the others, and the way a tool handler derives its tool and its controller from each other. The
 * pointer's holder is static state of CqdPane, so a test has to reset it or let the holder be
 * destroyed, or later tests would find their panes muted.
 */
#include "core/CqdPane.h"

#include <gtest/gtest.h>

#include "core/CqdToolController.h"
#include "core/CqdToolHandler.h"
#include "core/tests/ToolTestPanes.h"

namespace {

using tooltest::FakePane;
using PaneHooks = std::vector<std::string>;

TEST(CqdPaneTest, ParentConversionsUndoEachOther) {
    for (const CqdPoint& origin : {CqdPoint(0, 0), CqdPoint(40, -7)}) {
        FakePane pane(10, 10, 100, 100);
        pane.SetOrigin(origin);
        CqdPoint p(5, 6);
        pane.PaneToParent(p);
        // The origin is added: (5, 6) with origin (40, -7) becomes (45, -1).
        EXPECT_EQ(p, CqdPoint(5, 6) + origin);
        pane.ParentToPane(p);
        EXPECT_EQ(p, CqdPoint(5, 6));
    }
}

TEST(CqdPaneTest, RectangleToScreenAndBack) {
    FakePane pane(30, 40, 100, 100);
    CqdRect r(1, 2, 11, 22);
    pane.RectToScreen(r);
    // The pane's screen position (30, 40) is added to both corners, so the size of 10 by 20 is
    // kept.
    EXPECT_EQ(r, CqdRect(31, 42, 41, 62));
    pane.RectFromScreen(r);
    EXPECT_EQ(r, CqdRect(1, 2, 11, 22));
    pane.GetScreenBounds(r);
    EXPECT_EQ(r, CqdRect(30, 40, 130, 140));
}

TEST(CqdPaneTest, PaneHoldingThePointerSilencesTheOthers) {
    FakePane holder(0, 0, 10, 10);
    FakePane other(20, 0, 10, 10);
    // From here until the reset to null, enter and stay calls on the other pane neither change its
    // state nor reach its hooks.
    CqdPane::SetPointerPane(&holder);
    other.PointerEnter();
    other.PointerStay();
    EXPECT_FALSE(other.IsPointerInside());
    holder.PointerEnter();
    EXPECT_TRUE(holder.IsPointerInside());
    CqdPane::SetPointerPane(nullptr);
    other.PointerEnter();
    other.PointerStay();
    CqdPane::SetPointerPane(&holder);
    // A leave that arrives while another pane holds the pointer is dropped, so this pane still
    // counts as entered until it gets a leave with no holder set.
    other.PointerLeave();
    EXPECT_TRUE(other.IsPointerInside());
    CqdPane::SetPointerPane(nullptr);
    other.PointerLeave();
    EXPECT_FALSE(other.IsPointerInside());
    // Six calls were made on this pane; the three made while the holder was set left no trace.
    EXPECT_EQ(other.hooks, (PaneHooks{"enter", "stay", "leave"}));
    EXPECT_EQ(holder.hooks, PaneHooks{"enter"});
}

TEST(CqdPaneTest, DestroyedPaneStopsHoldingThePointer) {
    {
        FakePane holder(0, 0, 10, 10);
        CqdPane::SetPointerPane(&holder);
    }
    EXPECT_EQ(CqdPane::GetPointerPane(), nullptr);
}

// Overrides just the controller getter, so GetTool has to find the tool through it.
struct ControllerHandler : CqdToolHandler {
    CqdToolController* GetToolController() override { return &controller; }
    CqdToolController controller;
};

// Overrides just the tool getter; GetToolController then gives the tool if it is a controller and
// null if it is not.
struct SingleToolHandler : CqdToolHandler {
    explicit SingleToolHandler(CqdTool* t) : tool(t) {}
    CqdTool* GetTool() override { return tool; }
    CqdTool* tool;
};

TEST(CqdToolHandlerTest, EachOperationFollowsFromTheOther) {
    ControllerHandler views;
    EXPECT_EQ(views.GetTool(), &views.controller);

    CqdToolController controller;
    SingleToolHandler controllerWindow(&controller);
    EXPECT_EQ(controllerWindow.GetToolController(), &controller);

    tooltest::LogTool pan("Pan", nullptr);
    SingleToolHandler panWindow(&pan);
    EXPECT_EQ(panWindow.GetToolController(), nullptr);

    // Overriding neither gives no tool rather than endless recursion.
    CqdToolHandler bare;
    EXPECT_EQ(bare.GetTool(), nullptr);
    EXPECT_EQ(bare.GetToolController(), nullptr);
}

}  // namespace
