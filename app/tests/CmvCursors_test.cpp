// The pointer over the program's views: every cursor a tool names is a drawing of the program's
// own that shows (an outline with a hot spot on it), each view shows the cursor of the tool that
// would take the pointer there, and an id without a drawing shows the arrow, never nothing.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <set>
#include <string>

#include "app/CMainFrame.h"
#include "app/Cmv2DView.h"
#include "app/CmvApp.h"
#include "app/CmvCommandTable.h"
#include "app/CmvToolDefault.h"
#include "app/CmvToolPan.h"
#include "app/CmvToolRoll.h"
#include "app/CmvToolRollShot.h"
#include "app/CmvToolSelect.h"
#include "app/CmvToolZoom.h"
#include "app/tests/AppTest.h"
#include "toolkit/CqdToolRectTracker.h"
#include "toolkit/CtkApplication.h"
#include "toolkit/CtkDispatchMessage.h"
#include "toolkit/wx/CmvGLView.h"
#include "toolkit/wx/CqdImage2DView.h"
#include "toolkit/wx/CqxPaneWindow.h"
#include "toolkit/wx/CtkWxResources.h"

namespace {

const CtkResources& Resources() { return CtkApplication::GetRunning()->GetResources(); }

// IsSameAs compares the shared data behind two cursors, not their pixels, so comparisons with this
// one rely on CtkWxCursor giving the same data for the same id.
const wxCursor& Arrow() { return CtkWxCursor(&Resources(), CtkDispatchMessage::kArrowCursor); }

TEST(CmvCursors, EveryCursorAToolNamesIsAVisibleDrawingWithItsHotSpotOnIt) {
    const struct {
        const char* name;
        int id;
    } cases[] = {
        {"default", CmvToolDefault::kCursor},
        {"pan", CmvToolPan::kCursor},
        {"roll", CmvToolRoll::kCursorGL},
        {"zoom", CmvToolZoom::kCursor},
        {"roll or zoom over the strip", CmvToolZoom::kCursor2D},
        {"dragging shots", CmvToolSelect::kDragCursor},
        {"rolling shots", CmvToolRollShot::kCursor},
        {"rubber band", CqdToolRectTracker::kCursor},
    };
    // Keyed by the address of the XPM array, so two tools that share one array count once and the
    // total at the end falls below eight.
    std::set<const char* const*> pictures;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CtkCursorResource* cursor = Resources().FindCursor(c.id);
        // Fatal, as the lines below read through the pointer. It ends the whole test, so the cases
        // after this one are not looked at.
        ASSERT_NE(cursor, nullptr) << "no drawing: the pointer would not show";
        pictures.insert(cursor->xpm);
        wxImage image(cursor->xpm);
        ASSERT_TRUE(image.IsOk());
        int opaque = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) opaque += !image.IsTransparent(x, y);
        EXPECT_GE(opaque, 40) << "a cursor that hardly shows";
        // The hot spot is on the drawing, or next to it: where the user points.
        bool onDrawing = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = cursor->hotSpotX + dx, y = cursor->hotSpotY + dy;
                // The bounds are tested first because IsTransparent needs a pixel inside the
                // image. With the hot spot at 0, 0 five of the nine positions lie outside and only
                // the other four are looked up.
                if (x >= 0 && y >= 0 && x < image.GetWidth() && y < image.GetHeight() && !image.IsTransparent(x, y))
                    onDrawing = true;
            }
        EXPECT_TRUE(onDrawing) << cursor->hotSpotX << ", " << cursor->hotSpotY;
        EXPECT_TRUE(CtkWxCursor(&Resources(), c.id).IsOk());
        EXPECT_FALSE(CtkWxCursor(&Resources(), c.id).IsSameAs(Arrow()));
    }
    EXPECT_EQ(pictures.size(), std::size(cases)) << "each cursor its own picture";
    EXPECT_TRUE(CtkWxCursor(&Resources(), 4242).IsSameAs(Arrow())) << "an id without a drawing shows the arrow";
}

// The cursor a view shows when the pointer is over it.
int CursorOver(CqxPaneWindow& view) {
    // The event is made by hand and given straight to the view, so the answer does not depend on
    // where the real pointer is. The id is read only after the handlers have run, so that it
    // reflects this event.
    wxSetCursorEvent event(5, 5);
    event.SetEventObject(&view);
    view.ProcessWindowEvent(event);
    return view.GetToolCursorId();
}

TEST(CmvCursors, EachViewShowsTheCursorOfTheToolThatWouldTakeThePointer) {
    CMainFrame& frame = *CmvGetMainFrame();
    auto* main = dynamic_cast<CqxPaneWindow*>(frame.GetMainView());
    auto* strip = dynamic_cast<CqxPaneWindow*>(frame.Get2DView());
    auto* cubic = dynamic_cast<CqxPaneWindow*>(frame.GetCubicPreview());
    auto* planar = dynamic_cast<CqxPaneWindow*>(frame.GetPlanePreview());
    // A view that is missing or is no CqxPaneWindow comes out of its cast as null and stops the
    // test here, before it is used.
    ASSERT_TRUE(main && strip && cubic && planar);
    constexpr int kArrow = CtkDispatchMessage::kArrowCursor;
    // One tool can show differently per view: roll gives 10002 over the 3D view and the cubic
    // preview, 204 over the strip and the arrow over the planar preview.
    const struct {
        const char* state;
        int command;  // the local command that forces the tool, 0 for none
        int main, strip, cubic, planar;
    } cases[] = {
        {"default tool", 0, 10004, 10004, 10004, 10004},
        {"pan button", CmvCommands::kPanTool, 10000, 10000, 10000, 10000},
        {"roll button", CmvCommands::kRollTool, 10002, 204, 10002, kArrow},
        {"zoom button", CmvCommands::kZoomTool, 10005, 204, 10005, 10005},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        if (c.command) frame.ExecuteLocalCommand(c.command, -1);
        apptest::Pump();
        const struct {
            const char* name;
            CqxPaneWindow* view;
            int expected;
        } views[] = {{"3D view", main, c.main},
                     {"strip", strip, c.strip},
                     {"cubic", cubic, c.cubic},
                     {"planar", planar, c.planar}};
        for (const auto& v : views) {
            const int id = CursorOver(*v.view);
            EXPECT_EQ(id, v.expected) << v.name;
            // The cursor comparison below cannot be relied on to catch an id without a drawing,
            // since CtkWxCursor gives the arrow for it. This check does, and exempts only
            // kArrowCursor itself.
            EXPECT_TRUE(id == kArrow || Resources().FindCursor(id)) << v.name << ": " << id << " is no drawing";
            EXPECT_TRUE(v.view->GetToolCursor().IsOk()) << v.name;
            EXPECT_TRUE(v.view->GetToolCursor().IsSameAs(CtkWxCursor(&Resources(), id))) << v.name;
        }
        // Sending the same command again takes the forced tool off, so that the next case and
        // later tests start from the default one.
        if (c.command) frame.ExecuteLocalCommand(c.command, -1);
    }
}

}  // namespace
