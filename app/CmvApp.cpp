#include "app/CmvApp.h"

#include <wx/app.h>

#include "app/CMainFrame.h"
#include "app/Cmv2DView.h"
#include "app/Cmv3DView.h"
#include "app/CmvCommandTable.h"
#include "app/CmvDoc.h"
#include "app/CmvDocTemplate.h"
#include "app/CmvToolController.h"
#include "app/CqdSplashScreen.h"
#include "core/CmvDefaultMessages.h"
#include "core/CqdMessageServer.h"
#include "core/CqdPath.h"
#include "core/CqdPreferences.h"
#include "core/CqdPreferencesKernel.h"
#include "kernels/CmvkKernel.h"
#include "scene/CsgMeshFactory.h"
#include "toolkit/CqxCommandUI.h"
#include "toolkit/CtkCmdTarget.h"

#ifndef MV_VERSION_MAJOR
#define MV_VERSION_MAJOR 1
#define MV_VERSION_MINOR 0
#define MV_VERSION_RELEASE 0
#define MV_VERSION_BUILD 0
#endif

CmvApp::CmvApp() {
    SetVersionResource({MV_VERSION_MAJOR, MV_VERSION_MINOR, MV_VERSION_RELEASE, MV_VERSION_BUILD});
    CmvAddResources(GetResources());
}

CmvApp::~CmvApp() = default;

bool CmvApp::InitInstance() {
    // 1. The base initialisation.
    if (!CqxApplication::InitInstance()) return false;
    // Projects may hold 3D scene objects and meshes; without the scene library's form a load
    // would pass them over and the next save would drop them.
    CsgRegisterMeshFactory();
    // 3, 4. The profile lives under Quandor, Merivane\<major>.<minor>.
    SetRegistryKey(CqdString("Quandor"));
    SetProfileName(CqdString("Merivane\\") + GetVersionText());
    // 6, 5. The template, with the recent-file list it reads from the profile.
    auto docTemplate = std::make_unique<CmvDocTemplate>(kDocTemplateId, [](CmvDoc& document) -> CMainFrame* {
        auto* frame = new CMainFrame(&document);
        if (!frame->CreateFrame()) {
            frame->Destroy();
            return nullptr;
        }
        return frame;
    });
    m_docTemplate = docTemplate.get();
    AddDocTemplate(std::move(docTemplate));
    // 7. The document, the frame and its views.
    if (!m_docTemplate->OnFileNew()) return false;
    // 8. The main window, drawn at once.
    CMainFrame* frame = m_docTemplate->GetFrame();
    if (frame == nullptr) return false;
    frame->wxFrame::Refresh(true);
    frame->wxFrame::Update();
    // 9. The message file; an incomplete one gives the English texts and one information box.
    CqdMessageServer::GetInstance().Load(CqdFindProgramFile(CqdString("Merivane.strings")));
    CmvValidateMessages();
    // The frame was made before the texts were there.
    frame->UpdateCommandTexts();
    // 10. Name, rescue file, preferences.
    if (!Initialize(CqdString("Merivane"), CqdString("rescue.qdm"))) return false;
    // 11. The splash; it hides itself.
    CqdSplashScreen* splash = nullptr;
    if (m_showSplash) {
        splash = new CqdSplashScreen(false);
        splash->SetBitmap(CmvCommands::kSplashBitmap);
        if (!splash->Show(frame)) {
            delete splash;
            splash = nullptr;
        }
    }
    // 12. The annotation text names this program and its version.
    if (CqdPreferences* preferences = GetPreferences();
        preferences && preferences->GetAnnotationSoftware() == CqdString("Quandor Software")) {
        CqdString text;
        text.Format("Quandor %s %s", GetApplicationName().GetMultiByte(), GetVersionText().GetMultiByte());
        GetPreferencesKernel()->SetAnnotationSoftware(text);
    }
    // 13. The command line.
    ProcessCommandLine();
    // 14. The main window, under the splash while that is up: a window manager puts a window it
    // maps later on top.
    frame->Show(true);
    if (splash && splash->IsSplashShown() && splash->GetOwnerWindow()) splash->GetOwnerWindow()->Raise();
    return true;
}

void CmvApp::ProcessCommandLine() {
    for (const CqdString& argument : m_arguments) {
        const std::string text = argument.GetMultiByte();
        if (text.empty() || text[0] == '-') continue;
        // The first file named opens, as the class library's shell command does. One that cannot
        // be opened has told the user so ("Reverting to an empty document"): the program goes on
        // with that empty document rather than ending behind the message.
        CqdString path;
        CqdGetFullPath(argument, path);
        m_docTemplate->OpenDocumentFile(path);
        return;
    }
}

int CmvApp::ExitInstance() {
    if (m_docTemplate) m_docTemplate->CloseDocument();
    return CqxApplication::ExitInstance();
}

CtkMainWindow* CmvApp::GetMainWindow() { return m_docTemplate ? m_docTemplate->GetFrame() : nullptr; }

bool CmvApp::OnCmdMsg(int commandId, int code, void* extra, void* handlerInfo) {
    if (commandId != kAboutCommand && commandId != kNewCommand && commandId != kOpenCommand) return false;
    if (code == CtkCmdTarget::kUpdateCommandUi) {
        // The frame's own update rules come first; an item that reaches the application is enabled.
        if (auto* item = static_cast<CqxCommandUI*>(extra)) item->Enable(true);
        return true;
    }
    if (code != CtkCmdTarget::kCommand || extra != nullptr || handlerInfo != nullptr) return true;
    if (commandId == kAboutCommand)
        OnAppAbout();
    else if (commandId == kNewCommand && m_docTemplate)
        m_docTemplate->OnFileNew();
    else if (m_docTemplate)
        m_docTemplate->OnFileOpen();
    return true;
}

void CmvApp::OnAppAbout() {
    auto* about = new CqdSplashScreen(true);
    about->SetBitmap(CmvCommands::kSplashBitmap);
    if (!about->Show(m_docTemplate ? m_docTemplate->GetFrame() : nullptr)) delete about;
}

CmvApp* CmvGetApp() { return dynamic_cast<CmvApp*>(CqdApplication::GetApplication()); }

CtkMainWindow* CmvGetMainWindow() {
    CmvApp* application = CmvGetApp();
    return application ? application->GetMainWindow() : nullptr;
}

CMainFrame* CmvGetMainFrame() { return dynamic_cast<CMainFrame*>(CmvGetMainWindow()); }

CqdWidgetServer* CmvGetWidgetServer() { return CqdApplication::GetApplication(); }

Cmv2DView* CmvGet2DView() {
    CMainFrame* frame = CmvGetMainFrame();
    return frame ? dynamic_cast<Cmv2DView*>(frame->Get2DView()) : nullptr;
}

CmvDoc* CmvGetDocument() {
    CmvApp* application = CmvGetApp();
    if (application == nullptr || application->GetDocTemplate() == nullptr) return nullptr;
    return application->GetDocTemplate()->GetDocument();
}

CmvkKernel* CmvGetKernel() {
    CmvDoc* document = CmvGetDocument();
    return document ? &document->GetKernel() : nullptr;
}

CmvToolController* CmvGetToolController() {
    CmvDoc* document = CmvGetDocument();
    return document ? &document->GetToolController() : nullptr;
}

Cmv3DView* CmvGet3DView() {
    CmvDoc* document = CmvGetDocument();
    return document ? document->Get3DView() : nullptr;
}
