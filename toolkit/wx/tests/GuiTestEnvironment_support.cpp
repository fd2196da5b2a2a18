// The toolkit's GUI tests run wx once, on the wx host of a test application: the environment
// that starts it and fails a test on a wx assertion.
#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/CmvDefaultMessages.h"
#include "toolkit/wx/CtkWxApp.h"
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
        if (!std::getenv("DISPLAY")) {
            std::fprintf(stderr, "The GUI tests need a display: run them under xvfb-run, as scripts/test does.\n");
            std::exit(1);
        }
        Application& application = TheApplication();
        application.SetRegistryKey(CqdString("Quandor"));
        application.SetProfileName(CqdString("GuiTests"));
        wxApp::SetInstance(new CtkWxApp(application));
        static int argc = 1;
        static char name[] = "toolkit_wx_tests";
        static char* argv[] = {name, nullptr};
        ASSERT_TRUE(wxEntryStart(argc, argv));
        wxSetAssertHandler(&FailOnAssert);
        ASSERT_TRUE(wxTheApp->CallOnInit());
        CmvRegisterDefaultMessages();
        application.Initialize(CqdString("Merivane"), CqdString("rescue.qdm"));
        m_loop = std::make_unique<wxGUIEventLoop>();
        wxEventLoopBase::SetActive(m_loop.get());
    }
    void TearDown() override {
        wxEventLoopBase::SetActive(nullptr);
        m_loop.reset();
        wxTheApp->OnExit();
        wxEntryCleanup();
    }

private:
    std::unique_ptr<wxGUIEventLoop> m_loop;
};

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

}  // namespace guitest
