/*
 * Binds the command ids to their data ids, then runs the chosen operation and works out each
 * command's enabled and checked state. A command comes in through HandleCommand, which clears the
 * stop flag and lets ExecuteLocalCommand claim it; an answer of false leaves it to its kernel.
 * Operations look the kernel up afresh through GetKernel instead of storing a pointer, and those
 * that need it do nothing when there is none. Dialog, file choice and document steps are small
 * virtual methods that hand back plain results, so the commands built on them hold the logic.
 */
#include "app/CmvCommandHandler.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "app/Cmv3DView.h"
#include "app/CmvApp.h"
#include "app/CmvCommandTable.h"
#include "app/CmvDialogs.h"
#include "app/CmvDocTemplate.h"
#include "app/CmvSheets.h"
#include "app/CmvToolController.h"
#include "core/CqdCacheManager.h"
#include "core/CqdMessageServer.h"
#include "core/CqdMessageTable.h"
#include "core/CqdPath.h"
#include "core/CqdPreferences.h"
#include "core/CqdShotNotFoundNotifier.h"
#include "core/CqdStopwatch.h"
#include "core/CqdWidgetServer.h"
#include "geometry/CqdRotation.h"
#include "kernels/CmosKernelNotifiers.h"
#include "kernels/CmvkKernel.h"
#include "project/CqdDatabase.h"
#include "project/CqdElementId.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"
#include "toolkit/CqxApplication.h"
#include "toolkit/CqxFileDialog.h"
#include "toolkit/CqxImageBrowser.h"
#include "toolkit/CqxMessagePrompter.h"
#include "toolkit/CtkApplication.h"
#include "toolkit/wx/CmvGLView.h"
#include "toolkit/wx/CqdImage2DView.h"
#include "toolkit/wx/CqdImageStripView.h"
#include "toolkit/wx/CqxLauncher.h"
#include "toolkit/wx/CqxProgressDlg.h"
#include "toolkit/wx/CtkFrameWnd.h"

namespace {

using namespace CmvCommands;

// Message ids of the commands' texts.
enum Message : int {
    kLoadImagesTitle = 2,
    kSaveTemplateTitle = 3,
    kLoadingImages = 4,
    kPreferencesCaption = 9,
    kHelpMissing = 18,
    kNoBrowser = 19,
};

CqdString Text(int messageId) { return CqdMessageServer::GetInstance().GetMessage(messageId); }

CqdWidgetServer* Server() { return CqdApplication::GetApplication(); }

// The error_code overload makes a missing or unreadable path answer false instead of throwing.
bool IsPage(const CqdString& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(path.GetMultiByte()), error);
}

}  // namespace

// Nothing tells the caller whether the command ran: a missing server or a disabled command just
// returns. Callers that need to know look at the state afterwards, as StitchImage does when it
// checks that the selected shot is now stitched.
void CmvExecuteCommand(int32_t dataId, bool wait) {
    CqdWidgetServer* server = Server();
    if (server == nullptr || !server->IsCommandEnabled(dataId, -1)) return;
    // The stop flag is cleared only once the command is known to be enabled, and before it runs,
    // so that an earlier Cancel does not stop it.
    if (CmvkKernel* kernel = CmvGetKernel()) kernel->EnableContinue();
    if (wait) CtkApplication::BeginWaitCursor();
    server->RunCommand(dataId, -1);
    if (wait) CtkApplication::EndWaitCursor();
}

CmvCommandHandler::CmvCommandHandler() {
    CqdCacheManager::GetInstance().SetMemoryPercentage(25);
    // BindCommands is virtual, but a call from a constructor reaches this class's version and not
    // an override in a derived frame, which is not constructed yet.
    BindCommands();
    SubscribeType(CmosForceStitchNotifier::kTypeId);
}

// The weak reference is already null when the sheet's window has gone first. A sheet that has a
// parent is left to that parent, since destroying it here as well would take it from its owner.
CmvCommandHandler::~CmvCommandHandler() {
    // A sheet without a frame window to go with goes here.
    if (m_propertySheet && m_propertySheet->GetParent() == nullptr) m_propertySheet->Destroy();
}

void CmvCommandHandler::BindCommands() {
    // Without an application object the adoption is skipped, but the commands are still added to
    // this widget.
    if (CqdWidgetServer* server = Server()) server->AdoptWidget(this);
    for (const CmvCommandBinding& binding : CmvCommandTable())
        AddCommand(binding.commandId, binding.dataId, binding.wait, -1);
}

CmvkKernel* CmvCommandHandler::GetKernel() { return CmvGetKernel(); }

CmvGLView* CmvCommandHandler::Get3DView() { return CmvGet3DView(); }

// The base has no strip, and ArrangeIcons does nothing on null; a frame that shows one overrides
// this.
CqdImageStripView* CmvCommandHandler::GetImageStrip() { return nullptr; }

// Without a kernel the answer is false, so callers test for the document separately.
bool CmvCommandHandler::IsClosing() {
    CmvkKernel* kernel = GetKernel();
    return kernel && kernel->CmvkMerivaneKernel::IsClosePanoramaMode();
}

bool CmvCommandHandler::HandleCommand(int32_t dataId, int32_t param) {
    // Every command the user gives starts with the way on: a Cancel pressed in an earlier
    // computation's progress dialog stays in the progress kernel and would stop this one at its
    // first check.
    if (CmvkKernel* kernel = GetKernel()) kernel->EnableContinue();
    return ExecuteLocalCommand(dataId, param);
}

// True means the command was claimed, not that it succeeded. A cancelled dialog or a help page
// that could not be opened still answers true, so the command is not handed on to a kernel.
bool CmvCommandHandler::ExecuteLocalCommand(int32_t dataId, int32_t) {
    switch (dataId) {
        case kLoadImages:
            LoadImages();
            return true;
        case kSelectAll:
            SelectAll();
            return true;
        case kRender:
            Render(true, true);
            return true;
        case kPanoramaConversion:
            PanoramaConversion();
            return true;
        case kPreferences:
            OnPreferences();
            return true;
        case kProperties:
            OnProperties();
            return true;
        case kImageStrip:
            ToggleImageStrip();
            return true;
        case kArrangeIcons:
            ArrangeIcons();
            return true;
        case kPanTool:
            ToggleTool(CmvToolController::kPanTool);
            return true;
        case kRollTool:
            ToggleTool(CmvToolController::kRollTool);
            return true;
        case kZoomTool:
            ToggleTool(CmvToolController::kZoomTool);
            return true;
        case kHelp:
            OnHelp();
            return true;
        case kTechCenter:
            OnTechCenter();
            return true;
        case kUseTemplate:
            UseTemplate();
            return true;
        case kSaveAsTemplate:
            SaveAsTemplate();
            return true;
        case kCreateTemplate:
            CreateTemplate();
            return true;
        // These three are kernel ids, claimed here because the handler adds something around the
        // kernel's work. StitchImage and ForceStitch send the same id on through CmvExecuteCommand
        // and then follow up in the 3D view; EqualizeAll puts a progress dialog around the
        // kernel's call.
        case 5000037:
            StitchImage();
            return true;
        case 5000038:
            ForceStitch();
            return true;
        case 5000045:
            EqualizeAll();
            return true;
        default:
            return false;
    }
}

// The ids answered here are not the same set as in ExecuteLocalCommand. Some kernel commands, such
// as 1000011 and 4000069, get their state here but are run elsewhere, while 5000037, 5000038,
// 5000045 and kTechCenter are run here and their state is left to others by the false at the end.
bool CmvCommandHandler::UpdateLocalCommand(int32_t dataId, int32_t) {
    CmvkKernel* kernel = GetKernel();
    const bool document = kernel != nullptr;
    const bool closing = IsClosing();
    switch (dataId) {
        case kLoadImages:
        case kSelectAll:
        case kUseTemplate:
        case kCreateTemplate:
        case 1000011:
        case 1000012:
        case kPanoramaConversion:
            SetCommandEnabled(document && !closing);
            return true;
        case kRender:
        case kSaveAsTemplate: {
            // The stitch is null without a document, and the test of it comes first below, so
            // GetShotCount is never called on null. A selected stitch with no shots leaves both
            // commands disabled.
            CqdStitch* stitch = document ? kernel->CmvkMerivaneKernel::GetSelectedStitch() : nullptr;
            SetCommandEnabled(stitch && !closing && stitch->GetShotCount() >= 1);
            return true;
        }
        case kPreferences:
        case kProperties:
        case kHelp:
            SetCommandEnabled(true);
            return true;
        case kImageStrip:
            SetCommandEnabled(true);
            SetCommandCheck(IsImageStripVisible());
            return true;
        case kArrangeIcons:
            // The document test must stay in front: it keeps the null kernel from being
            // dereferenced. The same holds for the selection test further down.
            SetCommandEnabled(document && kernel->GetDatabase()->GetShotIterator().GetCount() > 0);
            return true;
        case kPanTool:
        case kRollTool:
        case kZoomTool: {
            const std::string_view tool = dataId == kPanTool    ? CmvToolController::kPanTool
                                          : dataId == kRollTool ? CmvToolController::kRollTool
                                                                : CmvToolController::kZoomTool;
            // The tools stay enabled even without a controller; they are then merely unchecked,
            // and ToggleTool does nothing.
            CmvToolController* controller = CmvGetToolController();
            SetCommandEnabled(true);
            SetCommandCheck(controller && controller->IsCurrentTool(tool));
            return true;
        }
        case 4000069:
        case 4000070:
        case 4000071:
        case 4000072:
            SetCommandEnabled(document && !closing && kernel->GetDatabase()->HasSelection(kShotElement));
            return true;
        default:
            return false;
    }
}

void CmvCommandHandler::OnNotify(CqdNotifier& notifier) {
    CqdMainFrame::OnNotify(notifier);
    if (notifier.GetTypeId() == CqdShotNotFoundNotifier::kTypeId) {
        // The file browser of the answer replaced the busy cursor of the load under way.
        CtkApplication::RestoreWaitCursor();
    } else if (notifier.GetTypeId() == CmosForceStitchNotifier::kTypeId) {
        auto* force = dynamic_cast<CmosForceStitchNotifier*>(&notifier);
        // Any answer but OK sets the force on the notifier and brings the busy cursor back; OK
        // leaves the notifier as it came. The notifier is the way the answer travels back, so the
        // dialog has to be modal and finished before this method returns.
        if (force && RunForceStitchDialog() != kIdOk) {
            force->SetForce(true);
            CtkApplication::RestoreWaitCursor();
        }
    }
}

// On cancel both outputs keep the values the caller gave them.
bool CmvCommandHandler::ChooseImages(std::vector<CqdString>& paths, int32_t& fieldMode) {
    CqxImageBrowser browser(true);
    browser.SetTitle(Text(kLoadImagesTitle));
    if (!browser.DoModalOpen()) return false;
    browser.GetFileNames(paths);
    fieldMode = browser.GetFieldMode();
    return true;
}

void CmvCommandHandler::LoadImages() {
    std::vector<CqdString> paths;
    int32_t fieldMode = 0;
    if (ChooseImages(paths, fieldMode)) AddImageFiles(std::move(paths), fieldMode, false);
}

void CmvCommandHandler::LoadImagesWithMask() {
    std::vector<CqdString> paths;
    int32_t fieldMode = 0;
    if (ChooseImages(paths, fieldMode)) AddImageFiles(std::move(paths), fieldMode, true);
}

std::unique_ptr<CqxProgressDlg, void (*)(CqxProgressDlg*)> CmvCommandHandler::OpenProgressDialog(int templateId) {
    // The dialog is a window, so it goes through Destroy and not through delete. The lambda
    // captures nothing, which lets it convert to the plain function pointer in the return type.
    auto destroy = [](CqxProgressDlg* dialog) {
        if (dialog) dialog->Destroy();
    };
    wxWindow* frame = GetFrame();
    // Without a frame the pointer is empty, and callers test it before setting a text; the work
    // itself goes on without a dialog.
    if (frame == nullptr) return {nullptr, destroy};
    // Any template id other than kTwoBarsTemplate gets the one-bar dialog.
    CqxProgressDlg* dialog =
        templateId == kTwoBarsTemplate ? static_cast<CqxProgressDlg*>(new CmvProgress2BarsDlg) : new CmvProgress1BarDlg;
    // The unchecked cast holds only while both classes made above derive from
    // CmvProgressDialogTemplate; a further dialog class must do so too.
    static_cast<CmvProgressDialogTemplate*>(dialog)->CreateModeless(frame);
    return {dialog, destroy};
}

void CmvCommandHandler::InvalidateFrame() {
    if (wxWindow* frame = GetFrame()) frame->Refresh(true);
}

void CmvCommandHandler::AddImageFiles(std::vector<CqdString> paths, int32_t fieldMode, bool maskFlag) {
    CmvkKernel* kernel = GetKernel();
    if (paths.empty() || kernel == nullptr) return;
    // Sorting makes the loading order independent of the order in which the browser or a drop
    // delivered the files.
    std::sort(paths.begin(), paths.end());
    const int64_t count = static_cast<int64_t>(paths.size());
    // The total is three steps for each file, so 5 files give 15. The progress state is set up
    // before the dialog opens and before the kernel starts to report.
    kernel->Begin(3, 3 * count, true);
    kernel->SetActive(true);
    kernel->EnableContinue();
    kernel->StartTiming();
    auto dialog = OpenProgressDialog(kOneBarTemplate);
    if (dialog) {
        dialog->SetText(Text(kLoadingImages));
        dialog->UpdateNow();
    }
    // The qualified name picks the CmvkMerivaneKernel version directly, without virtual dispatch.
    kernel->CmvkMerivaneKernel::AddImageFiles(paths, fieldMode, maskFlag);
    // The dialog is closed before the frame is repainted, not left until the end of the method.
    dialog.reset();
    InvalidateFrame();
}

void CmvCommandHandler::SelectAll() {
    CmvkKernel* kernel = GetKernel();
    if (kernel == nullptr) return;
    // The ids are collected first, so that the selection is not changed while the shot iterator is
    // still open. Shots already selected are skipped and stay selected.
    std::vector<int32_t> ids;
    for (auto it = kernel->GetDatabase()->GetShotIterator(); !it.IsDone(); it.Next()) ids.push_back(it.GetKey());
    for (int32_t id : ids)
        if (!kernel->IsSelected(id)) kernel->AddToSelection(id);
}

void CmvCommandHandler::RunPreferenceSheet() {
    CmvPreferenceSheet sheet(Text(kPreferencesCaption), nullptr);
    sheet.DoModal(nullptr);
}

void CmvCommandHandler::OnPreferences() { RunPreferenceSheet(); }

void CmvCommandHandler::OnProperties() {
    // The weak reference turns null when the sheet's window is destroyed, so the next command
    // makes a new one; otherwise the existing sheet is shown and raised.
    if (!m_propertySheet) {
        m_propertySheet = new CmvPropertySheet;
        m_propertySheet->CreateModeless(GetFrame());
        if (auto* frame = dynamic_cast<CtkFrameCore*>(GetFrame())) frame->SetFloatingSheet(m_propertySheet);
    }
    m_propertySheet->Show();
    m_propertySheet->Raise();
}

// Choosing the tool that is already current releases it, so the same command switches a tool on
// and off.
void CmvCommandHandler::ToggleTool(std::string_view toolClass) {
    CmvToolController* controller = CmvGetToolController();
    if (controller == nullptr) return;
    if (controller->IsCurrentTool(toolClass))
        controller->ReleaseTool();
    else
        controller->ForceTool(toolClass, false);
}

void CmvCommandHandler::ArrangeIcons() {
    if (CqdImageStripView* strip = GetImageStrip()) strip->Rearrange();
}

CqdString CmvCommandHandler::GetHelpPath() { return CqdFindProgramFile(CqdString(kHelpPage)); }

bool CmvCommandHandler::OnHelp() {
    const CqdString path = GetHelpPath();
    if (CqxLauncher::Open(path)) return true;
    // Help that cannot be shown is said so, with the place it was looked for; where the page is
    // there and only a program to show it is missing, the user can still read it by hand.
    const int message = IsPage(path) && !CqxLauncher::IsBrowserInstalled() ? kNoBrowser : kHelpMissing;
    CqdString text;
    text.Format(CqdGetMessageFormat(message, "%s").GetMultiByte(), path.GetMultiByte());
    CqxMessagePrompter prompter;
    prompter.Prompt(text, 1, 0, 1, -1);
    return false;
}

void CmvCommandHandler::OnTechCenter() { CqxLauncher::Open(CqdString(kTechCenterAddress)); }

// ---- Dialogs ---------------------------------------------------------------------------------

CmvCommandHandler::RenderRequest CmvCommandHandler::RunRenderSetupDialog() {
    CmvRenderSetupDlg dialog(nullptr);
    RenderRequest request;
    // The toolkit's wxID_OK is not the 1 that callers compare with, so the result is translated,
    // and everything else counts as cancel. The two flags are read even after a cancel; Render
    // looks at the result first.
    request.result = dialog.ShowModal() == wxID_OK ? kIdOk : kIdCancel;
    request.preview = dialog.IsPreviewRequested();
    request.render = dialog.IsRenderRequested();
    return request;
}

int CmvCommandHandler::RunConversionDialog() {
    CmvRenderFromDiskSetupDlg dialog(nullptr);
    return dialog.ShowModal() == wxID_OK ? kIdOk : kIdCancel;
}

int CmvCommandHandler::RunUseTemplateDialog() {
    CmvUseTemplateDlg dialog(nullptr);
    return dialog.ShowModal() == wxID_OK ? kIdOk : kIdCancel;
}

int CmvCommandHandler::RunCreateTemplateDialog() {
    CmvCreateTemplateDlg dialog(nullptr);
    return dialog.ShowModal() == wxID_OK ? kIdOk : kIdCancel;
}

int CmvCommandHandler::RunForceStitchDialog() {
    CmvForceStitchDlg dialog(nullptr);
    return dialog.ShowModal() == wxID_OK ? kIdOk : kIdCancel;
}

// The path is written only when a file was chosen.
bool CmvCommandHandler::ChooseTemplateFile(CqdString& path) {
    CqxFileDialog dialog;
    dialog.SetTitle(Text(kSaveTemplateTitle));
    dialog.SetDefaultExtension(CqdString("qdt"));
    dialog.AddFilter(CqdString("Merivane Template"), CqdString("*.qdt"));
    if (!dialog.Run(false)) return false;
    path = dialog.GetFileName(0);
    return true;
}

// A missing application or document template answers false just as a failed opening does, and
// UseTemplate stops on either.
bool CmvCommandHandler::OpenDocument(const CqdString& path) {
    CmvApp* application = CmvGetApp();
    return application && application->GetDocTemplate() && application->GetDocTemplate()->OpenDocumentFile(path);
}

bool CmvCommandHandler::NewDocument() {
    CmvApp* application = CmvGetApp();
    return application && application->GetDocTemplate() && application->GetDocTemplate()->OnFileNew();
}
