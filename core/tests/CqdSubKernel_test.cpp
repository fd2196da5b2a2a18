/*
 * Checks how feature kernels share one data server and the undo history of one owner. Attaching a
 * kernel gives it the owner and the server and registers its id ranges; from then on the server
 * finds the kernel by id, and actions started on any of the attached kernels end up in the owner's
 * action manager. The fixture attaches three kernels this way, and separate tests cover a kernel
 * with no owner and the edges of the ranges.
 */
#include "core/CqdSubKernel.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/CqdAction.h"
#include "core/CqdActionManager.h"
#include "core/CqdDataControl.h"
#include "core/CqdDataServer.h"
#include "core/CqdProgressKernel.h"

namespace {

// Stands in for the main kernel: it owns the one undo history, answers for itself, and serves
// its own id block.
class OwnerKernel : public CqdSubKernel {
public:
    // Members are initialized before the constructor body runs, so manager already exists when it
    // learns its owner.
    OwnerKernel() { manager.SetOwner(this); }
    // The six numbers are three pairs of bounds, for groups, data and commands, and the bounds
    // themselves are excluded. Here the group pair 1000000, 1000001 leaves no id, and the data
    // pair leaves 1000003 to 1000007.
    void RegisterIds() override { RegisterIdRanges(1000000, 1000001, 1000002, 1000008, 1000009, 1000013); }
    CqdActionManager* GetActionManager() override { return &manager; }

    // Goes up by one with each Do and down with each Undo, so it tells how many rename actions are
    // in effect.
    int renames = 0;
    CqdActionManager manager{1000000};
};

// A kernel of another feature, with groups, data and commands.
class ShotKernel : public CqdSubKernel {
public:
    void RegisterIds() override { RegisterIdRanges(4000000, 4000002, 4000008, 4000010, 4000065, 4000067); }
    void SetData(CqdDataControl& control) override { lastValue = control.GetInt(); }

    int lastValue = 0;
};

// An action that reaches the kernel it works on through its owner, as every action does.
class RenameAction : public CqdAction {
public:
    CqdString GetClassName() const override { return CqdString("CqdRenameTestAction"); }
    void Do() override {
        if (auto* kernel = dynamic_cast<OwnerKernel*>(GetOwner())) ++kernel->renames;
    }
    void Undo() override {
        if (auto* kernel = dynamic_cast<OwnerKernel*>(GetOwner())) --kernel->renames;
    }
};

// Asks the server about each id from from to to, both included, and returns those that belong to
// handler with the wanted kind. Groups have a lookup of their own; for data and commands the kind
// reported by GetHandler must match as well.
std::vector<int32_t> RegisteredIds(const CqdDataServer& server, const CqdDataServerPart* handler, int32_t from,
                                   int32_t to, CqdDataServer::IdKind kind) {
    std::vector<int32_t> ids;
    for (int32_t id = from; id <= to; ++id) {
        CqdDataServer::IdKind found{};
        const bool isGroup = kind == CqdDataServer::kGroupId;
        const CqdDataServerPart* h = isGroup ? server.GetGroupHandler(id) : server.GetHandler(id, &found);
        if (h == handler && (isGroup || found == kind)) ids.push_back(id);
    }
    return ids;
}

class CqdSubKernelTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner.Attach(&owner, &server, nullptr);
        shots.Attach(&owner, &server, nullptr);
        progress.Attach(&owner, &server, nullptr);
    }

    // Declared before the kernels and therefore destroyed after them, as SetUp gives them its
    // address.
    CqdDataServer server;
    OwnerKernel owner;
    ShotKernel shots;
    CqdProgressKernel progress;
};

TEST_F(CqdSubKernelTest, EachKernelRegistersExactlyItsOpenRanges) {
    using K = CqdDataServer::IdKind;
    struct Row {
        const char* name;
        const CqdDataServerPart* kernel;
        int32_t from, to;
        K kind;
        std::vector<int32_t> ids;
    };
    // The scanned spans include the bounds of each range, so an id registered at a bound would
    // show up as an extra entry.
    const Row rows[] = {
        {"main kernel: no group", &owner, 1000000, 1000001, K::kGroupId, {}},
        {"main kernel data", &owner, 999999, 1000009, K::kDataId, {1000003, 1000004, 1000005, 1000006, 1000007}},
        {"main kernel commands", &owner, 1000008, 1000014, K::kCommandId, {1000010, 1000011, 1000012}},
        {"shot groups", &shots, 3999999, 4000003, K::kGroupId, {4000001}},
        {"shot data", &shots, 4000007, 4000011, K::kDataId, {4000009}},
        {"shot commands", &shots, 4000064, 4000068, K::kCommandId, {4000066}},
        {"progress data",
         &progress,
         3000000,
         3000014,
         K::kDataId,
         {3000003, 3000004, 3000005, 3000006, 3000007, 3000008, 3000009, 3000010, 3000011}},
        {"progress: no command", &progress, 3000000, 3000014, K::kCommandId, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RegisteredIds(server, row.kernel, row.from, row.to, row.kind), row.ids);
    }
}

TEST_F(CqdSubKernelTest, TheDataServerRoutesAttachedIdsToTheirKernel) {
    CqdDataControl c;
    c.Prepare(4000009, -1, -1);
    c.SetInt(12);
    server.SendData(c);
    EXPECT_EQ(shots.lastValue, 12);

    // The base handler ignores values, fills nothing and lets every group apply.
    c.Prepare(1000003, -1, -1);
    server.SendData(c);
    server.ServeData(c);
    // The control was sent and served by a kernel that overrides neither, so it still counts as
    // unserved.
    EXPECT_TRUE(c.IsUnserved());
    EXPECT_TRUE(server.CanApplyGroup(4000001));
}

TEST_F(CqdSubKernelTest, KernelsShareTheOwnersHistoryAndGroupCounter) {
    EXPECT_EQ(shots.GetActionManager(), &owner.manager);
    EXPECT_EQ(progress.GetActionManager(), &owner.manager);

    // With no group open, each action gets a group of its own, which brings the counter to 2 after
    // two actions from different kernels.
    shots.DoAction(new RenameAction, false);
    progress.DoAction(new RenameAction, false);
    EXPECT_EQ(owner.manager.GetUndoCount(), 2);
    EXPECT_EQ(owner.manager.GetCurrentGroupId(), 2);

    // The group opened through shots also takes the action of owner, because both write to the
    // same manager. The counter rises once, to 3, for the two actions.
    shots.BeginActionGroup(CqdString("Both"));
    shots.DoAction(new RenameAction, false);
    owner.DoAction(new RenameAction, false);
    shots.EndActionGroup();
    EXPECT_EQ(owner.renames, 4) << "each action found the owner kernel through its handler";
    EXPECT_EQ(owner.manager.GetCurrentGroupId(), 3);

    progress.CancelActionGroup();  // closed already: nothing
    EXPECT_EQ(owner.manager.GetUndoCount(), 4);

    // Takes back both actions of the last group in one call: renames goes from 4 to 2, and two
    // entries stay in the history.
    owner.manager.UndoGroup(0, false);
    EXPECT_EQ(owner.renames, 2);
    EXPECT_EQ(owner.manager.GetUndoCount(), 2);
}

TEST_F(CqdSubKernelTest, PendingActionsAndMacrosGoThroughTheOwner) {
    shots.BeginActionGroup(CqdString());
    EXPECT_EQ(shots.BeginMacro(), 1);
    auto* drag = new RenameAction;
    // Marked before DoAction, so the manager holds the action as pending instead of adding it to
    // the history. Any attached kernel can then see it and commit it.
    drag->SetPending();
    shots.DoAction(drag, false);
    EXPECT_EQ(progress.GetPendingAction(), drag);
    progress.CommitPendingAction();
    EXPECT_EQ(owner.manager.GetUndoCount(), 1);

    auto* second = new RenameAction;
    second->SetPending();
    shots.DoAction(second, false);
    shots.CancelPendingAction();
    EXPECT_EQ(owner.manager.GetPendingAction(), nullptr);
    // The cancelled action leaves no effect; the 1 comes from the drag committed before.
    EXPECT_EQ(owner.renames, 1);

    // Undoes what was committed since BeginMacro, here the drag, so renames returns to 0.
    shots.CancelMacro();
    EXPECT_EQ(owner.renames, 0);
    shots.EndMacro();
    shots.EndActionGroup();
}

TEST(CqdSubKernelUnattachedTest, AnUnattachedKernelReachesNothingAndLosesNoAction) {
    ShotKernel lone;
    EXPECT_FALSE(lone.IsAttached());
    EXPECT_EQ(lone.GetActionManager(), nullptr);
    EXPECT_EQ(lone.GetDatabase(), nullptr);
    EXPECT_EQ(lone.GetConstDatabase(), nullptr);
    lone.DoAction(new RenameAction, false);  // destroyed, not leaked
    lone.BeginActionGroup(CqdString("x"));
    EXPECT_EQ(lone.BeginMacro(), 0);
    EXPECT_EQ(lone.GetPendingAction(), nullptr);
    // Expects nothing back: the call only has to return without a server to send to.
    lone.RefreshData(4000009, 31);
}

TEST(CqdSubKernelRangeTest, BoundsDifferingByOneRegisterNothing) {
    struct Bounds : CqdSubKernel {
        // Left empty so that the direct call below is the sole source of registered ids.
        void RegisterIds() override {}
    } kernel;
    CqdDataServer server;
    kernel.SetDataServer(&server);
    // The first pair is empty and the second gives 1000003 to 1000007. The third holds just
    // INT32_MAX - 1, and a loop over it must stop there, since counting beyond INT32_MAX
    // overflows.
    kernel.RegisterIdRanges(1000000, 1000001, 1000002, 1000008, INT32_MAX - 2, INT32_MAX);
    EXPECT_EQ(server.GetHandler(1000000), nullptr);
    EXPECT_EQ(server.GetHandler(1000001), nullptr);
    EXPECT_EQ(server.GetHandler(1000002), nullptr);
    EXPECT_EQ(server.GetHandler(1000003), &kernel);
    EXPECT_EQ(server.GetHandler(1000007), &kernel);
    EXPECT_EQ(server.GetHandler(1000008), nullptr);
    EXPECT_EQ(server.GetHandler(INT32_MAX - 1), &kernel);
    EXPECT_EQ(server.GetHandler(INT32_MAX), nullptr);
}

}  // namespace
