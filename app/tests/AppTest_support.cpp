#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/CmvApp.h"
#include "app/tests/AppTest.h"
#include "toolkit/tests/ScriptedBox.h"
#include "toolkit/wx/CtkWxApp.h"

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
        if (!std::getenv("DISPLAY")) {
            std::fprintf(stderr, "The GUI tests need a display: run them under xvfb-run, as scripts/test does.\n");
            std::exit(1);
        }
        CmvApp& application = TheApp();
        application.SetShowSplash(false);
        application.SetCommandLine({CqdString(DataPath("tiny.qdm"))});
        wxApp::SetInstance(new CtkWxApp(application));
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        ASSERT_TRUE(wxEntryStart(argc, argv));
        wxSetAssertHandler(&guitest::FailOnAssert);
        {
            // Whatever start-up would ask is answered and recorded, never left waiting.
            scripted::Box box;
            ASSERT_TRUE(wxTheApp->CallOnInit());
            for (const auto& shown : box.shown) std::fprintf(stderr, "start-up box: %s\n", shown.text.GetMultiByte());
        }
        m_loop = std::make_unique<wxGUIEventLoop>();
        wxEventLoopBase::SetActive(m_loop.get());
        Pump();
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

}  // namespace apptest
