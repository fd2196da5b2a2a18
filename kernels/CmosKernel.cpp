/*
 * Links the project's selected stitch to dialogs and menus through CqdDataControl objects. GetData
 * and SetData carry values, passing ids in the output range on to the CmosOutput functions;
 * UpdateCommand reports whether a command is available, and RunCommand carries it out without
 * asking again. Commands on selected shots run inside one action group. Edits in the output dialog
 * collect in m_dialogSettings, which RestoreRenderSettings loads from the project and
 * SaveRenderSettings writes back. m_closePanorama marks close-panorama mode, which narrows the
 * available commands and changes what stitching does.
 */
#include "kernels/CmosKernel.h"

#include <algorithm>

#include "core/CqdDataControl.h"
#include "core/CqdMessageServer.h"
#include "core/CqdPath.h"
#include "core/CqdPreferencesKernel.h"
#include "kernels/CmosKernelNotifiers.h"
#include "output/CmosOutputData.h"
#include "output/CmosOutputSettings.h"
#include "output/CqtPrefsKernel.h"
#include "project/CqdDatabase.h"

namespace {

// Names of the undo groups of the shot commands: the first for one selected shot, the second for
// several.
struct GroupName {
    int32_t command;
    int32_t one;
    int32_t several;
};
// Force Stitch has no row, so RunGroupCommand leaves its group name as constructed. Add and Stitch
// uses the text of stitching one shot in both columns.
constexpr GroupName kGroupNames[] = {
    {CmosKernel::kAddShotsCommand, 5000006, 5000007},        {CmosKernel::kRemoveShotsCommand, 5000008, 5000009},
    {CmosKernel::kStitchShotsCommand, 5000010, 5000011},     {CmosKernel::kUnstitchShotsCommand, 5000012, 5000013},
    {CmosKernel::kPrepareDeletionCommand, 5000014, 5000015}, {CmosKernel::kAddAndStitchCommand, 5000010, 5000010},
};

constexpr int32_t kInitializedText = 5000027;  // "Initialized"
constexpr int32_t kFixedText = 5000028;        // "Fixed"

CqdString Message(int32_t id) { return CqdMessageServer::GetInstance().GetMessage(id); }

// Both overlay mask modes count alike. Such shots may belong to a stitch, but stitching is not
// offered for them, and Add and Stitch adds them without placing them.
bool IsOverlay(const CqdShot* shot) {
    return shot->GetMaskMode() == kMaskOverlay1 || shot->GetMaskMode() == kMaskOverlay2;
}

// Being a member is not the same as being stitched: a member counts as stitched only once its
// stitch index is nonzero.
bool IsMember(const CqdStitch* stitch, int32_t shotId) { return stitch->GetMembers().count(shotId) != 0; }

// State 1 is the item that FillStitchData lists as "Fixed". When both are fixed, Auto Adjust and
// entering close-panorama mode are not offered.
bool BothStatesFixed(const CqdStitch* stitch) {
    return stitch->GetFocalState() == 1 && stitch->GetDistortionState() == 1;
}

}  // namespace

CmosKernel::CmosKernel() = default;

CmosKernel::~CmosKernel() = default;

// The numbers read as three pairs that follow each other without a gap. The message ids used in
// this code, 5000006 to 5000028, fall within the second.
void CmosKernel::RegisterIds() { RegisterIdRanges(5000000, 5000002, 5000003, 5000032, 5000033, 5000055); }

// Takes the first selected stitch however many are selected, which is enough for commands and for
// the dialog defaults. Values go through the stricter TheSelectedStitch. The result is null with
// no project or no selection.
CqdStitch* CmosKernel::GetSelectedStitch() {
    CqdDatabase* database = GetDatabase();
    if (!database) return nullptr;
    CqdDequeIterator<int32_t> selection = database->GetSelection(kStitchElement);
    return selection.IsDone() ? nullptr : database->FindStitch(selection.GetValue());
}

// Copies the ids out, so a command can change the project while it walks the list without
// disturbing a live iterator. With no project the list is empty.
std::vector<int32_t> CmosKernel::SelectedShots() {
    std::vector<int32_t> ids;
    if (CqdDatabase* database = GetDatabase())
        for (CqdDequeIterator<int32_t> it = database->GetSelection(kShotElement); !it.IsDone(); it.Next())
            ids.push_back(it.GetValue());
    return ids;
}

void CmosKernel::SetModified() {
    if (CqdDatabase* database = GetDatabase()) database->SetModified(true);
}

void CmosKernel::PublishStitchChanged() {
    CmosStitchNotifier notifier;
    Publish(notifier);
}

// ---- data ------------------------------------------------------------------------------------

CqdStitch* CmosKernel::TheSelectedStitch() {
    CqdDatabase* database = GetDatabase();
    if (!database) return nullptr;
    CqdDequeIterator<int32_t> selection = database->GetSelection(kStitchElement);
    // Insists on exactly one selected stitch, so a value is never read from, or written to, an
    // arbitrary one of several.
    return selection.GetCount() == 1 ? database->FindStitch(selection.GetValue()) : nullptr;
}

void CmosKernel::GetData(CqdDataControl& control) {
    // Values describe one stitch: with none or several selected the control stays as it came.
    CqdStitch* stitch = TheSelectedStitch();
    if (!stitch) return;
    const int32_t id = control.GetDataId();
    // Both ends of the range belong to the output dialog. Those values do not come from the
    // stitch, yet they too need a single selected one, because the check above comes first.
    if (id >= CmosOutput::kFirstOutputDataId && id <= CmosOutput::kLastOutputDataId)
        FillOutputData(control);
    else
        FillStitchData(stitch, control);
}

void CmosKernel::SetData(CqdDataControl& control) {
    CqdStitch* stitch = TheSelectedStitch();
    if (!stitch) return;
    const int32_t id = control.GetDataId();
    // Must split the ids exactly as GetData does, or a value would be read from one place and
    // written to another.
    if (id >= CmosOutput::kFirstOutputDataId && id <= CmosOutput::kLastOutputDataId)
        ApplyOutputData(control);
    else
        ApplyStitchData(stitch, control);
}

void CmosKernel::FillStitchData(CqdStitch* stitch, CqdDataControl& control) {
    switch (control.GetDataId()) {
        case kFocalId:
        case kDistortionId: {
            const bool focal = control.GetDataId() == kFocalId;
            const double value = focal ? stitch->GetFocal() : stitch->GetDistortion();
            // One shot of the project that disagrees is enough to show no value.
            for (auto it = GetDatabase()->GetShotIterator(); !it.IsDone(); it.Next()) {
                CqdCamera& camera = it.GetValue()->GetCamera();
                // The comparison is exact, which suits values that ApplyStitchData hands to every
                // shot as one and the same number. Returning here leaves the control without a
                // value that some shots do not have.
                if ((focal ? camera.GetFirstFocal() : camera.GetFirstDistortion()) != value) return;
            }
            control.SetDouble(value);
            break;
        }
        case kFocalStateId:
            control.SetSelectedItem(stitch->GetFocalState());
            break;
        case kDistortionStateId:
            control.SetSelectedItem(stitch->GetDistortionState());
            break;
        case kStateListId:
            // The item numbers are the state values themselves, so the selected item can be stored
            // as a state and shown again without translation.
            control.AddItem(0, Message(kInitializedText));
            control.AddItem(1, Message(kFixedText));
            break;
        default:
            break;
    }
}

void CmosKernel::ApplyStitchData(CqdStitch* stitch, CqdDataControl& control) {
    switch (control.GetDataId()) {
        case kFocalId:
        case kDistortionId: {
            // A control without a number, such as an empty field, must not overwrite the shots.
            if (!control.HasDouble()) return;
            ShotValueMap values;
            // The number goes to every shot of the project, not only to members of the stitch.
            // FillStitchData checks the same set, so the new value shows up again only if all of
            // them took it.
            for (auto it = GetDatabase()->GetShotIterator(); !it.IsDone(); it.Next())
                values[it.GetKey()] = control.GetDouble();
            // The quantity that is not being edited is passed as an empty map.
            if (control.GetDataId() == kFocalId)
                ChangeFocalDisto(stitch, values, ShotValueMap());
            else
                ChangeFocalDisto(stitch, ShotValueMap(), values);
            break;
        }
        case kFocalStateId:
            // The states are written straight into the stitch and the project is marked as
            // changed; no action group is opened here.
            stitch->SetFocalState(control.GetSelectedItem());
            SetModified();
            break;
        case kDistortionStateId:
            stitch->SetDistortionState(control.GetSelectedItem());
            SetModified();
            break;
        default:
            break;
    }
}

void CmosKernel::FillOutputData(CqdDataControl& control) {
    // m_conversionSource goes in by address, so filling and applying work on the same object from
    // one call to the next.
    CmosOutput::OutputDataContext context{m_qtPrefsKernel, GetPreferencesKernel(), &m_conversionSource};
    CmosOutput::FillOutputData(m_dialogSettings, control, context);
}

void CmosKernel::ApplyOutputData(CqdDataControl& control) {
    CmosOutput::OutputDataContext context{m_qtPrefsKernel, GetPreferencesKernel(), &m_conversionSource};
    // One edit may affect other settings as well. The call returns the ids that need showing
    // again, and each is refreshed.
    for (int32_t id : CmosOutput::ApplyOutputData(m_dialogSettings, control, context)) RefreshData(id, kRefreshAll);
}

void CmosKernel::RefreshFocalData() {
    RefreshData(kFocalId, kRefreshStandard);
    RefreshData(kDistortionId, kRefreshStandard);
}

// ---- commands --------------------------------------------------------------------------------

bool CmosKernel::IsCommandEnabled(CqdStitch* stitch, int32_t command) {
    // Counts only the shots that are placed, so it can be lower than GetShotCount, which includes
    // members still waiting to be stitched.
    const int stitched = stitch->GetIndexedShotCount();
    switch (command) {
        case kPrepareDeletionCommand:
        case kPrepareExportCommand:
        case kPreparePreviewCommand:
        case kRenderPreviewCommand:
        case kRenderExportCommand:
        case kNoOpCommand:
            return true;
        case kAutoAdjustCommand:
            // Needs at least two stitched shots and at least one of focal length and distortion
            // not fixed.
            return !BothStatesFixed(stitch) && stitched > 1 && !m_closePanorama;
        case kEqualizeCommand:
            return stitch->GetShotCount() > 0 && !m_closePanorama;
        case kResetEqualizationCommand:
            if (m_closePanorama) return false;
            // One member with an equalization function is enough, whether it is stitched or not.
            for (const auto& [id, shot] : stitch->GetMembers())
                if (shot->GetEqualizationFunction()) return true;
            return false;
        case kAddShotsCommand:
        case kRemoveShotsCommand:
        case kStitchShotsCommand:
        case kForceStitchCommand:
        case kUnstitchShotsCommand:
        case kAddAndStitchCommand:
        case kClosePanoramaCommand:
        case kDumpMatchesCommand:
            // These commands go on to the selection rules below the switch; an id not listed at
            // all is refused.
            break;
        default:
            return false;
    }
    // The rules that look at the shot selection: per selected shot, OR-ed. In close-panorama mode
    // only stitching and leaving the mode remain.
    if (m_closePanorama && command != kStitchShotsCommand && command != kClosePanoramaCommand) return false;
    const std::vector<int32_t> selection = SelectedShots();
    const bool single = selection.size() == 1;
    // One qualifying shot enables the command for the whole selection, so RunGroupCommand has to
    // test the shots again. Ids without a shot are passed over, and an empty selection ends in
    // false.
    for (int32_t id : selection) {
        const CqdShot* shot = GetDatabase()->FindShot(id);
        if (!shot) continue;
        const bool member = IsMember(stitch, id);
        const bool isStitched = shot->GetStitchIndex() != 0;
        bool enabled = false;
        switch (command) {
            case kAddShotsCommand:
                enabled = single && !member && !isStitched;
                break;
            // With three members of which one is stitched, that one cannot be removed but the
            // other two can. If it is the only member, it can go.
            case kRemoveShotsCommand:
                // The one stitched shot of a stitch that still has others would leave them placed
                // against nothing.
                enabled = member && !(isStitched && stitched == 1 && stitch->GetShotCount() > 1);
                break;
            case kStitchShotsCommand:
            case kForceStitchCommand:
                // A shot that is already stitched is accepted only in close-panorama mode, where
                // RunGroupCommand hands the work to StitchSelectedShots.
                enabled = single && member && !IsOverlay(shot) && (!isStitched || m_closePanorama);
                break;
            case kUnstitchShotsCommand:
                // The last stitched shot cannot be unstitched by itself, so at least one stays in
                // place.
                enabled = single && member && isStitched && stitched > 1;
                break;
            case kAddAndStitchCommand:
                // Offered only while nothing in the stitch is placed, so the chosen shot becomes
                // the first one.
                enabled = single && stitched == 0;
                break;
            case kClosePanoramaCommand:
                enabled = single && stitched > 1 && !BothStatesFixed(stitch) && isStitched;
                break;
            case kDumpMatchesCommand:
                enabled = stitched > 1;
                break;
        }
        if (enabled) return true;
    }
    return false;
}

void CmosKernel::UpdateCommand(CqdDataControl& control) {
    // Claims the command before anything else, so with no stitch selected it counts as served but
    // stays disabled.
    control.SetUnserved(false);
    control.SetEnabled(false);
    CqdStitch* stitch = GetSelectedStitch();
    if (!stitch) return;
    const int32_t command = control.GetDataId();
    // This command is a toggle, so its control also shows whether the mode is on.
    if (command == kClosePanoramaCommand) control.SetBool(m_closePanorama);
    control.SetEnabled(IsCommandEnabled(stitch, command));
}

void CmosKernel::RunGroupCommand(CqdStitch* stitch, int32_t command) {
    const std::vector<int32_t> selection = SelectedShots();
    if (selection.empty()) return;
    // In close-panorama mode stitching takes its own path and returns before a group is opened
    // here.
    if (command == kStitchShotsCommand && m_closePanorama) {
        StitchSelectedShots(stitch);
        return;
    }
    CqdString name;
    for (const GroupName& group : kGroupNames)
        if (group.command == command) name = Message(selection.size() == 1 ? group.one : group.several);
    // One group spans the whole selection, so undo takes the command back in one step. The loop
    // must not return early, or the group would stay open.
    BeginActionGroup(name);
    CqdDatabase* database = GetDatabase();
    for (int32_t id : selection) {
        // Null for an id the project does not know; the cases that look into the shot test for
        // that first.
        CqdShot* shot = database->FindShot(id);
        switch (command) {
            case kAddShotsCommand:
                if (!IsMember(stitch, id)) AddShotToStitch(stitch, id);
                break;
            case kRemoveShotsCommand:
                if (IsMember(stitch, id)) {
                    // The shot is unstitched while it is still a member, and the count is read
                    // before the removal. Removing all of three members gives counts of 3, 2 and
                    // 1, so the last argument is true only for the final one.
                    UnstitchShot(stitch, id, stitch->GetShotCount() == 1);
                    RemoveShotFromStitch(stitch, id);
                }
                break;
            case kStitchShotsCommand:
                if (shot && IsMember(stitch, id) && shot->GetStitchIndex() == 0) StitchShot(stitch, id);
                break;
            case kUnstitchShotsCommand:
                // The count is read again for each shot, so unstitching stops when a single
                // stitched shot is left.
                if (shot && IsMember(stitch, id) && shot->GetStitchIndex() != 0 && stitch->GetIndexedShotCount() > 1)
                    UnstitchShot(stitch, id, false);
                break;
            case kPrepareDeletionCommand:
                PrepareShotDeletion(stitch, id);
                break;
            case kAddAndStitchCommand:
                AddShotToStitch(stitch, id);
                if (shot && !IsOverlay(shot)) StitchShot(stitch, id);
                break;
            default:
                // Force Stitch: the interactive program's own tools place the shot; the kernel
                // only marks the command in the history with an empty group.
                break;
        }
    }
    EndActionGroup();
}

void CmosKernel::RunCommand(CqdDataControl& control) {
    CqdStitch* stitch = GetSelectedStitch();
    if (!stitch) return;
    switch (const int32_t command = control.GetDataId()) {
        case kAddShotsCommand:
        case kRemoveShotsCommand:
        case kStitchShotsCommand:
        case kForceStitchCommand:
        case kUnstitchShotsCommand:
        case kPrepareDeletionCommand:
        case kAddAndStitchCommand:
            RunGroupCommand(stitch, command);
            break;
        case kAutoAdjustCommand:
            AutoAdjust(stitch);
            break;
        case kClosePanoramaCommand: {
            // The second use of the command leaves the mode by cancelling the action group. The
            // flag flips after that call but before the notifier is built, so listeners hear the
            // new state.
            if (m_closePanorama)
                CancelActionGroup();
            else
                ClosePanorama(stitch);
            m_closePanorama = !m_closePanorama;
            CmosClosePanoramaNotifier notifier(m_closePanorama);
            Publish(notifier);
            break;
        }
        case kEqualizeCommand:
            EqualizeStitch(stitch);
            break;
        case kResetEqualizationCommand:
            ResetStitchEqualization(stitch);
            break;
        case kDumpMatchesCommand: {
            // The diagnostic's two files go beside the project; an unsaved project has no place
            // for them.
            const CqdString directory = CqdGetDirectory(GetDatabase()->GetName());
            // The two shots compared are always numbers 2 and 8, whatever is selected.
            if (!directory.IsEmpty())
                DumpMarkerMatches(MakeElementId(kShotElement, 2), MakeElementId(kShotElement, 8),
                                  directory + CqdString("match1.qd2"), directory + CqdString("match2.qd2"));
            break;
        }
        // PrepareExport and RenderAndExport both take true for the preview and false for the real
        // export.
        case kPrepareExportCommand:
            PrepareExport(false);
            break;
        case kPreparePreviewCommand:
            PrepareExport(true);
            break;
        case kRenderPreviewCommand:
            RenderAndExport(true);
            break;
        case kRenderExportCommand:
            RenderAndExport(false);
            break;
        default:
            break;
    }
}

// ---- the output-settings dialog --------------------------------------------------------------

void CmosKernel::SaveRenderSettings(int32_t groupId) {
    // Calls for another settings group are ignored.
    if (groupId != kRenderSettingsGroupId) return;
    CqdDatabase* database = GetDatabase();
    if (!database) return;
    CqdMerivaneRenderParams& project = database->GetRenderParams();
    // project refers to the settings inside the database, so this assignment replaces them. The
    // directory changes below therefore reach the project's copy but not the dialog's.
    project = m_dialogSettings;
    database->SetModified(true);
    CqdString& directory = project.GetOutputDirectory();
    // An empty directory means the project's folder, never the root of the file system.
    if (directory.IsEmpty()) directory = CqdGetDirectory(database->GetName());
    // The directory is still empty when the project name has none to offer. Adding a slash then
    // would turn it into the root.
    if (!directory.IsEmpty()) {
        const char16_t last = directory[directory.GetLength() - 1];
        // Either kind of slash counts as an ending; otherwise one is added, so pano/out becomes
        // pano/out/ and a file name can follow directly.
        if (last != u'/' && last != u'\\') directory += CqdString("/");
    }
}

void CmosKernel::RestoreRenderSettings(int32_t groupId) {
    if (groupId != kRenderSettingsGroupId) return;
    CqdDatabase* database = GetDatabase();
    if (!database) return;
    // Without the preferences kernel, movies count as unavailable.
    const bool quickTime = m_qtPrefsKernel && m_qtPrefsKernel->IsQuickTimeAvailable();
    CqdMerivaneRenderParams& dialog = m_dialogSettings;
    dialog = database->GetRenderParams();
    // A project set to a movie export falls back to VRML when QuickTime is missing. Only the
    // dialog's copy changes; the project keeps its choice until the settings are saved.
    if ((dialog.exportType == CmosOutput::kExportCylinderMovie || dialog.exportType == CmosOutput::kExportCubeMovie) &&
        !quickTime)
        dialog.exportType = CmosOutput::kExportVrml;

    const CqdString projectName = database->GetName();
    if (dialog.exportType == 0) {
        // A project that never chose an export: the defaults come from its first shot.
        CqdStitch* stitch = GetSelectedStitch();
        // With no shot to learn from, the export type stays 0, so the next call tries again. The
        // remaining steps are skipped.
        if (!stitch || stitch->GetMembers().empty()) return;
        CqdShot* shot = stitch->GetMembers().begin()->second;
        dialog.exportType = quickTime ? CmosOutput::kExportCubeMovie : CmosOutput::kExportVrml;
        dialog.imageFormat = 2;
        dialog.outputDirectory = CqdGetDirectory(projectName);
        dialog.outputName = CqdGetFileTitle(projectName);
        // These values stand when the first frame is of the float type, which is not examined
        // further.
        int channels = 3, bits = 8;
        // From the first frame's header: choosing settings decodes no picture.
        if (const ImageTypeCode type = shot->GetFrameType(); type != ImageTypeFloat) {
            VisitPixelType(type, [&](auto tag) {
                using Traits = CqdPixelTraits<typename decltype(tag)::type>;
                // Alpha is left out of the count: an RGBA16 frame gives 3 channels of 16 bits, a
                // Gray8 frame 1 channel of 8.
                channels = std::min(Traits::kChannels, 3);
                bits = int(sizeof(typename Traits::Channel) * 8);
            });
        }
        dialog.channelCount = channels;
        dialog.bitsPerChannel = bits;
        // The width has to be set before the settings are normalized, so that they are normalized
        // as a complete set.
        dialog.outputWidth = dialog.referenceWidth;
        NormalizeRenderSettings(dialog);
    }
    if (dialog.outputDirectory.IsEmpty()) dialog.outputDirectory = CqdGetDirectory(projectName);
    if (m_qtPrefsKernel) m_qtPrefsKernel->ReloadMovieSettings();
    SetOutputWidth(dialog, dialog.outputWidth);
    RefreshData(CmosOutput::kOutputNameId, kRefreshStandard);
}

// ---- output settings -------------------------------------------------------------------------

CqdString CmosKernel::GetOutputFileName(const CqdMerivaneRenderParams& settings, int32_t kind, int32_t face) {
    // The rules live in CmosOutput; this method and its neighbours down to WidthToSizePercent only
    // pass the call on.
    return CmosOutput::GetOutputFileName(settings, kind, face);
}

void CmosKernel::NormalizeRenderSettings(CqdMerivaneRenderParams& settings) {
    CmosOutput::NormalizeRenderSettings(settings);
}

double CmosKernel::GetOutputAspect(const CqdMerivaneRenderParams& settings) {
    return CmosOutput::GetOutputAspect(settings);
}

void CmosKernel::SetOutputWidth(CqdMerivaneRenderParams& settings, int32_t width) {
    CmosOutput::SetOutputWidth(settings, width);
}

void CmosKernel::SetOutputHeight(CqdMerivaneRenderParams& settings, int32_t height) {
    CmosOutput::SetOutputHeight(settings, height);
}

int32_t CmosKernel::SizePercentToWidth(double percent) { return CmosOutput::SizePercentToWidth(percent); }

double CmosKernel::WidthToSizePercent(double width) { return CmosOutput::WidthToSizePercent(width); }

CqdMerivaneRenderParams CmosKernel::SetReferenceCamera(int32_t width, int32_t height,
                                                       const CqdCameraParameters& camera) {
    CqdDatabase* database = GetDatabase();
    if (!database) return CqdMerivaneRenderParams();
    // Works on the project's own settings, not on the dialog's copy, and hands back a copy of the
    // result. With no project, nothing is stored and default settings are returned.
    CmosOutput::SetReferenceCamera(database->GetRenderParams(), width, height, camera);
    return database->GetRenderParams();
}

// Switches the project between methods 0 and 1 and tells whether 1 is now in use. A value other
// than 0 goes back to 0. With no project the answer is false, just as after a switch to 0.
bool CmosKernel::ToggleRenderMethod() {
    CqdDatabase* database = GetDatabase();
    if (!database) return false;
    int32_t& method = database->GetRenderParams().renderMethod;
    method = method == 0 ? 1 : 0;
    return method == 1;
}

int32_t CmosKernel::GetStitchShotCount(const CqdStitch* stitch) const { return stitch ? stitch->GetShotCount() : 0; }

// Counts one step for each member, stitched or not; a null stitch has none.
int64_t CmosKernel::CountEqualizeSteps(const CqdStitch* stitch) const { return stitch ? stitch->GetShotCount() : 0; }
