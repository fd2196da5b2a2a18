/*
 * Checks how a data server routes requests by id. The fixture attaches one recording handler that
 * owns data ids 10 and 11, command id 20 and group id 30, and the tests compare what it recorded
 * with what was asked. A CqdDataControl carries a request: Prepare gives it an id, then SendData
 * passes it to the handler, or ServeData has its flags and value filled in. Id 99 and group 31
 * belong to no handler and show the defaults.
 */
#include "core/CqdDataServer.h"

#include <gtest/gtest.h>

#include "core/tests/TestWidgets.h"

namespace {

class CqdDataServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The id lists must be filled before AttachHandler, because that call is what registers
        // them with the server.
        handler.dataIds = {10, 11};
        handler.commandIds = {20};
        handler.groupIds = {30};
        server.AttachHandler(&handler);
    }

    // Members are destroyed in reverse order, so the handler goes first, while the server it
    // points to still exists.
    CqdDataServer server;
    RecordingHandler handler;
};

TEST_F(CqdDataServerTest, AttachingRegistersTheHandlersIds) {
    EXPECT_EQ(handler.GetDataServer(), &server);
    CqdDataServer::IdKind kind{};
    EXPECT_EQ(server.GetHandler(10, &kind), &handler);
    EXPECT_EQ(kind, CqdDataServer::kDataId);
    EXPECT_EQ(server.GetHandler(20, &kind), &handler);
    EXPECT_EQ(kind, CqdDataServer::kCommandId);
    EXPECT_EQ(server.GetGroupHandler(30), &handler);
    EXPECT_EQ(server.GetHandler(30), nullptr) << "groups have their own table";
}

TEST_F(CqdDataServerTest, SendingRoutesByKind) {
    CqdDataControl c;
    c.Prepare(10, 4, 1);
    server.SendData(c);
    c.Prepare(20, -1, 2);
    server.SendData(c);
    // No handler owns 99, so this send is dropped and the count below stays at two.
    c.Prepare(99, -1, 2);
    server.SendData(c);
    ASSERT_EQ(handler.requests.size(), 2u);
    EXPECT_EQ(handler.requests[0].kind, "set");
    EXPECT_EQ(handler.requests[0].index, 4);
    EXPECT_EQ(handler.requests[1].kind, "run");
}

TEST_F(CqdDataServerTest, RegisteringAgainAsCommandMakesItACommand) {
    // SetUp registered 10 as a data id. The later registration wins, so the same id now arrives as
    // "run" and no longer as "set".
    server.RegisterCommand(10, &handler);
    CqdDataControl c;
    c.Prepare(10, -1, -1);
    server.SendData(c);
    ASSERT_EQ(handler.requests.size(), 1u);
    EXPECT_EQ(handler.requests[0].kind, "run");
}

TEST_F(CqdDataServerTest, ServingByKind) {
    struct Row {
        const char* name;
        int32_t id;
        bool enableCommands;
        bool unserved;
        bool enabled;
    };
    // The two flags are independent: command 20 is served yet disabled when its handler enables
    // nothing, while 99 is unserved yet enabled.
    const Row rows[] = {
        {"data id", 10, false, false, true},
        {"command that sets nothing", 20, false, false, false},
        {"command that enables itself", 20, true, false, true},
        {"unregistered id", 99, false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        handler.enableCommands = row.enableCommands;
        CqdDataControl c;
        c.Prepare(row.id, -1, 3);
        server.ServeData(c);
        EXPECT_EQ(c.IsUnserved(), row.unserved);
        EXPECT_EQ(c.IsEnabled(), row.enabled);
    }
}

TEST_F(CqdDataServerTest, ConveniencesOnALocalControl) {
    EXPECT_FALSE(server.IsCommandEnabled(20, 0));
    handler.enableCommands = true;
    EXPECT_TRUE(server.IsCommandEnabled(20, 0));
    // An unregistered id reads as enabled; only the unserved flag tells it apart.
    EXPECT_TRUE(server.IsCommandEnabled(99, 0));
    CqdDataControl out;
    server.QueryData(out, 99, 0);
    EXPECT_TRUE(out.IsUnserved());
    // The control still carries the unserved flag from the query for 99, so this query has to
    // reset it.
    server.QueryData(out, 11, 2);
    EXPECT_FALSE(out.IsUnserved());
    EXPECT_EQ(out.GetInt(), 20);

    // After the clear the count covers just the two RunCommand calls, of which the one for 99
    // finds no handler.
    handler.requests.clear();
    server.RunCommand(99, 0);
    server.RunCommand(20, 5);
    ASSERT_EQ(handler.requests.size(), 1u);
    EXPECT_EQ(handler.requests[0].param, 5);
}

TEST_F(CqdDataServerTest, GroupsReachTheirHandlerAndUnknownGroupsMayAlwaysApply) {
    // Refusing here makes the handler's answer differ from the default, so the true for group 31
    // cannot have come from it.
    handler.canApply = false;
    EXPECT_FALSE(server.CanApplyGroup(30));
    EXPECT_TRUE(server.CanApplyGroup(31));
    server.ApplyGroup(30);
    server.ResetGroup(30);
    server.ApplyGroup(31);
    server.ResetGroup(31);
    EXPECT_EQ(handler.Count("apply"), 1);
    EXPECT_EQ(handler.Count("reset"), 1);
}

TEST_F(CqdDataServerTest, AnnouncementsWithoutWidgetServerDoNothing) {
    server.UpdateData(10, 31);
    server.UpdateCommand(20, 31);
    server.UpdateGroup(30, 31);
    handler.RefreshData(10, 31);
    EXPECT_TRUE(handler.requests.empty());
}

TEST(CqdDataServerPartTest, BaseHandlerIgnoresValuesAndAllowsGroups) {
    // Bare overrides nothing but the registration, so sending and serving id 1 run the base class
    // behaviour.
    struct Bare : CqdDataServerPart {
        void RegisterIds() override { RegisterData(1); }
    } bare;
    CqdDataServer server;
    server.AttachHandler(&bare);
    CqdDataControl c;
    c.Prepare(1, -1, -1);
    server.SendData(c);
    server.ServeData(c);
    EXPECT_TRUE(c.IsUnserved()) << "a registered id the handler does not fill stays unserved";
    EXPECT_TRUE(server.CanApplyGroup(1));

    CqdDataServerPart* unattached = &bare;
    bare.SetDataServer(nullptr);
    unattached->RefreshData(1, 31);  // no data server: nothing
    EXPECT_EQ(unattached->GetWidgetServer(), nullptr);
}

}  // namespace
