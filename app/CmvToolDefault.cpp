/*
 * Turns the shortcut keys into commands, preference changes and view updates, and picks the
 * context menu by the kind of pane. The constructor ties each key to a binding id, and the key
 * handlers switch on the id that matched, not on the key in the event. Tab works on both press and
 * release, the grid on press, and the other shortcuts on release. Commands go through the
 * controller, while quality, overlay kinds and automatic stitching call the kernel directly.
 */
#include "app/CmvToolDefault.h"

#include "app/Cmv2DView.h"
#include "app/Cmv3DView.h"
#include "app/CmvToolController.h"
#include "core/CqdPreferencesKernel.h"
#include "core/CqdString.h"
#include "core/CqdToolEvent.h"
#include "kernels/CmvkKernel.h"
#include "toolkit/CqdApplication.h"
#include "toolkit/CqxMessagePrompter.h"
#include "toolkit/CtkApplication.h"

CmvToolDefault::CmvToolDefault() {
    // The four digits are the modifier keys: "0000" asks for none and the last digit stands for
    // Shift. That is how Return and Shift + Return become two separate bindings of the same key.
    AddBinding(kTab, CqdEventDescription(ToolKeyTab, "0000"));
    AddBinding(kGrid, CqdEventDescription('G', "0000"));
    AddBinding(kReturn, CqdEventDescription(ToolKeyReturn, "0000", true));
    AddBinding(kShiftReturn, CqdEventDescription(ToolKeyReturn, "0001", true));
    AddBinding(kBackspace, CqdEventDescription(ToolKeyBackspace, "0000"));
    AddBinding(kDelete, CqdEventDescription(ToolKeyDelete, "0000"));
    AddBinding(kEquals, CqdEventDescription(ToolKeyEquals, "0000"));
    AddBinding(kHighQuality, CqdEventDescription('H', "0001"));
    AddBinding(kLoadOverlays, CqdEventDescription('O', "0001"));
    AddBinding(kSwitchOverlays, CqdEventDescription('F', "0001"));
    AddBinding(kAutoStitch, CqdEventDescription('A', "0001"));
}

int CmvToolDefault::GetCursor(const CqdToolEvent&) { return kCursor; }

// The pane's type decides the menu; a pane that is neither view gets -1, no menu.
int CmvToolDefault::GetContextMenu(const CqdToolEvent& event) {
    if (dynamic_cast<Cmv2DView*>(event.GetPane())) return kImageStripMenu;
    if (dynamic_cast<Cmv3DView*>(event.GetPane())) return kStitchingWindowMenu;
    return -1;
}

// Does nothing without a 3D view. The redraw is needed for the new blending to show at once.
void CmvToolDefault::ShowInvertedBlending(bool inverted) {
    if (Cmv3DView* view = Get3DView()) {
        view->SetInvertedBlending(inverted);
        view->Redraw(nullptr);
    }
}

// The grid toggles here and has no case in OnKeyUp, so one press and release changes it once.
void CmvToolDefault::OnKeyDown(const CqdToolEvent&) {
    switch (GetMatchedBinding()) {
        case kTab:
            ShowInvertedBlending(true);
            break;
        case kGrid:
            // The preference notifiers it publishes redraw the views.
            if (CqdPreferencesKernel* preferences = CqdApplication::GetPreferencesKernel())
                preferences->ToggleDisplayGrid();
            break;
        default:
            break;
    }
}

void CmvToolDefault::OnKeyUp(const CqdToolEvent&) {
    CmvToolController* controller = GetToolController();
    CmvkKernel* kernel = GetKernel();
    // Only the controller is required for every key; the kernel may be null here, and the cases
    // that use it check it themselves.
    if (!controller) return;
    switch (GetMatchedBinding()) {
        case kTab:
            ShowInvertedBlending(false);
            break;
        case kReturn:
            controller->StitchImage();
            break;
        case kShiftReturn:
            controller->ExecuteCommand(CmosKernel::kUnstitchShotsCommand, true);
            break;
        case kBackspace:
            controller->ExecuteCommand(CmosKernel::kRemoveShotsCommand, true);
            break;
        case kDelete:
            controller->ExecuteCommand(CmvkMerivaneKernel::kDeleteShotsCommand, true);
            break;
        case kEquals:
            controller->ExecuteCommand(CmvkMerivaneKernel::kLookAtCommand, false);
            break;
        case kHighQuality:
            if (kernel) {
                // The returned value is the state after the toggle, and the message is chosen from
                // it.
                const bool on = static_cast<CmosKernel*>(kernel)->ToggleRenderMethod();
                CqxMessagePrompter prompter;
                prompter.Prompt(CqdString(on ? "High quality is now on." : "High quality is now off."), 1, 0, 0, 0);
            }
            break;
        case kLoadOverlays:
            controller->LoadImagesWithMask();
            break;
        case kSwitchOverlays:
            if (kernel) static_cast<CshotKernel*>(kernel)->SwitchOverlayTypes();
            break;
        case kAutoStitch:
            if (kernel) {
                // A Cancel of an earlier computation must not stop this one.
                kernel->EnableContinue();
                // The wait cursor ends before any message box opens, so it covers the computation
                // only.
                CtkApplication::BeginWaitCursor();
                // AutoStitch runs only when PrepareShots succeeds, and only its result 0 counts as
                // failure. When PrepareShots returns false, failed stays false and no reasons are
                // gathered.
                const bool failed = kernel->PrepareShots() && kernel->AutoStitch(kernel->GetSelectedStitch()) == 0;
                CtkApplication::EndWaitCursor();
                // A failed stitch is undone; the box says which shots failed and why.
                CqdString reasons;
                // The separator is added only once there is text before it: reasons "a" and "b"
                // give "a", a line break, then "b". With no reasons the text stays empty and no
                // box appears.
                if (failed)
                    for (const CqdString& reason : kernel->DescribeAutoStitchProblems())
                        reasons += (reasons.IsEmpty() ? CqdString() : CqdString("\n")) + reason;
                if (!reasons.IsEmpty()) CqxMessagePrompter().Prompt(reasons, 1, 0, 1, -1);
            }
            break;
        default:
            break;
    }
}
