// The command handler's long commands: render, panorama conversion, equalise all, the three
// template commands, and stitching with the turn of the 3D view towards the stitched shot.
#include <chrono>
#include <thread>

#include "app/CmvCommandHandler.h"
#include "app/CmvPlaneView.h"
#include "core/CqdMessageServer.h"
#include "core/CqdPreferences.h"
#include "core/CqdStopwatch.h"
#include "geometry/CqdMatrix33.h"
#include "geometry/CqdRotation.h"
#include "kernels/CmvkKernel.h"
#include "project/CqdDatabase.h"
#include "project/CqdElementId.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"
#include "toolkit/CqdApplication.h"
#include "toolkit/CqxMessagePrompter.h"
#include "toolkit/CtkApplication.h"
#include "toolkit/wx/CmvGLView.h"
#include "toolkit/wx/CqdImage2DView.h"
#include "toolkit/wx/CqxProgressDlg.h"

namespace {

enum CommandHandlerRenderMessage : int {
    kRendering = 5,
    kPreparingShots = 6,
    kStitchingShots = 7,
    kEqualizing = 8,
    kStitchingError = 17,
};

// The values are compared with what GetRenderProjection returns. kCylinder is not tested by name:
// in a preview, whatever is not none, sphere or cube takes the plane window.
enum Projection : int32_t { kNoProjection = 0, kPlane = 1, kCylinder = 2, kCube = 3, kSphere = 4 };

CqdString CommandHandlerRenderText(int messageId) { return CqdMessageServer::GetInstance().GetMessage(messageId); }

// The progress kernel's two flags, put back on every path out of a command.
class ProgressFlags {
public:
    // Each setter returns the former value, so the initialisers set the new flag and keep the old
    // one in a single step.
    ProgressFlags(CqdProgressKernel& kernel, bool active, bool capAt99)
        : m_kernel(kernel), m_active(kernel.SetActive(active)), m_capAt99(kernel.SetCapAt99(capAt99)) {}
    ~ProgressFlags() {
        m_kernel.SetActive(m_active);
        m_kernel.SetCapAt99(m_capAt99);
    }
    // A copy would put the flags back a second time, possibly over values set in between.
    ProgressFlags(const ProgressFlags&) = delete;
    ProgressFlags& operator=(const ProgressFlags&) = delete;

private:
    CqdProgressKernel& m_kernel;
    bool m_active;
    bool m_capAt99;
};

// Without preferences the answer is false, and the view stays where it is after stitching.
bool LookAtAfterStitch() {
    const CqdPreferences* preferences = CqdApplication::GetPreferences();
    return preferences && preferences->GetLookAtAfterStitch();
}

// The first selected shot when it is stitched, else null.
CqdShot* FirstStitchedSelectedShot(CmvkKernel& kernel) {
    CqdDatabase* database = kernel.GetDatabase();
    // Only the first selected shot counts. When it is not stitched the answer is null, even if a
    // later one in the selection is.
    CqdDequeIterator<int32_t> selected = database->GetSelection(kShotElement);
    if (selected.IsDone()) return nullptr;
    CqdShot* shot = database->FindShot(selected.GetValue());
    return shot && shot->GetStitchIndex() != 0 ? shot : nullptr;
}

}  // namespace

// Either function may be empty; LookAtShot then falls back to the stopwatch or the thread's sleep
// for that one alone.
void CmvCommandHandler::SetAnimationClock(std::function<double()> elapsed, std::function<void(int)> sleep) {
    m_elapsed = std::move(elapsed);
    m_sleep = std::move(sleep);
}

// The two arguments split the command so that UseTemplate can use it in halves: (true, false) sets
// the reference camera and asks the dialog's questions, then stops; (false, true) later renders
// without asking. With showDialog false the preview flag stays false, so that call makes the full
// render.
void CmvCommandHandler::Render(bool showDialog, bool run) {
    CmvkKernel* kernel = GetKernel();
    if (kernel == nullptr) return;
    // 1. The view on screen is the render's reference. Without a selected stitch there is no
    // viewing camera, and the reference stays as it was.
    CmvGLView* view = Get3DView();
    CqdRect client;
    CqdCameraParameters camera;
    CqdStitch* stitch = kernel->CmvkMerivaneKernel::GetSelectedStitch();
    if (view && stitch) {
        view->GetClientRect(client);
        // This is a copy of the camera, used again further down for the preview's size and focal
        // length.
        camera = view->GetViewingCamera();
        kernel->SetReferenceCamera(client.Width(), client.Height(), camera);
    }
    // 2. The dialog.
    bool preview = false;
    if (showDialog) {
        const RenderRequest request = RunRenderSetupDialog();
        // An OK without a render request ends the command just as a cancel does.
        if (request.result != kIdOk || !request.render) return;
        preview = request.preview;
    }
    // 3.
    if (!run) return;
    // 4. From here on every path ends with the working set cleared, the flags back and the
    // dialog gone.
    struct End {
        CmvkKernel& kernel;
        ~End() { kernel.ClearWorkingSet(); }
    } end{*kernel};
    // Locals are destroyed in reverse order, so the dialog goes first, then the flags come back,
    // and the working set is cleared last. Moving one of these declarations changes that order.
    ProgressFlags flags(*kernel, false, true);
    kernel->Reset();
    kernel->StartTiming();
    // 5.
    auto dialog = OpenProgressDialog(kTwoBarsTemplate);
    if (dialog) {
        dialog->SetText(CommandHandlerRenderText(kRendering));
        dialog->UpdateNow();
    }
    // 6, 7, 8.
    int32_t projection = kNoProjection;
    {
        CtkWaitCursor wait;
        // This command has to run before the projection is read and the costs are computed. It is
        // run without its own busy cursor, because the enclosing block already shows one.
        CmvExecuteCommand(preview ? 5000050 : 5000049, false);
        projection = kernel->GetRenderProjection();
        // Without a projection there is nothing to render, and the guards above clean up on this
        // return as on the others.
        if (projection == kNoProjection) return;
        std::vector<int64_t> costs;
        kernel->ComputeRenderCosts(costs);
        // The stages are built from the costs just computed, so this cannot move ahead of
        // ComputeRenderCosts.
        kernel->BeginStages(costs, true);
    }
    kernel->StartTiming();
    if (!preview) {
        // 10. Write errors and lack of memory are told by the kernel itself.
        CmvExecuteCommand(5000052, false);
        return;
    }
    // 9. The preview.
    if (projection == kSphere) return;
    CmvGLView* cubic = nullptr;
    CqdImage2DView* plane = nullptr;
    if (projection == kCube) {
        cubic = GetCubicPreview();
        if (cubic) cubic->DropAllTextures();
    } else {
        plane = GetPlanePreview();
        // The old picture goes before the new one is rendered, not only out of sight.
        if (auto* planar = dynamic_cast<CmvPlaneView*>(plane))
            planar->ReleaseImage();
        else if (plane)
            plane->SetImage(nullptr);
    }
    CmvExecuteCommand(5000051, false);
    // The preview is three quarters as wide as the 3D view, and its height follows from the
    // output's aspect: a client width of 1200 gives 900, and an aspect of 2 then gives a height of
    // 450. An aspect that is not positive would spoil the division, so the preview becomes square
    // instead.
    const int width = static_cast<int>(0.75 * client.Width());
    CqdMerivaneRenderParams scratch;
    scratch.referenceWidth = client.Width();
    scratch.referenceHeight = client.Height();
    scratch.viewingCamera.focal = camera.focal;
    scratch.referenceFocal = camera.focal;
    scratch.projection = projection;
    const double aspect = CmosKernel::GetOutputAspect(scratch);
    const int height = aspect > 0 ? static_cast<int>(width / aspect) : width;
    if (projection == kCube) {
        if (cubic) {
            // This is a reference into the preview's own camera, so the assignments take effect in
            // the view itself. They are made before the window is shown: no rotation, centre at
            // the origin, principal point in the middle of the preview, and the main view's focal
            // length scaled by the aspect.
            CqdCameraParameters& previewCamera = cubic->GetViewingCamera();
            previewCamera.rotation = CqdMatrix33();
            previewCamera.centre = CqdVect3<double>(0, 0, 0);
            previewCamera.principalPointX = width / 2;
            previewCamera.principalPointY = height / 2;
            previewCamera.aspect = 1;
            previewCamera.distortion = 0;
            previewCamera.focal = aspect * camera.focal;
        }
        ShowCubicPreview(width, height);
    } else {
        if (plane) plane->CentreImage();
        ShowPlanePreview(width, height);
    }
}

void CmvCommandHandler::PanoramaConversion() {
    CmvkKernel* kernel = GetKernel();
    if (kernel == nullptr) return;
    CmvGLView* view = Get3DView();
    // As in Render, the reference camera changes only when there is both a view and a selected
    // stitch.
    if (view && kernel->CmvkMerivaneKernel::GetSelectedStitch()) {
        CqdRect client;
        view->GetClientRect(client);
        kernel->SetReferenceCamera(client.Width(), client.Height(), view->GetViewingCamera());
    }
    kernel->PrepareConversionSettings();
    if (RunConversionDialog() != kIdOk) return;
    {
        CtkWaitCursor wait;
        kernel->ConvertPanorama();
    }
    kernel->ClearWorkingSet();
}

void CmvCommandHandler::EqualizeAll() {
    CmvkKernel* kernel = GetKernel();
    if (kernel == nullptr) return;
    CqdStitch* stitch = kernel->CmvkMerivaneKernel::GetSelectedStitch();
    const int64_t count = kernel->CountEqualizeSteps(stitch);
    // With nothing to equalise, the command ends before the progress state is touched or a dialog
    // opens.
    if (count == 0) return;
    kernel->SetActive(false);
    kernel->Begin(1, count, true);
    kernel->EnableContinue();
    kernel->StartTiming();
    auto dialog = OpenProgressDialog(kOneBarTemplate);
    if (dialog) {
        dialog->SetText(CommandHandlerRenderText(kEqualizing));
        dialog->UpdateNow();
    }
    kernel->EqualizeStitch(stitch);
}

// Runs a whole series from a template: new document, project written and opened, shots prepared
// and stitched, then equalised and rendered if asked. Each step depends on the one before, so the
// first failure or refusal ends the command.
void CmvCommandHandler::UseTemplate() {
    if (RunUseTemplateDialog() != kIdOk) return;
    // The project is written before anything is stitched, and the dialog keeps its names from the
    // last series, so its path may well name that series' stitched project.
    if (CmvkKernel* kernel = GetKernel(); kernel && !CqxMessagePrompter::MayReplace(kernel->GetTemplateFiles().projectFile))
        return;
    if (!NewDocument()) return;
    CmvkKernel* kernel = GetKernel();
    if (kernel == nullptr) return;
    // The names are copied into a local, so they outlast the change of document below. The kernel
    // is looked up again after that change, and the earlier pointer is not used any more.
    const TemplateFiles files = kernel->GetTemplateFiles();
    {
        CtkWaitCursor wait;
        if (!kernel->ApplyTemplate(files.templateFile, files.projectFile, files.imageFile)) return;
        if (!OpenDocument(files.projectFile)) return;
    }
    kernel = GetKernel();
    if (kernel == nullptr) return;
    // The render's questions are asked now, before the long stitching; the rendering itself
    // follows at the end.
    if (files.render) Render(true, false);
    CqdStitch* stitch = kernel->CmvkMerivaneKernel::GetSelectedStitch();
    const int64_t steps = kernel->CountAutoStitchSteps(stitch, files.equalize);
    if (steps == 0) return;
    // The flags as the render command leaves them: both come back at the end.
    ProgressFlags flags(*kernel, false, true);
    kernel->Begin(1, steps + 1, true);
    kernel->EnableContinue();
    kernel->StartTiming();
    auto dialog = OpenProgressDialog(kOneBarTemplate);
    if (dialog) {
        dialog->UpdateNow();
        dialog->SetText(CommandHandlerRenderText(kPreparingShots));
    }
    if (!kernel->PrepareShots()) return;
    if (dialog) dialog->SetText(CommandHandlerRenderText(kStitchingShots));
    // Three outcomes are told apart: 0 shows the reasons in a box, 1 goes on, and any other value
    // ends the command without a message.
    const int32_t result = kernel->AutoStitch(stitch);
    if (result == 0) {
        // The kernel has put the cameras back; the box says which shots failed and why.
        CqdString text = CommandHandlerRenderText(kStitchingError);
        for (const CqdString& reason : kernel->DescribeAutoStitchProblems()) text += CqdString("\n") + reason;
        CqxMessagePrompter prompter;
        prompter.Prompt(text, 1, 0, 1, -1);
        return;
    }
    if (result != 1) return;
    if (files.equalize) {
        if (dialog) dialog->SetText(CommandHandlerRenderText(kEqualizing));
        kernel->EqualizeStitch(stitch);
    }
    // Render opens a progress dialog of its own, so this one is closed first. The outer flags are
    // still held at that point: Render saves and restores them as false and true, and the values
    // from before this command come back only when it returns.
    dialog.reset();
    if (files.render) {
        SetPromptOverwrite(false);
        struct Ask {
            CmvCommandHandler& handler;
            // The overwrite question is switched back on whichever way Render returns. It is set
            // to true, not to an earlier value.
            ~Ask() { handler.SetPromptOverwrite(true); }
        } ask{*this};
        Render(false, true);
    }
}

void CmvCommandHandler::SaveAsTemplate() {
    CmvkKernel* kernel = GetKernel();
    CqdString path;
    // The file dialog is not opened without a kernel, and the busy cursor starts only after the
    // dialog has closed.
    if (kernel == nullptr || !ChooseTemplateFile(path)) return;
    CtkWaitCursor wait;
    kernel->SaveAsTemplate(path);
}

void CmvCommandHandler::CreateTemplate() {
    // Two dialogs come one after the other, and cancelling either leaves nothing written.
    if (RunCreateTemplateDialog() != kIdOk) return;
    CmvkKernel* kernel = GetKernel();
    CqdString path;
    if (kernel == nullptr || !ChooseTemplateFile(path)) return;
    CtkWaitCursor wait;
    kernel->CreateTemplate(path);
}

void CmvCommandHandler::ForceStitch() {
    CmvExecuteCommand(5000038, true);
    CmvkKernel* kernel = GetKernel();
    // The follow-up depends on the shot being stitched now, since the command before it returns no
    // result.
    if (kernel && LookAtAfterStitch() && FirstStitchedSelectedShot(*kernel)) CmvExecuteCommand(6000059, false);
}

void CmvCommandHandler::StitchImage() {
    CmvExecuteCommand(5000037, true);
    CmvkKernel* kernel = GetKernel();
    if (kernel == nullptr || !LookAtAfterStitch()) return;
    CqdShot* shot = FirstStitchedSelectedShot(*kernel);
    CqdStitch* stitch = kernel->CmvkMerivaneKernel::GetSelectedStitch();
    if (shot == nullptr || stitch == nullptr) return;
    // The selection cannot be empty here, because a shot was found through its first id just
    // above; the same id is read again.
    LookAtShot(stitch, kernel->GetDatabase()->GetSelection(kShotElement).GetValue());
}

void CmvCommandHandler::LookAtShot(CqdStitch* stitch, int32_t shotId) {
    CmvkKernel* kernel = GetKernel();
    CqdShot* shot = kernel->GetDatabase()->FindShot(shotId);
    CqdCameraParameters parameters;
    if (shot == nullptr || !shot->GetCamera().GetParameters(parameters, -1)) return;
    // The inverse of the shot's own orientation: codes 1 and 2 exchanged.
    int32_t code = shot->GetViewUp();
    if (code == 1)
        code = 2;
    else if (code == 2)
        code = 1;
    // Code 1 uses the matrix of code 2 and the other way round; any other code is passed on
    // unchanged.
    const CqdMatrix33 target = Matrix33Multiply(CmvkMerivaneKernel::GetImageRotationMatrix(code), parameters.rotation);
    CqdCameraParameters& viewing = stitch->GetViewingCamera();
    const CqdMatrix33 start = viewing.rotation;
    // The angles describe target-transposed times start. Taking start times the transpose of that
    // whole rotation gives the target again, so growing fractions of the angles lead from the
    // present view to the shot.
    const CqdVect3<double> angles = AnglesFromRotationZYX(Matrix33Multiply(target.Transpose(), start));
    // Each frame adds 0.04 of the full angle, and 25 frames of 0.04 make 1, so kLookAtFrames and
    // kLookAtStep must change together.
    const double a = angles.x * kLookAtStep;
    const double b = angles.y * kLookAtStep;
    const double c = angles.z * kLookAtStep;

    CqdStopwatch stopwatch;
    stopwatch.Init();
    stopwatch.Reset();
    stopwatch.Start();
    auto elapsed = [&] { return m_elapsed ? m_elapsed() : stopwatch.GetTime(); };
    auto sleep = [&](int milliseconds) {
        if (m_sleep)
            m_sleep(milliseconds);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    };
    CmvGLView* view = Get3DView();
    // Frame i is due at 20 * i milliseconds. At i = 3, due at 60, a clock of 45 sleeps 15; a clock
    // of 130 sets i to 6, and the loop's increment goes on with frame 7, due at 140. The 0.05 in
    // the jump is 1 / 20 and must follow kLookAtFrameMilliseconds. The rotation is always taken
    // from the start and not from the previous frame, so skipped frames leave no error behind.
    for (int i = 0; i < kLookAtFrames; ++i) {
        const CqdMatrix33 step = RotationFromAnglesZYX(i * a, i * b, i * c);
        viewing.rotation = Matrix33Multiply(start, step.Transpose());
        if (view) view->Redraw(nullptr);
        const double t = elapsed();
        if (t > kLookAtFrameMilliseconds * i)
            // Late: the animation jumps to where the clock says it should be.
            i = static_cast<int>(0.05 * t);
        else
            sleep(static_cast<int>(kLookAtFrameMilliseconds * i - t));
    }
    CmvExecuteCommand(6000059, false);
}
