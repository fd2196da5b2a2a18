// The stitching window on the virtual display, over a project of solid-colour shots placed by
// known cameras: background, shots where their cameras put them, the drawing order of overlays,
// blending of the selection, the grid, picking through stacked shots and textures let go of.
#include "app/Cmv3DView.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <wx/object.h>

#include <cmath>
#include <memory>

#include "app/CmvView.h"
#include "app/tests/AppTestSupport.h"
#include "core/CqdVirtualKey.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"

namespace {

using apptest::PixelOf;
using apptest::ShotSpec;
using guitest::Pixel;

// The colours are set apart from one another, so that the pixel in the middle names the shot on
// top.
constexpr CqdColor kView3DBackground(10, 20, 30);
constexpr CqdColor kClose(200, 40, 40);
constexpr CqdColor kRed(255, 0, 0);
constexpr CqdColor kGreen(0, 255, 0);
constexpr CqdColor kBlue(0, 0, 255);
constexpr CqdColor kGrid(255, 255, 0);

class StitchingView : public ::testing::Test {
protected:
    // Preferences that change the picture are fixed here and the tests override what they examine.
    // Blending 1.0 makes a selected shot opaque, and a border of 0 adds nothing around the shots.
    StitchingView() {
        preferences->Set3DBkColor(kView3DBackground);
        preferences->SetCloseColor(kClose);
        preferences->SetBlending(1.0);
        preferences->SetBorderSize(0);
        preferences->SetDisplayGrid(false);
        preferences->SetDisplayDistortion(false);
        preferences->SetMoveAsFrame(false);
        view = new apptest::View3D(frame.panel, project.controller, 0, 0, 240, 180);
        // The vertical field of view of 2 atan(90 / 180), looking along +z.
        project.Stitch()->GetViewingCamera().focal = 180;
    }
    ~StitchingView() override { view->Destroy(); }

    bool Render() { return view->Render(); }
    // Press and release go through the controller at the same point, so the gesture is a click and
    // not a drag. The result is the first selected shot afterwards, or 0 when no shot is selected.
    int Click(const CqdPoint& point, std::uint32_t modifiers = 0) {
        project.controller.OnButtonDown(apptest::Press(view, ToolEventLeftButton | modifiers, point));
        project.controller.OnButtonUp(apptest::Drag(view, modifiers, point, point, point));
        return project.SelectedShots().empty() ? 0 : project.SelectedShots().front();
    }

    apptest::SavedPreferences preferences;
    guitest::Frame frame;
    apptest::Project project;
    apptest::View3D* view = nullptr;
};

TEST_F(StitchingView, TheBackgroundIsThePreferenceAndTheCloseColourInCloseMode) {
    ASSERT_TRUE(Render());
    EXPECT_EQ(view->At(5, 5), PixelOf(kView3DBackground));
    EXPECT_EQ(view->Centre(), PixelOf(kView3DBackground));
    project.kernel.SetClosePanoramaMode(true);
    ASSERT_TRUE(Render());
    EXPECT_EQ(view->At(5, 5), PixelOf(kClose));
    project.kernel.SetClosePanoramaMode(false);
}

TEST_F(StitchingView, ShotsShowTheirColourWhereTheirCamerasLookAtTheWindowsAspect) {
    // The second shot has focal length 2000, so it shows about 10 pixels wide and its position can
    // be checked closely.
    const std::int32_t straight = project.AddShot({.color = kRed});
    project.AddShot({.color = kGreen, .yaw = 25, .focal = 2000});
    ASSERT_TRUE(Render());
    EXPECT_EQ(view->Centre(), PixelOf(kRed));
    EXPECT_EQ(view->At(5, 5), PixelOf(kView3DBackground));
    // 180 tan 25° right of the middle: the aspect is 240 / 180, not 1.
    const int x = 120 + int(std::lround(180 * std::tan(25 * M_PI / 180)));
    EXPECT_EQ(view->At(x, 90), PixelOf(kGreen));
    // 180 tan 25° is 84, so the shot stands at x = 204. A picture drawn with aspect 1 would scale
    // by 240 instead and put it at 231, where the background must show.
    EXPECT_EQ(view->At(120 + int(240 * std::tan(25 * M_PI / 180)), 90), PixelOf(kView3DBackground));
    EXPECT_NE(view->GetTextureName(straight), 0u);
}

TEST_F(StitchingView, WithoutASelectedStitchOnlyTheBackgroundShowsAndNothingIsPicked) {
    project.AddShot({.color = kRed});
    // Type 2 is the stitch selection; the shot itself stays in the project, so an empty window
    // comes from the missing stitch alone.
    project.kernel.ClearSelectionOfType(2);
    ASSERT_TRUE(Render());
    EXPECT_EQ(view->Centre(), PixelOf(kView3DBackground));
    std::vector<int> hits;
    EXPECT_EQ(view->Pick(CqdPoint(120, 90), hits), 0);
    EXPECT_TRUE(hits.empty());
    EXPECT_FALSE(view->HasViewingCamera());
}

// `first` is added to the project before `second`, and `centre` is the colour expected where the
// two cover each other.
struct OrderCase {
    const char* name;
    ShotSpec first, second;
    CqdColor centre;
};

TEST_F(StitchingView, OverlaysLieUnderAndOverTheOrdinaryShots) {
    const OrderCase cases[] = {
        {"a background overlay under an ordinary shot drawn before it",
         {.color = kRed},
         {.color = kGreen, .maskMode = 3},
         kRed},
        {"a foreground overlay over an ordinary shot drawn after it",
         {.color = kBlue, .maskMode = 2},
         {.color = kRed},
         kBlue},
        {"a foreground overlay over a selected shot", {.color = kBlue, .maskMode = 2}, {.color = kRed}, kBlue},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::Project local;
        view->SetToolController(&local.controller);
        // The focal length belongs to the stitch's camera, so the fixture's setting does not reach
        // this project.
        local.Stitch()->GetViewingCamera().focal = 180;
        local.AddShot(c.first);
        const std::int32_t second = local.AddShot(c.second);
        // The third case alone selects its ordinary shot. The address comparison works because the
        // loop variable is a reference into `cases`; a copy would match no element.
        if (&c == &cases[2]) local.kernel.SelectOnly(second);
        ASSERT_TRUE(Render());
        EXPECT_EQ(view->Centre(), PixelOf(c.centre));
        view->SetToolController(&project.controller);
    }
}

TEST_F(StitchingView, SelectedShotsBlendAndTabInvertsTheBlending) {
    preferences->SetBlending(0.25);
    project.AddShot({.color = kRed});
    const std::int32_t blue = project.AddShot({.color = kBlue});
    project.kernel.SelectOnly(blue);
    ASSERT_TRUE(Render());
    // The selected blue shot counts for a quarter: 0.75 * 255 = 191 of red and 0.25 * 255 = 64 of
    // blue. Near leaves room for rounding in the blending.
    EXPECT_TRUE(guitest::Near(view->Centre(), Pixel{191, 0, 64})) << ::testing::PrintToString(view->Centre());

    // Tab held through the controller, as the window layer hands it over.
    project.controller.OnKeyDown(apptest::Key(view, 0, VK_TAB));
    EXPECT_TRUE(view->IsInvertedBlending());
    ASSERT_TRUE(Render());
    // Inverted, the selected shot counts for 1 - 0.25 = 0.75, so the two values change places.
    EXPECT_TRUE(guitest::Near(view->Centre(), Pixel{64, 0, 191})) << ::testing::PrintToString(view->Centre());
    project.controller.OnKeyUp(apptest::Key(view, 0, VK_TAB));
    EXPECT_FALSE(view->IsInvertedBlending());
    ASSERT_TRUE(Render());
    EXPECT_TRUE(guitest::Near(view->Centre(), Pixel{191, 0, 64}));
}

TEST_F(StitchingView, MovingAsFramesShowsOutlinesOnly) {
    preferences->SetMoveAsFrame(true);
    preferences->SetSelectedColor(kGreen);
    project.AddShot({.color = kRed});
    // Outlines need both the preference and a view that is moving; the end of the test clears the
    // second and the filled shot returns.
    view->SetMoving(true);
    ASSERT_TRUE(Render());
    EXPECT_EQ(view->Centre(), PixelOf(kView3DBackground));
    // The outline of the 45-pixel square around the middle, in the selected colour.
    int outline = 0;
    for (int x = 0; x < 240; ++x) outline += view->At(x, 90) == PixelOf(kGreen);
    // Row 90 crosses the left and the right side, one pixel each. A filled square would give about
    // 45.
    EXPECT_EQ(outline, 2);
    view->SetMoving(false);
    ASSERT_TRUE(Render());
    EXPECT_EQ(view->Centre(), PixelOf(kRed));
}

// The runs of rows (or columns) painted wholly in the grid colour.
int GridLines(const apptest::View3D& view, bool rows) {
    // Looks along rows or columns in turn. `outer` steps from line to line and `inner` runs along
    // one.
    const int outer = rows ? view.pictureHeight : view.pictureWidth;
    const int inner = rows ? view.pictureWidth : view.pictureHeight;
    int runs = 0;
    bool previous = false;
    for (int i = 0; i < outer; ++i) {
        int painted = 0;
        for (int j = 0; j < inner; ++j) painted += (rows ? view.At(j, i) : view.At(i, j)) == PixelOf(kGrid);
        // More than nine tenths must be painted, which is over 216 of 240 pixels in a row. A row
        // that merely crosses the upright lines has a few such pixels and does not count.
        const bool line = painted > inner * 9 / 10;
        // Neighbouring painted rows count as one line, so the result does not depend on the line's
        // thickness.
        if (line && !previous) ++runs;
        previous = line;
    }
    return runs;
}

TEST_F(StitchingView, TheGridDividesTheWindowIntoStepByStepCells) {
    preferences->SetDisplayGrid(true);
    preferences->SetGridColor(kGrid);
    // Four cells need five lines, the window's borders included. Steps of 0 and below draw the
    // same two border lines as a step of 1.
    const struct {
        int step;
        int lines;
    } cases[] = {{4, 5}, {1, 2}, {0, 2}, {-3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        preferences->SetGridStep(c.step);
        ASSERT_TRUE(Render());
        EXPECT_EQ(GridLines(*view, true), c.lines);
        EXPECT_EQ(GridLines(*view, false), c.lines);
    }
}

TEST_F(StitchingView, RepeatedClicksStepThroughAStackOfShots) {
    const std::int32_t first = project.AddShot({.color = kRed});
    const std::int32_t second = project.AddShot({.color = kGreen});
    const std::int32_t third = project.AddShot({.color = kBlue});
    ASSERT_TRUE(Render());
    std::vector<int> hits;
    EXPECT_EQ(view->Pick(CqdPoint(120, 90), hits), third) << "nothing selected: the last hit";
    // The hits come in the order in which the shots were added, and the stepping below follows
    // that order.
    EXPECT_EQ(hits, (std::vector<int>{first, second, third}));

    // Each click starts from the selection the one before it left, so these calls depend on their
    // order.
    project.kernel.SelectOnly(first);
    EXPECT_EQ(Click(CqdPoint(120, 90)), second);
    EXPECT_EQ(Click(CqdPoint(120, 90)), third);
    EXPECT_EQ(Click(CqdPoint(120, 90)), first) << "wrapping round";
    EXPECT_EQ(Click(CqdPoint(5, 5)), 0) << "a click on nothing clears the shot selection";
}

TEST_F(StitchingView, APickOfMoreShotsThanTheFirstBufferHoldsFindsThemAll) {
    std::vector<int> ids;
    // A shot 8 pixels wide at focal length 20 shows 8 / 20 * 180 = 72 pixels wide, so all 150 lie
    // under the middle of the window.
    for (int i = 0; i < 150; ++i) ids.push_back(project.AddShot({.color = kRed, .width = 8, .height = 8, .focal = 20}));
    ASSERT_TRUE(Render());
    std::vector<int> hits;
    EXPECT_EQ(view->Pick(CqdPoint(120, 90), hits), ids.back());
    // Comparing the whole list shows that no hit is lost, repeated or out of order.
    EXPECT_EQ(hits, ids);
}

TEST_F(StitchingView, AReleasedShotsTextureIsDeleted) {
    const std::int32_t id = project.AddShot({.color = kRed});
    ASSERT_TRUE(Render());
    const GLuint name = view->GetTextureName(id);
    ASSERT_NE(name, 0u);
    // glIsTexture answers for the context that is current, so the view's own is made current
    // before both questions.
    ASSERT_TRUE(view->MakeCurrent());
    EXPECT_TRUE(glIsTexture(name));
    project.kernel.DeleteShot(id);
    EXPECT_EQ(view->GetTextureName(id), 0u);
    ASSERT_TRUE(view->MakeCurrent());
    EXPECT_FALSE(glIsTexture(name));
}

TEST_F(StitchingView, TheMainViewIsMadeByItsClassNameAndIsA3DView) {
    // wxWidgets looks the class up by name in its run-time table and gives null for an unknown
    // one. The object has had no Create call, so plain deletion is enough.
    std::unique_ptr<wxObject> made(wxCreateDynamicObject("CmvView"));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(wxCLASSINFO(CmvView)));
    EXPECT_TRUE(made->IsKindOf(wxCLASSINFO(Cmv3DView)));
    EXPECT_TRUE(made->IsKindOf(wxCLASSINFO(wxWindow)));
    // IsKindOf follows the bases named in the wxWidgets class macros, while dynamic_cast follows
    // the C++ inheritance. Checking both shows that they agree.
    EXPECT_NE(dynamic_cast<Cmv3DView*>(made.get()), nullptr);
}

}  // namespace
