/*
 * Follows menu commands and data values between widgets and a kernel part, with an application and
 * a data server in between. A widget binds a menu id to a data id and an item number; RouteCmdMsg
 * then either runs the command on the kernel or asks for its state and shows it on the given UI
 * object. Values take the other way: the server's refresh reaches each widget that follows the
 * data id. The application holds the server, the widget lists and the wait cursor count, so it
 * must exist before a widget can do more than claim its ids.
 */
#include "toolkit/CqxCommandWidget.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/CqdDataControl.h"
#include "core/CqdDataServer.h"
#include "core/CqdDataServerPart.h"
#include "core/CqdString.h"
#include "toolkit/CqxCommandUI.h"
#include "toolkit/CqxDocument.h"
#include "toolkit/CqxMultidataCommander.h"
#include "toolkit/CtkCmdTarget.h"
#include "toolkit/tests/TestApplication.h"

namespace {

using CommandWidgetStrings = std::vector<std::string>;

constexpr int32_t kUndo = 1000010;
constexpr int32_t kMode = 6000030;
constexpr int32_t kCaption = 6000031;
constexpr int32_t kValue = 6000032;
constexpr int32_t kNobody = 6999999;

// A kernel with two commands and two data ids; what it serves is set per test.
class Kernel : public CqdDataServerPart {
public:
    // kNobody is left out, so that the menu can hold a binding that no part serves.
    void RegisterIds() override {
        RegisterCommand(kUndo);
        RegisterCommand(kMode);
        RegisterData(kCaption);
        RegisterData(kValue);
    }
    // Records the data id and the item as text, then calls the hook while the command is still
    // running, so a test can look at the state during the run.
    void RunCommand(CqdDataControl& c) override {
        runs.push_back(std::to_string(c.GetDataId()) + " " + std::to_string(c.GetParam()));
        if (onRun) onRun();
    }
    void UpdateCommand(CqdDataControl& c) override {
        if (serve) serve(c);
    }
    // A value is its parameter times 100, so each followed value can be told apart. The hook comes
    // last and can overrule it.
    void GetData(CqdDataControl& c) override {
        if (c.GetDataId() == kValue) c.SetInt(c.GetParam() * 100);
        if (serve) serve(c);
    }

    std::function<void(CqdDataControl&)> serve;
    std::function<void()> onRun;
    CommandWidgetStrings runs;
};

// Keeps a log of the calls instead of drawing, so a test sees both what was shown and what was
// left alone.
class Item : public CqxCommandUI {
public:
    void Enable(bool on) override { log.push_back(std::string("enable ") + (on ? "1" : "0")); }
    void SetCheck(bool on) override { log.push_back(std::string("check ") + (on ? "1" : "0")); }
    void SetRadio(bool on) override { log.push_back(std::string("radio ") + (on ? "1" : "0")); }
    void SetText(const CqdString& text) override { log.push_back(std::string("text ") + text.GetMultiByte()); }
    CommandWidgetStrings log;
};

// Menu ids: 1 undo with the busy cursor, 2 to 4 the three items of one choice, 5 a caption served
// as data, 9 an id no kernel serves.
class Menu : public CqxCommandWidget {
public:
    // Called from this constructor because a virtual call in a base constructor would not yet
    // reach the override below.
    Menu() { BindCommands(); }
    void BindCommands() override {
        AddCommand(1, kUndo, true, -1);
        // Menu ids 2, 3 and 4 carry items 0, 1 and 2 of one data id; elsewhere -1 stands for no
        // item.
        for (int item = 0; item < 3; ++item) AddCommand(2 + item, kMode, item);
        AddCommand(5, kCaption, -1);
        AddCommand(9, kNobody, -1);
    }
};

class CommandRouting : public ::testing::Test {
protected:
    CommandRouting() {
        app.SetDataServer(&server);
        server.AttachHandler(&kernel);
    }
    // The server is destroyed before the application, being declared after it, so the application
    // has to let go of it first.
    ~CommandRouting() override { app.SetDataServer(nullptr); }

    CommandWidgetStrings Update(CqxCommandWidget& widget, int id) {
        Item item;
        EXPECT_TRUE(widget.RouteCmdMsg(id, CtkCmdTarget::kUpdateCommandUi, &item, nullptr));
        return item.log;
    }

    apptest::Application app;
    CqdDataServer server;
    Kernel kernel;
};

// False tells the caller to go on looking; neither the kernel nor the UI object may have been
// touched.
TEST_F(CommandRouting, UnboundIdsAreLeftToTheCallersRouting) {
    Menu menu;
    Item item;
    EXPECT_FALSE(menu.RouteCmdMsg(77, CtkCmdTarget::kCommand, nullptr, nullptr));
    EXPECT_FALSE(menu.RouteCmdMsg(77, CtkCmdTarget::kUpdateCommandUi, &item, nullptr));
    EXPECT_TRUE(kernel.runs.empty());
    EXPECT_TRUE(item.log.empty());
}

// A served string changes the text and leaves the enabled state alone. A command that nobody
// enables is greyed out, whether its part stays silent, as for id 1, or no part has registered it,
// as for id 9.
TEST_F(CommandRouting, UpdateShowsOnlyWhatTheKernelServes) {
    Menu menu;
    struct Case {
        const char* name;
        int id;
        std::function<void(CqdDataControl&)> serve;
        CommandWidgetStrings shown;
    } cases[] = {
        {"a string only changes the text",
         5,
         [](CqdDataControl& c) { c.SetString(CqdString("Undo Move")); },
         {"text Undo Move"}},
        {"a command is disabled unless enabled", 1, nullptr, {"enable 0"}},
        {"enabled and checked",
         1,
         [](CqdDataControl& c) {
             c.SetEnabled(true);
             c.SetBool(true);
         },
         {"enable 1", "check 1"}},
        {"nobody serves it", 9, nullptr, {"enable 0"}},
    };
    for (const Case& c : cases) {
        // Rows with nullptr leave the hook empty, which the kernel checks before it calls.
        kernel.serve = c.serve;
        EXPECT_EQ(Update(menu, c.id), c.shown) << c.name;
    }
    EXPECT_TRUE(kernel.runs.empty()) << "an update runs nothing";
}

TEST_F(CommandRouting, RadioMarkGoesToTheItemOfTheServedChoice) {
    Menu menu;
    kernel.serve = [](CqdDataControl& c) {
        c.SetEnabled(true);
        // Choice 1 matches the item bound to menu id 3; ids 2 and 4 get an explicit radio 0, so an
        // old mark is cleared.
        c.SetChoice(1);
    };
    EXPECT_EQ(Update(menu, 2), (CommandWidgetStrings{"enable 1", "radio 0"}));
    EXPECT_EQ(Update(menu, 3), (CommandWidgetStrings{"enable 1", "radio 1"}));
    EXPECT_EQ(Update(menu, 4), (CommandWidgetStrings{"enable 1", "radio 0"}));
}

TEST_F(CommandRouting, CommandRunsItsDataIdAndItem) {
    Menu menu;
    EXPECT_TRUE(menu.RouteCmdMsg(3, CtkCmdTarget::kCommand, nullptr, nullptr));
    // Menu id 3 was bound as 2 + 1, so the kernel gets item 1 and not the menu id.
    EXPECT_EQ(kernel.runs, CommandWidgetStrings{std::to_string(kMode) + " 1"});
}

TEST_F(CommandRouting, BusyCursorLastsExactlyAsLongAsTheCommand) {
    Menu menu;
    CtkApplication::BeginWaitCursor();  // an outer operation already shows it
    int countDuringRun = -1;
    kernel.onRun = [&] { countDuringRun = app.GetWaitCursorCount(); };
    menu.RouteCmdMsg(1, CtkCmdTarget::kCommand, nullptr, nullptr);
    // The outer operation counts 1 and the command makes it 2; afterwards it is back at 1, so the
    // outer cursor stays busy.
    EXPECT_EQ(countDuringRun, 2);
    EXPECT_EQ(app.GetWaitCursorCount(), 1);

    CtkApplication::EndWaitCursor();
    kernel.onRun = [&] { countDuringRun = app.GetWaitCursorCount(); };
    menu.RouteCmdMsg(2, CtkCmdTarget::kCommand, nullptr, nullptr);
    EXPECT_EQ(countDuringRun, 0) << "a binding without the wait flag shows no busy cursor";
    // The host hears of the cursor when the count leaves 0 and when it returns to 0, not for the
    // nested change from 1 to 2.
    EXPECT_EQ(app.host.cursor, (CommandWidgetStrings{"busy", "normal"}));
}

TEST_F(CommandRouting, HandlerQueriesAreAnsweredWithoutRunning) {
    Menu menu;
    int info = 0;
    // A non-null third or fourth argument turns the call into a question whether the id is
    // handled. It is answered with true and runs nothing, and so is an unknown message code such
    // as 42.
    EXPECT_TRUE(menu.RouteCmdMsg(1, CtkCmdTarget::kCommand, &info, nullptr));
    EXPECT_TRUE(menu.RouteCmdMsg(1, CtkCmdTarget::kCommand, nullptr, &info));
    EXPECT_TRUE(menu.RouteCmdMsg(1, 42, nullptr, nullptr));
    EXPECT_TRUE(kernel.runs.empty());
    EXPECT_EQ(app.GetWaitCursorCount(), 0);
    EXPECT_TRUE(app.host.cursor.empty());
}

TEST_F(CommandRouting, StateIsShownOnlyDuringAnUpdate) {
    Menu menu;
    kernel.serve = [](CqdDataControl& c) { c.SetEnabled(true); };
    Item item;
    menu.RouteCmdMsg(1, CtkCmdTarget::kUpdateCommandUi, &item, nullptr);
    // The widget must drop its pointer to the item after the update, as the item belongs to the
    // caller and may be gone by the next refresh. The log below therefore stays at one entry.
    EXPECT_EQ(menu.GetCommandUI(), nullptr);
    server.UpdateCommand(kUndo, kRefreshStandard);  // a kernel's own refresh after the update
    EXPECT_EQ(item.log, CommandWidgetStrings{"enable 1"});
}

TEST_F(CommandRouting, WaitCursorNeverGoesBelowZero) {
    // An end without a beginning leaves the count at 0. If it fell to -1, the next beginning would
    // only bring it back to 0 and show no busy cursor.
    CtkApplication::EndWaitCursor();
    EXPECT_EQ(app.GetWaitCursorCount(), 0);
    CtkApplication::BeginWaitCursor();
    EXPECT_EQ(app.host.cursor, CommandWidgetStrings{"busy"});
}

class Document : public CqxDocument {
public:
    Document() { BindCommands(); }
    void BindCommands() override { AddCommand(7, kUndo, -1); }
};

TEST_F(CommandRouting, DocumentRunsItsOwnBindingsAndLeavesOthers) {
    Document document;
    EXPECT_TRUE(document.OnCmdMsg(7, CtkCmdTarget::kCommand, nullptr, nullptr));
    EXPECT_FALSE(document.OnCmdMsg(1, CtkCmdTarget::kCommand, nullptr, nullptr));
    EXPECT_EQ(kernel.runs, CommandWidgetStrings{std::to_string(kUndo) + " -1"});
    EXPECT_EQ(document.GetApplication(), &app);
}

TEST_F(CommandRouting, PlainDocumentSavesNothing) {
    CqxDocument document;
    const std::string path = app.config / "rescue.qdm";
    // Called through the base type. The default save writes nothing, so not even an empty file may
    // appear.
    static_cast<CqdDocument&>(document).SaveTo(CqdString(path));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A view's commander following two values of one id.
class Follower : public CqxMultidataCommander {
public:
    // Both values share one data id and differ in the parameter, so a single refresh of that id
    // must bring two calls.
    Follower() {
        AddDataValue(kValue, 1);
        AddDataValue(kValue, 2);
    }
    void BindCommands() override {}
    void BindDataValues() override {}
    // The update control holds the value being delivered during this call, so it is read here and
    // not later. The entry 0:2=200 means the id kValue, parameter 2 and 2 x 100.
    void OnDataValue(int32_t dataId, int32_t value) override {
        seen.push_back(std::to_string(dataId - kValue) + ":" + std::to_string(value) + "=" +
                       std::to_string(GetUpdateControl().GetInt()));
    }
    CommandWidgetStrings seen;
};

TEST_F(CommandRouting, CommanderHearsEveryFollowedValueAndLeavesWhenDestroyed) {
    {
        Follower follower;
        server.UpdateData(kValue, kRefreshValue);
        EXPECT_EQ(follower.seen, (CommandWidgetStrings{"0:1=100", "0:2=200"}));
        ASSERT_NE(app.GetWidgets(kValue), nullptr);
        EXPECT_EQ(app.GetWidgets(kValue)->count(&follower), 1u);
    }
    // Once the last follower is gone, the server may drop the list or keep an empty one; both are
    // accepted.
    const auto* left = app.GetWidgets(kValue);
    EXPECT_TRUE(left == nullptr || left->empty());
    server.UpdateData(kValue, kRefreshValue);  // nothing may reach the destroyed follower
}

// Uses no fixture, so no application exists. Claiming depends on the binding alone and still gives
// true, but without a server the item is not even disabled.
TEST(CommandWidgetAlone, WithoutAnApplicationCommandsAreClaimedButRunNothing) {
    Menu menu;
    Item item;
    EXPECT_EQ(menu.GetWidgetServer(), nullptr);
    EXPECT_TRUE(menu.RouteCmdMsg(1, CtkCmdTarget::kCommand, nullptr, nullptr));
    EXPECT_TRUE(menu.RouteCmdMsg(1, CtkCmdTarget::kUpdateCommandUi, &item, nullptr));
    EXPECT_TRUE(item.log.empty());
}

}  // namespace
