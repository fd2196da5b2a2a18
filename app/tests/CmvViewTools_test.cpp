// The tools that move the view, driven through the document's controller with synthetic events:
// focal steps and their limits, zoom drags, the roll's dead zone, straightening, panning that
// keeps the grabbed direction under the pointer, context menus, and nothing at all without a
// viewing camera.
#include <gtest/gtest.h>
#include <wx/event.h>

#include <cmath>

#include "app/Cmv2DView.h"
#include "app/CmvCubicView.h"
#include "app/CmvToolDefault.h"
#include "app/CmvToolRoll.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/ToolEventFlags.h"
#include "core/CqdVirtualKey.h"
#include "geometry/CqdDisto1Camera.h"
#include "project/CqdStitch.h"
#include "toolkit/CtkKeymapLayout.h"
#include "toolkit/tests/ScriptedBox.h"
#include "toolkit/tests/TableKeymap.h"
#include "toolkit/wx/CqxGLCanvas.h"

namespace {

using apptest::kAlt;
using apptest::kCtrl;
using apptest::kLeft;
using apptest::kRight;

class ViewTools : public ::testing::Test {
protected:
    // The window is 240 by 180, so its middle is (120, 90). The roll test's points depend on that,
    // and the zoom tests' sums on the focal length of 180.
    ViewTools() {
        view = new apptest::View3D(frame.panel, project.controller, 0, 0, 240, 180);
        camera().focal = 180;
        // The principal point is the middle of the window from the first paint on.
        EXPECT_TRUE(view->Render());
    }
    ~ViewTools() override { view->Destroy(); }

    // A reference into the stitch, so tests set the camera through it as well as read it. To
    // compare with an earlier state, copy the result first.
    CqdCameraParameters& camera() { return project.Stitch()->GetViewingCamera(); }
    // The repeats come on top of the first press: 2 makes three steps in all.
    void KeyPress(std::uint32_t key, int repeats = 0, std::uint32_t flags = 0) {
        apptest::KeyPress(project.controller, view, key, repeats, flags);
    }
    void DragThrough(CqdPane* pane, std::uint32_t flags, const CqdPoint& press, std::initializer_list<CqdPoint> steps) {
        apptest::DragThrough(project.controller, pane, flags, press, steps);
    }

    apptest::SavedPreferences preferences;
    guitest::Frame frame;
    apptest::Project project;
    apptest::View3D* view = nullptr;
};

TEST_F(ViewTools, PlusAndMinusStepTheFocalLengthByTenAndRepeatWhileHeld) {
    KeyPress(VK_ADD);
    EXPECT_DOUBLE_EQ(camera().focal, 190);
    KeyPress(VK_ADD, 2);
    EXPECT_DOUBLE_EQ(camera().focal, 220) << "one step for the press, one for each repeat";
    KeyPress(VK_SUBTRACT);
    EXPECT_DOUBLE_EQ(camera().focal, 210);
    // A step is taken only if something above zero is left. 8 - 10 is negative and 10 - 10 is
    // zero, so both values stay, while 10.5 - 10 leaves 0.5 and goes through.
    camera().focal = 8;
    KeyPress(VK_SUBTRACT);
    EXPECT_DOUBLE_EQ(camera().focal, 8) << "a step as long as the focal length is refused";
    camera().focal = 10;
    KeyPress(VK_SUBTRACT);
    EXPECT_DOUBLE_EQ(camera().focal, 10);
    camera().focal = 10.5;
    KeyPress(VK_SUBTRACT);
    EXPECT_DOUBLE_EQ(camera().focal, 0.5);
}

// A key as the window system reports it to the view: wx's key code is the character the key
// types without Shift.
void PressKeyOn(wxWindow& window, int keyCode) {
    for (wxEventType type : {wxEVT_KEY_DOWN, wxEVT_KEY_UP}) {
        wxKeyEvent key(type);
        key.m_keyCode = keyCode;
        key.SetEventObject(&window);
        // Handled at once, within the call, so the caller can check the result without pumping
        // events.
        window.ProcessWindowEvent(key);
    }
}

TEST_F(ViewTools, ThePlusKeyOfTheKeyboardInUseZooms) {
    const CtkKeymapLayout german(TableKeymap::German());
    // The layout is a local object and SetCurrent is given its address, so the previous one must
    // be put back before the test returns. The checks in between are EXPECTs, which go on after a
    // failure and so reach that line.
    const CqdKeyboardLayout* previous = CqdKeyboardLayout::SetCurrent(&german);
    // The German keyboard's "+" is a key of its own.
    PressKeyOn(*view, '+');
    EXPECT_DOUBLE_EQ(camera().focal, 190);
    PressKeyOn(*view, '-');
    EXPECT_DOUBLE_EQ(camera().focal, 180);
    CqdKeyboardLayout::SetCurrent(previous);
}

TEST_F(ViewTools, AZoomDragChangesTheFocalLengthByTheLengthOfEachStep) {
    const CqdPoint press(100, 100);
    // The step (3, 4) is 5 long, which takes 180 to 185. The two steps of (3, -4) below take off 5
    // each, down to 175. The vertical part gives the direction but the whole length gives the
    // amount; with no vertical part, as in the last drag, nothing changes.
    DragThrough(view, kLeft | kCtrl | kAlt, press, {CqdPoint(103, 104)});
    EXPECT_DOUBLE_EQ(camera().focal, 185) << "down zooms in";
    DragThrough(view, kLeft | kCtrl | kAlt, press, {CqdPoint(103, 96), CqdPoint(106, 92)});
    EXPECT_DOUBLE_EQ(camera().focal, 175) << "up zooms out";
    DragThrough(view, kLeft | kCtrl | kAlt, press, {CqdPoint(140, 100)});
    EXPECT_DOUBLE_EQ(camera().focal, 175) << "sideways does nothing";
    EXPECT_FALSE(view->IsMoving());
}

TEST_F(ViewTools, TheViewRollsOnlyOutsideItsDeadZone) {
    const CqdMatrix33 before = camera().rotation;
    auto* roll = dynamic_cast<CmvToolRoll*>(project.controller.FindTool("CmvToolRoll"));
    ASSERT_NE(roll, nullptr);
    CmvToolController& controller = project.controller;
    const CqdPoint press(150, 90);
    controller.OnButtonDown(apptest::Press(view, kRight | kAlt, press));
    EXPECT_TRUE(roll->IsIndicatorShown());
    EXPECT_EQ(roll->GetIndicatorCentre(), CqdPoint(120, 90));
    EXPECT_TRUE(view->IsMoving());
    // Within 10 pixels of the window's middle nothing turns.
    controller.OnDrag(apptest::Drag(view, kRight | kAlt, CqdPoint(126, 97), press, press));
    // The pointer is 6 right of and 7 below (120, 90), about 9.2 pixels away, so just inside the
    // dead zone.
    EXPECT_EQ(camera().rotation, before);
    // The grabbed direction follows the pointer round the middle, which keeps its direction: a
    // quarter turn here.
    const CqdDisto1Camera saved = camera().ToDisto1Camera();
    // Both rays come from the camera as it was before the turn. Projecting them through the turned
    // camera shows where the same directions land.
    const CqdVect3<double> middle = CameraPixelToWorldRay(saved, CqdVect2<double>(120, 90));
    const CqdVect3<double> grabbed = CameraPixelToWorldRay(saved, CqdVect2<double>(press.x, press.y));
    // The pointer goes from 30 pixels right of the middle to 30 pixels below it. The last two
    // points are the press and the pointer's previous position.
    controller.OnDrag(apptest::Drag(view, kRight | kAlt, CqdPoint(120, 120), press, CqdPoint(126, 97)));
    EXPECT_EQ(roll->GetIndicatorEnd(), CqdPoint(120, 120));
    const CqdDisto1Camera turned = camera().ToDisto1Camera();
    EXPECT_NEAR(turned.RayToPixel(middle).x, 120, 1e-6);
    EXPECT_NEAR(turned.RayToPixel(middle).y, 90, 1e-6);
    EXPECT_NEAR(turned.RayToPixel(grabbed).x, 120, 1e-6);
    EXPECT_NEAR(turned.RayToPixel(grabbed).y, 120, 1e-6);
    // The release carries no button flags. It ends what the press began: the indicator and the
    // view's moving state.
    controller.OnButtonUp(apptest::Drag(view, 0, CqdPoint(120, 120), press, CqdPoint(120, 120)));
    EXPECT_FALSE(roll->IsIndicatorShown());
    EXPECT_FALSE(view->IsMoving());
    EXPECT_NE(camera().rotation, before);
}

TEST_F(ViewTools, PanningKeepsTheGrabbedDirectionUnderThePointerAndTheVerticalVertical) {
    camera().rotation = apptest::Turned(20, 10);
    camera().focal = 250;
    ASSERT_TRUE(view->Render());
    const CqdDisto1Camera before = camera().ToDisto1Camera();
    const CqdPoint press(60, 50);
    const CqdVect3<double> grabbed = CameraPixelToWorldRay(before, CqdVect2<double>(press.x, press.y));
    // A second direction, 30 pixels straight below the grabbed one. After the drag it must share
    // the pointer's x of 150, which shows that the view has not tilted there. Its y is left
    // unchecked, since turning a perspective view changes distances on screen.
    const CqdVect3<double> below = CameraPixelToWorldRay(before, CqdVect2<double>(press.x, press.y + 30));
    const CqdPoint q(150, 120);
    // The drag passes through (80, 70), so the match at the end must hold after more than one
    // step.
    DragThrough(view, kLeft | kAlt, press, {CqdPoint(80, 70), q});
    const CqdDisto1Camera after = camera().ToDisto1Camera();
    const CqdVect2<double> shown = after.RayToPixel(grabbed);
    EXPECT_NEAR(shown.x, q.x, 1e-6);
    EXPECT_NEAR(shown.y, q.y, 1e-6);
    EXPECT_NEAR(after.RayToPixel(below).x, q.x, 1e-6) << "the vertical through it stays vertical";
    EXPECT_DOUBLE_EQ(camera().focal, 250);
}

TEST_F(ViewTools, HStraightensTheViewAndKeepsTheFocalLength) {
    camera().rotation = apptest::Turned(30, -12);
    camera().focal = 321;
    KeyPress(VK_H);
    // Both angles, 30 and -12, must be gone: straight means the default-built rotation.
    EXPECT_EQ(camera().rotation, CqdMatrix33());
    EXPECT_DOUBLE_EQ(camera().focal, 321);
}

TEST_F(ViewTools, WithoutASelectedStitchTheToolsLeaveEveryCameraAlone) {
    camera().rotation = apptest::Turned(15);
    const CqdCameraParameters before = camera();
    // Taken before the selection is cleared, so that the last check reads this very stitch,
    // whatever the project then gives as its current one.
    CqdStitch* stitch = project.Stitch();
    project.kernel.ClearSelectionOfType(2);
    ASSERT_FALSE(view->HasViewingCamera());
    KeyPress(VK_ADD);
    KeyPress(VK_H);
    // With a camera these drags would have an effect: a pan, a roll that ends 60 pixels from the
    // middle and so outside the dead zone, and a zoom step of length 5.
    DragThrough(view, kLeft | kAlt, CqdPoint(60, 50), {CqdPoint(150, 120)});
    DragThrough(view, kRight | kAlt, CqdPoint(150, 90), {CqdPoint(120, 150)});
    DragThrough(view, kLeft | kCtrl | kAlt, CqdPoint(60, 50), {CqdPoint(63, 54)});
    EXPECT_EQ(stitch->GetViewingCamera(), before);
}

TEST_F(ViewTools, TheCubicPreviewPansRollsAndZoomsItsOwnCamera) {
    auto* cubic = new CmvCubicView;
    cubic->SetToolController(&project.controller);
    cubic->Create(frame.panel, wxID_ANY, wxPoint(300, 0), wxSize(200, 150));
    guitest::PumpUntil([&] { return cubic->IsShownOnScreen() && cubic->GetGLCanvas()->IsShownOnScreen(); });
    // A copy, so that a change to the stitch's camera would show in the comparison at the end.
    const CqdCameraParameters stitchCamera = camera();
    cubic->GetViewingCamera().focal = 100;
    // The fixture's KeyPress sends its keys to the 3D view, so the preview's go to the controller
    // directly.
    project.controller.OnKeyDown(apptest::Key(cubic, 0, VK_ADD));
    project.controller.OnKeyUp(apptest::Key(cubic, 0, VK_ADD));
    EXPECT_DOUBLE_EQ(cubic->GetViewingCamera().focal, 110);
    DragThrough(cubic, kLeft, CqdPoint(50, 50), {CqdPoint(120, 60)});
    EXPECT_NE(cubic->GetViewingCamera().rotation, CqdMatrix33()) << "a plain left drag pans the preview";
    EXPECT_EQ(camera(), stitchCamera) << "the stitch's camera is not the preview's";
    cubic->Destroy();
}

TEST_F(ViewTools, ARightClickOpensTheStripsMenuOrTheStitchingWindowsButNoneInThePreview) {
    auto* strip = new Cmv2DView;
    strip->SetToolController(&project.controller);
    strip->Create(frame.panel, wxID_ANY, wxPoint(0, 200), wxSize(200, 100));
    auto* cubic = new CmvCubicView;
    cubic->SetToolController(&project.controller);
    cubic->Create(frame.panel, wxID_ANY, wxPoint(300, 0), wxSize(100, 100));
    guitest::Pump();
    // A menu of -1 means none. The events differ in their pane alone, so the pane decides the
    // answer.
    const struct {
        const char* name;
        CqdPane* pane;
        int menu;
    } cases[] = {{"image strip", strip, 121}, {"3D view", view, 120}, {"cubic preview", cubic, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(project.controller.GetContextMenu(apptest::Press(c.pane, 0, CqdPoint(10, 10))), c.menu) << c.name;
    strip->Destroy();
    cubic->Destroy();
}

TEST_F(ViewTools, TheDefaultToolsKeysRunTheirCommands) {
    // Writes down the calls in order instead of running them. The suffix records the wait flag, so
    // the log also shows that 6000059 is run without waiting, unlike the other numbered commands.
    struct Commands : CmvToolCommands {
        void ExecuteCommand(std::int32_t dataId, bool wait) override {
            log.push_back(std::to_string(dataId) + (wait ? " wait" : ""));
        }
        void StitchImage() override { log.push_back("stitch"); }
        void LoadImagesWithMask() override { log.push_back("overlays"); }
        std::vector<std::string> log;
    } commands;
    project.controller.SetCommands(&commands);
    KeyPress(VK_RETURN);
    KeyPress(VK_RETURN, 0, ToolEventShift);
    KeyPress(VK_BACK);
    KeyPress(VK_DELETE);
    KeyPress(VK_OEM_PLUS);
    KeyPress(VK_O, 0, ToolEventShift);
    EXPECT_EQ(commands.log, (std::vector<std::string>{"stitch", "5000039 wait", "5000036 wait", "6000058 wait",
                                                      "6000059", "overlays"}));
    // The recorder is a local object, so the controller has to let go of it before the test ends.
    // The G key below works without any commands set.
    project.controller.SetCommands(nullptr);

    // G toggles the grid.
    const bool grid = preferences->GetDisplayGrid();
    KeyPress(VK_G);
    EXPECT_NE(preferences->GetDisplayGrid(), grid);
}

// Shift+A stitches the selected stitch automatically. Shots of one flat colour each give the
// matching nothing to hold on to: the stitch stays as it was and a box says which shot failed.
TEST_F(ViewTools, AnAutomaticStitchThatFailsLeavesTheShotsAndSaysWhich) {
    const std::int32_t first = project.AddShot({CqdColor(200, 60, 40)});
    const std::int32_t second = project.AddShot({CqdColor(40, 60, 200), 100, 100, 10});
    const CqdCameraParameters before = project.Camera(second);
    // Has to exist before the key is pressed, so that it receives the message box the failed
    // stitch opens.
    scripted::Box box;
    KeyPress(VK_A, 0, ToolEventShift);
    // An ASSERT, because the lines below index the first box.
    ASSERT_EQ(box.shown.size(), 1u);
    const std::string text = box.shown[0].text.GetMultiByte();
    EXPECT_NE(text.find(std::string(project.Shot(second)->GetDisplayName().GetMultiByte()) +
                        " could not be matched with any shot it overlaps."),
              std::string::npos)
        << text;
    EXPECT_EQ(box.shown[0].style.icon, CqxBoxIcon::Warning);
    // The failed match must leave no trace: both shots still belong to stitch 0, and the second
    // keeps its rotation.
    for (std::int32_t id : {first, second}) EXPECT_EQ(project.Shot(id)->GetStitchIndex(), 0) << id;
    EXPECT_EQ(project.Camera(second).rotation, before.rotation);
}

}  // namespace
