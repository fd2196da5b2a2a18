/*
 * Hands out one application object and ties its life to the test run: googletest runs SetUp before
 * the first test and TearDown after the last. Registration happens in a static initializer, so
 * linking this in is enough.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "app/CmvApp.h"
#include "app/tests/AppTest.h"
#include "toolkit/tests/ScriptedBox.h"

namespace apptest {

CmvApp& TheApp() {
    static CmvApp application;
    return application;
}

std::string DataPath(const std::string& name) { return std::string(MV_TEST_DATA_DIR) + "/" + name; }

namespace {

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        CmvApp& application = TheApp();
        application.SetShowSplash(false);
        application.SetCommandLine({CqdString(DataPath("tiny.qdm"))});
        {
            // Whatever start-up would ask is answered and recorded, never left waiting.
            scripted::Box box;
            // The box lives only in this block, so the tests that follow script their own answers.
            ASSERT_TRUE(guitest::StartWx(application, "app_tests"));
            for (const auto& shown : box.shown) std::fprintf(stderr, "start-up box: %s\n", shown.text.GetMultiByte());
        }
        Pump();
    }
    void TearDown() override { guitest::StopWx(); }
};

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

}  // namespace apptest
