#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "core/CmvDefaultMessages.h"
#include "toolkit/wx/CtkWxApp.h"
#include "toolkit/wx/tests/GuiTest.h"

namespace guitest {

Application& TheApplication() {
    static Application application;
    return application;
}

void Pump() {
    wxTheApp->ProcessPendingEvents();
    while (wxTheApp->Pending()) wxTheApp->Dispatch();
    wxTheApp->ProcessIdle();
}

bool PumpUntil(const std::function<bool()>& condition) {
    // A bound far above what any condition needs, so only a real fault reaches it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool Focus(wxWindow* window) {
    bool told = false;
    auto handler = [&told](wxFocusEvent& event) {
        told = true;
        event.Skip();
    };
    window->Bind(wxEVT_SET_FOCUS, handler);
    window->SetFocus();
    const bool ok = PumpUntil([&told] { return told; });
    window->Unbind(wxEVT_SET_FOCUS, handler);
    EXPECT_TRUE(ok) << "the window never received the focus";
    return ok;
}

Frame::Frame() {
    frame = new wxFrame(nullptr, wxID_ANY, "Merivane test", wxPoint(0, 0), wxSize(800, 600));
    panel = new wxPanel(frame);
    frame->Show();
    PumpUntil([this] { return frame->IsShownOnScreen(); });
}

Frame::~Frame() {
    frame->Destroy();
    Pump();
}

namespace {

void FailOnAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                  const wxString& message) {
    ADD_FAILURE_AT(file.utf8_string().c_str(), line) << "wx assertion in " << function.utf8_string() << ": "
                                                     << condition.utf8_string() << " " << message.utf8_string();
}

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
