/*
 * Carries a project from creation through loading and saving to the question asked before it is
 * dropped. The kernel holds the project itself; the document keeps a path and a title, which
 * UpdateTitle refreshes from the kernel's project name. Saving passes from DoFileSave through
 * DoSave and OnSaveDocument to SaveProject, opening from OnOpenDocument to OpenProject.
 * OnOpenDocument empties the current project without asking, so SaveModified has to run before it.
 */
#include "app/CmvDoc.h"

#include "app/CMainFrame.h"
#include "app/Cmv3DView.h"
#include "app/CmvApp.h"
#include "app/CmvDocTemplate.h"
#include "app/CmvToolController.h"
#include "core/CqdMessageTable.h"
#include "core/CqdPath.h"
#include "kernels/CmvkKernel.h"
#include "project/CqdDatabase.h"
#include "toolkit/CqxFileDialog.h"
#include "toolkit/CqxMessagePrompter.h"
#include "toolkit/CtkApplication.h"

template <class App, class Kernel, class ToolController>
CqdCommonDoc<App, Kernel, ToolController>::CqdCommonDoc() {
    m_kernel = std::make_unique<Kernel>(CqdApplication::GetPreferencesKernel());
    m_toolController = std::make_unique<ToolController>();
    // The kernel gets its empty project before it is linked as data server, so nothing is served
    // from a kernel without one.
    m_kernel->NewProject();
    if (CqdApplication* application = CqdApplication::GetApplication()) application->SetDataServer(m_kernel.get());
    m_toolController->SetDataServer(m_kernel.get());
}

template <class App, class Kernel, class ToolController>
CqdCommonDoc<App, Kernel, ToolController>::~CqdCommonDoc() {
    if (CqdApplication* application = CqdApplication::GetApplication())
        if (application->GetDataServer() == m_kernel.get()) application->SetDataServer(nullptr);
    m_toolController->SetDataServer(nullptr);
    // The controller goes before the kernel, whose raw pointer it was given.
    m_toolController.reset();
    m_kernel.reset();
}

// The template's bodies are in this file alone, so this instantiation supplies the code that other
// files link to.
template class CqdCommonDoc<CmvApp, CmvkKernel, CmvToolController>;

CmvDoc::CmvDoc() : m_title(kDefaultTitle) {
    m_toolController->SetMosaicKernel(m_kernel.get());
    SetWriterIdentity();
}

CmvDoc::~CmvDoc() = default;

void CmvDoc::BindCommands() {}

void CmvDoc::SetWriterIdentity() {
    CqxApplication* application = dynamic_cast<CqxApplication*>(CqdApplication::GetApplication());
    if (application == nullptr) return;
    const CqdVersion version = application->GetVersion();
    m_kernel->SetWriterVersion(application->GetApplicationName(), version.major, version.minor, version.release,
                               version.build);
}

bool CmvDoc::IsModified() { return m_kernel->GetDatabase()->IsModified(); }

void CmvDoc::DeleteContents() {
    {
        CtkWaitCursor wait;
        m_kernel->NewProject();
        SetWriterIdentity();
    }
    UpdateTitle();
}

bool CmvDoc::OnNewDocument() {
    DeleteContents();
    // Path and title are reset by hand because UpdateTitle, already run by DeleteContents, keeps
    // the old ones when the project has no name.
    m_pathName = CqdString();
    SetTitle(CqdString(kDefaultTitle));
    // The frame shows the new title, not the name of the project that was there.
    UpdateTitle();
    return true;
}

bool CmvDoc::OnOpenDocument(const CqdString& path) {
    OnNewDocument();
    bool loaded = false;
    {
        CtkWaitCursor wait;
        loaded = OpenProject(path);
        if (!loaded) SetTitle(CqdString(kDefaultTitle));
    }
    UpdateTitle();
    return loaded;
}

bool CmvDoc::OpenProject(const CqdString& path) {
    m_kernel->NewProject();
    SetWriterIdentity();
    const bool loaded = m_kernel->Load(path);
    // Set a second time so that the loaded project carries this program's identity, whatever the
    // load left there.
    if (loaded) SetWriterIdentity();
    return loaded;
}

bool CmvDoc::OnSaveDocument(const CqdString& path) {
    bool saved = false;
    {
        CtkWaitCursor wait;
        saved = SaveProject(path);
    }
    UpdateTitle();
    return saved;
}

bool CmvDoc::SaveProject(const CqdString& path) {
    SetWriterIdentity();
    return m_kernel->SaveAs(path);
}

void CmvDoc::SaveTo(const CqdString& path) { SaveProject(path); }

// An unnamed project leaves path and title untouched, and only the frame is refreshed. A named one
// passes through SetPathName, so each call also moves it to the front of the recent-file list.
void CmvDoc::UpdateTitle() {
    const CqdString name = m_kernel->GetProjectName();
    if (!name.IsEmpty()) {
        SetPathName(name);
        SetTitle(CqdGetFileName(name));
    }
    if (m_docTemplate)
        if (CMainFrame* frame = m_docTemplate->GetFrame()) frame->UpdateFrameTitle();
}

void CmvDoc::SetPathName(const CqdString& path) {
    m_pathName = path;
    if (m_docTemplate && !path.IsEmpty()) m_docTemplate->AddToRecentFileList(path);
}

void CmvDoc::SetTitle(const CqdString& title) { m_title = title; }

bool CmvDoc::SaveModified() {
    if (!IsModified()) return true;
    CqdString text;
    text.Format(CqdGetMessageFormat(kSaveChangesMessage, "%s").GetMultiByte(), m_title.GetMultiByte());
    CqxMessagePrompter prompter;
    // Yes returns the result of the save, so a failed write or a cancelled Save As also answers
    // false and the caller must not drop the project.
    switch (prompter.Prompt(text, 1, 3, 1, -1)) {
        case 2:  // Cancel
            return false;
        case 3:  // Yes
            return DoFileSave();
        default:  // No
            return true;
    }
}

bool CmvDoc::CanCloseFrame() { return SaveModified(); }

bool CmvDoc::DoFileSave() {
    if (m_pathName.IsEmpty()) return DoSave(CqdString(), true);
    return DoSave(m_pathName, false);
}

// For the title "Untitled" and a first shot in the absolute folder /photos/trip/ the result is
// /photos/trip/Untitled.qdm. The two are joined without a separator, so the folder must end in
// one. With no shots, or a relative folder, the bare name is returned.
CqdString CmvDoc::UnsavedProjectPath() {
    const CqdString name = m_title + CqdString(".qdm");
    // A project never saved goes beside its images, not into the folder the program started in.
    auto shots = GetKernel().GetDatabase()->GetShotIterator();
    if (shots.IsDone()) return name;
    const CqdString folder = CqdGetDirectory(shots.GetValue()->GetPattern());
    return CqdIsAbsolutePath(folder) ? folder + name : name;
}

// An empty path brings up the file dialog; cancelling it returns false with nothing written.
bool CmvDoc::DoSave(const CqdString& path, bool replace) {
    CqdString target = path;
    if (target.IsEmpty()) {
        CqxFileDialog dialog;
        dialog.SetTitle(CqdString("Save As"));
        dialog.SetDefaultExtension(CqdString("qdm"));
        dialog.AddFilter(CqdString("Merivane Files"), CqdString("*.qdm"));
        dialog.SetInitialFileName(m_pathName.IsEmpty() ? UnsavedProjectPath() : m_pathName);
        if (!dialog.Run(false)) return false;
        target = dialog.GetFileName(0);
    }
    (void)replace;
    return OnSaveDocument(target);
}

Cmv3DView* CmvDoc::Get3DView() {
    if (m_docTemplate)
        if (CMainFrame* frame = m_docTemplate->GetFrame()) return dynamic_cast<Cmv3DView*>(frame->GetMainView());
    return nullptr;
}
