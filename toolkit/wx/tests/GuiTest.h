// The GUI test harness: wx runs once for the whole test program on the wx host (CtkWxApp) of a test
// application, with an event loop that stays active so that tests can pump events. wx's assertion
// failures fail the test that caused them. Windows live in a test frame placed at the top left of
// the virtual screen. The environment that starts wx is GuiTestEnvironment_support.cpp; a test
// program that starts wx on an application of its own (the interactive program's, which runs the
// program itself) links only the helpers of GuiTest_support.cpp and starts wx with StartWx.
#pragma once

#include <wx/frame.h>
#include <wx/panel.h>

#include <functional>

#include "toolkit/CqxApplication.h"

class wxColour;
class wxColourDialog;

namespace guitest {

class Application : public CqxApplication {
public:
    CtkMainWindow* GetMainWindow() override { return mainWindow; }
    CtkMainWindow* mainWindow = nullptr;
};

// The application object every GUI test runs under.
Application& TheApplication();

// Starts wx for a whole test program on the wx host of the application and runs the host's
// initialisation (the application's InitInstance); an event loop then stays active, so that tests
// can pump events, and a wx assertion fails the test that caused it. A program started without a
// display ends here, with a hint. False when wx or the initialisation fails.
bool StartWx(CqxApplication& application, const char* programName);
// Ends what StartWx began: the host's exit, then wx.
void StopWx();

// Handles pending events until the condition holds (or a generous bound of time has passed, after
// which the condition is false and the test fails on it).
bool PumpUntil(const std::function<bool()>& condition);
// Handles the events pending now.
void Pump();

// Gives a window that does not have it the keyboard focus, and handles events until the window
// has been told (the display moves the focus in its own time). False when it never was.
bool Focus(wxWindow* window);

// The user picks a colour in the window system's colour dialog (GTK's colour selection, which the
// dialog reads its answer back from when it is answered OK).
void PickColour(wxColourDialog& dialog, const wxColour& colour);

// The assertion handler of the GUI test programs: a wx assertion fails the test that caused it.
void FailOnAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                  const wxString& message);

// A shown frame with a panel; children are placed on the panel at fixed positions.
class Frame {
public:
    Frame();
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    wxFrame* frame;
    wxPanel* panel;
};

}  // namespace guitest
