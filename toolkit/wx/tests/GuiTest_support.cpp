// The harness's helpers (starting wx, pumping events, the focus, the test frame), which other GUI
// test programs share; GuiTestEnvironment_support.cpp starts wx for the toolkit's own tests.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/colordlg.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "toolkit/wx/CtkWxApp.h"
#include "toolkit/wx/tests/GuiTest.h"

namespace guitest {

namespace {

// The loop the tests pump, active from StartWx to StopWx.
std::unique_ptr<wxGUIEventLoop>& TestLoop() {
    static std::unique_ptr<wxGUIEventLoop> loop;
    return loop;
}

}  // namespace

bool StartWx(CqxApplication& application, const char* programName) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "The GUI tests need a display: run them under xvfb-run, as scripts/test does.\n");
        std::exit(1);
    }
    wxApp::SetInstance(new CtkWxApp(application));
    // wx keeps the arguments for the program's life.
    static std::string name;
    static char* argv[2] = {nullptr, nullptr};
    static int argc = 1;
    name = programName;
    argv[0] = name.data();
    if (!wxEntryStart(argc, argv)) return false;
    wxSetAssertHandler(&FailOnAssert);
    if (!wxTheApp->CallOnInit()) return false;
    TestLoop() = std::make_unique<wxGUIEventLoop>();
    wxEventLoopBase::SetActive(TestLoop().get());
    return true;
}

void StopWx() {
    wxEventLoopBase::SetActive(nullptr);
    TestLoop().reset();
    wxTheApp->OnExit();
    wxEntryCleanup();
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

void FailOnAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                  const wxString& message) {
    ADD_FAILURE_AT(file.utf8_string().c_str(), line) << "wx assertion in " << function.utf8_string() << ": "
                                                     << condition.utf8_string() << " " << message.utf8_string();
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

void PickColour(wxColourDialog& dialog, const wxColour& colour) {
    // GTK's own calls, found in the process that wx runs on; GdkRGBA is four doubles.
    using Selection = void* (*)(void* dialog);
    using SetRgba = void (*)(void* selection, const double* rgba);
    auto selection = reinterpret_cast<Selection>(dlsym(RTLD_DEFAULT, "gtk_color_selection_dialog_get_color_selection"));
    auto set = reinterpret_cast<SetRgba>(dlsym(RTLD_DEFAULT, "gtk_color_selection_set_current_rgba"));
    ASSERT_TRUE(selection && set) << "the colour dialog is no GTK colour selection dialog";
    const double rgba[4] = {colour.Red() / 255.0, colour.Green() / 255.0, colour.Blue() / 255.0, 1.0};
    set(selection(dialog.GetHandle()), rgba);
}

}  // namespace guitest
