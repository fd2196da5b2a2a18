#include "toolkit/wx/CtkWxApp.h"

#include <wx/utils.h>

#include "toolkit/CqxApplication.h"
#include "toolkit/CtkKeyboardState.h"
#include "toolkit/wx/CtkWxInput.h"

CtkWxApp::CtkWxApp(CqxApplication& application) : m_application(application) {}

bool CtkWxApp::OnInit() {
    CtkKeyboardState::SetCurrent(&CtkWxInputState());
    CqxMessageBox::SetCurrent(&m_messageBox);
    CqdFileChooser::SetCurrent(&m_fileChooser);
    CoglOverlay::SetCurrent(&m_glOverlay);
    m_application.SetHost(this);
    return m_application.InitInstance();
}

int CtkWxApp::OnRun() { return m_application.Run(); }

int CtkWxApp::OnExit() {
    const int status = m_application.ExitInstance();
    m_application.SetHost(nullptr);
    if (CoglOverlay::GetCurrent() == &m_glOverlay) CoglOverlay::SetCurrent(nullptr);
    if (CqdFileChooser::GetCurrent() == &m_fileChooser) CqdFileChooser::SetCurrent(nullptr);
    if (&CqxMessageBox::GetCurrent() == &m_messageBox) CqxMessageBox::SetCurrent(nullptr);
    if (&CtkKeyboardState::GetCurrent() == &CtkWxInputState()) CtkKeyboardState::SetCurrent(nullptr);
    wxApp::OnExit();
    return status;
}

int CtkWxApp::RunMessageLoop() { return wxApp::OnRun(); }

void CtkWxApp::ShowWaitCursor(bool busy) {
    if (busy)
        wxBeginBusyCursor();
    else
        wxEndBusyCursor();
}

int CtkWxApp::Main(CqxApplication& application, int argc, char** argv) {
    // wx deletes its application object at the end of wxEntry.
    wxApp::SetInstance(new CtkWxApp(application));
    return wxEntry(argc, argv);
}
