#include "kernels/CshotKernel.h"

#include <climits>
#include <cmath>
#include <utility>

#include "core/CqdDataControl.h"
#include "core/CqdDataRejectedNotifier.h"
#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdMessageServer.h"
#include "core/CqdShotNotFoundNotifier.h"
#include "kernels/CqdShotNotifier.h"
#include "kernels/CshotKernelActions.h"
#include "project/CqdCameraDevice.h"
#include "project/CqdDatabase.h"
#include "project/CqdProjectFile.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"

namespace {

constexpr int32_t kInconsistentDataMessage = 4000000;
constexpr int32_t kDeleteShotName = 4000001;
constexpr int32_t kUndefinedMessage = 4000002;
constexpr int32_t kFirstStateMessage = 4000003;  // "Known", "Fixed", "Initialized"
constexpr int32_t kFirstTransformationMessage = 4000014;
constexpr int32_t kTransformationChangeName = 4000013;
constexpr int32_t kFocalLengthName = 6000011;
constexpr double kInchesPerMillimetre = 0.03937007874015748;
// The marker set and frame of the markers placed on locators.
constexpr int32_t kFineMarkerSet = 4;
constexpr int32_t kMarkerFrame = 0;

CqdString Message(int32_t id) { return CqdMessageServer::GetInstance().GetMessage(id); }

// The three parameter states in the order of their messages: 0 "Known", 2 "Fixed", 1 "Initialized".
void AddStateItems(CqdDataControl& control) {
    const int32_t keys[3] = {0, 2, 1};
    for (int i = 0; i < 3; ++i) control.AddItem(keys[i], Message(kFirstStateMessage + i));
}

// The values the property pages edit as doubles, each with the message that names it in a
// refusal. The focal length and the pixel aspect divide image coordinates and must be above 0; the
// others may be any finite number.
struct ValueRule {
    int32_t dataId;
    int32_t nameMessage;
    bool positive;
};
constexpr ValueRule kValueRules[] = {
    {CshotKernel::kCentreId, 4000020, false},          // "Camera Center"
    {CshotKernel::kPrincipalPointId, 4000021, false},  // "Principal Point"
    {CshotKernel::kRotationId, 4000022, false},        // "Rotation"
    {CshotKernel::kFrameFocalId, kFocalLengthName, true},
    {CshotKernel::kFrameAspectId, 4000023, true},       // "Pixel Aspect"
    {CshotKernel::kFrameDistortionId, 4000024, false},  // "Distortion"
};

}  // namespace

CshotKernel::CshotKernel() = default;

CshotKernel::~CshotKernel() = default;

void CshotKernel::RegisterIds() { RegisterIdRanges(4000000, 4000007, 4000008, 4000064, 4000065, 4000076); }

// ---- selection ----

std::vector<int32_t> CshotKernel::SelectedShotIds() {
    std::vector<int32_t> ids;
    CqdDatabase* database = GetDatabase();
    if (!database) return ids;
    for (CqdDequeIterator<int32_t> it = database->GetSelection(kShotElement); !it.IsDone(); it.Next())
        ids.push_back(it.GetValue());
    return ids;
}

CqdShot* CshotKernel::SingleSelectedShot() {
    CqdDatabase* database = GetDatabase();
    if (!database) return nullptr;
    CqdDequeIterator<int32_t> it = database->GetSelection(kShotElement);
    return it.GetCount() == 1 ? database->FindShot(it.GetValue()) : nullptr;
}

CqdCameraDevice* CshotKernel::SingleSelectedDevice() {
    CqdDatabase* database = GetDatabase();
    if (!database) return nullptr;
    CqdDequeIterator<int32_t> it = database->GetSelection(kCameraDeviceElement);
    return it.GetCount() == 1 ? database->FindCameraDevice(it.GetValue()) : nullptr;
}

CqdCameraDevice* CshotKernel::DeviceOfShot(CqdShot& shot) {
    CqdDatabase* database = GetDatabase();
    return database ? database->FindCameraDevice(shot.GetCamera().GetDeviceId()) : nullptr;
}

void CshotKernel::RefreshRange(int32_t first, int32_t last) {
    for (int32_t id = first; id <= last; ++id) Refresh(id);
}

void CshotKernel::Prompt(int32_t messageId) {
    CqdMessagePromptNotifier prompt;
    prompt.SetText(Message(messageId));
    prompt.SetIcon(CqdMessagePromptNotifier::IconInformation);
    prompt.SetButtons(CqdMessagePromptNotifier::ButtonsOk);
    prompt.SetAnswer(CqdMessagePromptNotifier::AnswerOk);
    Publish(prompt);
}

bool CshotKernel::AcceptDouble(const CqdDataControl& control) {
    for (const ValueRule& rule : kValueRules) {
        if (rule.dataId != control.GetDataId()) continue;
        const double value = control.GetDouble();
        if (std::isfinite(value) && (!rule.positive || value > 0)) return true;
        const CqdString name = Message(rule.nameMessage);
        CqdDataRejectedNotifier rejected(control);
        // Infinity and NaN are no numbers to compute with, whatever the value's bounds.
        if (std::isfinite(value))
            rejected.SetDoubleMinimumMessage(name, 0);
        else
            rejected.SetNotANumberMessage(name);
        Publish(rejected);
        return false;
    }
    return true;
}

// ---- data ids ----

void CshotKernel::GetData(CqdDataControl& control) {
    CqdDatabase* database = GetDatabase();
    if (!database || (!database->HasSelection(kShotElement) && !database->HasSelection(kCameraDeviceElement))) return;
    const int32_t id = control.GetDataId();
    if (id >= kCentreId && id <= kFrameDistortionId)
        FillCameraFrameData(control);
    else if (id == kMaskModeId || id == kMaskPathId)
        FillMaskData(control);
    else if (id >= kFilmBackStateId && id <= kDistortionId)
        FillCameraDeviceData(control);
    else
        FillShotData(control);
}

void CshotKernel::SetData(CqdDataControl& control) {
    CqdDatabase* database = GetDatabase();
    if (!database || (!database->HasSelection(kShotElement) && !database->HasSelection(kCameraDeviceElement))) return;
    const int32_t id = control.GetDataId();
    if (id >= kCentreId && id <= kFrameDistortionId)
        ApplyCameraFrameData(control);
    else if (id == kMaskModeId || id == kMaskPathId)
        ApplyMaskData(control);
    else if (id >= kFilmBackStateId && id <= kDistortionId)
        ApplyCameraDeviceData(control);
    else
        ApplyShotData(control);
}

void CshotKernel::FillCameraFrameData(CqdDataControl& control) {
    CqdShot* shot = SingleSelectedShot();
    CqdCameraParameters frame;
    if (!shot || !shot->GetCamera().GetParameters(frame, GetDatabase()->GetCurrentFrame())) return;
    const bool unstitched = shot->GetStitchIndex() == 0;
    const int32_t index = control.GetParam();
    switch (control.GetDataId()) {
        case kCentreId:
            if (index < 0 || index > 2) return;
            control.SetDouble(m_position[index]);
            control.SetEnabled(false);
            break;
        case kPrincipalPointId:
            if (index < 0 || index > 1) return;
            control.SetDouble(m_principalPoint[index]);
            control.SetEnabled(false);
            break;
        case kRotationId:
            if (index < 0 || index > 8) return;
            control.SetDouble(m_rotation(index / 3, index % 3));
            control.SetEnabled(unstitched);
            break;
        case kFrameFocalId:
            control.SetDouble(frame.focal);
            control.SetEnabled(unstitched);
            break;
        case kFrameAspectId:
            control.SetDouble(frame.aspect);
            control.SetEnabled(unstitched);
            break;
        case kFrameDistortionId:
            control.SetDouble(frame.distortion);
            control.SetEnabled(unstitched);
            break;
        default:
            break;
    }
}

void CshotKernel::ApplyCameraFrameData(CqdDataControl& control) {
    CqdShot* shot = SingleSelectedShot();
    const int32_t frameNumber = GetDatabase()->GetCurrentFrame();
    CqdCameraParameters frame;
    if (!shot || !shot->GetCamera().GetParameters(frame, frameNumber)) return;
    const int32_t index = control.GetParam();
    const int32_t id = control.GetDataId();
    // An index outside the buffer is not a value of this id.
    if ((id == kCentreId && (index < 0 || index > 2)) || (id == kPrincipalPointId && (index < 0 || index > 1)) ||
        (id == kRotationId && (index < 0 || index > 8)))
        return;
    if (!AcceptDouble(control)) return;
    const double value = control.GetDouble();
    switch (id) {
        case kCentreId:
            m_position[index] = value;
            break;
        case kPrincipalPointId:
            m_principalPoint[index] = value;
            break;
        case kRotationId:
            m_rotation(index / 3, index % 3) = value;
            break;
        case kFrameFocalId:
            frame.focal = value;
            ChangeShotCamera(shot->GetElementId(), frameNumber, frame);
            break;
        case kFrameAspectId:
            frame.aspect = value;
            ChangeShotCamera(shot->GetElementId(), frameNumber, frame);
            break;
        case kFrameDistortionId:
            frame.distortion = value;
            ChangeShotCamera(shot->GetElementId(), frameNumber, frame);
            break;
        default:
            break;
    }
}

void CshotKernel::FillMaskData(CqdDataControl& control) {
    CqdShot* shot = SingleSelectedShot();
    if (!shot) return;
    if (control.GetDataId() == kMaskModeId) {
        control.SetSelectedItem(m_maskMode);
        // A stitched shot cannot become an overlay: the radio buttons of modes 2 and 3 are off.
        const int32_t mode = control.GetParam();
        control.SetEnabled(!(shot->GetStitchIndex() != 0 && (mode == kMaskOverlay1 || mode == kMaskOverlay2)));
    } else {
        control.SetString(m_maskPath.IsEmpty() ? Message(kUndefinedMessage) : m_maskPath);
        control.SetEnabled(m_maskMode == kMaskSameSize);
    }
}

void CshotKernel::ApplyMaskData(CqdDataControl& control) {
    if (!SingleSelectedShot()) return;
    if (control.GetDataId() == kMaskModeId) {
        m_maskMode = control.GetParam();
        Refresh(kMaskPathId);
    } else {
        m_maskPath = control.GetString();
    }
}

void CshotKernel::FillCameraDeviceData(CqdDataControl& control) {
    const int32_t id = control.GetDataId();
    switch (id) {
        case kFilmBackStateListId:
        case kFieldOfViewStateListId:
        case kDistortionStateListId:
            AddStateItems(control);
            return;
        default:
            break;
    }
    const CqdCameraDevice* device = SingleSelectedDevice();
    if (!device) return;
    switch (id) {
        case kFilmBackStateId:
            control.SetSelectedItem(device->GetFilmBackState());
            break;
        case kFilmBackWidthId:
            control.SetDouble(device->GetFilmBackWidth());
            break;
        case kFilmBackHeightId:
            control.SetDouble(device->GetFilmBackHeight());
            break;
        case kFilmBackAspectId:
            if (device->GetFilmBackHeight() != 0) control.SetDouble(device->GetFilmBackAspect());
            break;
        case kFieldOfViewStateId:
            control.SetSelectedItem(device->GetFieldOfViewState());
            break;
        case kDistortionStateId:
            control.SetSelectedItem(device->GetDistortionState());
            break;
        default:
            // The field of view and the distortion are shown by the application kernel's ids.
            break;
    }
}

void CshotKernel::ApplyCameraDeviceData(CqdDataControl&) {}

void CshotKernel::FillShotData(CqdDataControl& control) {
    const int32_t id = control.GetDataId();
    CqdDatabase* database = GetDatabase();
    if (id == kTransformationListId) {
        for (int32_t code = 0; code < 6; ++code) control.AddItem(code, Message(kFirstTransformationMessage + code));
        return;
    }
    if (id == kUnitsListId) {
        control.AddItem(0, CqdString("mm"));
        control.AddItem(1, CqdString("inch"));
        return;
    }
    CqdShot* shot = SingleSelectedShot();
    if (id == kShotIdId) {
        control.SetInt(shot ? shot->GetElementId() : -1);
        return;
    }
    if (!shot) return;
    CqdCamera& camera = shot->GetCamera();
    switch (id) {
        case kImageWidthId:
            control.SetInt(shot->GetWidth());
            control.SetVisible(true);
            break;
        case kImageHeightId:
            control.SetInt(shot->GetHeight());
            control.SetVisible(true);
            break;
        case kImageAspectId:
            if (shot->GetHeight() != 0) control.SetDouble(double(shot->GetWidth()) / shot->GetHeight());
            break;
        case kTransformationId:
            control.SetSelectedItem(shot->GetViewUp());
            break;
        case kFilePatternId:
            control.SetString(shot->GetPattern());
            control.SetVisible(true);
            break;
        case kTfFlagId:
            control.SetBool(shot->GetTfFlag());
            break;
        case kDeviceId:
            control.SetSelectedItem(camera.GetDeviceId());
            break;
        case kDeviceListId:
            for (auto it = database->GetCameraDeviceIterator(); !it.IsDone(); it.Next())
                control.AddItem(it.GetKey(), it.GetValue()->GetName());
            break;
        case kZId:
            control.SetDouble(shot->GetZ());
            break;
        case kFirstCentreXId:
        case kFirstCentreXId + 1:
        case kFirstCentreZId:
            control.SetDouble(camera.GetFirstPosition()[id - kFirstCentreXId]);
            control.SetVisible(true);
            break;
        case kFirstDistortionId:
            control.SetDouble(camera.GetFirstDistortion());
            control.SetVisible(true);
            break;
        case kFocalInUnitsId: {
            // The height of the shot's images: its sequence's, or the one stored with the shot
            // when the files are missing.
            const CqdImageSequence* sequence = shot->GetImageSequence();
            const int32_t height =
                sequence && sequence->IsOpen() && sequence->GetHeight() > 0 ? sequence->GetHeight() : shot->GetHeight();
            const CqdCameraDevice* device = DeviceOfShot(*shot);
            if (!device || height <= 0) break;
            double focal = camera.GetFirstFocal() * camera.GetFirstAspect() * device->GetFilmBackHeight() / height;
            if (!m_millimetres) focal *= kInchesPerMillimetre;
            control.SetDouble(focal);
            control.SetVisible(true);
            break;
        }
        case kUnitsId:
            control.SetSelectedItem(m_millimetres ? 0 : 1);
            break;
        case kFirstAspectId:
            control.SetDouble(camera.GetFirstAspect());
            control.SetVisible(true);
            break;
        case kPrincipalPointXRatioId:
            if (shot->GetWidth() == 0) break;
            control.SetDouble(camera.GetFirstPrincipalPoint().x / shot->GetWidth());
            control.SetVisible(true);
            break;
        case kPrincipalPointYRatioId:
            if (shot->GetHeight() == 0) break;
            control.SetDouble(camera.GetFirstPrincipalPoint().y / shot->GetHeight());
            control.SetVisible(true);
            break;
        case kAngleXId:
        case kAngleXId + 1:
        case kAngleZId:
            control.SetDouble(ProjectAnglesFromRotation(camera.GetFirstRotation())[id - kAngleXId]);
            control.SetVisible(true);
            break;
        case kMarkerId: {
            // Without a marker of the selected locator on the shot nothing is shown.
            const int32_t keys[4] = {kFineMarkerSet, kMarkerFrame, shot->GetElementId(), m_selectedLocator};
            if (const CqdMarker* marker = database->GetMarkerDatabase().FindValue(keys))
                control.SetDouble(control.GetParam() == 0 ? marker->x : marker->y);
            break;
        }
        case kLocatorListId: {
            // The shot's markers that stand on a locator; feature points share the marker set but
            // name no locator.
            control.ClearItems();
            const int32_t keys[4] = {kFineMarkerSet, kMarkerFrame, shot->GetElementId(), INT_MIN};
            for (CqdMarkerCursor c = database->GetMarkerDatabase().GetCursor(keys[0], keys[1], keys[2], keys[3]);
                 c.IsValid(); c.Next()) {
                const int32_t locatorId = c.GetKey(kMarkerIdKey);
                if (const CqdLocator* locator = database->FindLocator(locatorId))
                    control.AddItem(locatorId, locator->GetName());
            }
            break;
        }
        case kSelectedLocatorId:
            control.SetSelectedItem(m_selectedLocator);
            break;
        default:
            break;
    }
}

void CshotKernel::ApplyShotData(CqdDataControl& control) {
    CqdShot* shot = SingleSelectedShot();
    if (!shot) return;
    switch (control.GetDataId()) {
        case kTransformationId:
            ChangeTransformation(control.GetSelectedItem());
            break;
        case kTfFlagId:
            shot->SetTfFlag(control.GetBool());
            // The flag is saved with the project.
            GetDatabase()->SetModified(true);
            break;
        case kUnitsId:
            m_millimetres = control.GetSelectedItem() == 0;
            Refresh(kFocalInUnitsId);
            break;
        case kSelectedLocatorId:
            m_selectedLocator = control.GetSelectedItem();
            Refresh(kMarkerId);
            Refresh(kMarkerUnusedId);
            break;
        default:
            break;
    }
}

// ---- groups ----

void CshotKernel::ResetGroup(int32_t groupId) {
    CqdShot* shot = SingleSelectedShot();
    if (!shot) return;
    CqdCameraParameters frame;
    const bool hasFrame = shot->GetCamera().GetParameters(frame, GetDatabase()->GetCurrentFrame());
    switch (groupId) {
        case kRotationGroup:
            if (hasFrame) m_rotation = frame.rotation;
            break;
        case kPositionGroup:
            if (hasFrame) m_position = frame.centre;
            break;
        case kPrincipalPointGroup:
            if (hasFrame) {
                m_principalPoint[0] = frame.principalPointX;
                m_principalPoint[1] = frame.principalPointY;
            }
            break;
        case kMaskGroup:
            m_maskMode = shot->GetMaskMode();
            m_maskPath = shot->GetMaskPattern();
            break;
        default:
            break;
    }
}

void CshotKernel::ApplyGroup(int32_t groupId) {
    CqdDatabase* database = GetDatabase();
    if (!database || !database->HasSelection(kShotElement)) return;
    const int32_t frameNumber = database->GetCurrentFrame();
    // The walk stops at the first shot that already holds the buffer: the pages apply what the
    // user edited, and shots beyond that one are taken to agree.
    for (int32_t shotId : SelectedShotIds()) {
        CqdShot* shot = database->FindShot(shotId);
        if (!shot) break;
        if (groupId == kMaskGroup) {
            if (shot->GetMaskMode() == m_maskMode && shot->GetMaskPattern() == m_maskPath) break;
            if (m_maskMode == kMaskSameSize && m_maskPath.IsEmpty()) {
                Prompt(kInconsistentDataMessage);
                break;
            }
            ChangeOverlay(shotId, m_maskMode, m_maskPath);
            continue;
        }
        CqdCameraParameters frame;
        if (!shot->GetCamera().GetParameters(frame, frameNumber)) break;
        bool equal = false;
        switch (groupId) {
            case kRotationGroup:
                equal = frame.rotation == m_rotation;
                frame.rotation = m_rotation;
                break;
            case kPositionGroup:
                equal = frame.centre == m_position;
                frame.centre = m_position;
                break;
            case kPrincipalPointGroup:
                equal = frame.principalPointX == m_principalPoint[0] && frame.principalPointY == m_principalPoint[1];
                frame.principalPointX = m_principalPoint[0];
                frame.principalPointY = m_principalPoint[1];
                break;
            default:
                return;
        }
        if (equal) break;
        ChangeShotCamera(shotId, frameNumber, frame);
    }
}

// ---- commands ----

void CshotKernel::RunCommand(CqdDataControl& control) {
    CqdDatabase* database = GetDatabase();
    if (!database) return;
    const int32_t id = control.GetDataId();
    if (id == kDeleteShotsCommand) {
        const std::vector<int32_t> selected = SelectedShotIds();
        const std::set<int32_t> ids(selected.begin(), selected.end());
        if (ids.empty()) return;
        BeginActionGroup(Message(kDeleteShotName));
        for (int32_t shotId : ids) DeleteShot(shotId);
        EndActionGroup();
    } else if (id == kReloadImagesCommand) {
        for (int32_t shotId : SelectedShotIds()) {
            CqdShot* shot = database->FindShot(shotId);
            if (!shot) continue;
            if (CqdImageSequence* sequence = shot->GetImageSequence()) sequence->FlushFrames();
            ReopenShotSource(shot);
        }
    } else if (id >= kFirstTransformationCommand && id <= kLastTransformationCommand) {
        ChangeTransformation(id - kFirstTransformationCommand);
    }
}

void CshotKernel::UpdateCommand(CqdDataControl& control) {
    CqdDatabase* database = GetDatabase();
    if (!database) return;
    const int32_t id = control.GetDataId();
    const std::vector<int32_t> selected = SelectedShotIds();
    if (id == kDeleteShotsCommand) {
        bool enabled = false;
        for (int32_t shotId : selected) {
            const CqdShot* shot = database->FindShot(shotId);
            enabled = enabled || (shot && shot->GetStitchIndex() == 0);
        }
        control.SetEnabled(enabled);
    } else if (id == kReloadImagesCommand) {
        control.SetEnabled(true);
    } else if (id >= kFirstTransformationCommand && id <= kLastTransformationCommand) {
        const int32_t code = id - kFirstTransformationCommand;
        bool all = !selected.empty();
        for (int32_t shotId : selected) {
            const CqdShot* shot = database->FindShot(shotId);
            all = all && shot && shot->GetViewUp() == code;
        }
        control.SetEnabled(!selected.empty());
        control.SetBool(all);
    }
}

// ---- recording operations ----

int32_t CshotKernel::AddShot(std::unique_ptr<CqdShot> shot) {
    if (!shot) return -1;
    m_lastAddedId = -1;
    DoAction(new CshotAddShotAction(*this, std::move(shot)), false);
    return m_lastAddedId;
}

void CshotKernel::DeleteShot(int32_t shotId) { DoAction(new CshotDeleteShotAction(*this, shotId), false); }

void CshotKernel::ChangeShotCamera(int32_t shotId, int32_t frame, const CqdCameraParameters& parameters) {
    DoAction(new CshotChangeCameraAction(*this, frame, CameraMap{{shotId, parameters}}, true), false);
}

void CshotKernel::ChangeShotCameras(const std::set<int32_t>& shotIds, bool record) {
    CqdDatabase* database = GetDatabase();
    if (!database) return;
    const int32_t frame = database->GetCurrentFrame();
    // The first Do applies the cameras as they are: nothing moves until the first update.
    CameraMap current;
    for (int32_t id : shotIds) {
        CqdShot* shot = database->FindShot(id);
        CqdCameraParameters parameters;
        if (shot && shot->GetCamera().GetParameters(parameters, frame)) current.emplace(id, parameters);
    }
    auto* action = new CshotChangeCameraAction(*this, frame, std::move(current), record);
    action->SetPending();
    DoAction(action, false);
}

bool CshotKernel::UpdatePendingCameraChange(const CameraMap& parameters) {
    auto* action = dynamic_cast<CshotChangeCameraAction*>(GetPendingAction());
    if (!action) return false;
    action->SetParameters(parameters);
    DoAction(action, false);
    return true;
}

bool CshotKernel::EndCameraChange(bool commit) {
    if (!dynamic_cast<CshotChangeCameraAction*>(GetPendingAction())) return false;
    if (commit)
        CommitPendingAction();
    else
        CancelPendingAction();
    return true;
}

void CshotKernel::ChangeOverlay(int32_t shotId, int32_t maskMode, const CqdString& maskPath) {
    DoAction(new CshotChangeOverlayAction(*this, shotId, maskMode, maskPath), false);
}

void CshotKernel::SwitchOverlayTypes() {
    CqdDatabase* database = GetDatabase();
    if (!database) return;
    BeginActionGroup(CqdString("Switch Overlay Types"));
    for (int32_t shotId : SelectedShotIds()) {
        const CqdShot* shot = database->FindShot(shotId);
        if (!shot) continue;
        if (shot->GetMaskMode() == kMaskOverlay1)
            ChangeOverlay(shotId, kMaskOverlay2, CqdString());
        else if (shot->GetMaskMode() == kMaskOverlay2)
            ChangeOverlay(shotId, kMaskOverlay1, CqdString());
    }
    EndActionGroup();
    CqdShotOverlayChangeNotifier switched;
    Publish(switched);
}

void CshotKernel::ChangeFilmBack(int32_t deviceId, int32_t state, double width, double height) {
    DoAction(new CshotChangeFilmBackInfoAction(*this, deviceId, state, width, height), false);
}

void CshotKernel::ChangeFieldOfView(int32_t deviceId, int32_t state, double degrees) {
    DoAction(new CshotChangeFocalInfoAction(*this, deviceId, state, degrees), false);
}

void CshotKernel::ChangeDistortion(int32_t deviceId, int32_t state, double value) {
    DoAction(new CshotChangeDistoInfoAction(*this, deviceId, state, value), false);
}

void CshotKernel::ChangeTransformation(int32_t code) {
    BeginActionGroup(Message(kTransformationChangeName));
    for (int32_t shotId : SelectedShotIds()) ChangeShotTransformation(shotId, code);
    EndActionGroup();
}

void CshotKernel::ChangeShotTransformation(int32_t shotId, int32_t code) {
    DoAction(new CshotChangeTransformationAction(*this, shotId, code), false);
}

// ---- applying operations ----

int32_t CshotKernel::ApplyAddShot(std::unique_ptr<CqdShot>& shot, int32_t shotId) {
    CqdDatabase* database = GetDatabase();
    if (!database || !shot) return -1;
    if (shotId == -1)
        shotId = database->AddShot(shot);
    else if (!database->AddShotWithId(shot, shotId))
        shotId = -1;
    if (shotId == -1) return -1;
    m_lastAddedId = shotId;
    CqdAddShotNotifier added(shotId);
    Publish(added);
    return shotId;
}

std::unique_ptr<CqdShot> CshotKernel::ReleaseShot(int32_t shotId) {
    CqdDatabase* database = GetDatabase();
    // The database reads -1 as its first shot; no caller means that.
    if (!database || shotId == -1) return nullptr;
    std::unique_ptr<CqdShot> shot = database->RemoveShot(shotId);
    if (!shot) return nullptr;
    CqdReleaseShotNotifier released(shotId);
    Publish(released);
    return shot;
}

void CshotKernel::ApplyShotCamera(int32_t shotId, int32_t frame, const CqdCameraParameters& parameters) {
    CqdDatabase* database = GetDatabase();
    CqdShot* shot = database ? database->FindShot(shotId) : nullptr;
    if (!shot) return;
    shot->GetCamera().SetParameters(parameters, frame);
    RefreshRange(kCentreId, kFrameDistortionId);
    database->SetModified(true);
    CqdShotCameraChangeNotifier changed(false);
    Publish(changed);
}

void CshotKernel::ApplyOverlay(int32_t shotId, int32_t maskMode, const CqdString& maskPath) {
    CqdDatabase* database = GetDatabase();
    CqdShot* shot = database ? database->FindShot(shotId) : nullptr;
    if (!shot) return;
    shot->SetMaskMode(maskMode);
    shot->SetMaskSource(maskPath);
    Refresh(kMaskModeId);
    Refresh(kMaskPathId);
    database->SetModified(true);
}

void CshotKernel::ApplyFilmBack(int32_t deviceId, int32_t state, double width, double height) {
    CqdDatabase* database = GetDatabase();
    CqdCameraDevice* device = database ? database->FindCameraDevice(deviceId) : nullptr;
    if (!device) return;
    device->SetFilmBack(state, width, height);
    // Devices are saved with the project.
    database->SetModified(true);
    Refresh(kFilmBackStateId);
    RefreshRange(kFilmBackWidthId, kFilmBackAspectId);
}

void CshotKernel::ApplyFieldOfView(int32_t deviceId, int32_t state, double degrees) {
    CqdDatabase* database = GetDatabase();
    CqdCameraDevice* device = database ? database->FindCameraDevice(deviceId) : nullptr;
    if (!device) return;
    device->SetFieldOfView(state, degrees);
    database->SetModified(true);
    Refresh(kFieldOfViewStateId);
    Refresh(kFieldOfViewId);
}

void CshotKernel::ApplyDistortion(int32_t deviceId, int32_t state, double value) {
    CqdDatabase* database = GetDatabase();
    CqdCameraDevice* device = database ? database->FindCameraDevice(deviceId) : nullptr;
    if (!device) return;
    device->SetDistortion(state, value);
    database->SetModified(true);
    Refresh(kDistortionStateId);
    Refresh(kDistortionId);
}

void CshotKernel::ApplyTransformation(int32_t shotId, int32_t code) {
    CqdDatabase* database = GetDatabase();
    CqdShot* shot = database ? database->FindShot(shotId) : nullptr;
    if (!shot) return;
    CqdShotTransformationChangeNotifier changed(shotId, shot->GetViewUp());
    shot->SetViewUp(code);
    // The code is saved with the project.
    database->SetModified(true);
    Publish(changed);
}

// ---- image sources ----

bool CshotKernel::CheckShotSource(CqdImageSequence* sequence, CqdString& pattern) {
    if (!sequence) return true;
    if (sequence->GetFrame(sequence->GetFirstFrame())) return true;
    // The sequence names its own frame files, so a "%" in a file name is never taken as a
    // conversion.
    CqdString missing = sequence->GetFrameFileName(sequence->GetFirstFrame());
    if (missing.IsEmpty()) missing = pattern;
    CqdShotNotFoundNotifier notFound(missing);
    Publish(notFound);
    pattern = notFound.IsFound() ? notFound.GetPath() : CqdString();
    return false;
}

bool CshotKernel::ReopenShotSource(CqdShot* shot) {
    if (!shot) return false;
    CqdString pattern = shot->GetPattern();
    if (CheckShotSource(shot->GetImageSequence(), pattern)) return true;
    if (pattern.IsEmpty()) return false;
    shot->SetImageSource(pattern, shot->GetSourceKind(), shot->GetFirstFrame(), shot->GetLastFrame(),
                         shot->GetFrameStep());
    if (CqdDatabase* database = GetDatabase()) database->SetModified(true);
    CqdImageSequence* sequence = shot->GetImageSequence();
    if (!sequence || !sequence->GetFrame(sequence->GetFirstFrame())) return false;
    CqdShotSequenceChangeNotifier changed(shot->GetElementId());
    Publish(changed);
    return true;
}

void CshotKernel::ForgetShot(int32_t shotId) {
    CqdDatabase* database = GetDatabase();
    for (auto it = database->GetStitchIterator(); !it.IsDone(); it.Next()) {
        CqdStitch* stitch = it.GetValue();
        stitch->GetMembers().erase(shotId);
        CqdStitch::Links& links = stitch->GetLinks();
        links.erase(shotId);
        for (auto& [from, to] : links) to.erase(shotId);
    }
    // Every (set, frame) under which the shot has markers, then each of them removed whole.
    CqdMarkerDatabase& markers = database->GetMarkerDatabase();
    std::set<std::pair<int32_t, int32_t>> places;
    for (int32_t p = 0; p < markers.GetCount(); ++p) {
        int32_t keys[4];
        markers.GetKeysAt(p, keys);
        if (keys[kMarkerShotKey] == shotId) places.emplace(keys[kMarkerSetKey], keys[kMarkerFrameKey]);
    }
    for (const auto& [set, frame] : places) {
        const int32_t keys[4] = {set, frame, shotId, INT_MIN};
        markers.RemoveAll(kMarkerIdKey, keys);
    }
    markers.RemoveShotIdRange(shotId);
}

void CshotKernel::RemoveShotsWithMissingImages() {
    CqdDatabase* database = GetDatabase();
    if (!database) return;
    // The ids first: reopening asks subscribers, which may change the project meanwhile.
    std::vector<int32_t> ids;
    for (auto it = database->GetShotIterator(); !it.IsDone(); it.Next()) ids.push_back(it.GetKey());
    std::vector<int32_t> missing;
    for (int32_t id : ids) {
        CqdShot* shot = database->FindShot(id);
        if (shot && !ReopenShotSource(shot)) missing.push_back(id);
    }
    if (missing.empty()) return;
    database->SetModified(true);
    for (int32_t id : missing) {
        // No stitch, marker or range may keep naming a shot that is gone.
        ForgetShot(id);
        database->RemoveShot(id);
    }
}
