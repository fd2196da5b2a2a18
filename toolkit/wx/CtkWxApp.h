// The host of a program on wxWidgets: the wx application that runs the program's application
// object (a CqxApplication). Its start-up installs the window system's keyboard state and layout,
// colours, message box, file and colour choosers and the overlay drawing of OpenGL panes and runs
// the application's instance initialisation; its run is the application's Run, whose message loop is wx's main loop, so
// a failure that leaves an event handler ends in the application's fatal-error report. Main runs a program from its
// entry point.
#pragma once

#include <wx/app.h>

#include <memory>

#include "toolkit/CtkHost.h"
#include "toolkit/CtkKeymapLayout.h"
#include "toolkit/wx/CqdWxColorChooser.h"
#include "toolkit/wx/CqdWxFileChooser.h"
#include "toolkit/wx/CqxWxMessageBox.h"
#include "toolkit/wx/CqxglOverlay.h"
#include "toolkit/wx/CtkWxSystemSettings.h"
#include "toolkit/wx/CtkXKeymap.h"

class CqxApplication;

class CtkWxApp : public wxApp, public CtkHost {
public:
    explicit CtkWxApp(CqxApplication& application);

    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;

    // wx's main loop until the program ends.
    int RunMessageLoop() override;
    void ShowWaitCursor(bool busy) override;

    CqxApplication& GetApplication() const { return m_application; }

    // Runs the application as a wx program: initialisation, message loop, exit; the exit status.
    static int Main(CqxApplication& application, int argc, char** argv);

private:
    CqxApplication& m_application;
    CqxWxMessageBox m_messageBox;
    CqdWxFileChooser m_fileChooser;
    CqdWxColorChooser m_colorChooser;
    CtkWxSystemSettings m_systemSettings;
    CqxglOverlay m_glOverlay;
    // The layout of the display's keyboard, on X11 (elsewhere the US layout stays).
    std::unique_ptr<CtkXKeymap> m_keymap;
    std::unique_ptr<CtkKeymapLayout> m_keyboardLayout;
};
