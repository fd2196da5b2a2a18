// Which tool the document's controller gives an event to, as a table over synthetic events in the
// program's views; nothing while a render is being prepared; forcing tools by class.
#include "app/CmvToolController.h"

#include <gtest/gtest.h>

#include <string>

#include "app/Cmv2DView.h"
#include "app/Cmv3DToolSelect.h"
#include "app/CmvCubicView.h"
#include "app/CmvPlaneView.h"
#include "app/CmvTool.h"
#include "app/CmvToolSelect.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/ToolEventFlags.h"
#include "core/CqdStatusNotifier.h"
#include "core/CqdSubscriber.h"
#include "core/CqdVirtualKey.h"
#include "toolkit/wx/CqxGLCanvas.h"

namespace {

using apptest::kAlt;
using apptest::kCtrl;
using apptest::kLeft;
using apptest::kRight;
using apptest::kShift;

// The program's four kinds of view on one frame, side by side.
class Views {
public:
    // These three views get the controller before Create makes their windows, so it is in place
    // for the first window events. The pump then runs until they, and the cubic view's inner GL
    // canvas, are on screen.
    Views(wxWindow* parent, CmvToolController& controller) {
        view3D = new apptest::View3D(parent, controller, 0, 0, 240, 180);
        cubic = new CmvCubicView;
        cubic->SetToolController(&controller);
        cubic->Create(parent, wxID_ANY, wxPoint(250, 0), wxSize(200, 150));
        plane = new CmvPlaneView;
        plane->SetToolController(&controller);
        plane->Create(parent, wxID_ANY, wxPoint(0, 200), wxSize(200, 150));
        strip = new Cmv2DView;
        strip->SetToolController(&controller);
        strip->Create(parent, wxID_ANY, wxPoint(250, 200), wxSize(300, 200));
        guitest::PumpUntil([this] {
            return cubic->IsShownOnScreen() && cubic->GetGLCanvas()->IsShownOnScreen() && plane->IsShownOnScreen() &&
                   strip->IsShownOnScreen();
        });
    }
    // The panel owns its child windows, so they end through wx's Destroy and not through delete.
    // The casts give the four pointers one common type, which the braced list needs.
    ~Views() {
        for (wxWindow* window : {static_cast<wxWindow*>(view3D), static_cast<wxWindow*>(cubic),
                                 static_cast<wxWindow*>(plane), static_cast<wxWindow*>(strip)})
            window->Destroy();
        guitest::Pump();
    }

    apptest::View3D* view3D;
    CmvCubicView* cubic;
    CmvPlaneView* plane;
    Cmv2DView* strip;
};

class Controller : public ::testing::Test {
protected:
    Controller() : views(frame.panel, project.controller) {}

    // The tool the controller would give the event to, and the binding that matched ("" for no
    // tool, -1 for a tool without bindings).
    std::pair<std::string, int> Chosen(const CqdToolEvent& event) {
        // The event goes to ChooseTarget alone, not through OnButtonDown or OnKeyDown, so the
        // choice is seen by itself. The binding is read before ResetTarget, which leaves no target
        // behind for the next event.
        CmvToolController& controller = project.controller;
        controller.ChooseTarget(event);
        CqdTool* target = controller.GetTarget();
        std::pair<std::string, int> chosen{target ? std::string(target->GetToolClass()) : "", -1};
        if (auto* tool = dynamic_cast<CmvTool*>(target)) chosen.second = tool->GetMatchedBinding();
        // The selection tool's binding is read from its 3D half, for presses in the strip as well:
        // the table expects binding 0 for a plain left press in both views.
        if (auto* select = dynamic_cast<CmvToolSelect*>(target))
            chosen.second = select->Get3DHalf().GetMatchedBinding();
        controller.ResetTarget();
        return chosen;
    }

    apptest::SavedPreferences preferences;
    guitest::Frame frame;
    apptest::Project project;
    // Declared last because its constructor needs the frame's panel and the project's controller,
    // and members are built in the order of declaration. Destruction runs backwards, so the views
    // go while both still exist.
    Views views;
};

TEST_F(Controller, TheDefaultToolAndSixToolsAreRegistered) {
    CmvToolController& controller = project.controller;
    ASSERT_NE(controller.GetDefaultTool(), nullptr);
    EXPECT_EQ(controller.GetDefaultTool()->GetToolClass(), "CmvToolDefault");
    for (const char* name :
         {"CmvToolPan", "CmvToolRoll", "CmvToolZoom", "CmvToolSelect", "CmvToolRollShot", "CmvToolZoomShot"})
        EXPECT_TRUE(controller.HasAutoTool(name)) << name;
    EXPECT_EQ(controller.GetKernel(), &project.kernel);
    EXPECT_EQ(controller.Get3DView(), views.view3D);
}

// Rows that expect "" and -1 matter as much as the others, since they show that an extra modifier
// spoils a match. In the 3D view a plain left press gives CmvToolSelect 0, with Ctrl it gives
// CmvToolSelect 1, and with Shift it gives no tool.
TEST_F(Controller, EachBindingBelongsToOneToolInTheViewsWhereItApplies) {
    const CqdPoint point(20, 20);
    struct Case {
        const char* name;
        CqdPane* pane;
        std::uint32_t flags;
        std::uint32_t key;  // 0: a press
        const char* tool;
        // Counted within one tool, not across them, so 0 turns up for several tools.
        int binding;
    };
    // The order of the rows is free, as Chosen resets the target after each. One key can serve two
    // tools: H alone is CmvToolPan 2, with Shift it is CmvToolDefault 9. The keypad's + and the =
    // key are separate codes with separate tools.
    const Case cases[] = {
        {"Alt + left drag in 3D pans", views.view3D, kLeft | kAlt, 0, "CmvToolPan", 0},
        {"Ctrl + Alt + left drag zooms", views.view3D, kLeft | kAlt | kCtrl, 0, "CmvToolZoom", 0},
        {"a plain left press in 3D selects", views.view3D, kLeft, 0, "CmvToolSelect", 0},
        {"Ctrl + left in 3D selects too", views.view3D, kLeft | kCtrl, 0, "CmvToolSelect", 1},
        {"a plain left drag in the cubic preview pans", views.cubic, kLeft, 0, "CmvToolPan", 1},
        {"a plain left drag in the planar preview pans", views.plane, kLeft, 0, "CmvToolPan", 1},
        {"a plain left press in the strip selects", views.strip, kLeft, 0, "CmvToolSelect", 0},
        {"Alt + right drag rolls", views.cubic, kRight | kAlt, 0, "CmvToolRoll", 0},
        {"Shift + right drag rolls shots in 3D", views.view3D, kRight | kShift, 0, "CmvToolRollShot", 0},
        {"but nowhere else", views.cubic, kRight | kShift, 0, "", -1},
        {"Ctrl + Alt + Shift + left zooms a shot", views.view3D, kLeft | kCtrl | kAlt | kShift, 0, "CmvToolZoomShot",
         0},
        {"Shift + left belongs to nobody", views.view3D, kLeft | kShift, 0, "", -1},
        {"Tab", views.view3D, 0, VK_TAB, "CmvToolDefault", 1},
        {"G toggles the grid", views.view3D, 0, VK_G, "CmvToolDefault", 2},
        {"Shift + G does nothing", views.view3D, kShift, VK_G, "", -1},
        {"Return", views.strip, 0, VK_RETURN, "CmvToolDefault", 3},
        {"Alt + Return is not Return", views.view3D, kAlt, VK_RETURN, "", -1},
        {"Shift + Return", views.view3D, kShift, VK_RETURN, "CmvToolDefault", 5},
        {"Backspace", views.view3D, 0, VK_BACK, "CmvToolDefault", 6},
        {"Delete", views.strip, 0, VK_DELETE, "CmvToolDefault", 7},
        {"H straightens the view", views.view3D, 0, VK_H, "CmvToolPan", 2},
        {"Shift + H toggles high quality", views.view3D, kShift, VK_H, "CmvToolDefault", 9},
        {"Shift + O", views.view3D, kShift, VK_O, "CmvToolDefault", 10},
        {"Shift + F", views.view3D, kShift, VK_F, "CmvToolDefault", 11},
        {"Shift + A", views.view3D, kShift, VK_A, "CmvToolDefault", 13},
        {"the keypad's +", views.cubic, 0, VK_ADD, "CmvToolZoom", 1},
        {"the keypad's -", views.view3D, 0, VK_SUBTRACT, "CmvToolZoom", 2},
        {"=", views.view3D, 0, VK_OEM_PLUS, "CmvToolDefault", 8},
    };
    for (const Case& c : cases) {
        const CqdToolEvent event =
            c.key ? CqdToolEvent(c.pane, c.flags, c.key, point) : apptest::Press(c.pane, c.flags, point);
        EXPECT_EQ(Chosen(event), std::make_pair(std::string(c.tool), c.binding)) << c.name;
    }
}

// Sends events to the controller while the mosaic kernel prepares a preview.
class WhileRendering : public CqdSubscriber {
public:
    // Subscribing happens here, so the object has to be made before the render it is to watch.
    explicit WhileRendering(std::function<void()> during) : m_during(std::move(during)) {
        Subscribe(CqdStatusNotifier::kTypeId, CqdStatusNotifier::kSubId);
    }
    void OnNotify(CqdNotifier&) override {
        // Cleared once it has returned, so later status messages find an empty function and do
        // nothing. Calling an empty std::function would throw, hence the test.
        if (m_during) m_during();
        m_during = nullptr;
    }

private:
    std::function<void()> m_during;
};

TEST_F(Controller, WhileARenderIsPreparedNoToolIsChosenAndForcingChangesNothing) {
    CmvToolController& controller = project.controller;
    // No passing run can keep these starting values: "?" is neither a class name nor the expected
    // "", and both flags have to turn true. A callback that did not run therefore fails the test.
    bool busy = false, forced = false;
    std::string pressTarget = "?", keyTarget = "?";
    // The callback only records; the checks wait until the render is over. Press and release come
    // in pairs, so no interaction is left open. At other times both gestures have a tool: Alt +
    // left pans and the keypad's + zooms.
    WhileRendering during([&] {
        busy = project.kernel.IsBusyRendering();
        controller.OnButtonDown(apptest::Press(views.view3D, kLeft | kAlt, CqdPoint(50, 50)));
        pressTarget = controller.GetTarget() ? std::string(controller.GetTarget()->GetToolClass()) : "";
        controller.OnButtonUp(apptest::Drag(views.view3D, 0, CqdPoint(50, 50), CqdPoint(50, 50), CqdPoint(50, 50)));
        controller.OnKeyDown(apptest::Key(views.view3D, 0, VK_ADD));
        keyTarget = controller.GetTarget() ? std::string(controller.GetTarget()->GetToolClass()) : "";
        controller.OnKeyUp(apptest::Key(views.view3D, 0, VK_ADD));
        forced = controller.ForceTool("CmvToolPan", true);
    });
    const double focal = project.Stitch()->GetViewingCamera().focal;
    // Preparing brings the status message that starts the callback. If the kernel is still busy on
    // return, the export is carried through, because the last check needs tools to be chosen
    // again.
    project.kernel.PrepareExport(true);
    if (project.kernel.IsBusyRendering()) project.kernel.RenderAndExport(true);
    ASSERT_TRUE(busy) << "the events came while the kernel was busy";
    EXPECT_EQ(pressTarget, "");
    EXPECT_EQ(keyTarget, "");
    EXPECT_EQ(project.Stitch()->GetViewingCamera().focal, focal) << "the zoom key reached no tool";
    // The result alone does not tell whether a tool was forced: it is true here although the state
    // stays idle.
    EXPECT_TRUE(forced);
    EXPECT_EQ(controller.GetState(), CqdToolController::StateIdle) << "nothing was forced";

    // Afterwards the tools are chosen again.
    EXPECT_EQ(Chosen(apptest::Press(views.view3D, kLeft | kAlt, CqdPoint(50, 50))).first, "CmvToolPan");
}

TEST_F(Controller, ForcingATool) {
    CmvToolController& controller = project.controller;
    // A class name that is not registered gives false, unlike the call during a render in the test
    // above, and leaves target and state as they were.
    EXPECT_FALSE(controller.ForceTool("CmvToolNeverRegistered", true));
    EXPECT_EQ(controller.GetTarget(), controller.GetDefaultTool()) << "unchanged";
    EXPECT_EQ(controller.GetState(), CqdToolController::StateIdle);

    // Latched (the view commands' way): a plain left drag in 3D zooms, again and again, until
    // the tool is released.
    ASSERT_TRUE(controller.ForceTool(CmvToolController::kZoomTool, false));
    EXPECT_TRUE(controller.IsCurrentTool(CmvToolController::kZoomTool));
    const double focal = project.Stitch()->GetViewingCamera().focal;
    const CqdPoint press(100, 100);
    for (int drag = 1; drag <= 2; ++drag) {
        // From (100, 100) to (103, 104) is 3 across and 4 down, a length of 5, so the focal length
        // is 5 above its start after the first drag and 10 after the second. Unforced, this press
        // would go to CmvToolSelect.
        apptest::DragThrough(controller, views.view3D, kLeft, press, {CqdPoint(103, 104)});
        EXPECT_DOUBLE_EQ(project.Stitch()->GetViewingCamera().focal, focal + 5 * drag);
        EXPECT_TRUE(controller.IsCurrentTool(CmvToolController::kZoomTool));
    }
    controller.ReleaseTool();
    EXPECT_FALSE(controller.IsCurrentTool(CmvToolController::kZoomTool));
    EXPECT_EQ(controller.GetTarget(), controller.GetDefaultTool());

    // Temporary: for one interaction only.
    ASSERT_TRUE(controller.ForceTool(CmvToolController::kPanTool, true));
    // No ReleaseTool follows: the end of the drag gives the tool up. With false as the second
    // argument, the zoom tool above stayed through two drags.
    apptest::DragThrough(controller, views.view3D, kLeft, press, {CqdPoint(130, 120)});
    EXPECT_NE(project.Stitch()->GetViewingCamera().rotation, CqdMatrix33()) << "the plain drag panned";
    EXPECT_FALSE(controller.IsCurrentTool(CmvToolController::kPanTool));
    EXPECT_EQ(controller.GetTarget(), controller.GetDefaultTool());
}

}  // namespace

namespace {

TEST(ControllerLife, ViewsAndTheControllerMayEndInEitherOrder) {
    guitest::Frame frame;
    // Held by a unique_ptr, apart from any project, so that the test can end it between the ends
    // of the two views.
    auto controller = std::make_unique<CmvToolController>();
    auto* view = new Cmv3DView;
    view->SetToolController(controller.get());
    view->Create(frame.panel, wxID_ANY, wxPoint(0, 0), wxSize(50, 50));
    auto* strip = new Cmv2DView;
    strip->SetToolController(controller.get());
    strip->Create(frame.panel, wxID_ANY, wxPoint(60, 0), wxSize(50, 50));
    EXPECT_EQ(controller->Get3DView(), view);

    // A view that goes first is no longer the controller's 3D view.
    view->Destroy();
    // No events are pumped in between, so the view has to sign off within Destroy itself;
    // otherwise the controller would still point to a window that is gone.
    EXPECT_EQ(controller->Get3DView(), nullptr);
    // A controller that goes first is forgotten by the views that hold it.
    controller.reset();
    // The strip is still alive here. Its kernel turns null along with its controller, so callers
    // that ask a view for either must allow for null.
    EXPECT_EQ(strip->GetToolController(), nullptr);
    EXPECT_EQ(strip->GetKernel(), nullptr);
    strip->Destroy();
}

}  // namespace
