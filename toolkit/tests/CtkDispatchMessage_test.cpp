/*
 * Feeds window messages to the dispatcher and checks which handlers of the tool are called, what
 * the window does in response and whether the message is consumed. A result of true ends the
 * message here; false passes it on to the window system. The recording tool lists its calls with
 * their points and flags, while the fake window logs focus, capture, cursor and menu actions and
 * runs timers on a clock that Advance moves. A tool must be set and the window created before
 * messages get through, and the held button, the last points and a pending menu carry over from
 * one message to the next.
 */
#include "toolkit/CtkDispatchMessage.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/CqdDragManager.h"
#include "core/CqdVirtualKey.h"
#include "toolkit/tests/DispatchTestSupport.h"

namespace {

using dispatchtest::FakeWindow;
using dispatchtest::RecordingTool;
using DispatchMessageStrings = std::vector<std::string>;

constexpr std::uint32_t kLeft = ToolEventLeftButton;
constexpr std::uint32_t kRight = ToolEventRightButton;
constexpr std::uint32_t kMiddle = ToolEventMiddleButton;
constexpr std::uint32_t kCtrl = ToolEventControl;
constexpr std::uint32_t kShift = ToolEventShift;
constexpr std::uint32_t kAlt = ToolEventAlt;

class Dispatch : public ::testing::Test {
protected:
    Dispatch() {
        // The tool is set before the window counts as created, because from then on messages are
        // delivered to it.
        window.tool = &tool;
        window.SetCreated();
    }

    RecordingTool tool;
    FakeWindow window;
};

TEST_F(Dispatch, PlainRightClickShowsTheMenuAndTheToolSeesNeitherPressNorRelease) {
    tool.contextMenu = 0x10078;  // the low 16 bits name the menu: 120
    // This left click leaves (5, 6) as the last press point, which the drag below must still
    // report. Its calls are then cleared so that only the right click is counted.
    window.Press(CtkButton::Left, {5, 6}, kLeft);
    window.Release(CtkButton::Left, {5, 6}, 0);
    tool.calls.clear();

    EXPECT_FALSE(window.Press(CtkButton::Right, {30, 40}, kRight)) << "the window system must see a plain right press";
    EXPECT_TRUE(window.IsContextMenuPending());
    window.Move({35, 42}, kRight);
    ASSERT_EQ(tool.Handlers(), DispatchMessageStrings{"drag"});
    EXPECT_EQ(tool.Last("drag").press, CqdPoint(5, 6)) << "the right press is not the press a drag starts from";

    window.log.clear();
    EXPECT_FALSE(window.Release(CtkButton::Right, {35, 42}, 0));
    EXPECT_EQ(tool.Handlers(), DispatchMessageStrings{"drag"});
    // The client area starts at (100, 50) on the screen, so the client point (35, 42) opens the
    // menu at (135, 92).
    EXPECT_EQ(window.log, DispatchMessageStrings{"menu 120 at 135,92"});
    EXPECT_EQ(tool.Last("menu").point, CqdPoint(35, 42)) << "the tool is asked in client coordinates";
    EXPECT_TRUE(window.IsTracking()) << "a plain right click leaves the dispatcher tracking until the next button";
}

TEST_F(Dispatch, ModifiedRightClickIsAnOrdinaryPressAndRelease) {
    struct Case {
        const char* name;
        std::uint32_t held;
    } cases[] = {{"ctrl", kCtrl}, {"shift", kShift}, {"alt", kAlt}};
    for (const Case& c : cases) {
        // A new tool for each case starts with an empty list of calls, so the handlers compared
        // below belong to one modifier only.
        RecordingTool t;
        window.tool = &t;
        window.log.clear();
        EXPECT_TRUE(window.Press(CtkButton::Right, {10, 10}, kRight | c.held)) << c.name;
        EXPECT_TRUE(window.Release(CtkButton::Right, {11, 12}, c.held)) << c.name;
        EXPECT_EQ(t.Handlers(), (DispatchMessageStrings{"down", "up"})) << c.name;
        EXPECT_EQ(t.Last("down").flags, kRight | c.held) << c.name;
        EXPECT_EQ(t.Last("up").flags, c.held) << c.name << ": the release no longer holds the button";
        // The log holds no menu entry: with a modifier held, the right button takes the focus and
        // the capture like any other press.
        EXPECT_EQ(window.log, (DispatchMessageStrings{"focus", "capture", "release"})) << c.name;
    }
}

TEST_F(Dispatch, SecondButtonWhileOneIsHeldIsIgnored) {
    window.Press(CtkButton::Right, {10, 10}, kRight | kCtrl);
    // The second press is consumed but not passed to the tool. The right button stays the held one
    // until its own release, which alone produces the "up".
    EXPECT_TRUE(window.Press(CtkButton::Left, {12, 12}, kRight | kLeft | kCtrl));
    EXPECT_TRUE(window.Release(CtkButton::Left, {12, 12}, kRight | kCtrl));
    EXPECT_EQ(tool.Handlers(), DispatchMessageStrings{"down"});
    EXPECT_EQ(window.GetHeldButton(), CtkButton::Right);
    window.Release(CtkButton::Right, {12, 12}, kCtrl);
    EXPECT_EQ(tool.Handlers(), (DispatchMessageStrings{"down", "up"}));
}

TEST_F(Dispatch, RightPressWithAnotherButtonDownIsNoContextMenu) {
    // The middle button is down by the keyboard state.
    window.Press(CtkButton::Right, {10, 10}, kRight | kMiddle);
    EXPECT_FALSE(window.IsContextMenuPending());
    EXPECT_EQ(tool.Handlers(), DispatchMessageStrings{"down"});
}

TEST_F(Dispatch, MovesAtTheSameScreenPointReachTheToolOnce) {
    // The second move repeats the point of the first and is dropped, so three messages make two
    // calls. The last call has the repeated point as its previous one.
    window.Move({20, 20}, 0);
    window.Move({20, 20}, 0);
    window.Move({21, 20}, 0);
    EXPECT_EQ(tool.Handlers(), (DispatchMessageStrings{"move", "move"}));
    EXPECT_EQ(tool.Last("move").previous, CqdPoint(20, 20));
}

TEST_F(Dispatch, DragCarriesPressAndPreviousPointsAndOwnsThePointer) {
    tool.cursor = 204;
    window.Press(CtkButton::Left, {10, 20}, kLeft);
    window.Move({15, 25}, kLeft);
    // The pane owns the pointer from the drag until the release, which must give it up again.
    EXPECT_EQ(CqdPane::GetPointerPane(), &window) << "other panes stay quiet while this one drags";
    window.Move({18, 30}, kLeft | kShift);
    window.Release(CtkButton::Left, {19, 31}, kShift);
    EXPECT_EQ(CqdPane::GetPointerPane(), nullptr);

    ASSERT_EQ(tool.Handlers(), (DispatchMessageStrings{"down", "drag", "drag", "up"}));
    const auto& drag = tool.Last("drag");
    // The press point stays at (10, 20) for the whole drag, while the previous point advances with
    // each event: (15, 25) for the second drag and (18, 30) for the release.
    EXPECT_EQ(drag.point, CqdPoint(18, 30));
    EXPECT_EQ(drag.press, CqdPoint(10, 20));
    EXPECT_EQ(drag.previous, CqdPoint(15, 25));
    EXPECT_EQ(drag.flags, kLeft | kShift);
    EXPECT_EQ(tool.Last("up").previous, CqdPoint(18, 30));
    // The press logs focus, cursor and capture, in that order. Each of the two drags sets the
    // cursor again, and the release only gives up the capture.
    EXPECT_EQ(window.log,
              (DispatchMessageStrings{"focus", "cursor 204", "capture", "cursor 204", "cursor 204", "release"}));
}

TEST_F(Dispatch, AltComesFromTheKeyboardStateAndMarksPointerEvents) {
    CtkMessage altDown = CtkMessage::Key(CtkMessageKind::SysKeyDown, VK_MENU, kAlt);
    // The key is shown to the input state alone and is not dispatched, so the tool sees no key
    // event. The move below carries no flags, and the Alt it arrives with comes from this state.
    window.input.Observe(altDown);
    // A pointer message that does not report Alt itself.
    CtkMessage move = CtkMessage::Mouse(CtkMessageKind::MouseMove, CtkButton::None, {3, 4}, 0);
    window.OnWindowMessage(window, window, move);
    EXPECT_EQ(tool.Last("move").flags, kAlt);
}

TEST_F(Dispatch, WheelStepsAreWholeNotchesTowardZero) {
    // A notch is 120, and the division drops the rest on either side of zero: -119 gives 0 and 121
    // gives 1. A turn of less than one notch still reaches the tool, with 0 steps.
    struct Case {
        int delta;
        int steps;
    } cases[] = {{-120, -1}, {60, 0}, {-119, 0}, {240, 2}, {-360, -3}, {121, 1}};
    for (const Case& c : cases) {
        tool.calls.clear();
        EXPECT_TRUE(window.Send(CtkMessage::Wheel({500, 300}, c.delta, kCtrl)));
        ASSERT_EQ(tool.Handlers(), DispatchMessageStrings{"wheel"}) << c.delta;
        EXPECT_EQ(tool.Last("wheel").wheelSteps, c.steps) << c.delta;
        EXPECT_EQ(tool.Last("wheel").flags, kCtrl | ToolEventWheel) << c.delta;
        EXPECT_EQ(tool.Last("wheel").point, CqdPoint(500, 300)) << "wheel positions stay in screen coordinates";
    }
}

TEST_F(Dispatch, AutoRepeatFollowsTheToolsDelayAndInterval) {
    tool.SetAutoRepeat(true);
    // The pointer is placed away from the press point so that the two can be told apart in the
    // repeats.
    window.pointer = CqdPoint(130, 80);  // client (30, 30)
    window.Press(CtkButton::Left, {10, 10}, kLeft);
    // The default delay is 200 and the interval 50. At 199 nothing has fired, one more step brings
    // the first repeat, and the next 100 bring those at 250 and 300.
    window.Advance(199);
    EXPECT_EQ(tool.Handlers(), DispatchMessageStrings{"down"});
    window.Advance(1);
    window.Advance(100);
    ASSERT_EQ(tool.Handlers(), (DispatchMessageStrings{"down", "repeat", "repeat", "repeat"}));
    ASSERT_EQ(window.fired.size(), 3u);
    EXPECT_EQ(window.fired[0].at, 200);
    EXPECT_EQ(window.fired[1].at, 250);
    EXPECT_EQ(window.fired[2].at, 300);
    EXPECT_EQ(tool.Last("repeat").point, CqdPoint(30, 30)) << "a repeat reports where the pointer is now";
    EXPECT_EQ(tool.Last("repeat").press, CqdPoint(10, 10));

    window.Release(CtkButton::Left, {12, 12}, 0);
    EXPECT_TRUE(window.timers.empty());
    // A timer left running after the release would add further repeats here.
    window.Advance(1000);
    EXPECT_EQ(tool.Handlers(), (DispatchMessageStrings{"down", "repeat", "repeat", "repeat", "up"}));
}

TEST_F(Dispatch, AutoRepeatTakesTheToolsOwnTimes) {
    tool.SetAutoRepeat(true);
    tool.SetRepeatDelay(500);
    tool.SetRepeatInterval(120);
    window.Press(CtkButton::Left, {10, 10}, kLeft);
    // The repeats come at 500, 620, 740, 860 and 980. The next would be due at 1100, after the end
    // of the wait.
    window.Advance(1000);
    ASSERT_EQ(window.fired.size(), 5u);
    EXPECT_EQ(window.fired.front().at, 500);
    EXPECT_EQ(window.fired.back().at, 980);
}

TEST_F(Dispatch, ToolsWithoutAutoRepeatSetNoTimer) {
    window.Press(CtkButton::Left, {10, 10}, kLeft);
    EXPECT_TRUE(window.timers.empty());
}

TEST_F(Dispatch, OtherTimersAndIdlePassesGoToThePaneAndOnToTheWindow) {
    // Timer 7 is not one of the dispatcher's own, so the pane is told and the message still goes
    // on.
    EXPECT_FALSE(window.Send(CtkMessage::TimerTick(7)));
    EXPECT_FALSE(window.Send(CtkMessage::Plain(CtkMessageKind::IdleUpdate)));
    EXPECT_EQ(window.log, (DispatchMessageStrings{"timer 7", "tick"}));
}

TEST_F(Dispatch, KeysReachTheToolAndOnlyAltKeysGoOn) {
    // The second press comes without a release in between and is therefore reported as a repeat.
    // The Alt combinations below reach the tool as well, but return false so that the window
    // system can act on them.
    EXPECT_TRUE(window.Send(CtkMessage::Key(CtkMessageKind::KeyDown, VK_DELETE, 0)));
    EXPECT_TRUE(window.Send(CtkMessage::Key(CtkMessageKind::KeyDown, VK_DELETE, 0)));
    EXPECT_TRUE(window.Send(CtkMessage::Key(CtkMessageKind::KeyUp, VK_DELETE, 0)));
    EXPECT_FALSE(window.Send(CtkMessage::Key(CtkMessageKind::SysKeyDown, VK_F, kAlt)));
    EXPECT_FALSE(window.Send(CtkMessage::Key(CtkMessageKind::SysKeyUp, VK_F, kAlt)));
    EXPECT_EQ(tool.Handlers(), (DispatchMessageStrings{"keydown", "keyrepeat", "keyup", "keydown", "keyup"}));
    EXPECT_EQ(tool.Last("keydown").key, static_cast<std::uint32_t>(VK_F));
    EXPECT_EQ(tool.Last("keydown").flags, kAlt);
}

TEST_F(Dispatch, CharactersAreSwallowed) {
    CtkMessage typed = CtkMessage::Plain(CtkMessageKind::Char);
    typed.key = 'a';
    // The tool has already had its chance at the key press, so the character is consumed without a
    // call.
    EXPECT_TRUE(window.Send(typed));
    EXPECT_TRUE(tool.calls.empty());
}

TEST_F(Dispatch, NothingReachesAToolBeforeTheWindowIsCreated) {
    // The fixture's window is already created, so this test needs one of its own that is not.
    FakeWindow fresh;
    RecordingTool t;
    fresh.tool = &t;
    EXPECT_FALSE(fresh.Press(CtkButton::Left, {1, 1}, kLeft));
    EXPECT_FALSE(fresh.Send(CtkMessage::Key(CtkMessageKind::KeyDown, VK_A, 0)));
    EXPECT_TRUE(t.calls.empty());
    // The window takes neither the focus nor the capture for a message that comes too early.
    EXPECT_TRUE(fresh.log.empty());

    fresh.SetCreated();
    EXPECT_TRUE(fresh.Press(CtkButton::Left, {1, 1}, kLeft));
    EXPECT_EQ(t.Handlers(), DispatchMessageStrings{"down"});
}

TEST_F(Dispatch, WithoutAToolEveryMessageGoesOn) {
    window.tool = nullptr;
    EXPECT_FALSE(window.Press(CtkButton::Left, {1, 1}, kLeft));
    EXPECT_FALSE(window.Send(CtkMessage::Plain(CtkMessageKind::Char)));
    // Without a tool even a focus change is not reported to the pane, as the empty log shows.
    EXPECT_FALSE(window.Send(CtkMessage::Focus(CtkMessageKind::SetFocus, nullptr)));
    EXPECT_TRUE(window.log.empty());
}

TEST_F(Dispatch, ADragInProgressTakesEveryPanesEvents) {
    CqdDragManager::GetInstance().BeginDrag(std::make_unique<CqdDragObject>());
    window.Move({40, 40}, 0);
    window.Send(CtkMessage::Key(CtkMessageKind::KeyDown, VK_ESCAPE, 0));
    // The drag manager is shared, so the drag is ended before the check and does not reach into
    // later tests.
    CqdDragManager::GetInstance().EndDrag();
    EXPECT_TRUE(tool.calls.empty());
}

TEST_F(Dispatch, CaptureFollowsTheTool) {
    tool.SetCapturesPointer(false);
    window.Press(CtkButton::Left, {1, 1}, kLeft);
    window.Release(CtkButton::Left, {1, 1}, 0);
    // The press still takes the focus, but a capture that was not taken must not be released
    // either.
    EXPECT_EQ(window.log, DispatchMessageStrings{"focus"});
}

TEST_F(Dispatch, LosingTheCaptureEndsTheDragAsAReleaseWould) {
    tool.SetAutoRepeat(true);
    window.Press(CtkButton::Left, {10, 10}, kLeft);
    window.Move({50, 60}, kLeft);
    window.log.clear();
    // This message carries no position. The "up" it causes reports the point of the last move,
    // (50, 60), with the left button's flag removed.
    EXPECT_TRUE(window.Send(CtkMessage::Plain(CtkMessageKind::CaptureLost)));
    ASSERT_EQ(tool.Handlers(), (DispatchMessageStrings{"down", "drag", "up"}));
    EXPECT_EQ(tool.Last("up").point, CqdPoint(50, 60));
    EXPECT_EQ(tool.Last("up").flags & ToolEventLeftButton, 0u);
    EXPECT_EQ(window.GetHeldButton(), CtkButton::None);
    EXPECT_FALSE(window.IsTracking());
    // Auto-repeat is on in this test, so the press started a timer that has to stop together with
    // the drag.
    EXPECT_TRUE(window.timers.empty());
    EXPECT_EQ(CqdPane::GetPointerPane(), nullptr);

    // The button's real release afterwards changes nothing more.
    window.Release(CtkButton::Left, {50, 60}, 0);
    window.Send(CtkMessage::Plain(CtkMessageKind::CaptureLost));
    EXPECT_EQ(tool.Handlers(), (DispatchMessageStrings{"down", "drag", "up"}));
}

TEST_F(Dispatch, LosingTheCaptureOfAPlainRightPressShowsNoMenu) {
    tool.contextMenu = 120;
    window.Press(CtkButton::Right, {10, 10}, kRight);
    window.log.clear();
    // The pending menu is dropped with the capture. No later release is needed to clear it, and
    // the tool is not even asked for a menu.
    window.Send(CtkMessage::Plain(CtkMessageKind::CaptureLost));
    EXPECT_FALSE(window.IsContextMenuPending());
    EXPECT_TRUE(window.log.empty());
    EXPECT_TRUE(tool.calls.empty());
}

TEST_F(Dispatch, DoubleClickIsNoPressOfItsOwn) {
    tool.SetAutoRepeat(true);
    window.Press(CtkButton::Left, {5, 5}, kLeft);
    window.Release(CtkButton::Left, {5, 5}, 0);
    window.log.clear();
    // This message stands in the place of the second press of a double click. The tool gets
    // "dblclick" instead of "down", and although capture and repeat timer start as for a press,
    // the dispatcher does not begin tracking.
    EXPECT_TRUE(window.Send(CtkMessage::Mouse(CtkMessageKind::DoubleClick, CtkButton::Left, {6, 6}, kLeft)));
    EXPECT_FALSE(window.IsTracking());
    EXPECT_EQ(window.timers.count(CtkDispatchMessage::kRepeatDelayTimer), 1u);
    // The release ends the capture and the timer, but gives the tool no second "up".
    window.Release(CtkButton::Left, {6, 6}, 0);
    EXPECT_EQ(tool.Handlers(), (DispatchMessageStrings{"down", "up", "dblclick"}));
    EXPECT_EQ(window.log, (DispatchMessageStrings{"capture", "release"}));
    EXPECT_TRUE(window.timers.empty());
}

TEST_F(Dispatch, CursorFollowsTheToolsAnswer) {
    // 0x2712A keeps its low part 0x712A, which is 28970. An answer of 0 leaves the cursor alone,
    // and negative answers are all passed on as -1; the message is consumed in each case.
    struct Case {
        int answer;
        DispatchMessageStrings shown;
    } cases[] = {
        {10017, {"cursor 10017"}},
        {0x2712A, {"cursor 28970"}},  // only the low 16 bits name the resource
        {0, {}},
        {-1, {"cursor -1"}},
        {-5, {"cursor -1"}},
    };
    for (const Case& c : cases) {
        tool.cursor = c.answer;
        window.log.clear();
        EXPECT_TRUE(window.Send(CtkMessage::Plain(CtkMessageKind::SetCursor)));
        EXPECT_EQ(window.log, c.shown) << c.answer;
    }
}

TEST_F(Dispatch, ContextMenuFromTheKeyboardAsksTheToolAtItsPoint) {
    tool.contextMenu = 121;
    // Windows sends -1, -1 for a menu asked for from the keyboard. The point is converted like any
    // other, so the tool sees (-1 - 100, -1 - 50) = (-101, -51), while the menu opens at the
    // unchanged screen point.
    EXPECT_TRUE(window.Send(CtkMessage::Plain(CtkMessageKind::ContextMenu, {-1, -1})));
    EXPECT_EQ(window.log, DispatchMessageStrings{"menu 121 at -1,-1"});
    EXPECT_EQ(tool.Last("menu").point, CqdPoint(-101, -51));

    tool.contextMenu = -1;
    window.log.clear();
    window.Send(CtkMessage::Plain(CtkMessageKind::ContextMenu, {200, 100}));
    EXPECT_TRUE(window.log.empty()) << "a tool without a menu shows none";
}

TEST_F(Dispatch, FocusChangesReachThePane) {
    FakeWindow other;
    // The message names the pane that had the focus before, or null if there is none, and the log
    // entry differs accordingly.
    EXPECT_TRUE(window.Send(CtkMessage::Focus(CtkMessageKind::SetFocus, &other)));
    EXPECT_TRUE(window.Send(CtkMessage::Focus(CtkMessageKind::KillFocus, nullptr)));
    EXPECT_EQ(window.log, (DispatchMessageStrings{"focus in from pane", "focus out"}));
}

TEST(InputState, FollowsTheReportedStateAndTellsRepeats) {
    CtkInputState state;
    // The flags do not say which of the two Alt or Shift keys is down, so the left and the right
    // one both count as held.
    CtkMessage press = CtkMessage::Mouse(CtkMessageKind::ButtonDown, CtkButton::Left, {}, kLeft | kShift | kAlt);
    state.Observe(press);
    EXPECT_EQ(state.GetFlags(), kLeft | kShift | kAlt);
    EXPECT_TRUE(state.IsKeyDown(VK_LMENU));
    EXPECT_TRUE(state.IsKeyDown(VK_RSHIFT));
    EXPECT_FALSE(state.IsKeyDown(VK_CONTROL));

    CtkMessage down = CtkMessage::Key(CtkMessageKind::KeyDown, VK_UP, 0);
    state.Observe(down);
    EXPECT_FALSE(down.keyWasDown);
    EXPECT_TRUE(state.IsKeyDown(VK_UP));
    // The copy is taken with keyWasDown still false. Finding it true afterwards shows that Observe
    // sets it in the message it is given.
    CtkMessage again = down;
    state.Observe(again);
    EXPECT_TRUE(again.keyWasDown);

    CtkMessage away = CtkMessage::Focus(CtkMessageKind::KillFocus, nullptr);
    // Losing the focus forgets the held keys, since their release would go to another window. The
    // next press of the same key then counts as a first one.
    state.Observe(away);
    CtkMessage back = CtkMessage::Key(CtkMessageKind::KeyDown, VK_UP, 0);
    state.Observe(back);
    EXPECT_FALSE(back.keyWasDown) << "a key released while the focus was away is not held for ever";
}

}  // namespace
