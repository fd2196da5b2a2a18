/*
 * Drives CqdActionManager with actions that write the calls they get into a log, then checks the
 * order of that log together with the undo and redo counts. An action is made with new and handed
 * to the manager's Do, which owns it from then on, so a "destroyed" entry shows when the manager
 * let go of it. Tests clear the log between preparing a state and the step under test, so that the
 * comparison sees that step alone. The cases cover grouping, history limits, completion results,
 * pending actions, macros, descriptions and ownership; the last test checks an action's
 * description without a manager.
 */
#include "core/CqdActionManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CqdActionHandler.h"
#include "core/CqdMessageServer.h"

namespace {

// An action that writes each call into a shared log as "<label> <call>".
class LoggedAction : public CqdAction {
public:
    LoggedAction(std::vector<std::string>& log, std::string label, const char* className = "CqdMoveShotAction",
                 int completion = kCompleteRecord)
        : m_log(log), m_label(std::move(label)), m_className(className), m_completion(completion) {}
    ~LoggedAction() override { m_log.push_back(m_label + " destroyed"); }

    CqdString GetClassName() const override { return CqdString(m_className); }
    void Prepare(bool redo) override { m_log.push_back(m_label + (redo ? " prepare-redo" : " prepare")); }
    void Do() override { m_log.push_back(m_label + " do"); }
    // Logs first, then returns the result fixed at construction; the manager reads it to record
    // the action, discard it or clear the history.
    int Complete(bool redo) override {
        m_log.push_back(m_label + (redo ? " complete-redo" : " complete"));
        return m_completion;
    }
    void Undo() override { m_log.push_back(m_label + " undo"); }

private:
    std::vector<std::string>& m_log;
    std::string m_label;
    // Kept as a pointer, not a copy, so the text must outlive the action; the tests pass string
    // literals.
    const char* m_className;
    int m_completion;
};

class CqdActionManagerTest : public ::testing::Test {
protected:
    LoggedAction* New(const std::string& label, const char* className = "CqdMoveShotAction",
                      int completion = kCompleteRecord) {
        // The raw pointer passes to the manager with Do. A test may still read through it as long
        // as the manager holds the action, but not after a cancel, a discard or a clear.
        return new LoggedAction(log, label, className, completion);
    }
    LoggedAction* NewPending(const std::string& label) {
        LoggedAction* action = New(label);
        // Has to be set before the action goes to Do, which would otherwise record it at once
        // instead of keeping it as the pending action.
        action->SetPending();
        return action;
    }
    // Records one action of its own group.
    void Record(const std::string& label) { manager.Do(New(label), false); }
    // Compares whole entries, so the label must be part of the text: "a destroyed" matches,
    // "destroyed" alone does not.
    bool Logged(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
    std::vector<std::string> UndoTexts() const {
        std::vector<CqdString> texts;
        // With -1 the texts of all groups are returned, one per group and not one per action.
        manager.GetUndoDescriptions(texts, -1);
        return Narrow(texts);
    }
    std::vector<std::string> RedoTexts() const {
        std::vector<CqdString> texts;
        manager.GetRedoDescriptions(texts, -1);
        return Narrow(texts);
    }
    static std::vector<std::string> Narrow(const std::vector<CqdString>& texts) {
        std::vector<std::string> out;
        for (const auto& t : texts) out.emplace_back(t.GetMultiByte());
        return out;
    }

    // Must stay declared before manager. Members are destroyed in reverse order, and the actions
    // the manager still owns write "destroyed" into this log from their destructors.
    std::vector<std::string> log;
    // The limit is far above what a test records, so nothing is dropped from the history unless a
    // test lowers it.
    CqdActionManager manager{1000000};
};

TEST_F(CqdActionManagerTest, ActionsGetGroupIdsByNesting) {
    auto* a = New("a");
    auto* b = New("b");
    manager.Do(a, false);
    manager.Do(b, false);
    EXPECT_EQ(a->GetGroupId(), 1);
    EXPECT_EQ(b->GetGroupId(), 2);

    manager.BeginGroup(CqdString());
    manager.BeginGroup(CqdString());  // nested groups share the outer id
    auto* c = New("c");
    manager.Do(c, false);
    manager.EndGroup();
    auto* d = New("d");
    manager.Do(d, false);
    manager.EndGroup();
    EXPECT_EQ(c->GetGroupId(), 3);
    EXPECT_EQ(d->GetGroupId(), 3);

    log.clear();
    manager.UndoGroup(0, false);
    EXPECT_EQ(log, (std::vector<std::string>{"d undo", "c undo"})) << "one Undo command undoes the group, newest first";
    // The counts are in actions, not groups: undoing the group of c and d moves two entries and
    // leaves a and b.
    EXPECT_EQ(manager.GetRedoCount(), 2);
    EXPECT_EQ(manager.GetUndoCount(), 2);

    log.clear();
    // Redo runs in the recorded order, c before d, the reverse of the undo. Each action goes
    // through the full prepare, do, complete sequence again, this time with the redo flag set.
    manager.RedoGroup();
    EXPECT_EQ(log, (std::vector<std::string>{"c prepare-redo", "c do", "c complete-redo", "d prepare-redo", "d do",
                                             "d complete-redo"}));
    EXPECT_EQ(manager.GetUndoCount(), 4);
}

TEST_F(CqdActionManagerTest, RecordingRunsTheActionOnceAndEmptiesTheRedoStack) {
    Record("a");
    EXPECT_EQ(log, (std::vector<std::string>{"a prepare", "a do", "a complete"}));
    Record("b");
    manager.Undo(5, false);  // the count is cut to what there is
    EXPECT_EQ(manager.GetRedoCount(), 2);
    Record("c");
    EXPECT_EQ(manager.GetRedoCount(), 0);
    EXPECT_TRUE(Logged("a destroyed"));
    EXPECT_TRUE(Logged("b destroyed"));
    EXPECT_EQ(manager.GetUndoCount(), 1);
}

TEST_F(CqdActionManagerTest, TheHistoryLimitDropsWholeOldestGroups) {
    struct Row {
        const char* name;
        int groupSizes[3];
        int undoCount;
        bool firstDropped;
    };
    const Row rows[] = {
        {"three single-action groups", {1, 1, 1}, 2, true},
        {"one group of three", {3, 0, 0}, 3, false},
        {"an older group of two goes whole", {2, 1, 0}, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Needed for each row: the previous row's manager logged "a0 destroyed" when it went out
        // of scope, and labels start again at a0, so the old entry would spoil the check of the
        // second row.
        log.clear();
        CqdActionManager limited(2);
        int n = 0;
        for (int size : row.groupSizes) {
            // A zero only pads the row to three sizes; no group is opened for it.
            if (size == 0) continue;
            limited.BeginGroup(CqdString());
            for (int i = 0; i < size; ++i) limited.Do(New("a" + std::to_string(n++)), false);
            limited.EndGroup();
        }
        // With a limit of 2, sizes 1, 1, 1 lose the oldest group and keep 2. A single group of 3
        // stays whole above the limit. Sizes 2, 1 reach 3 actions, and dropping the older group
        // takes both of its actions, leaving 1.
        EXPECT_EQ(limited.GetUndoCount(), row.undoCount);
        // Checked while the manager still lives, so a "destroyed" entry can come only from the
        // limit and not from the manager's own destruction.
        EXPECT_EQ(Logged("a0 destroyed"), row.firstDropped);
    }
}

TEST_F(CqdActionManagerTest, SettingALowerLimitDropsOldestEntriesOneByOne) {
    manager.BeginGroup(CqdString());
    // Inside an open group Record joins that group, so a, b and c share one id. Lowering the limit
    // to 1 afterwards still splits them and keeps only c, unlike the limit applied while
    // recording.
    Record("a");
    Record("b");
    Record("c");
    manager.EndGroup();
    manager.SetHistoryLimit(1);
    EXPECT_EQ(manager.GetUndoCount(), 1);
    EXPECT_TRUE(Logged("a destroyed"));
    EXPECT_TRUE(Logged("b destroyed"));
    EXPECT_EQ(manager.GetHistoryLimit(), 1u);
}

TEST_F(CqdActionManagerTest, CompleteDecidesTheFateOfTheAction) {
    struct Row {
        const char* name;
        int completion;
        int undoCount;
        int redoCount;
    };
    const Row rows[] = {
        {"record", kCompleteRecord, 2, 0},
        {"clear the history", kCompleteClearHistory, 0, 0},
        {"discard", kCompleteDiscard, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this, the x of the first row, destroyed together with its manager, would satisfy
        // the "x destroyed" check of the later rows.
        log.clear();
        CqdActionManager history(100);
        history.Do(New("kept"), false);
        history.Do(New("undone"), false);
        // Leaves one action on each side, "kept" to undo and "undone" to redo. Recording x then
        // gives 2 and 0, clearing gives 0 and 0, and discarding x leaves 1 and 1, so a discarded
        // action does not cost the user the redo entries.
        history.Undo(1, false);
        history.Do(New("x", "CqdMoveShotAction", row.completion), false);
        EXPECT_EQ(history.GetUndoCount(), row.undoCount);
        EXPECT_EQ(history.GetRedoCount(), row.redoCount);
        EXPECT_EQ(Logged("x destroyed"), row.completion != kCompleteRecord);
    }
}

TEST_F(CqdActionManagerTest, AnImmediateActionRunsOnceAndIsNeverRecorded) {
    Record("a");
    log.clear();
    // Returns the clearing result on purpose: for an immediate action the manager calls Complete
    // but does not act on what it returns.
    manager.Do(New("now", "CqdMoveShotAction", kCompleteClearHistory), true);
    EXPECT_EQ(log, (std::vector<std::string>{"now prepare", "now do", "now complete", "now destroyed"}));
    EXPECT_EQ(manager.GetUndoCount(), 1) << "an immediate action never clears the history";
}

TEST_F(CqdActionManagerTest, APendingActionIsReRunThenCommittedOrCancelled) {
    struct Row {
        const char* name;
        bool commit;
    };
    for (const Row& row : {Row{"commit", true}, Row{"cancel", false}}) {
        SCOPED_TRACE(row.name);
        log.clear();
        CqdActionManager history(100);
        auto* drag = NewPending("drag");
        history.Do(drag, false);
        EXPECT_EQ(history.GetPendingAction(), drag);
        EXPECT_EQ(drag->GetState(), kActionDone);
        // Handing over the pending action again, by the same pointer, repeats Do alone. Prepare
        // ran once at the start, and Complete has not run while the action is pending.
        history.Do(drag, false);
        history.Do(drag, false);
        EXPECT_EQ(log, (std::vector<std::string>{"drag prepare", "drag do", "drag do", "drag do"}));
        EXPECT_EQ(history.GetUndoCount(), 0);
        if (row.commit) {
            history.CommitPendingAction();
            EXPECT_EQ(history.GetUndoCount(), 1);
            EXPECT_EQ(drag->GetState(), kActionToRecord);
            EXPECT_FALSE(Logged("drag undo"));
        } else {
            // Cancelling undoes the action and destroys it, so drag dangles from here on and the
            // test may ask only the log.
            history.CancelPendingAction();
            EXPECT_EQ(history.GetUndoCount(), 0);
            EXPECT_TRUE(Logged("drag undo"));
            EXPECT_TRUE(Logged("drag destroyed"));
        }
        EXPECT_EQ(history.GetPendingAction(), nullptr);
    }
}

TEST_F(CqdActionManagerTest, ANewActionWhilePendingCommitsThePendingOne) {
    auto* drag = NewPending("drag");
    manager.Do(drag, false);
    Record("other");
    EXPECT_EQ(manager.GetPendingAction(), nullptr);
    EXPECT_EQ(manager.GetUndoCount(), 2);
    EXPECT_FALSE(Logged("drag destroyed"));
    log.clear();
    // The pending action was recorded before the one that displaced it and in a group of its own,
    // so it takes two group undos, "other" first.
    manager.UndoGroup(0, false);
    manager.UndoGroup(0, false);
    EXPECT_EQ(log, (std::vector<std::string>{"other undo", "drag undo"})) << "both changes stay undoable";
}

// A pending action that hands over another action while it runs gets recorded first.
class NestingAction : public LoggedAction {
public:
    NestingAction(std::vector<std::string>& log, CqdActionManager& manager)
        : LoggedAction(log, "outer"), m_log(log), m_manager(manager) {}
    void Do() override {
        LoggedAction::Do();
        // Calls back into the manager while this action is still pending and inside its own Do.
        // The manager has to record the outer action first and must not destroy it, since its Do
        // has yet to return.
        m_manager.Do(new LoggedAction(m_log, "inner"), false);
    }

private:
    std::vector<std::string>& m_log;
    CqdActionManager& m_manager;
};

TEST_F(CqdActionManagerTest, APendingActionHandingOverAnotherWhileRunningStaysSound) {
    auto* outer = new NestingAction(log, manager);
    outer->SetPending();
    manager.Do(outer, false);
    EXPECT_EQ(manager.GetPendingAction(), nullptr);
    EXPECT_EQ(manager.GetUndoCount(), 2);
    EXPECT_EQ(outer->GetState(), kActionToRecord);
}

TEST_F(CqdActionManagerTest, CancelGroupWithdrawsTheWholeGroupIncludingThePendingAction) {
    Record("before");
    Record("undone");
    // Puts "undone" on the redo side, so that the final redo count of 0 proves something:
    // recording a removed it, and the cancel neither restores it nor adds the withdrawn actions.
    manager.Undo(1, false);
    manager.BeginGroup(CqdString("Move"));
    manager.BeginGroup(CqdString());
    Record("a");
    Record("b");
    manager.Do(NewPending("drag"), false);
    log.clear();
    // One call from two levels deep closes both. The pending action goes first, then the recorded
    // ones from newest to oldest, each destroyed right after its undo and before the next is
    // undone.
    manager.CancelGroup();
    EXPECT_EQ(log, (std::vector<std::string>{"drag undo", "drag destroyed", "b undo", "b destroyed", "a undo",
                                             "a destroyed"}));
    EXPECT_EQ(manager.GetGroupDepth(), 0);
    EXPECT_EQ(manager.GetUndoCount(), 1);
    EXPECT_EQ(manager.GetRedoCount(), 0) << "recording a and b emptied it; the cancel adds nothing";
    EXPECT_EQ(manager.GetPendingAction(), nullptr);

    manager.CancelGroup();  // no open group: nothing
    EXPECT_EQ(manager.GetUndoCount(), 1);
}

TEST_F(CqdActionManagerTest, CancelMacroWithdrawsOnlyTheMacroAndThePendingAction) {
    manager.BeginGroup(CqdString());
    Record("outside");
    const int32_t macro = manager.BeginMacro();
    EXPECT_EQ(macro, 1);
    Record("m1");
    Record("m2");
    manager.Do(NewPending("drag"), false);
    log.clear();
    // "outside" belongs to the same group but was recorded before the macro began, so it stays and
    // the undo count ends at 1.
    manager.CancelMacro();
    EXPECT_EQ(log, (std::vector<std::string>{"drag undo", "drag destroyed", "m2 undo", "m2 destroyed", "m1 undo",
                                             "m1 destroyed"}));
    EXPECT_FALSE(manager.IsMacroOpen());
    EXPECT_EQ(manager.GetUndoCount(), 1);
    manager.EndGroup();
}

TEST_F(CqdActionManagerTest, UndoMacroActsOnlyInsideOneOpenGroup) {
    manager.BeginMacro();
    Record("m");
    manager.EndMacro();
    // Does nothing at depth 0 and, below, at depth 2; the same call at depth 1 takes the count
    // from 1 to 0.
    manager.UndoMacro(1);
    EXPECT_EQ(manager.GetUndoCount(), 1) << "no open group";
    manager.BeginGroup(CqdString());
    manager.BeginGroup(CqdString());
    manager.UndoMacro(1);
    EXPECT_EQ(manager.GetUndoCount(), 1) << "two levels deep";
    manager.EndGroup();
    manager.UndoMacro(1);
    EXPECT_EQ(manager.GetUndoCount(), 0);
    manager.EndGroup();
}

TEST_F(CqdActionManagerTest, UndoTextsJoinAGroupsDescriptionsOrUseItsName) {
    manager.BeginGroup(CqdString("Align shots"));
    manager.BeginGroup(CqdString("ignored inner name"));
    Record("a");
    manager.EndGroup();
    Record("b");
    manager.EndGroup();

    manager.BeginGroup(CqdString());
    manager.Do(New("d1", "CqdMoveShotAction"), false);
    manager.Do(New("d2", "CqdNameElementAction"), false);
    manager.EndGroup();

    // Groups are listed oldest first, so the next one to undo is last. The outermost name stands
    // for the whole group; a group without a name joins its actions' descriptions in recorded
    // order.
    EXPECT_EQ(UndoTexts(), (std::vector<std::string>{"Align shots", "Move Shot + Name Element"}));
    std::vector<CqdString> first;
    manager.GetUndoDescriptions(first, 1);
    EXPECT_EQ(Narrow(first), std::vector<std::string>{"Align shots"});

    manager.UndoGroup(0, false);
    EXPECT_EQ(RedoTexts(), std::vector<std::string>{"Name Element + Move Shot"});
    manager.UndoGroup(0, false);
    // Groups are listed in the order they were undone, so the next one to redo is last. Inside a
    // group the joined descriptions are reversed as well.
    EXPECT_EQ(RedoTexts(), (std::vector<std::string>{"Name Element + Move Shot", "Align shots"}));
    EXPECT_TRUE(UndoTexts().empty());

    // With nothing to undo the caller's list is left as it was, not emptied, so a caller that
    // reuses a list must clear it first.
    std::vector<CqdString> untouched{CqdString("kept")};
    manager.GetUndoDescriptions(untouched, -1);
    EXPECT_EQ(Narrow(untouched), std::vector<std::string>{"kept"});
}

TEST_F(CqdActionManagerTest, ClearingRestartsGroupIdsAndForgetsTheirNames) {
    manager.BeginGroup(CqdString("Old name"));
    Record("a");
    manager.EndGroup();
    manager.BeginMacro();
    manager.ClearHistory();
    EXPECT_TRUE(Logged("a destroyed"));
    EXPECT_FALSE(manager.IsMacroOpen());

    manager.BeginGroup(CqdString("New name"));
    auto* b = New("b");
    manager.Do(b, false);
    manager.EndGroup();
    // The new group gets id 1 again, the id "Old name" had, so a name kept from before the clear
    // would show up here. Macro id 0 means b was recorded outside any macro, the open one having
    // ended with the clear.
    EXPECT_EQ(b->GetGroupId(), 1);
    EXPECT_EQ(b->GetMacroId(), 0);
    EXPECT_EQ(UndoTexts(), std::vector<std::string>{"New name"});
}

TEST_F(CqdActionManagerTest, DestroyingTheManagerDestroysEveryActionItOwns) {
    {
        // The inner scope destroys the manager before the checks. Its actions arrived by different
        // routes, one recorded, one undone and one still pending, and each has to be destroyed by
        // the end of it.
        CqdActionManager history(10);
        history.Do(New("kept"), false);
        history.Do(New("undone"), false);
        history.Undo(1, false);
        auto* pending = New("pending");
        pending->SetPending();
        history.Do(pending, false);
    }
    EXPECT_TRUE(Logged("kept destroyed"));
    EXPECT_TRUE(Logged("undone destroyed"));
    EXPECT_TRUE(Logged("pending destroyed"));
}

TEST_F(CqdActionManagerTest, ActionsRunForTheManagersOwner) {
    struct Owner : CqdActionHandler {
    } owner;
    manager.SetOwner(&owner);
    auto* a = New("a");
    manager.Do(a, false);
    EXPECT_EQ(a->GetOwner(), &owner);
    EXPECT_EQ(manager.GetOwner(), &owner);
}

TEST(CqdActionTest, DescriptionsComeFromTheNameMessageOrTheExplicitClassName) {
    struct Row {
        const char* className;
        const char* words;
    };
    // A leading "Cqd" and a trailing "Action" are removed and the rest is split at capitals, so
    // "CqdSetShotFocalLengthAction" gives four words. A name made of nothing else gives an empty
    // text.
    const Row rows[] = {
        {"CqdNameElementAction", "Name Element"},
        {"CqdSetShotFocalLengthAction", "Set Shot Focal Length"},
        {"CqdXAction", "X"},
        {"CqdAction", ""},
        {"Action", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.className);
        EXPECT_EQ(CqdAction::DescribeClassName(CqdString(row.className)), row.words);
    }

    std::vector<std::string> log;
    LoggedAction named(log, "n", "CqdNameElementAction");
    EXPECT_EQ(named.GetDescription(), "Name Element");
    CqdMessageServer::GetInstance().SetMessage(987654, CqdString("Rename"));
    named.SetNameId(987654);
    EXPECT_EQ(named.GetDescription(), "Rename");
    // Once a name id is set, the description no longer falls back to the class name, even when no
    // message exists for that id.
    named.SetNameId(987655);
    EXPECT_TRUE(named.GetDescription().IsEmpty()) << "a message id without text gives no text";
}

}  // namespace
