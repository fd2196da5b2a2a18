/*
 * Routes commands and update requests through a command widget, a data server and one kernel, and
 * compares the calls each of them makes. The kernel and the menu write to one shared log, so the
 * order across both objects is what gets tested. RouteCommand leads to the kernel's RunCommand,
 * while RouteUpdate leads to UpdateCommand and comes back as calls of the SetCommand hooks. The
 * fixture attaches the kernel and sets the data server before it binds the menu.
 */
#include "core/CqdCommandWidget.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/CqdDataControl.h"
#include "core/CqdDataServer.h"
#include "core/CqdDataServerPart.h"
#include "core/CqdWidgetServer.h"

namespace {

using Log = std::vector<std::string>;

constexpr int32_t kUndo = 1000010;
constexpr int32_t kRedo = 1000011;
constexpr int32_t kChoice = 1000012;
constexpr int32_t kUnserved = 1000099;

// A kernel serving three commands; it logs what it runs and serves states set per test.
class CommandKernel : public CqdDataServerPart {
public:
    explicit CommandKernel(Log& log) : m_log(log) {}

    void RegisterIds() override {
        RegisterCommand(kUndo);
        RegisterCommand(kRedo);
        RegisterCommand(kChoice);
    }
    void RunCommand(CqdDataControl& control) override {
        // The parameter is logged as well, so a test can tell which table entry was used: the
        // fixture's entry gives "run 1000010 -1", one with parameter 7 gives "run 1000010 7".
        m_log.push_back("run " + std::to_string(control.GetDataId()) + " " + std::to_string(control.GetParam()));
        // Thrown after logging, so a failing command still leaves its "run" line between the two
        // wait lines.
        if (fail) throw std::runtime_error("command failed");
    }
    void UpdateCommand(CqdDataControl& control) override {
        // An empty function leaves the control as it arrived, which is how the default state gets
        // tested.
        if (serve) serve(control);
    }

    bool fail = false;
    std::function<void(CqdDataControl&)> serve;

private:
    Log& m_log;
};

// Menu commands of a frame: 1 undo (with the wait cursor), 2 redo, 3 to 5 the radio items of one
// choice, 9 a command no kernel serves.
class MenuCommands : public CqdCommandWidget {
public:
    MenuCommands(CqdWidgetServer& server, Log& log) : m_server(server), m_log(log) {}

    void BindCommands() override {
        m_server.AdoptWidget(this);
        // The form with a bool carries the wait flag before the parameter. The short form runs
        // without the wait cursor.
        AddCommand(1, kUndo, true, -1);
        AddCommand(2, kRedo, -1);
        // These three entries share one data id and differ only in the parameter, which is
        // compared with the served choice: choice 1 switches command 4 on and command 5 off.
        AddCommand(3, kChoice, 0);
        AddCommand(4, kChoice, 1);
        AddCommand(5, kChoice, 2);
        AddCommand(9, kUnserved, -1);
    }
    void ApplyCommandState() override { ApplyServedCommandState(); }
    // Returning true claims the command before a kernel sees it. The initial -1 matches none of
    // the bound data ids, so nothing is claimed by default.
    bool HandleCommand(int32_t dataId, int32_t) override { return dataId == claimed; }
    void BeginWait() override { m_log.push_back("begin wait"); }
    void EndWait() override { m_log.push_back("end wait"); }
    void SetCommandEnabled(bool on) override { m_log.push_back(on ? "enable" : "disable"); }
    void SetCommandCheck(bool on) override { m_log.push_back(on ? "check" : "uncheck"); }
    void SetCommandRadio(bool on) override { m_log.push_back(on ? "radio on" : "radio off"); }
    void SetCommandText(const CqdString& text) override { m_log.push_back(std::string("text ") + text.GetMultiByte()); }
    void OnValueUpdate() override { m_log.push_back("value"); }

    int32_t claimed = -1;

private:
    CqdWidgetServer& m_server;
    Log& m_log;
};

class CommandWidgetTest : public ::testing::Test {
protected:
    CommandWidgetTest() {
        dataServer.AttachHandler(&kernel);
        widgets.SetDataServer(&dataServer);
        menu.BindCommands();
    }

    // The order of members matters: the kernel and the menu hold references to the log, and the
    // menu also refers to the widget server, so both must be built earlier and destroyed later.
    Log log;
    CommandKernel kernel{log};
    CqdDataServer dataServer;
    CqdWidgetServer widgets;
    MenuCommands menu{widgets, log};
};

TEST_F(CommandWidgetTest, WaitFlagBracketsTheCommandOnce) {
    EXPECT_TRUE(menu.RouteCommand(1));
    EXPECT_TRUE(menu.RouteCommand(2));
    EXPECT_EQ(log, (Log{"begin wait", "run 1000010 -1", "end wait", "run 1000011 -1"}));
}

TEST_F(CommandWidgetTest, WaitEndsAlsoWhenTheCommandFails) {
    menu.AddCommand(8, kUnserved, true, -1);
    // True means that the table knows the command, not that a kernel ran it.
    EXPECT_TRUE(menu.RouteCommand(8));
    EXPECT_EQ(log, (Log{"begin wait", "end wait"}));

    log.clear();
    kernel.fail = true;
    EXPECT_THROW(menu.RouteCommand(1), std::runtime_error);
    EXPECT_EQ(log, (Log{"begin wait", "run 1000010 -1", "end wait"}));
}

TEST_F(CommandWidgetTest, CommandIdMappedTwiceKeepsTheLaterEntry) {
    menu.AddCommand(2, kUndo, true, 7);
    ASSERT_NE(menu.GetCommand(2), nullptr);
    EXPECT_EQ(menu.GetCommand(2)->dataId, kUndo);
    // Command 2 was the only entry for kRedo, so replacing it removes that data id from the table.
    EXPECT_FALSE(menu.MapsDataId(kRedo));
    menu.RouteCommand(2);
    EXPECT_EQ(log, (Log{"begin wait", "run 1000010 7", "end wait"}));
}

TEST_F(CommandWidgetTest, UnknownOrClaimedCommandsReachNoKernel) {
    EXPECT_FALSE(menu.RouteCommand(77));
    EXPECT_FALSE(menu.RouteUpdate(77));
    menu.claimed = kRedo;
    // A claimed command counts as handled, unlike the unknown command 77, which returns false.
    EXPECT_TRUE(menu.RouteCommand(2));
    EXPECT_TRUE(log.empty());
}

TEST_F(CommandWidgetTest, UpdateShowsWhatTheKernelServes) {
    struct {
        const char* name;
        int32_t commandId;
        std::function<void(CqdDataControl&)> serve;
        Log expected;
    } const cases[] = {
        // A command control comes disabled unless its kernel enables it.
        {"disabled by default", 1, nullptr, {"disable"}},
        {"enabled and checked",
         2,
         [](CqdDataControl& c) {
             c.SetEnabled(true);
             c.SetBool(true);
         },
         {"enable", "check"}},
        {"radio item of the choice", 4, [](CqdDataControl& c) { c.SetChoice(1); }, {"disable", "radio on"}},
        {"other radio item", 5, [](CqdDataControl& c) { c.SetChoice(1); }, {"disable", "radio off"}},
        {"text",
         1,
         [](CqdDataControl& c) {
             c.SetEnabled(true);
             c.SetString("Undo Move");
         },
         {"enable", "text Undo Move"}},
        {"served by no kernel", 9, nullptr, {"disable"}},
    };
    for (const auto& c : cases) {
        log.clear();
        kernel.serve = c.serve;
        // The enabled state is passed on first, then the check, radio or text, and only if the
        // kernel set one.
        EXPECT_TRUE(menu.RouteUpdate(c.commandId));
        Log expected = c.expected;
        expected.push_back("value");  // with a data server the value hook follows
        EXPECT_EQ(log, expected) << c.name;
    }
}

TEST_F(CommandWidgetTest, RefreshOfAnIdOutsideTheTableLeavesTheEntriesAlone) {
    // The widget is registered for 1000111, an id without a table entry, so only the value hook
    // may run.
    widgets.AddDataId(&menu, kRedo + 100);
    menu.SetDataIdAndParam(kRedo + 100, -1);
    menu.Update(kRedo + 100, -1);
    EXPECT_EQ(log, Log{"value"});  // no entry of the table is touched
}

}  // namespace
