/*
 * Checks the widget server, which sits between a data server and the widgets: refreshes ask the
 * handler for data and hand it to the widgets bound to an id, and edited values travel the other
 * way. The base fixture links a recording handler, a data server and a widget server, so a test
 * can compare the requests that arrived with what the widgets show. A derived fixture adds a page
 * of grouped widgets for the rules on commit, apply, reset and locks. Controls in progress lie on
 * a stack that must be empty again once a refresh or send is over.
 */
#include "core/CqdWidgetServer.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/CqdDataServer.h"
#include "core/tests/TestWidgets.h"

namespace {

constexpr int32_t kChoiceId = 100;
constexpr int32_t kListId = 101;
constexpr int32_t kValueId = 102;
constexpr int32_t kGroupA = 200;
constexpr int32_t kGroupB = 201;

class CqdWidgetServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Ids have to be listed here to be served; a widget bound to an id outside the list is
        // disabled, as the test with id 999 shows.
        handler.dataIds = {kChoiceId, kListId, kValueId};
        handler.groupIds = {kGroupA, kGroupB};
        dataServer.AttachHandler(&handler);
        widgets.SetDataServer(&dataServer);
        handler.onGetData = [](CqdDataControl& c) {
            if (c.GetDataId() == kListId) {
                c.AddItem(1, "one");
                c.AddItem(2, "two");
            }
        };
    }

    // Gets requests of one kind for one id.
    std::vector<RecordingHandler::Request> Requests(const std::string& kind, int32_t id) const {
        std::vector<RecordingHandler::Request> out;
        for (const auto& r : handler.requests)
            if (r.kind == kind && r.id == id) out.push_back(r);
        return out;
    }

    // Members are destroyed in reverse order, so the widget server goes first, while the data
    // server and handler still exist.
    CqdDataServer dataServer;
    RecordingHandler handler;
    CqdWidgetServer widgets;
};

TEST_F(CqdWidgetServerTest, LinksBothWaysAndUnlinksOnDestruction) {
    EXPECT_EQ(dataServer.GetWidgetServer(), &widgets);
    {
        auto other = std::make_unique<CqdWidgetServer>();
        // A data server knows one widget server at a time, so this displaces the fixture's. When
        // the second one is destroyed the link becomes null and does not fall back to the first.
        other->SetDataServer(&dataServer);
        EXPECT_EQ(dataServer.GetWidgetServer(), other.get());
    }
    EXPECT_EQ(dataServer.GetWidgetServer(), nullptr);
    dataServer.UpdateData(kValueId, 31);  // must not reach the destroyed server
}

TEST_F(CqdWidgetServerTest, RadioButtonsOfOneIdGetOneRequestPerParameter) {
    TestWidget radios[3];
    // After the widget come the control id, data id, group id, secondary id for items and the
    // parameter. A group or secondary id of -1 means none.
    for (int i = 0; i < 3; ++i) widgets.BindWidget(&radios[i], i, kChoiceId, -1, -1, i);

    handler.RefreshData(kChoiceId, 31);

    auto gets = Requests("get", kChoiceId);
    ASSERT_EQ(gets.size(), 3u);
    // A set, so that the order in which the three requests arrive does not matter.
    std::set<int32_t> params;
    for (const auto& r : gets) params.insert(r.param);
    EXPECT_EQ(params, (std::set<int32_t>{0, 1, 2}));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(radios[i].valueUpdates, 1);
        EXPECT_EQ(radios[i].shownParam, i);
        // The value answered is ten times the parameter, so the button with parameter 2 must show
        // 20. An answer handed to the wrong button would be noticed.
        EXPECT_EQ(radios[i].shownValue, i * 10);
    }
    EXPECT_EQ(widgets.GetControlDepth(), 0u);
}

TEST_F(CqdWidgetServerTest, WidgetsOfTheSameParameterShareOneRequest) {
    TestWidget a, b;
    widgets.BindWidget(&a, 0, kValueId, -1, -1, 7);
    widgets.BindWidget(&b, 1, kValueId, -1, -1, 7);
    // Both widgets ask for parameter 7, so one answer, 7 * 10 = 70, serves the two of them.
    widgets.RefreshValues(kValueId);
    EXPECT_EQ(Requests("get", kValueId).size(), 1u);
    EXPECT_EQ(a.shownValue, 70);
    EXPECT_EQ(b.shownValue, 70);
}

TEST_F(CqdWidgetServerTest, AWidgetThatIsNeverDoneStillEndsTheRefresh) {
    TestWidget stubborn;
    stubborn.neverDone = true;
    widgets.BindWidget(&stubborn, 0, kValueId, -1, -1, 1);
    // The refresh must not wait for the widget to report that it is done, or this call would not
    // return.
    widgets.RefreshValues(kValueId);
    EXPECT_EQ(stubborn.valueUpdates, 1);
    EXPECT_EQ(Requests("get", kValueId).size(), 1u);
}

TEST_F(CqdWidgetServerTest, HiddenWidgetsAreSkippedUntilTheirContainerShows) {
    TestContainer page(&widgets);
    page.active = false;
    TestWidget shown, hidden(&page);
    widgets.BindWidget(&shown, 0, kValueId, -1, -1, 1);
    // The hidden widget has a parameter of its own, so it could not share the other's request. A
    // count of 1 therefore shows that nothing was asked on its behalf.
    widgets.BindWidget(&hidden, 1, kValueId, -1, -1, 2);
    widgets.RefreshValues(kValueId);
    EXPECT_EQ(shown.valueUpdates, 1);
    EXPECT_EQ(hidden.valueUpdates, 0);
    EXPECT_EQ(Requests("get", kValueId).size(), 1u);
}

TEST_F(CqdWidgetServerTest, SecondaryIdRefreshesItemsThenTheValue) {
    TestWidget list;
    widgets.BindWidget(&list, 4, kValueId, -1, kListId, 3);
    // The list is registered under both ids, which is how a refresh of the items id reaches it.
    ASSERT_TRUE(widgets.GetWidgets(kValueId)->count(&list));
    ASSERT_TRUE(widgets.GetWidgets(kListId)->count(&list));

    // One refresh of the items id leads to two requests. The first brings the two items that SetUp
    // supplies, the second the value under the widget's main id.
    handler.RefreshData(kListId, 31);

    ASSERT_EQ(handler.requests.size(), 2u);
    EXPECT_EQ(handler.requests[0].id, kListId) << "items first";
    EXPECT_EQ(handler.requests[1].id, kValueId);
    EXPECT_EQ(handler.requests[1].flags, 1u) << "then the value alone";
    EXPECT_EQ(list.itemUpdates, 1);
    EXPECT_EQ(list.itemCount, 2);
    EXPECT_EQ(list.valueUpdates, 1);
}

TEST_F(CqdWidgetServerTest, ALazyListFetchesItsItemsOnce) {
    TestWidget list;
    // A lazy list keeps its items until they are marked dirty. The first refresh fetches items and
    // value, the second only the value, hence 1 item update against 2 value updates.
    list.SetLazyItems(true);
    widgets.BindWidget(&list, 0, kValueId, -1, kListId, -1);
    widgets.RefreshItems(kListId);
    widgets.RefreshItems(kListId);
    EXPECT_EQ(list.itemUpdates, 1);
    EXPECT_EQ(list.valueUpdates, 2) << "the value is refreshed every time";

    // The dirty mark lets the next refresh with kRefreshItems fetch again, so the count goes from
    // 1 to 2.
    list.SetItemsDirty(true);
    widgets.RefreshWidget(&list, kRefreshItems | kRefreshValue);
    EXPECT_EQ(list.itemUpdates, 2);
}

TEST_F(CqdWidgetServerTest, RefreshIdWithItemsAloneLeavesValuesAlone) {
    TestWidget plain;
    widgets.BindWidget(&plain, 0, kValueId, -1, -1, 1);
    widgets.RefreshId(kValueId, kRefreshItems);
    EXPECT_EQ(plain.valueUpdates, 0);
    // Through RefreshId the enabled flag brings a value update too. RefreshWidget differs: in
    // RefreshAppliesStatesByFlag, enabled and visible alone leave the value count as it was.
    widgets.RefreshId(kValueId, kRefreshEnabled);
    EXPECT_EQ(plain.valueUpdates, 1);
}

TEST_F(CqdWidgetServerTest, AnUnservedRequestDisablesTheWidget) {
    struct Row {
        const char* name;
        bool linked;
        int32_t dataId;
    };
    // An id nobody handles and a server with no data server must end alike: one unserved call, a
    // disabled widget and no value update.
    const Row rows[] = {{"unregistered id", true, 999}, {"no data server", false, kValueId}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CqdWidgetServer server;
        if (row.linked) server.SetDataServer(&dataServer);
        TestWidget w;
        server.BindWidget(&w, 0, row.dataId, -1, -1, -1);
        server.RefreshWidget(&w, 31);
        EXPECT_EQ(w.unservedCalls, 1);
        EXPECT_FALSE(w.enabled_);
        EXPECT_EQ(w.valueUpdates, 0);
    }
    // The first row's server displaced the fixture's on dataServer and cleared the link when it
    // was destroyed, so the link is made again.
    widgets.SetDataServer(&dataServer);
}

TEST_F(CqdWidgetServerTest, RefreshAppliesStatesByFlag) {
    // The handler answers with all three states whatever was asked, so it is the flags of the
    // refresh that decide which of them reach the widget.
    handler.onGetData = [](CqdDataControl& c) {
        c.SetEnabled(false);
        c.SetVisible(false);
        c.SetInt(5);
    };
    TestWidget w;
    widgets.BindWidget(&w, 0, kValueId, -1, -1, -1);
    widgets.RefreshWidget(&w, kRefreshValue);
    EXPECT_TRUE(w.enabled_);
    EXPECT_TRUE(w.visible_);
    EXPECT_EQ(w.shownValue, 5);
    widgets.RefreshWidget(&w, kRefreshEnabled | kRefreshVisible);
    EXPECT_FALSE(w.enabled_);
    EXPECT_FALSE(w.visible_);
    EXPECT_EQ(w.valueUpdates, 1);
    ASSERT_FALSE(handler.requests.empty());
    // The handler sees the caller's flags unchanged and can tell from them what is wanted.
    EXPECT_EQ(handler.requests.back().flags, uint32_t(kRefreshEnabled | kRefreshVisible));
}

TEST_F(CqdWidgetServerTest, SendingAValueReachesTheKernelWithTheControlId) {
    TestContainer page(&widgets);
    TestWidget edit(&page), unbound(&page);
    widgets.BindWidget(&edit, 6, kValueId, -1, -1, 2);
    edit.editValue = 42;
    int32_t received = 0;
    // The handler runs inside SendValue, so received is already filled when that call returns.
    handler.onSetData = [&](CqdDataControl& c) { received = c.GetInt(); };

    edit.SendValue();
    ASSERT_EQ(Requests("set", kValueId).size(), 1u);
    const auto sent = Requests("set", kValueId)[0];
    // The request carries the control id 6 as its index, apart from the data id it is sent under.
    EXPECT_EQ(sent.index, 6);
    EXPECT_EQ(sent.param, 2);
    EXPECT_EQ(received, 42);
    EXPECT_TRUE(widgets.HasUnappliedValue());
    EXPECT_EQ(page.valueSent, 1);

    unbound.SendValue();  // data id -1: never sends
    EXPECT_EQ(handler.Count("set"), 1);
    EXPECT_EQ(widgets.GetControlDepth(), 0u);
}

TEST_F(CqdWidgetServerTest, AKernelRefreshingDuringASendNestsOnTheStack) {
    TestWidget edit, mirror;
    widgets.BindWidget(&edit, 0, kValueId, -1, -1, -1);
    widgets.BindWidget(&mirror, 1, kChoiceId, -1, -1, 3);
    std::size_t depthDuringRefresh = 0;
    // This refresh starts while the set is still being handled. During the get the stack holds two
    // controls, the set's and the get's, and each must be taken off again to end at 0.
    handler.onSetData = [&](CqdDataControl&) { handler.RefreshData(kChoiceId, 31); };
    handler.onGetData = [&](CqdDataControl&) { depthDuringRefresh = widgets.GetControlDepth(); };
    edit.editValue = 1;
    edit.SendValue();
    EXPECT_EQ(mirror.valueUpdates, 1);
    EXPECT_EQ(depthDuringRefresh, 2u) << "the sent control stays below the refresh";
    EXPECT_EQ(widgets.GetControlDepth(), 0u);
}

class WidgetGroupTest : public CqdWidgetServerTest {
protected:
    void SetUp() override {
        // GoogleTest calls only this override, so the servers and ids have to be set up from here,
        // before the page binds its widgets.
        CqdWidgetServerTest::SetUp();
        page = std::make_unique<TestContainer>(&widgets);
        for (auto& w : fields) w = std::make_unique<TestWidget>(page.get());
        for (auto& w : fields) page->widgets.push_back(w.get());
        // A widget joins the group on top of the stack, so each push needs its pop. Widget 3 is
        // added after both pops and has no group, although it shares kValueId with widget 0. The
        // true marks a group that commits when the focus leaves it.
        page->bind = [](TestContainer& c) {
            c.PushGroup(kGroupA, true);
            c.AddWidget(0, kValueId, -1);
            c.AddWidget(1, kChoiceId, -1);
            c.PopGroup();
            c.PushGroup(kGroupB, true);
            c.AddWidget(2, kListId, -1);
            c.PopGroup();
            c.AddWidget(3, kValueId, 1);
        };
        page->BindWidgetsAndNotify();
    }

    std::unique_ptr<TestContainer> page;
    // Declared after page and so destroyed before it, because the widgets were given a pointer to
    // that container.
    std::unique_ptr<TestWidget> fields[4];
};

TEST_F(WidgetGroupTest, BindingPutsWidgetsInTheGroupOnTop) {
    EXPECT_EQ(page->boundCalls, 1);
    EXPECT_EQ(fields[0]->GetGroupId(), kGroupA);
    EXPECT_EQ(fields[2]->GetGroupId(), kGroupB);
    EXPECT_FALSE(fields[3]->HasGroup());
    EXPECT_EQ(page->GetGroupIds(), (std::set<int32_t>{kGroupA, kGroupB}));
    EXPECT_EQ(widgets.GetGroupWidgets(kGroupA)->size(), 2u);
    EXPECT_TRUE(widgets.IsGroupCommit(kGroupA));
    // An unknown group counts as one that does not commit.
    EXPECT_FALSE(widgets.IsGroupCommit(999));
}

TEST_F(WidgetGroupTest, FocusMovesCommitAGroupOnlyWhenLeavingItWithAValueSent) {
    struct Row {
        const char* name;
        int from;
        int to;  // -1: no widget
        bool sendFirst;
        int applies;
    };
    const Row rows[] = {
        {"within the group", 0, 1, true, 0},
        {"to another group", 0, 2, true, 1},
        {"to a widget without group", 0, 3, true, 1},
        {"to no widget", 0, -1, true, 1},
        {"nothing sent since the last apply", 0, 2, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The flag is static and outlives a row and a test, so it gets a known value before each
        // commit.
        CqdWidgetServer::LastGroupCheck = true;
        widgets.ApplyGroup(kGroupA);  // clears the unapplied mark
        // ApplyGroup has itself just recorded a request, so the log is emptied after it and not
        // before. Otherwise the rows would count one apply too many.
        handler.requests.clear();
        if (row.sendFirst) fields[row.from]->SendValue();
        // A null target stands for the focus going to no widget, which counts as leaving the
        // group.
        fields[row.from]->CommitGroup(row.to >= 0 ? fields[row.to].get() : nullptr);
        // Each commit asks once whether the group can be applied and then applies it. With nothing
        // sent, or within the group, not even the question is asked.
        EXPECT_EQ(handler.Count("canapply"), row.applies);
        EXPECT_EQ(handler.Count("apply"), row.applies);
        EXPECT_TRUE(CqdWidgetServer::LastGroupCheck);
    }
}

TEST_F(WidgetGroupTest, AFailedValidationAppliesNothingAndKeepsTheValueUnapplied) {
    handler.canApply = false;
    fields[0]->SendValue();
    fields[0]->CommitGroup(fields[2].get());
    EXPECT_FALSE(CqdWidgetServer::LastGroupCheck);
    EXPECT_EQ(handler.Count("apply"), 0);
    EXPECT_TRUE(widgets.HasUnappliedValue());

    handler.canApply = true;
    // The value stayed unapplied after the refusal, so a further commit can apply it without
    // another SendValue.
    fields[0]->CommitGroup(nullptr);
    EXPECT_TRUE(CqdWidgetServer::LastGroupCheck);
    EXPECT_EQ(handler.Count("apply"), 1);
    EXPECT_FALSE(widgets.HasUnappliedValue());
}

TEST_F(WidgetGroupTest, AGroupWithoutCommitIsNeverAppliedOnFocusMoves) {
    // With commit switched off the handler is not even asked to validate, though a value was sent.
    widgets.SetGroupCommit(kGroupA, false);
    fields[0]->SendValue();
    fields[0]->CommitGroup(nullptr);
    EXPECT_EQ(handler.Count("canapply"), 0);
}

TEST_F(WidgetGroupTest, FocusFromAWidgetWithAPendingEditSendsAndCommits) {
    fields[0]->pendingEdit = true;
    // The call goes to the widget gaining the focus and names the one losing it. The pending edit
    // is sent first, and that value is what makes the group commit, giving one set and one apply.
    EXPECT_TRUE(fields[2]->OnFocusFrom(fields[0].get()));
    EXPECT_EQ(handler.Count("set"), 1);
    EXPECT_EQ(handler.Count("apply"), 1);

    // With no pending edit nothing is sent and the result is false, as it is for a null widget.
    fields[0]->pendingEdit = false;
    EXPECT_FALSE(fields[2]->OnFocusFrom(fields[0].get()));
    EXPECT_FALSE(fields[2]->OnFocusFrom(nullptr));
    EXPECT_EQ(handler.Count("set"), 1);
}

TEST_F(WidgetGroupTest, LocksNestByCounting) {
    // Two locks and one unlock leave a count of 1, so the group is still locked and ApplyGroup
    // returns without a request.
    widgets.LockGroupApply(kGroupA);
    widgets.LockGroupApply(kGroupA);
    widgets.UnlockGroupApply(kGroupA);
    EXPECT_TRUE(widgets.IsGroupApplyLocked(kGroupA));
    widgets.ApplyGroup(kGroupA);
    EXPECT_EQ(handler.Count("apply"), 0);
    widgets.UnlockGroupApply(kGroupA);
    // The count goes from 1 to 0 and then stays at 0. If it fell to -1, the next lock would only
    // bring it back to 0 and the group would be open.
    widgets.UnlockGroupApply(kGroupA);  // one unlock too many does not unlock in advance
    widgets.LockGroupApply(kGroupA);
    EXPECT_TRUE(widgets.IsGroupApplyLocked(kGroupA));
    widgets.UnlockGroupApply(kGroupA);
    widgets.ApplyGroup(kGroupA);
    EXPECT_EQ(handler.Count("apply"), 1);

    widgets.UnlockGroupReset(12345);  // unknown group: nothing
    EXPECT_FALSE(widgets.IsGroupResetLocked(12345));
    widgets.LockGroupReset(kGroupB);
    EXPECT_FALSE(widgets.IsGroupApplyLocked(kGroupB)) << "the locks are counted apart";
    // A reset lock holds back only the reset request to the handler.
    widgets.UpdateGroup(kGroupB, 31);
    EXPECT_EQ(handler.Count("reset"), 0);
    EXPECT_EQ(fields[2]->valueUpdates, 1) << "the widgets are refreshed all the same";
    widgets.UnlockGroupReset(kGroupB);
    widgets.UpdateGroup(kGroupB, 31);
    EXPECT_EQ(handler.Count("reset"), 1);
}

TEST_F(WidgetGroupTest, ShowingThePageResetsAndRefreshesEveryGroup) {
    // Leaves an unapplied value behind, which the resets on showing the page must clear.
    fields[0]->SendValue();
    handler.requests.clear();
    page->SetActive(true);
    EXPECT_EQ(page->refreshAllCalls, 1);
    // One reset for each of the page's two groups.
    EXPECT_EQ(handler.Count("reset"), 2);
    EXPECT_FALSE(widgets.HasUnappliedValue());
    EXPECT_EQ(fields[0]->valueUpdates, 1);
    EXPECT_EQ(fields[2]->valueUpdates, 1);
    EXPECT_EQ(fields[3]->valueUpdates, 0) << "a widget outside every group is not part of a group update";

    // Hiding the page refreshes nothing, so the count stays at 1.
    page->SetActive(false);
    EXPECT_EQ(page->refreshAllCalls, 1);
}

TEST_F(CqdWidgetServerTest, RebindingToAnotherServerLeavesTheOldOne) {
    CqdWidgetServer other;
    TestWidget w;
    widgets.BindWidget(&w, 0, kValueId, kGroupA, kListId, -1);
    // Binding elsewhere must first take the widget out of the old server's sets for its data id,
    // its secondary id and its group. An entry left behind would have two servers driving one
    // widget.
    other.BindWidget(&w, 0, kValueId, -1, -1, -1);
    EXPECT_EQ(w.GetWidgetServer(), &other);
    // The sets remain when their last widget leaves, so these pointers can still be dereferenced.
    EXPECT_FALSE(widgets.GetWidgets(kValueId)->count(&w));
    EXPECT_FALSE(widgets.GetWidgets(kListId)->count(&w));
    EXPECT_FALSE(widgets.GetGroupWidgets(kGroupA)->count(&w));
}

TEST_F(CqdWidgetServerTest, BindingAgainKeepsFurtherIdsButUnbindingLeavesItsOwnIds) {
    TestWidget w;
    widgets.BindWidget(&w, 0, kValueId, kGroupA, kListId, -1);
    widgets.AddDataId(&w, kChoiceId);
    // Binding again to the same server renews the widget's own ids and group but must not drop an
    // id added through AddDataId.
    widgets.BindWidget(&w, 0, kValueId, kGroupA, kListId, -1);
    EXPECT_TRUE(widgets.GetWidgets(kChoiceId)->count(&w)) << "a multi-data widget keeps following its ids";
    widgets.UnbindWidget(&w);
    EXPECT_EQ(w.GetWidgetServer(), nullptr);
    EXPECT_FALSE(widgets.GetWidgets(kValueId)->count(&w));
    EXPECT_FALSE(widgets.GetWidgets(kListId)->count(&w));
    EXPECT_FALSE(widgets.GetGroupWidgets(kGroupA)->count(&w));
    // An id added separately is also removed separately, and this works although the widget has no
    // server by now.
    widgets.RemoveDataId(&w, kChoiceId);
    EXPECT_TRUE(widgets.GetWidgets(kChoiceId)->empty());
}

TEST_F(CqdWidgetServerTest, DestroyedWidgetsAndServersLeaveNothingDangling) {
    auto extra = std::make_unique<TestWidget>();
    widgets.BindWidget(extra.get(), 0, kValueId, kGroupA, -1, -1);
    widgets.AddDataId(extra.get(), kChoiceId);
    // The widget is destroyed while registered under its own id, a further id and a group. The
    // three refreshes below go through each of those sets and would use freed memory if an entry
    // remained.
    extra.reset();
    widgets.RefreshValues(kValueId);
    widgets.RefreshValues(kChoiceId);
    widgets.UpdateGroup(kGroupA, 31);
    EXPECT_TRUE(widgets.GetWidgets(kChoiceId)->empty());

    // These two outlive their server, the opposite order to the case above. One is only adopted,
    // the other bound to an id, and both must lose their pointer to the server.
    TestWidget adopted, bound;
    {
        CqdWidgetServer shortLived;
        shortLived.AdoptWidget(&adopted);
        shortLived.BindWidget(&bound, 0, kValueId, -1, -1, -1);
        EXPECT_EQ(adopted.GetWidgetServer(), &shortLived);
    }
    EXPECT_EQ(adopted.GetWidgetServer(), nullptr);
    EXPECT_EQ(bound.GetWidgetServer(), nullptr);
    // The server's end also takes back the binding itself, so the data id is -1 again.
    EXPECT_EQ(bound.GetDataId(), -1);
}

TEST_F(CqdWidgetServerTest, DirectRequestsWithoutDataServer) {
    CqdWidgetServer alone;
    EXPECT_FALSE(alone.IsCommandEnabled(1, 0));
    EXPECT_TRUE(alone.CanApplyGroup(kGroupA));
    CqdDataControl out;
    // Sets a value beforehand, so the checks show that an unserved query clears the control and
    // leaves no earlier answer in it.
    out.SetInt(3);
    alone.QueryData(out, kValueId, 0);
    EXPECT_TRUE(out.IsUnserved());
    EXPECT_EQ(out.GetSetMask(), 0u);
    // With no data server these two calls have nobody to reach, and the test asks only that they
    // return.
    alone.RunCommand(1, 0);
    alone.ApplyGroup(kGroupA);
}

}  // namespace
