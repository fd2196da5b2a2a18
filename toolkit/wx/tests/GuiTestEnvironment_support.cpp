// The toolkit's GUI tests run wx once, on the wx host of a test application, with the built-in
// texts and the application's preferences.
#include <gtest/gtest.h>

#include "core/CmvDefaultMessages.h"
#include "toolkit/wx/tests/GuiTest.h"

namespace guitest {

Application& TheApplication() {
    static Application application;
    return application;
}

namespace {

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        Application& application = TheApplication();
        application.SetRegistryKey(CqdString("Quandor"));
        application.SetProfileName(CqdString("GuiTests"));
        ASSERT_TRUE(StartWx(application, "toolkit_wx_tests"));
        CmvRegisterDefaultMessages();
        application.Initialize(CqdString("Merivane"), CqdString("rescue.qdm"));
    }
    void TearDown() override { StopWx(); }
};

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

}  // namespace guitest
