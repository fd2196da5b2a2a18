/*
 * Drives CqdToolRectTracker with hand-made tool events and checks the rubber band it draws and the
 * rectangle it hands to the pane. A drag updates the band and has the pane redraw, which calls
 * back into the tool: Draw for a 2D pane, DrawOverlay for an OpenGL one. In exclusive-or mode
 * drawing a band twice removes it, so the tool has to remember the band it drew last. The release
 * ends the band and passes the rectangle to SelectInRect.
 */
#include "toolkit/CqdToolRectTracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CqdToolEvent.h"
#include "core/tests/ToolTestPanes.h"
#include "toolkit/CoglOverlay.h"
#include "toolkit/tests/RecordingDraw.h"

namespace {

// A pane that paints its tool's overlay when redrawn, as the 2D paint protocol does, and keeps
// the rectangles it is handed.
class BandPane : public tooltest::FakePaneOf<CqdView> {
public:
    BandPane() : FakePaneOf(0, 0, 200, 100) {}
    void Redraw(const CqdRect*) override {
        // PaintsUnder tells whether the tool needs the scene repainted beneath it. The scene goes
        // first and in copy mode, since the tool draws on top of it.
        if (tool->PaintsUnder()) {
            draw.calls.push_back("scene");
            draw.SetDrawMode(Cqd2DDraw::kCopy);
        }
        tool->Draw(draw);
    }
    void SelectInRect(const CqdRect& rect) override { selected.push_back(rect); }

    // Not owned. It must be set before the first event, because Redraw uses it without a check.
    CqdToolRectTracker* tool = nullptr;
    recording::Draw draw;
    std::vector<CqdRect> selected;
};

// The button and keys that start a band; the tests add or leave out single flags from this set.
constexpr uint32_t kBand = ToolEventLeftButton | ToolEventShift | ToolEventAlt;

TEST(RectTracker, AcceptsOnlyLeftWithShiftAndAltWithoutControl) {
    CqdToolRectTracker tracker;
    struct Case {
        uint32_t flags;
        bool accepted;
    } const cases[] = {{kBand, true},
                       {kBand | ToolEventControl, false},
                       {ToolEventLeftButton | ToolEventShift, false},
                       {ToolEventRightButton | ToolEventShift | ToolEventAlt, false}};
    for (const Case& c : cases)
        EXPECT_EQ(tracker.Accepts(CqdToolEvent(nullptr, c.flags, CqdPoint())), c.accepted) << c.flags;
    EXPECT_EQ(tracker.GetCursor(CqdToolEvent(nullptr, kBand, CqdPoint())), CqdToolRectTracker::kCursor);
}

TEST(RectTracker, DraggingInvertsOnlyTheBandAndTheReleaseHandsOverTheRectangleAsDragged) {
    CqdToolRectTracker tracker;
    BandPane pane;
    pane.tool = &tracker;
    EXPECT_FALSE(tracker.PaintsUnder());

    const CqdPoint press(50, 40);
    // The last two points are the press and the previous position. The band always starts at the
    // press, so (50,40) stays its first corner while the second follows the mouse.
    tracker.OnDrag(CqdToolEvent(&pane, kBand, CqdPoint(30, 20), press, press));
    tracker.OnDrag(CqdToolEvent(&pane, kBand, CqdPoint(10, 10), press, CqdPoint(30, 20)));
    // Each step erases the last band by framing it again; the scene is never drawn.
    EXPECT_EQ(pane.draw.Calls("frame"), (std::vector<std::string>{"frame (0,0,0,0)", "frame (50,40,30,20)",
                                                                  "frame (50,40,30,20)", "frame (50,40,10,10)"}));
    EXPECT_TRUE(pane.draw.Calls("scene").empty());
    // The exclusive-or mode must not leak out of the tool, or whatever is painted next would be
    // inverted.
    EXPECT_EQ(pane.draw.GetDrawMode(), Cqd2DDraw::kCopy);

    // The left button is already up in this event, so the release works without the flag that the
    // drag needed.
    tracker.OnButtonUp(CqdToolEvent(&pane, ToolEventShift | ToolEventAlt, CqdPoint(10, 10), press, press));
    ASSERT_EQ(pane.selected.size(), 1u);
    // The corners stay in drag order, with left greater than right; the receiver gets the
    // direction of the drag as well.
    EXPECT_EQ(pane.selected[0], CqdRect(50, 40, 10, 10));
    // Dragging never painted the scene, but the release does so once, which clears the band from
    // the pane.
    EXPECT_EQ(pane.draw.Calls("scene").size(), 1u);
    EXPECT_FALSE(tracker.PaintsUnder());

    // A click without a drag hands over the empty rectangle.
    tracker.OnButtonUp(CqdToolEvent(&pane, 0, CqdPoint(5, 5), CqdPoint(5, 5), CqdPoint(5, 5)));
    ASSERT_EQ(pane.selected.size(), 2u);
    // Empty and not the 50,40,10,10 of before: the previous release has cleared the stored
    // rectangle.
    EXPECT_EQ(pane.selected[1], CqdRect());
}

// Records the bands an OpenGL pane would draw.
class BandLog : public CoglOverlay {
public:
    struct Band {
        CqdRect client;
        bool erases;
        CqdRect erased;
        CqdRect band;
        bool exclusiveOr;
    };
    // Installs itself as the current overlay and keeps the one it replaces, so the overlay is
    // active just as long as the log lives.
    BandLog() : m_previous(SetCurrent(this)) {}
    ~BandLog() override { SetCurrent(m_previous); }
    void DrawBand(const CqdRect& client, const CqdRect* erased, const CqdRect& band, bool exclusiveOr) override {
        // A null erased pointer means that nothing is to be removed. The flag keeps that apart
        // from an empty rectangle, and the rectangle is copied so that the record does not depend
        // on the pointer after the call.
        bands.push_back(Band{client, erased != nullptr, erased ? *erased : CqdRect(), band, exclusiveOr});
    }
    std::vector<Band> bands;

private:
    CoglOverlay* m_previous;
};

TEST(RectTracker, InAnOpenGLPaneTheBandIsDrawnInClientCoordinatesAndErasedByDrawingItAgain) {
    CqdToolRectTracker tracker;
    // An OpenGL pane: its redraw calls DrawOverlay, which the test does itself.
    tooltest::FakeView pane(0, 0, 200, 100);
    const CqdPoint press(50, 40);
    tracker.OnDrag(CqdToolEvent(&pane, kBand, CqdPoint(10, 10), press, press));
    // Without a window system nothing is drawn.
    tracker.DrawOverlay();

    // From here on DrawOverlay has an overlay to draw with.
    BandLog log;
    tracker.DrawOverlay();
    tracker.OnDrag(CqdToolEvent(&pane, kBand, CqdPoint(70, 60), press, CqdPoint(10, 10)));
    tracker.DrawOverlay();
    ASSERT_EQ(log.bands.size(), 2u);
    EXPECT_EQ(log.bands[0].client, CqdRect(0, 0, 200, 100));
    EXPECT_TRUE(log.bands[0].erases);
    // Still empty although DrawOverlay ran once before: that call drew nothing, so its band must
    // not be taken for one on the screen.
    EXPECT_EQ(log.bands[0].erased, CqdRect());
    EXPECT_EQ(log.bands[0].band, CqdRect(50, 40, 10, 10));
    EXPECT_TRUE(log.bands[0].exclusiveOr);
    // The second drawing removes exactly what the first one put there, then adds the new band from
    // the same press point.
    EXPECT_EQ(log.bands[1].erased, CqdRect(50, 40, 10, 10));
    EXPECT_EQ(log.bands[1].band, CqdRect(50, 40, 70, 60));

    // Drawn plainly, nothing is erased.
    tracker.SetXorDrawing(false);
    tracker.DrawOverlay();
    EXPECT_FALSE(log.bands.back().erases);
    EXPECT_FALSE(log.bands.back().exclusiveOr);
}

}  // namespace
