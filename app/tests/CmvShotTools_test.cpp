// The tools that select and move shots, driven through the document's controller with synthetic
// events in a real 3D view and image strip: clicks and Ctrl + clicks, the drag threshold, shot
// drags as one undo step, shots handed over from the strip, shot rolls and the overlay zoom.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/Cmv2DView.h"
#include "app/Cmv3DToolSelect.h"
#include "app/CmvToolSelect.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/ToolEventFlags.h"
#include "geometry/CqdDisto1Camera.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"

namespace {

using apptest::ShotSpec;

using apptest::kAlt;
using apptest::kCtrl;
using apptest::kLeft;
using apptest::kRight;
using apptest::kShift;
constexpr CqdColor kGrey(128, 128, 128);
// Half of the 240 by 180 view, the point where a shot without a turn has its middle.
const CqdPoint kMiddle(120, 90);

// Takes a copy and sorts it, for tests in which it matters which shots are selected and not in
// what order they were added.
std::vector<std::int32_t> Sorted(std::vector<std::int32_t> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Compares element by element: the tolerance applies to the largest single difference, not to a
// sum over the matrix.
bool Near(const CqdMatrix33& a, const CqdMatrix33& b, double tolerance = 1e-9) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (std::abs(a(i, j) - b(i, j)) > tolerance) return false;
    return true;
}

class ShotTools : public ::testing::Test {
protected:
    // The strip starts at y = 200, below the view's 180 pixels, so a drag from one to the other
    // crosses separate windows. A focal length of 180 at that height gives a field of view of
    // about 53 degrees and fixes the pixel positions the tests use.
    ShotTools() {
        preferences->Set2DTextureSize(64);
        view = new apptest::View3D(frame.panel, project.controller, 0, 0, 240, 180);
        strip = new Cmv2DView;
        strip->SetToolController(&project.controller);
        strip->Create(frame.panel, wxID_ANY, wxPoint(0, 200), wxSize(400, 150));
        guitest::PumpUntil([this] { return strip->IsShownOnScreen(); });
        project.Stitch()->GetViewingCamera().focal = 180;
        EXPECT_TRUE(view->Render());
    }
    // The body of the destructor runs before the members go, so both views are gone while the
    // project whose controller they use still exists.
    ~ShotTools() override {
        view->Destroy();
        strip->Destroy();
    }

    // Leads one gesture through the document's controller. With an empty list of steps it becomes
    // a plain click, which is how Click() uses it.
    void Drag(CqdPane* pane, std::uint32_t flags, const CqdPoint& press, std::initializer_list<CqdPoint> steps) {
        apptest::DragThrough(project.controller, pane, flags, press, steps);
    }
    void Click(const CqdPoint& point, std::uint32_t modifiers = 0) { Drag(view, kLeft | modifiers, point, {}); }
    // Where the viewing camera shows the middle of a shot.
    CqdVect2<double> ShownAt(std::int32_t id) {
        // The shot's principal point is turned into a direction in the world by the shot's own
        // camera, and the viewing camera then says at which pixel that direction appears. The
        // result therefore changes with either camera.
        const CqdCameraParameters shot = project.Camera(id);
        const CqdVect3<double> axis =
            CameraPixelToWorldRay(shot.ToDisto1Camera(), CqdVect2<double>(shot.principalPointX, shot.principalPointY));
        return project.Stitch()->GetViewingCamera().ToDisto1Camera().RayToPixel(axis);
    }
    std::size_t UndoCount() { return apptest::UndoTexts(project.kernel).size(); }
    // Takes back exactly one entry. A test that finds its cameras fully restored afterwards has
    // also shown that the whole gesture was in that entry.
    void Undo() { static_cast<CqdKernel&>(project.kernel).Undo(1); }
    // The middle of a shot's thumbnail in the strip.
    CqdPoint Thumbnail(std::int32_t id) {
        CqdRect rect;
        // EXPECT, because Google Test's ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(strip->GetThumbnailRect(id, rect));
        return CqdPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    }
    // A point of the 3D view in the strip's coordinates, where a drag from the strip passes.
    CqdPoint InView(const CqdPoint& point) { return apptest::Across(*view, point, *strip); }

    apptest::SavedPreferences preferences;
    guitest::Frame frame;
    apptest::Project project;
    apptest::View3D* view = nullptr;
    Cmv2DView* strip = nullptr;
};

// With a focal length of 180 in the view, a yaw of 10 degrees lies 180 x tan(10), about 32 pixels,
// from the middle: hence 88 and 152. The shots' own focal length of 1000 makes them small enough
// on screen not to overlap.
TEST_F(ShotTools, ClicksSelectAndCtrlClicksAddAndRemove) {
    const std::int32_t left = project.AddShot({.color = kGrey, .yaw = -10, .focal = 1000});
    const std::int32_t right = project.AddShot({.color = kGrey, .yaw = 10, .focal = 1000});
    ASSERT_TRUE(view->Render());
    const CqdPoint onLeft(88, 90), onRight(152, 90), onNothing(5, 5);
    Click(onLeft);
    EXPECT_EQ(project.SelectedShots(), (std::vector<std::int32_t>{left}));
    Click(onRight, kCtrl);
    EXPECT_EQ(Sorted(project.SelectedShots()), (std::vector<std::int32_t>{left, right}));
    Click(onLeft, kCtrl);
    EXPECT_EQ(project.SelectedShots(), (std::vector<std::int32_t>{right}));
    // A plain click replaces the selection, so the other shot drops out without Ctrl.
    Click(onLeft);
    EXPECT_EQ(project.SelectedShots(), (std::vector<std::int32_t>{left}));
    // A click that picks nothing never puts an id that is no shot into the selection.
    Click(onNothing, kCtrl);
    for (std::int32_t id : project.SelectedShots()) EXPECT_GE(id, 1);
    Click(onLeft);
    // On empty ground the plain click clears the selection, while the Ctrl + click above is just
    // required to add no false id.
    Click(onNothing);
    EXPECT_TRUE(project.SelectedShots().empty());
}

TEST_F(ShotTools, APressThatMovesLessThanTwoAndAHalfPixelsIsAClick) {
    const std::int32_t id = project.AddShot({.color = kGrey});
    project.kernel.SelectOnly(id);
    const CqdCameraParameters before = project.Camera(id);
    const std::size_t undo = UndoCount();
    // One pixel across and two down is a distance of about 2.24, under the threshold. The step
    // further down, two each way, is about 2.83 and does move the shot.
    Drag(view, kLeft, kMiddle, {CqdPoint(121, 92)});
    EXPECT_EQ(project.Camera(id), before);
    EXPECT_EQ(UndoCount(), undo);
    EXPECT_EQ(project.SelectedShots(), (std::vector<std::int32_t>{id}));
    // Two pixels each way is more than 2.5.
    Drag(view, kLeft, kMiddle, {CqdPoint(122, 92)});
    EXPECT_NE(project.Camera(id), before);
}

// Press, drag and release are sent one by one instead of through Drag(), because the view has to
// be painted and read between them.
TEST_F(ShotTools, TheViewShowsTheSceneAfreshWhileAShotIsClickedAndDragged) {
    const CqdColor red(200, 30, 30);
    project.AddShot({.color = red});
    ASSERT_TRUE(view->Render());
    // Read from a corner the shot doesn't reach, and while nothing is selected, as a reference for
    // the pixels compared later.
    const guitest::Pixel background = view->At(5, 5);
    ASSERT_EQ(view->Centre(), apptest::PixelOf(red));
    CmvToolController& controller = project.controller;
    // The press selects the shot: the paint that follows draws it selected, see-through.
    controller.OnButtonDown(apptest::Press(view, kLeft, kMiddle));
    ASSERT_TRUE(view->Render()) << "the paint during the press left the scene as it was";
    EXPECT_NE(view->Centre(), apptest::PixelOf(red));
    // A step of the drag: the paint that follows shows the shot where the pointer took it.
    const CqdPoint to(190, 90);
    controller.OnDrag(apptest::Drag(view, kLeft, to, kMiddle, kMiddle));
    ASSERT_TRUE(view->Render());
    EXPECT_EQ(view->At(kMiddle.x - 30, kMiddle.y), background) << "the shot still shows where it was";
    EXPECT_NE(view->At(to.x, to.y), background) << "the shot does not show where it went";
    // The flags are 0 because at the release the button is no longer down. The last point is the
    // pointer's previous position, here the same as its present one.
    controller.OnButtonUp(apptest::Drag(view, 0, to, kMiddle, to));
}

// The drag starts on the middle of the first shot, so that middle must end exactly where the
// pointer does. The second shot turns along with it; seen in perspective that isn't quite the same
// shift in pixels, hence the tolerance of 2.
TEST_F(ShotTools, ADragMovesTheSelectedShotsUnderThePointerAsOneUndoStep) {
    const std::int32_t a = project.AddShot({.color = kGrey});
    const std::int32_t b = project.AddShot({.color = kGrey, .yaw = 5});
    project.kernel.SelectOnly(a);
    project.kernel.AddToSelection(b);
    const CqdCameraParameters beforeA = project.Camera(a), beforeB = project.Camera(b);
    const CqdVect2<double> shownB = ShownAt(b);
    const std::size_t undo = UndoCount();
    Drag(view, kLeft, kMiddle, {CqdPoint(125, 92), CqdPoint(140, 100), CqdPoint(150, 110)});
    EXPECT_NEAR(ShownAt(a).x, 150, 1e-6);
    EXPECT_NEAR(ShownAt(a).y, 110, 1e-6);
    EXPECT_NEAR(ShownAt(b).x, shownB.x + 30, 2.0) << "both move together";
    // Three steps of movement and two shots still make one entry, so a single Undo() must bring
    // back both cameras exactly.
    ASSERT_EQ(UndoCount(), undo + 1);
    EXPECT_EQ(apptest::UndoTexts(project.kernel).back(), "Shot Dragging");
    Undo();
    EXPECT_EQ(project.Camera(a), beforeA);
    EXPECT_EQ(project.Camera(b), beforeB);
}

// The move and the roll are both tried on a stitched shot, and both must leave the camera and the
// undo list alone. With the mode switched on, the same roll gesture does change the camera.
TEST_F(ShotTools, StitchedShotsMoveOnlyInClosePanoramaMode) {
    const std::int32_t id = project.AddShot({.color = kGrey, .stitchIndex = 1});
    project.kernel.SelectOnly(id);
    const CqdCameraParameters before = project.Camera(id);
    const std::size_t undo = UndoCount();
    Drag(view, kLeft, kMiddle, {CqdPoint(150, 110)});
    Drag(view, kRight | kShift, kMiddle, {CqdPoint(120, 140)});
    EXPECT_EQ(project.Camera(id), before) << "stitching placed it";
    EXPECT_EQ(UndoCount(), undo) << "and no undo group was opened";

    project.kernel.CmosKernel::SetClosePanoramaMode(true);
    Drag(view, kRight | kShift, kMiddle, {CqdPoint(120, 140)});
    EXPECT_NE(project.Camera(id), before);
    project.kernel.CmosKernel::SetClosePanoramaMode(false);
}

TEST_F(ShotTools, RollingTwoShotsTurnsThemAboutThePressedDirectionAsOneUndoStep) {
    const std::int32_t a = project.AddShot({.color = kGrey, .yaw = -6});
    const std::int32_t b = project.AddShot({.color = kGrey, .yaw = 6, .pitch = 3});
    project.kernel.SelectOnly(a);
    project.kernel.AddToSelection(b);
    const CqdCameraParameters beforeA = project.Camera(a), beforeB = project.Camera(b);
    const CqdPoint press(100, 80);
    // The direction under the pointer is worked out before anything turns. It serves below as the
    // expected axis.
    const CqdVect3<double> pressed = CameraPixelToWorldRay(project.Stitch()->GetViewingCamera().ToDisto1Camera(),
                                                           CqdVect2<double>(press.x, press.y));
    const std::size_t undo = UndoCount();
    // Inside the dead zone first: nothing turns.
    project.controller.OnButtonDown(apptest::Press(view, kRight | kShift, press));
    // About 7.8 pixels from the press, which is still too near to give the turn a direction.
    project.controller.OnDrag(apptest::Drag(view, kRight | kShift, CqdPoint(106, 85), press, press));
    EXPECT_EQ(project.Camera(a), beforeA);
    project.controller.OnDrag(apptest::Drag(view, kRight | kShift, CqdPoint(100, 130), press, CqdPoint(106, 85)));
    project.controller.OnButtonUp(apptest::Drag(view, 0, CqdPoint(100, 130), press, CqdPoint(100, 130)));

    const CqdCameraParameters afterA = project.Camera(a), afterB = project.Camera(b);
    // Makes sure that something turned at all. Without it the two checks that follow would also
    // pass for cameras that had stayed as they were.
    EXPECT_FALSE(Near(afterA.rotation, beforeA.rotation, 1e-3));
    // Both rotations are multiplied by the same turn Q on the world's side, and (A Q)(B Q)^T = A
    // B^T. The product therefore stays the same just when the shots turn as one.
    EXPECT_TRUE(Near(Matrix33Multiply(afterA.rotation, afterB.rotation.Transpose()),
                     Matrix33Multiply(beforeA.rotation, beforeB.rotation.Transpose())))
        << "their relative placement is kept";
    for (const auto& [before, after] : {std::pair{beforeA, afterA}, std::pair{beforeB, afterB}}) {
        // A direction on the axis doesn't move when turning about it, so each shot must see it at
        // the same pixel as before.
        const CqdVect2<double> was = before.ToDisto1Camera().RayToPixel(pressed);
        const CqdVect2<double> is = after.ToDisto1Camera().RayToPixel(pressed);
        EXPECT_NEAR(was.x, is.x, 1e-6) << "the pressed direction is the axis of the turn";
        EXPECT_NEAR(was.y, is.y, 1e-6);
    }
    ASSERT_EQ(UndoCount(), undo + 1);
    Undo();
    EXPECT_EQ(project.Camera(a), beforeA);
    EXPECT_EQ(project.Camera(b), beforeB);
}

// The focal length changes by one for each pixel the pointer moves up or down: 400 + 5 = 405, then
// 405 - 3 - 4 = 398. The ordinary shot gets the same gesture and keeps its 400.
TEST_F(ShotTools, TheShotZoomChangesOnlyOverlays) {
    const std::int32_t overlay = project.AddShot({.color = kGrey, .maskMode = 2});
    const std::int32_t ordinary = project.AddShot({.color = kGrey});
    const std::uint32_t zoom = kLeft | kCtrl | kAlt | kShift;
    project.kernel.SelectOnly(overlay);
    const std::size_t undo = UndoCount();
    Drag(view, zoom, kMiddle, {CqdPoint(120, 85)});
    EXPECT_DOUBLE_EQ(project.Camera(overlay).focal, 405) << "5 pixels up";
    Drag(view, zoom, kMiddle, {CqdPoint(120, 93), CqdPoint(120, 97)});
    EXPECT_DOUBLE_EQ(project.Camera(overlay).focal, 398) << "down shrinks the focal length";
    // One step in the first drag and two in the second. Unlike moving and rolling, the zoom
    // doesn't gather its steps into one entry.
    EXPECT_EQ(UndoCount(), undo + 3) << "one change a step";
    project.kernel.SelectOnly(ordinary);
    Drag(view, zoom, kMiddle, {CqdPoint(120, 85)});
    EXPECT_DOUBLE_EQ(project.Camera(ordinary).focal, 400);
}

TEST_F(ShotTools, TheFirstShotDroppedIntoAnEmptyStitchFacesTheViewerAtEightyPercentAndIsStitched) {
    const std::int32_t id = project.AddShot({.color = kGrey, .yaw = 40, .inStitch = false});
    // The view is turned away on purpose, so that the plain rotation found at the end proves that
    // the drop has reset it.
    project.Stitch()->GetViewingCamera().rotation = apptest::Turned(-25, 10);
    const CqdPoint start = Thumbnail(id);
    // The first step stays inside the strip and gets past the click threshold; the next two lie in
    // the 3D view, where the shot is taken over.
    Drag(strip, kLeft, start, {start + CqdPoint(6, 0), InView(CqdPoint(60, 50)), InView(CqdPoint(70, 60))});
    EXPECT_TRUE(project.Stitch()->HasShot(project.Shot(id)));
    EXPECT_NE(project.Shot(id)->GetStitchIndex(), 0);
    const CqdCameraParameters& viewing = project.Stitch()->GetViewingCamera();
    EXPECT_EQ(viewing.rotation, CqdMatrix33());
    // min(240 / 100, 180 / 100) x 400 x 0.8: the shot fills 80 % of the view's height.
    EXPECT_DOUBLE_EQ(viewing.focal, 576);
    EXPECT_EQ(project.Camera(id).rotation, CqdMatrix33()) << "it faces the viewer";
    EXPECT_EQ(project.SelectedShots(), (std::vector<std::int32_t>{id}));
}

TEST_F(ShotTools, AFurtherShotLandsUnderThePointerAsOneUndoGroupAndLeavingTheViewUndoesIt) {
    project.AddShot({.color = kGrey, .stitchIndex = 1});
    const std::int32_t id = project.AddShot({.color = kGrey, .yaw = 40, .inStitch = false});
    // A stitched shot is already there, so the drop is not the first one and the viewing camera
    // isn't set up anew. The shot has to follow the pointer instead.
    ASSERT_EQ(project.Stitch()->GetIndexedShotCount(), 1);
    const std::size_t undo = UndoCount();
    const CqdPoint start = Thumbnail(id);
    Drag(strip, kLeft, start,
         {start + CqdPoint(6, 0), InView(CqdPoint(60, 50)), InView(CqdPoint(62, 50)), InView(CqdPoint(92, 70))});
    EXPECT_TRUE(project.Stitch()->HasShot(project.Shot(id)));
    // Its middle followed the pointer from where it entered to where it was let go.
    EXPECT_NEAR(ShownAt(id).x, 92, 1e-6);
    EXPECT_NEAR(ShownAt(id).y, 70, 1e-6);
    ASSERT_EQ(UndoCount(), undo + 1);
    EXPECT_EQ(apptest::UndoTexts(project.kernel).back(), "Add shot to stitch");
    // Adding the shot and moving it are one group, so one step takes the shot out of the stitch
    // again.
    Undo();
    EXPECT_FALSE(project.Stitch()->HasShot(project.Shot(id)));

    // In and out again: nothing stays of the addition.
    Drag(strip, kLeft, start,
         {start + CqdPoint(6, 0), InView(CqdPoint(60, 50)), InView(CqdPoint(62, 50)), start + CqdPoint(3, 3),
          start + CqdPoint(4, 4)});
    // The pointer ends in the strip, outside the view. The shot is out of the stitch and the undo
    // list is as long as before the first drag, so leaving adds no entry that the user would have
    // to undo.
    EXPECT_FALSE(project.Stitch()->HasShot(project.Shot(id)));
    EXPECT_EQ(UndoCount(), undo);
}

// The shot stays selected and just the stitch is not. Neither the move nor the roll may change the
// camera or leave an empty undo group behind.
TEST_F(ShotTools, WithoutASelectedStitchShotsAreNotDragged) {
    const std::int32_t id = project.AddShot({.color = kGrey});
    project.kernel.SelectOnly(id);
    project.kernel.ClearSelectionOfType(2);
    const CqdCameraParameters before = project.Camera(id);
    const std::size_t undo = UndoCount();
    Drag(view, kLeft, kMiddle, {CqdPoint(150, 110)});
    Drag(view, kRight | kShift, kMiddle, {CqdPoint(120, 140)});
    EXPECT_EQ(project.Camera(id), before);
    EXPECT_EQ(UndoCount(), undo);
}

}  // namespace
