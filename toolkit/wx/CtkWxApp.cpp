#include "toolkit/wx/CtkWxApp.h"

#include <dlfcn.h>
#include <wx/utils.h>

#include "core/CqdKeyboardLayout.h"
#include "toolkit/CqxApplication.h"
#include "toolkit/CtkKeyboardState.h"
#include "toolkit/wx/CtkWxInput.h"

namespace {

// GTK draws the picture of a menu item only when its settings ask for pictures in menus, which
// by default they do not; the program's menus show the pictures they were given. The settings
// are GTK's own objects, reached through the library the window system's host already loaded.
void ShowMenuPictures() {
    using DefaultSettings = void* (*)();
    using SetProperties = void (*)(void*, const char*, ...);
    const auto settings = reinterpret_cast<DefaultSettings>(dlsym(RTLD_DEFAULT, "gtk_settings_get_default"));
    const auto set = reinterpret_cast<SetProperties>(dlsym(RTLD_DEFAULT, "g_object_set"));
    if (settings == nullptr || set == nullptr) return;
    if (void* object = settings()) set(object, "gtk-menu-images", 1, nullptr);
}

}  // namespace

CtkWxApp::CtkWxApp(CqxApplication& application) : m_application(application) {}

bool CtkWxApp::OnInit() {
    CtkKeyboardState::SetCurrent(&CtkWxInputState());
    ShowMenuPictures();
    const wxDisplayInfo display = wxGetDisplayInfo();
    if (display.type == wxDisplayX11 && display.dpy) {
        m_keymap = std::make_unique<CtkXKeymap>(static_cast<_XDisplay*>(display.dpy));
        m_keyboardLayout = std::make_unique<CtkKeymapLayout>(*m_keymap);
        CqdKeyboardLayout::SetCurrent(m_keyboardLayout.get());
    }
    CtkSystemSettings::SetCurrent(&m_systemSettings);
    CqxMessageBox::SetCurrent(&m_messageBox);
    CqdFileChooser::SetCurrent(&m_fileChooser);
    CqdColorChooser::SetCurrent(&m_colorChooser);
    CoglOverlay::SetCurrent(&m_glOverlay);
    m_application.SetHost(this);
    return m_application.InitInstance();
}

int CtkWxApp::OnRun() { return m_application.Run(); }

int CtkWxApp::OnExit() {
    const int status = m_application.ExitInstance();
    m_application.SetHost(nullptr);
    if (CoglOverlay::GetCurrent() == &m_glOverlay) CoglOverlay::SetCurrent(nullptr);
    if (CqdColorChooser::GetCurrent() == &m_colorChooser) CqdColorChooser::SetCurrent(nullptr);
    if (CqdFileChooser::GetCurrent() == &m_fileChooser) CqdFileChooser::SetCurrent(nullptr);
    if (&CtkSystemSettings::GetCurrent() == &m_systemSettings) CtkSystemSettings::SetCurrent(nullptr);
    if (m_keyboardLayout && &CqdKeyboardLayout::GetCurrent() == m_keyboardLayout.get())
        CqdKeyboardLayout::SetCurrent(nullptr);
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
