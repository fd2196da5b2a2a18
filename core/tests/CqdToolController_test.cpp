/*
 * Feeds a tool controller hand-made mouse, wheel and key events and reads back which tool got
 * them. The tools write entries such as "Pan.down" into a log shared by the test, so comparing it
 * shows the receiver, the order and that no other tool was called. A table of cases covers the
 * choice of a target for a press. The fixture tests then cover how long that target is kept, what
 * ends an interaction, and how selecting, forcing or removing tools changes it.
 */
#include "core/CqdToolController.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/CqdVirtualKey.h"
#include "core/tests/ToolTestPanes.h"

using tooltest::LogTool;
using ToolControllerLog = std::vector<std::string>;

namespace {

// A tool registered for a choice case: its class and the flags it insists on (0: any event).
struct RegisteredTool {
    std::string toolClass;
    std::uint32_t needs = 0;
    // Makes the tool refuse all events, whatever needs says.
    bool never = false;
};

// One setup of registered tools, one press, and the class that must receive it.
struct ChoiceCase {
    const char* name;
    std::vector<RegisteredTool> autoTools;
    std::vector<RegisteredTool> secondaryTools;
    std::vector<RegisteredTool> selectableTools;
    const char* selected;  // class to select, or null
    std::optional<RegisteredTool> defaultTool;
    std::uint32_t pressFlags;
    const char* expectedTarget;  // null: no target
};

// Builds a tool whose predicate follows the table entry: refuse everything, or accept events that
// carry the needed flags. It writes to log, which must outlive it.
std::unique_ptr<LogTool> MakeTool(const RegisteredTool& tool, ToolControllerLog* log) {
    LogTool::Predicate accepts = tool.never ? tooltest::Never() : tooltest::WithFlags(tool.needs);
    return std::make_unique<LogTool>(tool.toolClass, log, accepts);
}

// The rows fix the order of choice step by step: primary automatic tools, secondary ones, the
// selected tool if it accepts, then the default tool. Among automatic tools of one registry the
// class name decides, so Pan wins although Zoom was registered first. The registry outranks the
// name, so Zz in the primary one beats Aa in the secondary one. A selected tool that refuses still
// gets the event when there is no default tool to fall back on.
const ChoiceCase kChoiceCases[] = {
    {"ShiftPressGoesToAutomaticTool",
     {{"AutoShift", ToolEventShift}},
     {},
     {},
     nullptr,
     RegisteredTool{"Default"},
     ToolEventLeftButton | ToolEventShift,
     "AutoShift"},
    {"PlainPressGoesToDefaultTool",
     {{"AutoShift", ToolEventShift}},
     {},
     {},
     nullptr,
     RegisteredTool{"Default"},
     ToolEventLeftButton,
     "Default"},
    {"ClassNameBreaksTieBetweenAutomaticTools",
     {{"Zoom"}, {"Pan"}, {"Roll"}},
     {},
     {},
     nullptr,
     RegisteredTool{"Default"},
     ToolEventLeftButton,
     "Pan"},
    {"PrimaryAutomaticToolBeforeSecondary",
     {{"Zz"}},
     {{"Aa"}},
     {},
     nullptr,
     RegisteredTool{"Default"},
     ToolEventLeftButton,
     "Zz"},
    {"SecondaryToolWhenNoPrimaryAccepts",
     {{"Primary", ToolEventControl}},
     {{"Secondary", ToolEventShift}},
     {},
     nullptr,
     RegisteredTool{"Default"},
     ToolEventLeftButton | ToolEventShift,
     "Secondary"},
    {"AcceptingSelectedToolBeforeDefault",
     {},
     {},
     {{"Select"}},
     "Select",
     RegisteredTool{"Default"},
     ToolEventLeftButton,
     "Select"},
    {"RefusingSelectedToolGivesWayToDefault",
     {},
     {},
     {{"Select", ToolEventControl}},
     "Select",
     RegisteredTool{"Default"},
     ToolEventLeftButton,
     "Default"},
    {"SelectedToolWithoutDefaultTakesEveryEvent",
     {},
     {},
     {{"Select", ToolEventControl}},
     "Select",
     std::nullopt,
     ToolEventLeftButton,
     "Select"},
    {"UnselectedSelectableToolIsNeverChosen",
     {},
     {},
     {{"Select"}},
     nullptr,
     RegisteredTool{"Default"},
     ToolEventLeftButton,
     "Default"},
    {"NoToolAccepts",
     {{"AutoShift", ToolEventShift}},
     {},
     {},
     nullptr,
     RegisteredTool{"Default", 0, true},
     ToolEventLeftButton,
     nullptr},
};

// GoogleTest finds this function by argument type and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class ToolChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ToolChoiceTest, PressGoesToTheChosenTool) {
    const ChoiceCase& c = GetParam();
    ToolControllerLog log;
    tooltest::FakeView view(0, 0, 100, 100);
    CqdToolController controller;
    for (const RegisteredTool& tool : c.autoTools) ASSERT_TRUE(controller.AddAutoTool(MakeTool(tool, &log)));
    for (const RegisteredTool& tool : c.secondaryTools) ASSERT_TRUE(controller.AddSecondaryTool(MakeTool(tool, &log)));
    for (const RegisteredTool& tool : c.selectableTools) ASSERT_TRUE(controller.AddTool(MakeTool(tool, &log)));
    // Left out for the row without a default tool, which tests what the selected tool does then.
    if (c.defaultTool) controller.SetDefaultTool(MakeTool(*c.defaultTool, &log));
    if (c.selected) {
        ASSERT_TRUE(controller.SelectTool(c.selected));
    }
    // Selecting a tool writes a "select" entry; clearing here leaves only what the press causes.
    log.clear();

    controller.OnButtonDown(CqdToolEvent(&view, c.pressFlags, CqdPoint(5, 5)));

    if (c.expectedTarget) {
        ASSERT_NE(controller.GetTarget(), nullptr);
        EXPECT_EQ(controller.GetTarget()->GetToolClass(), c.expectedTarget);
        // Comparing the whole log also shows that no other tool was asked to handle the press.
        EXPECT_EQ(log, ToolControllerLog{std::string(c.expectedTarget) + ".down"});
        EXPECT_EQ(controller.GetState(), CqdToolController::StatePress);
        EXPECT_EQ(controller.GetInteractionPane(), &view);
    } else {
        EXPECT_EQ(controller.GetTarget(), nullptr);
        EXPECT_TRUE(log.empty());
        // A press that finds no taker starts no interaction: the state stays idle, no pane is
        // kept, and menu and cursor report -1.
        EXPECT_EQ(controller.GetState(), CqdToolController::StateIdle);
        EXPECT_EQ(controller.GetInteractionPane(), nullptr);
        EXPECT_EQ(controller.GetContextMenu(CqdToolEvent(&view, 0, CqdPoint(5, 5))), -1);
        EXPECT_EQ(controller.GetCursor(CqdToolEvent(&view, 0, CqdPoint(5, 5))), -1);
    }
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, ToolChoiceTest, ::testing::ValuesIn(kChoiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A default tool that takes everything and tools registered per test.
class ToolControllerTest : public ::testing::Test {
protected:
    ToolControllerTest() { controller.SetDefaultTool(std::make_unique<LogTool>("Default", &log)); }

    // Registers an automatic tool and returns a plain pointer for later checks. The pointer is
    // taken before the move, because the controller owns the tool afterwards; it is valid until
    // the tool is removed.
    LogTool* AddAuto(const std::string& toolClass, LogTool::Predicate accepts) {
        auto tool = std::make_unique<LogTool>(toolClass, &log, std::move(accepts));
        LogTool* raw = tool.get();
        EXPECT_TRUE(controller.AddAutoTool(std::move(tool)));
        return raw;
    }
    LogTool* AddSelectable(const std::string& toolClass) {
        auto tool = std::make_unique<LogTool>(toolClass, &log);
        LogTool* raw = tool.get();
        EXPECT_TRUE(controller.AddTool(std::move(tool)));
        return raw;
    }
    CqdToolEvent Press(std::uint32_t flags) { return CqdToolEvent(&view, flags, CqdPoint(5, 5)); }
    // Serves for drags, repeats and button releases alike; a release passes 0, as no button is
    // down any more.
    CqdToolEvent Move(std::uint32_t flags) {
        return CqdToolEvent(&view, flags, CqdPoint(7, 8), CqdPoint(5, 5), CqdPoint(6, 6));
    }
    CqdToolEvent Key(std::uint32_t key, std::uint32_t flags = 0) {
        return CqdToolEvent(&view, flags, key, CqdPoint(5, 5));
    }
    // Gives an empty string when there is no target, so comparisons need no null check.
    std::string TargetClass() const {
        return controller.GetTarget() ? std::string(controller.GetTarget()->GetToolClass()) : "";
    }

    // Declared before controller and so destroyed after it, which keeps the log alive as long as
    // the tools that write to it.
    ToolControllerLog log;
    tooltest::FakeView view{0, 0, 100, 100};
    tooltest::FakeView otherView{200, 0, 100, 100};
    CqdToolController controller;
};

TEST_F(ToolControllerTest, PressKeepsItsTargetUntilReleaseWhateverTheModifiersDo) {
    AddAuto("AutoShift", tooltest::WithFlags(ToolEventShift));
    controller.OnButtonDown(Press(ToolEventLeftButton | ToolEventShift));
    controller.OnDrag(Move(ToolEventLeftButton));  // shift released meanwhile
    controller.OnAutoRepeat(Move(ToolEventLeftButton));
    controller.OnButtonUp(Move(0));
    // The release ended the interaction, so this press is judged afresh; without shift it goes to
    // the default tool.
    controller.OnButtonDown(Press(ToolEventLeftButton));
    EXPECT_EQ(log, (ToolControllerLog{"AutoShift.down", "AutoShift.drag", "AutoShift.repeat", "AutoShift.up",
                                      "Default.down"}));
}

TEST_F(ToolControllerTest, KeyIsAmbiguousWhenTwoAutomaticToolsAcceptIt) {
    AddAuto("Zoom", tooltest::WithKey(VK_ADD));
    AddAuto("Pan", tooltest::WithKey(VK_H));
    EXPECT_TRUE(controller.IsKeyUnambiguous(Key(VK_ADD)));
    // No automatic tool accepts G, and that counts as unambiguous too; only two or more takers
    // make a key ambiguous.
    EXPECT_TRUE(controller.IsKeyUnambiguous(Key(VK_G)));
    AddAuto("Grid", tooltest::WithKey(VK_ADD));
    EXPECT_FALSE(controller.IsKeyUnambiguous(Key(VK_ADD)));
    controller.OnKeyDown(Key(VK_ADD));
    // An ambiguous key still gets a target: Grid and Zoom both accept it, and Grid comes first by
    // class name.
    EXPECT_EQ(TargetClass(), "Grid");
}

TEST_F(ToolControllerTest, SecondKeyDuringKeyInteractionOfNonDefaultToolIsIgnoredWithItsRelease) {
    AddAuto("Pan", tooltest::WithKey(VK_H));
    controller.OnKeyDown(Key(VK_H));
    controller.OnKeyRepeat(Key(VK_H));
    // Pan holds the interaction through H, so G is dropped with its repeat and release instead of
    // going to the default tool.
    controller.OnKeyDown(Key(VK_G));
    controller.OnKeyRepeat(Key(VK_G));
    controller.OnKeyUp(Key(VK_G));
    EXPECT_EQ(TargetClass(), "Pan");
    controller.OnKeyUp(Key(VK_H));
    // The numbers are key codes: 72 is H. No entry with 71, the code of G, appears.
    EXPECT_EQ(log, (ToolControllerLog{"Pan.keydown72", "Pan.keyrepeat72", "Pan.keyup72"}));
    EXPECT_EQ(TargetClass(), "Default");
    EXPECT_EQ(controller.GetState(), CqdToolController::StateIdle);
    // Held key 0 means that no key keeps an interaction going.
    EXPECT_EQ(controller.GetHeldKey(), 0u);
}

// The pressing tool keeps the interaction: the first key goes to it, a further key and its release are
// dropped instead of handing the interaction to the tool that key would choose.
TEST_F(ToolControllerTest, FurtherKeyDuringPressOfNonDefaultToolIsIgnoredWithItsRelease) {
    AddAuto("AutoShift", tooltest::WithFlags(ToolEventShift));
    AddAuto("Pan", tooltest::WithKey(VK_H));
    controller.OnButtonDown(Press(ToolEventLeftButton | ToolEventShift));
    // G becomes the held key and goes to AutoShift although shift is not among its flags: the
    // pressing tool does not have to accept it again.
    controller.OnKeyDown(Key(VK_G, ToolEventLeftButton));
    // Pan would accept H, but G is already held, so H and its release reach no tool.
    controller.OnKeyDown(Key(VK_H, ToolEventLeftButton));
    controller.OnKeyUp(Key(VK_H, ToolEventLeftButton));
    EXPECT_EQ(TargetClass(), "AutoShift");
    EXPECT_EQ(controller.GetState(), CqdToolController::StatePress);
    controller.OnKeyUp(Key(VK_G, ToolEventLeftButton));  // button still held: the press goes on
    EXPECT_EQ(TargetClass(), "AutoShift");
    controller.OnButtonUp(Move(0));
    EXPECT_EQ(log, (ToolControllerLog{"AutoShift.down", "AutoShift.keydown71", "AutoShift.keyup71", "AutoShift.up"}));
    EXPECT_EQ(TargetClass(), "Default");
    EXPECT_EQ(controller.GetState(), CqdToolController::StateIdle);
}

TEST_F(ToolControllerTest, KeyDuringPressOfDefaultToolChoosesAgain) {
    AddAuto("Pan", tooltest::WithKey(VK_H));
    controller.OnButtonDown(Press(ToolEventLeftButton));
    // The default tool does not hold on to a press as other tools do: the key starts a new choice
    // and Pan takes over the interaction.
    controller.OnKeyDown(Key(VK_H, ToolEventLeftButton));
    controller.OnKeyUp(Key(VK_H, ToolEventLeftButton));  // button still held: the press goes on
    EXPECT_EQ(TargetClass(), "Pan");
    controller.OnButtonUp(Move(0));
    // Pan also gets the button release, although Default got the press; there is no "Default.up".
    EXPECT_EQ(log, (ToolControllerLog{"Default.down", "Pan.keydown72", "Pan.keyup72", "Pan.up"}));
    EXPECT_EQ(TargetClass(), "Default");
}

TEST_F(ToolControllerTest, ButtonReleaseDoesNotEndKeyInteraction) {
    AddAuto("Pan", tooltest::WithKey(VK_H));
    controller.OnKeyDown(Key(VK_H));
    controller.OnButtonDown(Press(ToolEventLeftButton));
    // The interaction began with a key, so the release reaches Pan without ending it; that happens
    // when H goes up.
    controller.OnButtonUp(Move(0));
    EXPECT_EQ(TargetClass(), "Pan");
    controller.OnKeyUp(Key(VK_H));
    EXPECT_EQ(log, (ToolControllerLog{"Pan.keydown72", "Pan.down", "Pan.up", "Pan.keyup72"}));
    EXPECT_EQ(TargetClass(), "Default");
}

TEST_F(ToolControllerTest, DoubleClickAndWheelEndTheirInteractionAtOnce) {
    AddAuto("Zoom", tooltest::WithFlags(ToolEventWheel));
    // Both events are complete in themselves, with no release to wait for, so the state must be
    // idle again right after each call.
    controller.OnWheel(CqdToolEvent(&view, ToolEventWheel, CqdPoint(5, 5), std::int16_t{-1}));
    EXPECT_EQ(controller.GetState(), CqdToolController::StateIdle);
    controller.OnDoubleClick(Press(ToolEventLeftButton));
    EXPECT_EQ(controller.GetState(), CqdToolController::StateIdle);
    EXPECT_EQ(TargetClass(), "Default");
    EXPECT_EQ(log, (ToolControllerLog{"Zoom.wheel", "Default.dblclick"}));
}

TEST_F(ToolControllerTest, StickyTemporaryToolKeepsEveryInteractionUntilEnded) {
    AddAuto("AutoShift", tooltest::WithFlags(ToolEventShift));
    AddSelectable("Pan");
    // The second argument makes the tool sticky: it stays in force across interactions until it is
    // ended explicitly.
    ASSERT_TRUE(controller.BeginTemporaryTool("Pan", true));
    // Shift would bring in AutoShift, but the forced tool comes before the automatic ones.
    controller.OnButtonDown(Press(ToolEventLeftButton | ToolEventShift));
    controller.OnDrag(Move(ToolEventLeftButton));
    controller.OnDrag(Move(ToolEventRightButton));  // a forced tool drags only with the left button
    controller.OnButtonUp(Move(0));
    controller.OnKeyDown(Key(VK_H));
    controller.OnKeyUp(Key(VK_H));
    EXPECT_EQ(TargetClass(), "Pan");
    // Without force a sticky tool stays and the call reports false; only the call with true ends
    // it.
    EXPECT_FALSE(controller.EndTemporaryTool(false));
    EXPECT_TRUE(controller.EndTemporaryTool(true));
    EXPECT_EQ(TargetClass(), "Default");
    EXPECT_EQ(log, (ToolControllerLog{"Pan.down", "Pan.drag", "Pan.up", "Pan.keydown72", "Pan.keyup72"}));
}

TEST_F(ToolControllerTest, OneShotTemporaryToolEndsWithTheInteraction) {
    AddSelectable("Zoom");
    // An unknown class is refused and leaves the normal choice of tools in place.
    EXPECT_FALSE(controller.BeginTemporaryTool("Missing", false));
    ASSERT_TRUE(controller.BeginTemporaryTool("Zoom", false));
    controller.OnButtonDown(Press(ToolEventLeftButton));
    // The release ends the interaction and the one-shot tool with it, so the next press goes to
    // Default.
    controller.OnButtonUp(Move(0));
    controller.OnButtonDown(Press(ToolEventLeftButton));
    EXPECT_EQ(log, (ToolControllerLog{"Zoom.down", "Zoom.up", "Default.down"}));
    // The tool has already ended by itself, so there is nothing left to end.
    EXPECT_FALSE(controller.EndTemporaryTool(false));
}

TEST_F(ToolControllerTest, ToolThatCannotBeDeselectedBlocksSelection) {
    LogTool* pan = AddSelectable("Pan");
    AddSelectable("Zoom");
    EXPECT_FALSE(controller.SelectTool("Missing"));
    // With no tool selected there is nothing to deselect, which counts as failure.
    EXPECT_FALSE(controller.DeselectTool());
    ASSERT_TRUE(controller.SelectTool("Pan"));
    pan->canDeselect = false;
    EXPECT_FALSE(controller.DeselectTool());
    // Selecting another tool has to deselect the current one first, so the refusal of Pan blocks
    // this as well and Pan stays selected.
    EXPECT_FALSE(controller.SelectTool("Zoom"));
    EXPECT_EQ(controller.GetSelectedTool(), pan);
    pan->canDeselect = true;
    EXPECT_TRUE(controller.SelectTool("Zoom"));
    // The refused attempts left no entry, so neither tool was told of a change that did not
    // happen.
    EXPECT_EQ(log, (ToolControllerLog{"Pan.select", "Pan.deselect", "Zoom.select"}));
}

TEST_F(ToolControllerTest, NewlySelectedToolTakesOverTargetOfPreviousOne) {
    AddSelectable("Pan");
    AddSelectable("Zoom");
    ASSERT_TRUE(controller.SelectTool("Pan"));
    // Outside an interaction this makes the selected tool the target, or the default tool when
    // none is selected.
    controller.ResetTarget();
    EXPECT_EQ(TargetClass(), "Pan");
    ASSERT_TRUE(controller.SelectTool("Zoom"));
    // The target moves along with the selection without another ResetTarget; otherwise it would
    // still be the tool just deselected.
    EXPECT_EQ(TargetClass(), "Zoom");
    ASSERT_TRUE(controller.DeselectTool());
    controller.ResetTarget();
    EXPECT_EQ(TargetClass(), "Default");
}

TEST_F(ToolControllerTest, RemovingToolInUseLeavesNoReferenceBehind) {
    AddAuto("AutoShift", tooltest::WithFlags(ToolEventShift));
    AddSelectable("Pan");
    ASSERT_TRUE(controller.SelectTool("Pan"));
    // Starts a press on purpose, so that the controller refers to AutoShift both as target and as
    // current automatic tool when it is removed.
    controller.OnButtonDown(Press(ToolEventLeftButton | ToolEventShift));
    ASSERT_EQ(TargetClass(), "AutoShift");
    ASSERT_NE(controller.GetCurrentAutoTool(), nullptr);

    EXPECT_TRUE(controller.RemoveAutoTool("AutoShift"));
    // The tool is gone after the first call, so a second removal finds nothing and reports false.
    EXPECT_FALSE(controller.RemoveAutoTool("AutoShift"));
    EXPECT_EQ(controller.GetCurrentAutoTool(), nullptr);
    EXPECT_EQ(controller.GetTarget(), nullptr);
    EXPECT_TRUE(controller.RemoveTool("Pan"));
    // Removing the selected tool clears the selection too, as the controller would otherwise keep
    // a pointer to a destroyed tool.
    EXPECT_EQ(controller.GetSelectedTool(), nullptr);
    // The rest of the interaction reaches no deleted tool.
    controller.OnDrag(Move(ToolEventLeftButton));
    // The release still closes the interaction without a target, after which Default is the target
    // again. It did not get the press, so the log holds no "Default.up".
    controller.OnButtonUp(Move(0));
    EXPECT_EQ(log, (ToolControllerLog{"Pan.select", "AutoShift.down"}));
    EXPECT_EQ(TargetClass(), "Default");
}

TEST_F(ToolControllerTest, SecondToolOfAClassIsRefused) {
    LogTool* first = AddAuto("Pan", nullptr);
    // Refusal shows in the result only; FindTool then still returns the tool that was there first.
    EXPECT_FALSE(controller.AddAutoTool(std::make_unique<LogTool>("Pan", &log)));
    EXPECT_EQ(controller.FindTool("Pan"), first);
    // Each registry has its own classes.
    EXPECT_TRUE(controller.AddTool(std::make_unique<LogTool>("Pan", &log)));
    EXPECT_TRUE(controller.AddSecondaryTool(std::make_unique<LogTool>("Pan", &log)));
    EXPECT_TRUE(controller.HasAutoTool(*first));
}

TEST_F(ToolControllerTest, FindToolLooksAtDefaultThenSelectableThenSecondaryThenPrimary) {
    // Registers the same class from the last place searched to the first, so each added tool hides
    // the one before it.
    LogTool* primary = AddAuto("A", nullptr);
    auto secondary = std::make_unique<LogTool>("A", &log);
    LogTool* secondaryRaw = secondary.get();
    controller.AddSecondaryTool(std::move(secondary));
    EXPECT_EQ(controller.FindTool("A"), secondaryRaw);
    LogTool* selectable = AddSelectable("A");
    EXPECT_EQ(controller.FindTool("A"), selectable);
    EXPECT_EQ(controller.FindTool("Default"), controller.GetDefaultTool());
    controller.RemoveTool("A");
    controller.RemoveSecondaryTool("A");
    // With the selectable and the secondary tool removed, the primary automatic one is found
    // again.
    EXPECT_EQ(controller.FindTool("A"), primary);
    EXPECT_EQ(controller.FindTool("B"), nullptr);
}

TEST_F(ToolControllerTest, CursorPreviewShowsCursorOfToolThatWouldTakeALeftPress) {
    // The cursor values 10, 20 and -1 tell the tools apart; -1 stands for having no cursor of its
    // own.
    static_cast<LogTool*>(controller.GetDefaultTool())->cursor = 10;
    AddAuto("Pan", tooltest::WithFlags(ToolEventLeftButton | ToolEventAlt))->cursor = 20;
    AddAuto("Quiet", tooltest::WithFlags(ToolEventLeftButton | ToolEventControl))->cursor = -1;

    // Alt alone does not satisfy Pan, which also needs the left button, so the target's cursor is
    // shown.
    EXPECT_EQ(controller.GetCursor(Press(ToolEventAlt)), 10);
    controller.SetCursorPreview(true);
    // The preview judges the event as if the left button were down: Alt becomes left button and
    // Alt, which Pan accepts, giving 20.
    EXPECT_EQ(controller.GetCursor(Press(ToolEventAlt)), 20);
    EXPECT_EQ(controller.GetCursor(Press(0)), 10);
    // A tool without a cursor of its own shows the current target's.
    EXPECT_EQ(controller.GetCursor(Press(ToolEventControl)), 10);
    // Asking for a cursor must not start anything: target, state and log are the same as before.
    EXPECT_EQ(TargetClass(), "Default");
    EXPECT_EQ(controller.GetState(), CqdToolController::StateIdle);
    EXPECT_TRUE(log.empty());
}

TEST_F(ToolControllerTest, TargetPaintsOnlyOverThePaneOfItsInteraction) {
    AddAuto("Pan", tooltest::WithFlags(ToolEventAlt));
    controller.OnButtonDown(Press(ToolEventLeftButton | ToolEventAlt));
    EXPECT_EQ(controller.GetToolForPane(&view), controller.GetTarget());
    // Only the pane where the press began gets the tool; a second pane gets null although the same
    // interaction is running.
    EXPECT_EQ(controller.GetToolForPane(&otherView), nullptr);
    controller.OnButtonUp(Move(0));
    // After the release no pane has a tool to paint with, even though Default is the target again.
    EXPECT_EQ(controller.GetToolForPane(&view), nullptr);
}

TEST_F(ToolControllerTest, RepeatSettingsAreThoseOfTheTarget) {
    LogTool* pan = AddAuto("Pan", tooltest::WithFlags(ToolEventAlt));
    pan->SetAutoRepeat(true);
    pan->SetRepeatDelay(300);
    pan->SetRepeatInterval(20);
    controller.OnButtonDown(Press(ToolEventLeftButton | ToolEventAlt));
    // The controller keeps no repeat settings of its own here but passes on those of Pan, the
    // target of the press.
    EXPECT_TRUE(controller.HasAutoRepeat());
    EXPECT_EQ(controller.GetRepeatDelay(), 300);
    EXPECT_EQ(controller.GetRepeatInterval(), 20);
    controller.OnButtonUp(Move(0));
    // Default is the target again, so its untouched settings show: no repeat, a delay of 200 and
    // an interval of 50.
    EXPECT_FALSE(controller.HasAutoRepeat());
    EXPECT_EQ(controller.GetRepeatDelay(), 200);
    EXPECT_EQ(controller.GetRepeatInterval(), 50);
}

}  // namespace
