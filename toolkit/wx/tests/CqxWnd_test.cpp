/*
 * Checks how a 2D window turns window events into calls on its tool, and how it handles the
 * capture, context menus, scrolling, cursors and timers. ToolWindow supplies a recording tool, and
 * Send and Key build events and process them at once, so results can be read right after. The last
 * test goes through the window system instead, where each action arrives later and has to be
 * waited for. One test needs no window and builds a popup menu from resources alone.
 */
#include "toolkit/wx/CqxWnd.h"

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <string>
#include <vector>

#include "core/CqdVirtualKey.h"
#include "toolkit/CtkApplication.h"
#include "toolkit/tests/DispatchTestSupport.h"
#include "toolkit/wx/CtkWxCommands.h"
#include "toolkit/wx/CtkWxResources.h"
#include "toolkit/wx/tests/GuiTest.h"

namespace {

using dispatchtest::RecordingTool;
using WndStrings = std::vector<std::string>;

// A 2D window with a tool of its own; it records the context menus it is asked to show instead of
// opening them (a popup menu waits for the user).
class ToolWindow : public CqxWnd {
public:
    CqdTool* GetTool() override { return &tool; }
    void ShowContextMenu(int menu, const CqdPoint& at) override {
        menus.push_back(std::to_string(menu) + " at " + std::to_string(at.x) + "," + std::to_string(at.y));
    }
    void OnTimer(int id) override { timers.push_back(id); }

    RecordingTool tool;
    WndStrings menus;
    std::vector<int> timers;
    std::vector<bool> capturedWhileDragging;
};

class WindowOnScreen : public ::testing::Test {
protected:
    WindowOnScreen() {
        window = new ToolWindow;
        window->Create(frame.panel, wxID_ANY, wxPoint(20, 30), wxSize(300, 200));
        guitest::PumpUntil([this] { return window->IsShownOnScreen(); });
    }

    // The flags give the state of the buttons after the event, not the button that caused it: a
    // left release is sent with left false.
    bool Send(wxEventType type, wxPoint at, bool left, bool right = false, bool control = false) {
        wxMouseEvent event(type);
        event.SetEventObject(window);
        event.SetPosition(at);
        event.SetLeftDown(left);
        event.SetRightDown(right);
        event.SetControlDown(control);
        return window->ProcessWindowEvent(event);
    }
    bool Key(wxEventType type, int code) {
        wxKeyEvent event(type);
        event.SetEventObject(window);
        event.m_keyCode = code;
        return window->ProcessWindowEvent(event);
    }

    guitest::Frame frame;
    ToolWindow* window;
};

TEST_F(WindowOnScreen, PointerEventsReachTheToolAndTheDragHoldsTheCapture) {
    // The press also holds Control, which must appear in the tool's flags next to the left button.
    Send(wxEVT_LEFT_DOWN, {10, 20}, true, false, true);
    EXPECT_TRUE(window->HasCapture());
    Send(wxEVT_MOTION, {15, 26}, true);
    Send(wxEVT_LEFT_UP, {16, 27}, false);
    EXPECT_FALSE(window->HasCapture());

    ASSERT_EQ(window->tool.Handlers(), (WndStrings{"down", "drag", "up"}));
    EXPECT_EQ(window->tool.Last("down").flags, ToolEventLeftButton | ToolEventControl);
    // The press point stays at (10, 20) throughout the drag, while the previous point moves along
    // and is the last drag position at the release.
    EXPECT_EQ(window->tool.Last("drag").press, CqdPoint(10, 20));
    EXPECT_EQ(window->tool.Last("up").previous, CqdPoint(15, 26));
    // The release carries neither the button, which is already up, nor Control, which was not held
    // then.
    EXPECT_EQ(window->tool.Last("up").flags, 0u);
}

TEST_F(WindowOnScreen, LostCaptureEndsTheDragAsAReleaseWould) {
    Send(wxEVT_LEFT_DOWN, {10, 20}, true);
    Send(wxEVT_MOTION, {40, 50}, true);
    ASSERT_TRUE(window->HasCapture());
    // What the window system sends when it takes the pointer away (another program's grab).
    wxMouseCaptureLostEvent lost(window->GetId());
    lost.SetEventObject(window);
    window->ProcessWindowEvent(lost);
    ASSERT_EQ(window->tool.Handlers(), (WndStrings{"down", "drag", "up"}));
    // The loss event has no position, so the drag ends at the last point the window knew, (40,
    // 50). The tool thus gets an "up" for its "down".
    EXPECT_EQ(window->tool.Last("up").point, CqdPoint(40, 50));
    EXPECT_FALSE(window->IsTracking());
    EXPECT_FALSE(window->HasCapture());
    Send(wxEVT_MOTION, {45, 55}, false);
    EXPECT_EQ(window->tool.Handlers().back(), "move") << "after the loss the pointer only moves";
}

TEST_F(WindowOnScreen, PlainRightClickAsksForTheMenuOnTheRelease) {
    // The tool names the menu it wants; the window only asks for it when the right button is
    // released without a drag.
    window->tool.contextMenu = 120;
    Send(wxEVT_RIGHT_DOWN, {50, 60}, false, true);
    EXPECT_TRUE(window->menus.empty()) << "no menu on the press";
    Send(wxEVT_RIGHT_UP, {50, 60}, false, false);
    // Menus open in screen coordinates, so the expected place is converted from the client point
    // of the click.
    const wxPoint screen = window->ClientToScreen(wxPoint(50, 60));
    EXPECT_EQ(window->menus, WndStrings{"120 at " + std::to_string(screen.x) + "," + std::to_string(screen.y)});
    // The click was used up by the menu, and the tool sees neither press nor release.
    EXPECT_TRUE(window->tool.Handlers().empty());
}

TEST_F(WindowOnScreen, KeysReachTheToolAndCharactersAreSwallowed) {
    // Two presses without a release between them are how a held key arrives, so the second is
    // reported as a repeat.
    EXPECT_TRUE(Key(wxEVT_KEY_DOWN, WXK_DELETE));
    EXPECT_TRUE(Key(wxEVT_KEY_DOWN, WXK_DELETE));
    EXPECT_TRUE(Key(wxEVT_KEY_UP, WXK_DELETE));
    EXPECT_TRUE(Key(wxEVT_KEY_DOWN, 'Q'));
    // The character counts as handled although no tool call follows it, as the list of handlers
    // below shows.
    EXPECT_TRUE(Key(wxEVT_CHAR, 'q'));
    EXPECT_EQ(window->tool.Handlers(), (WndStrings{"keydown", "keyrepeat", "keyup", "keydown"}));
    // The tool receives a virtual key code, not the wxWidgets code of the event.
    EXPECT_EQ(window->tool.Last("keydown").key, static_cast<std::uint32_t>(VK_Q));
}

TEST_F(WindowOnScreen, WheelNotchesInScreenCoordinates) {
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.SetEventObject(window);
    wheel.SetPosition({5, 6});
    // The steps are the rotation divided by the delta: -120 / 120 is one notch towards the user,
    // or -1.
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    window->ProcessWindowEvent(wheel);
    const wxPoint screen = window->ClientToScreen(wxPoint(5, 6));
    EXPECT_EQ(window->tool.Last("wheel").wheelSteps, -1);
    EXPECT_EQ(window->tool.Last("wheel").point, CqdPoint(screen.x, screen.y));
    EXPECT_EQ(window->tool.Last("wheel").flags, ToolEventWheel);
}

TEST_F(WindowOnScreen, ScrollOriginStaysWithinTheExtent) {
    // The numbers below hold only if the client area is exactly 300 by 200, so anything else stops
    // the test here.
    ASSERT_EQ(window->GetClientSize(), wxSize(300, 200));
    window->SetScrollSize(1000, 800);
    // The origin may reach at most extent minus window size: 900 is cut to 1000 - 300 = 700, and
    // -5 is raised to 0.
    window->SetOrigin({900, -5});
    CqdPoint origin;
    window->GetOrigin(origin);
    EXPECT_EQ(origin, CqdPoint(700, 0));
    window->SetScrollSize(200, 100);
    window->GetOrigin(origin);
    EXPECT_EQ(origin, CqdPoint(0, 0));

    window->SetScrollSize(1000, 800);
    window->SetOrigin({700, 600});
    // At 500 by 500 the limits fall to 1000 - 500 = 500 and 800 - 500 = 300. The size event may
    // come later, hence the wait.
    window->SetSize(500, 500);
    EXPECT_TRUE(guitest::PumpUntil([&] {
        window->GetOrigin(origin);
        return origin == CqdPoint(500, 300);
    })) << "a larger window clamps the origin again";
}

TEST_F(WindowOnScreen, CursorComesFromTheProgramsDrawings) {
    // An XPM picture: 4 by 4 pixels, 2 colours, one character for each pixel. The dots are black
    // and the spaces transparent.
    static const char* const hand[] = {"4 4 2 1", ". c #000000", "  c None", "..  ", "..  ", "    ", "    "};
    CtkResources& resources = CtkApplication::GetRunning()->GetResources();
    resources.AddCursor(10004, {hand, 1, 1});
    struct Case {
        int answer;
        // The table keeps addresses of the cursors, so the references CtkWxCursor returns must
        // stay valid while later calls look up others.
        const wxCursor* expected;
    } cases[] = {
        {10004, &CtkWxCursor(&resources, 10004)},
        // An id that names no cursor shows the arrow, never an invisible pointer.
        {4242, &CtkWxCursor(&resources, CtkDispatchMessage::kArrowCursor)},
        {-1, &CtkWxCursor(&resources, CtkDispatchMessage::kArrowCursor)},
    };
    for (const Case& c : cases) {
        window->tool.cursor = c.answer;
        // A press and release make the window ask its tool for the cursor again after the answer
        // has changed.
        Send(wxEVT_LEFT_DOWN, {1, 1}, true);
        Send(wxEVT_LEFT_UP, {1, 1}, false);
        EXPECT_TRUE(window->GetToolCursor().IsSameAs(*c.expected)) << c.answer;
        EXPECT_TRUE(window->GetCursor().IsSameAs(*c.expected)) << c.answer;
    }
    EXPECT_TRUE(CtkWxCursor(&resources, 10004).IsOk());
    // Without this the loop would prove little: if 10004 also fell back to the arrow, its case
    // would still pass.
    EXPECT_FALSE(CtkWxCursor(&resources, 10004).IsSameAs(CtkWxCursor(&resources, 4242)));
}

TEST_F(WindowOnScreen, PaneTimersArriveAsTimerMessages) {
    window->SetTimer(7, 1);
    EXPECT_TRUE(guitest::PumpUntil([this] { return !window->timers.empty(); }));
    window->KillTimer(7);
    EXPECT_EQ(window->timers.front(), 7);
}

TEST(ContextMenuResource, PopupIsBuiltFromTheMenuResource) {
    CtkResources resources;
    resources.AddMenu(120,
                      {CtkMenuItem::Popup(
                          CqdString("Shot"),
                          {CtkMenuItem::Command(32800, CqdString("&Stitch")), CtkMenuItem::Separator(),
                           CtkMenuItem::Command(32801, CqdString("Locked"), CtkMenuItem::Kind::Check),
                           CtkMenuItem::Popup(CqdString("Rotate"), {CtkMenuItem::Command(32802, CqdString("90°"))})})});
    // The last argument picks a popup within the menu resource. Popup 0 is "Shot"; its own label
    // is not an item, which leaves the four entries inside it.
    std::unique_ptr<wxMenu> menu = CtkWxPopupMenu(&resources, 120, 0);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetMenuItemCount(), 4u);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabel(), "&Stitch");
    // Menu items carry wxWidgets ids derived from the commands, so the id is converted back before
    // comparing.
    EXPECT_EQ(CtkCommandFromWxId(menu->FindItemByPosition(0)->GetId()), 32800);
    EXPECT_TRUE(menu->FindItemByPosition(1)->IsSeparator());
    EXPECT_TRUE(menu->FindItemByPosition(2)->IsCheckable());
    ASSERT_NE(menu->FindItemByPosition(3)->GetSubMenu(), nullptr);
    EXPECT_EQ(menu->FindItemByPosition(3)->GetSubMenu()->FindItemByPosition(0)->GetItemLabel(),
              wxString::FromUTF8("90°"));
    EXPECT_EQ(CtkWxPopupMenu(&resources, 121, 0), nullptr) << "a menu id that names no menu shows nothing";
    // The menu exists but holds a single popup, so index 1 finds nothing and gives null as well.
    EXPECT_EQ(CtkWxPopupMenu(&resources, 120, 1), nullptr);
}

// The same drag through the X server: the window system's own pointer events.
TEST_F(WindowOnScreen, RealPointerDragThroughTheWindowSystem) {
    class CaptureTool : public RecordingTool {
    public:
        explicit CaptureTool(wxWindow* w) : window(w) {}
        void OnDrag(const CqdToolEvent& e) override {
            RecordingTool::OnDrag(e);
            // The capture must be sampled during the drag, because it is released again by the
            // time the test can look.
            held.push_back(window->HasCapture());
        }
        wxWindow* window;
        std::vector<bool> held;
    };
    class RealWindow : public CqxWnd {
    public:
        CqdTool* GetTool() override { return tool; }
        CqdTool* tool = nullptr;
    };
    auto* real = new RealWindow;
    // The fixture's window ends at x = 320, so this one at 340 lies beside it and gets the pointer
    // undisturbed.
    real->Create(frame.panel, wxID_ANY, wxPoint(340, 30), wxSize(200, 200));
    CaptureTool tool(real);
    real->tool = &tool;
    ASSERT_TRUE(guitest::PumpUntil([&] { return real->IsShownOnScreen(); }));

    wxUIActionSimulator sim;
    const wxPoint start = real->ClientToScreen(wxPoint(50, 50));
    sim.MouseMove(start);
    // Each simulated action travels through the window system, so the test waits for its effect
    // before the next one. Otherwise events could merge or arrive after the checks.
    ASSERT_TRUE(guitest::PumpUntil([&] { return wxGetMousePosition() == start; }));
    sim.MouseDown();
    // The list may still be empty here, and back() must not be called on an empty vector. The
    // later waits can rely on the recorded "down".
    ASSERT_TRUE(guitest::PumpUntil([&] { return !tool.Handlers().empty() && tool.Handlers().back() == "down"; }));
    sim.MouseMove(start + wxPoint(30, 20));
    ASSERT_TRUE(guitest::PumpUntil([&] { return tool.Handlers().back() == "drag"; }));
    sim.MouseUp();
    ASSERT_TRUE(guitest::PumpUntil([&] { return tool.Handlers().back() == "up"; }));

    EXPECT_EQ(tool.Last("down").point, CqdPoint(50, 50));
    EXPECT_EQ(tool.Last("up").press, CqdPoint(50, 50));
    // The pointer moved by (30, 20) from (50, 50), so the release is at (80, 70) in the window's
    // own coordinates.
    EXPECT_EQ(tool.Last("up").point, CqdPoint(80, 70));
    ASSERT_FALSE(tool.held.empty());
    EXPECT_TRUE(tool.held.back()) << "the window holds the pointer while the button is down";
    EXPECT_FALSE(real->HasCapture());
}

}  // namespace
