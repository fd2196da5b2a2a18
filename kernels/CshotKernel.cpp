/*
 * Serves the shot kernel's data ids and commands and carries out changes to shots and camera
 * devices. GetData and SetData build a short-lived view of the current selection, ask it whether
 * the id has a value now, and hand the control to one static table of rows. Changes that can be
 * undone run the other way: a Change method wraps them in an action for DoAction, and the Apply
 * methods write to the database, refresh the affected ids and, for some changes, publish a
 * notifier. The property pages' groups work on buffers in the kernel, loaded by ResetGroup and
 * written to the shots by ApplyGroup.
 */
#include "kernels/CshotKernel.h"

#include <climits>
#include <cmath>
#include <utility>

#include "core/CqdDataControl.h"
#include "core/CqdDataRows.h"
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

// Message ids. Those beginning with kFirst start a run to which an index is added, so the messages
// of a run must stay consecutive.
constexpr int32_t kInconsistentDataMessage = 4000000;
constexpr int32_t kCshotKernelDeleteShotName = 4000001;
constexpr int32_t kUndefinedMessage = 4000002;
constexpr int32_t kFirstStateMessage = 4000003;  // "Known", "Fixed", "Initialized"
// Code 0 to 5 is added to this, giving messages 4000014 to 4000019; 4000020 already names another
// value.
constexpr int32_t kFirstTransformationMessage = 4000014;
constexpr int32_t kTransformationChangeName = 4000013;
constexpr int32_t kCshotKernelFocalLengthName = 6000011;
// 1 / 25.4, used to turn a focal length in millimetres into inches.
constexpr double kInchesPerMillimetre = 0.03937007874015748;
// The marker set and frame of the markers placed on locators.
constexpr int32_t kFineMarkerSet = 4;
// Markers on locators are looked up under this one frame key, whatever the current frame is.
constexpr int32_t kMarkerFrame = 0;

CqdString CshotKernelMessage(int32_t id) { return CqdMessageServer::GetInstance().GetMessage(id); }

// The three parameter states in the order of their messages: 0 "Known", 2 "Fixed", 1 "Initialized".
void AddStateItems(CqdDataControl& control) {
    // Position and key differ on purpose: i = 1 adds key 2 with message 4000004, i = 2 adds key 1
    // with message 4000005. The key is the state's number, the position only its place in the
    // list.
    const int32_t keys[3] = {0, 2, 1};
    for (int i = 0; i < 3; ++i) control.AddItem(keys[i], CshotKernelMessage(kFirstStateMessage + i));
}

}  // namespace

CshotKernel::CshotKernel() = default;

CshotKernel::~CshotKernel() = default;

void CshotKernel::RegisterIds() { RegisterIdRanges(4000000, 4000007, 4000008, 4000064, 4000065, 4000076); }

// ---- selection ----

std::vector<int32_t> CshotKernel::SelectedShotIds() {
    // Returns a copy of the selected ids in the selection's order, empty without a database.
    // Callers walk this copy while they run actions, so a selection that changes meanwhile does
    // not disturb their loops.
    std::vector<int32_t> ids;
    CqdDatabase* database = GetDatabase();
    if (!database) return ids;
    for (CqdDequeIterator<int32_t> it = database->GetSelection(kShotElement); !it.IsDone(); it.Next())
        ids.push_back(it.GetValue());
    return ids;
}

// Null when there is no database, when no shot or more than one is selected, or when the id has no
// shot. The value is read only after the count has proved to be 1.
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

// The camera stores only the id of its device, so the device is looked up anew on each call.
// Callers must expect null.
CqdCameraDevice* CshotKernel::DeviceOfShot(CqdShot& shot) {
    CqdDatabase* database = GetDatabase();
    return database ? database->FindCameraDevice(shot.GetCamera().GetDeviceId()) : nullptr;
}

// Both ends are included, and every id between them is refreshed, so the ids of a range must be
// consecutive.
void CshotKernel::RefreshRange(int32_t first, int32_t last) {
    for (int32_t id = first; id <= last; ++id) Refresh(id);
}

// Shows an information box with a single OK button. The answer is preset to OK and not read back,
// so callers go on the same way whatever happens.
void CshotKernel::Prompt(int32_t messageId) {
    CqdMessagePromptNotifier prompt;
    prompt.SetText(CshotKernelMessage(messageId));
    prompt.SetIcon(CqdMessagePromptNotifier::IconInformation);
    prompt.SetButtons(CqdMessagePromptNotifier::ButtonsOk);
    prompt.SetAnswer(CqdMessagePromptNotifier::AnswerOk);
    Publish(prompt);
}

// ---- data ids ----

// What the rows of the data ids reach: the kernel, the one selected shot with its camera at the
// current frame, and the one selected camera device.
struct CshotKernelData {
    // Dereferences the database, so the caller must have checked that there is one, as GetData and
    // SetData do. Everything is read once here; an object kept beyond one request would show an
    // old selection or frame.
    explicit CshotKernelData(CshotKernel& owner) : kernel(owner), database(*owner.GetDatabase()) {
        shot = kernel.SingleSelectedShot();
        frameNumber = database.GetCurrentFrame();
        hasFrame = shot && shot->GetCamera().GetParameters(frame, frameNumber);
        device = kernel.SingleSelectedDevice();
    }

    // Whether the control's id has a value now: the camera at the current frame needs it, the
    // mask and the shot's own values need the one selected shot, the device values the one
    // selected device; the lists and the shot id are always there.
    bool Serves(int32_t id) const;
    // Uses the shot unchecked, so it may be asked only after Serves has accepted an id that needs
    // the shot.
    bool IsUnstitched() const { return shot->GetStitchIndex() == 0; }
    // A new value of the camera at the current frame, as an undoable change.
    bool ChangeFrame() {
        // Sends the whole parameter set, not one value: a row changes one member of the copy read
        // by the constructor, and the other members go back as they were.
        kernel.ChangeShotCamera(shot->GetElementId(), frameNumber, frame);
        return true;
    }

    static const CqdDataTable<CshotKernelData>& Table();

    // The one place where edit buffers and the unit choice live; this object itself is gone after
    // the request.
    CshotKernel& kernel;
    CqdDatabase& database;
    CqdShot* shot = nullptr;
    int32_t frameNumber = 0;
    // A copy of the shot's parameters at frameNumber. Writing to it leaves the shot alone until
    // ChangeFrame is called.
    CqdCameraParameters frame;
    // True only with a selected shot, so a row that needs the frame may use the shot as well.
    bool hasFrame = false;
    CqdCameraDevice* device = nullptr;
};

// The rows' pieces, named apart from the other kernels' (the files may be built as one).
namespace shot_rows {

using Data = CshotKernelData;
using K = CshotKernel;
using Kind = CqdDataKind;
using Rule = CqdValueCheck::Rule;

// The values the property pages edit as doubles may be any finite number; the focal length and
// the pixel aspect divide image coordinates and must be above 0 as well.
constexpr CqdValueCheck kFinite{.finite = true};
// Above is given no limit here and so relies on the default of the check's limit, which the rule
// compares with.
constexpr CqdValueCheck kPositive{.rule = Rule::Above, .finite = true};

// This and the next tests go by the order of the ids: a new id placed between the two ends is
// treated as a value of the frame and served only when hasFrame is set.
bool IsFrameId(int32_t id) { return id >= K::kCentreId && id <= K::kFrameDistortionId; }
bool IsMaskId(int32_t id) { return id == K::kMaskModeId || id == K::kMaskPathId; }
bool IsDeviceId(int32_t id) { return id >= K::kFilmBackStateId && id <= K::kDistortionId; }

// std::get throws std::bad_variant_access when the value holds another type, so this fits only
// rows of kind Real.
double Taken(const CqdDataValue& value) { return std::get<double>(value); }

bool Unstitched(Data& data, const CqdDataControl&) { return data.IsUnstitched(); }

void StateItems(Data&, CqdDataControl& control) { AddStateItems(control); }

// An edit buffer of the groups, indexed by the control's parameter; shown, never edited, in the
// property pages.
template <auto buffer, int32_t count>
constexpr CqdDataRow<Data> BufferRow(int32_t id, int32_t nameMessage) {
    // The member pointer is a template argument, so the lambdas need no capture. The setter only
    // fills the kernel's buffer; the shots stay as they are until ApplyGroup runs. With a count of
    // 3 the control's parameter selects element 0, 1 or 2.
    return {.id = id,
            .kind = Kind::Real,
            .get = [](Data& data, const CqdDataControl& control) -> CqdDataValue {
                return (data.kernel.*buffer)[control.GetParam()];
            },
            .set =
                [](Data& data, const CqdDataValue& value, const CqdDataControl& control) {
                    (data.kernel.*buffer)[control.GetParam()] = Taken(value);
                    return true;
                },
            .check = kFinite,
            .nameMessage = nameMessage,
            .show = CqdDataShow::Disabled,
            .indexCount = count};
}

// A value of the camera at the current frame, which changes the shot at once.
template <double CqdCameraParameters::*member>
constexpr CqdDataRow<Data> FrameRow(int32_t id, CqdValueCheck check, int32_t nameMessage) {
    // Unlike the buffer rows, the setter records a change of the shot straight away. It is enabled
    // only for a shot whose stitch index is 0.
    return {.id = id,
            .kind = Kind::Real,
            .get = [](Data& data, const CqdDataControl&) -> CqdDataValue { return data.frame.*member; },
            .set =
                [](Data& data, const CqdDataValue& value, const CqdDataControl&) {
                    data.frame.*member = Taken(value);
                    return data.ChangeFrame();
                },
            .check = check,
            .nameMessage = nameMessage,
            .enabled = Unstitched};
}

// A value of the shot's first frame.
template <auto question>
CqdDataValue FirstFrame(Data& data, const CqdDataControl&) {
    // The question is a pointer to a CqdCamera getter, called on the selected shot's camera. Rows
    // using it depend on Serves having ruled out a null shot.
    return (data.shot->GetCamera().*question)();
}

// A share of a length, shown only where the length is not 0.
CqdDataValue Ratio(double part, double whole) {
    // std::monostate stands for "no value" and avoids a division by 0. Since both arguments are
    // doubles, whole-number sizes are not truncated: 1920 and 1080 give about 1.778, not 1.
    if (whole == 0) return std::monostate();
    return part / whole;
}

}  // namespace shot_rows

bool CshotKernelData::Serves(int32_t id) const {
    using namespace shot_rows;
    // This decision guards the rows, many of which use the shot or the device without a check. A
    // new row that needs either must be covered here, or it will dereference null.
    if (IsFrameId(id)) return hasFrame;
    if (IsMaskId(id)) return shot;
    // The ids named here are served without a shot or device, and are settled before the range
    // test for device ids. The lists of devices and locators are not among them: they fall to the
    // default and need the one selected shot.
    switch (id) {
        case K::kFilmBackStateListId:
        case K::kFieldOfViewStateListId:
        case K::kDistortionStateListId:
        case K::kTransformationListId:
        case K::kUnitsListId:
        case K::kShotIdId:
            return true;
        default:
            return IsDeviceId(id) ? device != nullptr : shot != nullptr;
    }
}

const CqdDataTable<CshotKernelData>& CshotKernelData::Table() {
    using namespace shot_rows;
    // Built on the first call and shared by all later ones, so rows may hold no state of a
    // request; what they need arrives as the Data argument. The array is static too and lives as
    // long as the table made from it.
    static const CqdDataRow<Data> rows[] = {
        // The camera at the current frame: the edit buffers of the groups, and the frame's own
        // values.
        BufferRow<&CshotKernel::m_position, 3>(K::kCentreId, 4000020),             // "Camera Center"
        BufferRow<&CshotKernel::m_principalPoint, 2>(K::kPrincipalPointId, 4000021),  // "Principal Point"
        {.id = K::kRotationId,
         .kind = Kind::Real,
         .get = [](Data& data, const CqdDataControl& control) -> CqdDataValue {
             // The nine parameters run through the matrix row by row: parameter 5 is row 5 / 3 =
             // 1, column 5 % 3 = 2.
             const int32_t index = control.GetParam();
             return data.kernel.m_rotation(index / 3, index % 3);
         },
         .set =
             [](Data& data, const CqdDataValue& value, const CqdDataControl& control) {
                 // Must split the index exactly as the getter does, or an edited element would
                 // land in another place of the matrix.
                 const int32_t index = control.GetParam();
                 data.kernel.m_rotation(index / 3, index % 3) = Taken(value);
                 return true;
             },
         .check = kFinite,
         .nameMessage = 4000022,  // "Rotation"
         .enabled = Unstitched,
         .indexCount = 9},
        FrameRow<&CqdCameraParameters::focal>(K::kFrameFocalId, kPositive, kCshotKernelFocalLengthName),
        FrameRow<&CqdCameraParameters::aspect>(K::kFrameAspectId, kPositive, 4000023),  // "Pixel Aspect"
        FrameRow<&CqdCameraParameters::distortion>(K::kFrameDistortionId, kFinite, 4000024),  // "Distortion"

        // The mask group's buffers. A stitched shot cannot become an overlay: the radio buttons of
        // modes 2 and 3 are off.
        {.id = K::kMaskModeId,
         .kind = Kind::Param,
         .get = [](Data& data, const CqdDataControl&) -> CqdDataValue { return data.kernel.m_maskMode; },
         .set =
             [](Data& data, const CqdDataValue& value, const CqdDataControl&) {
                 data.kernel.m_maskMode = std::get<int32_t>(value);
                 // Whether the path can be edited depends on the mode just set, so its control has
                 // to be brought up to date too.
                 data.kernel.Refresh(K::kMaskPathId);
                 return true;
             },
         .enabled = [](Data& data, const CqdDataControl& control) {
             // The parameter is the mode that the asking radio button stands for, not the mode
             // currently chosen, so each button is judged separately.
             const int32_t mode = control.GetParam();
             return data.IsUnstitched() || (mode != kMaskOverlay1 && mode != kMaskOverlay2);
         }},
        {.id = K::kMaskPathId,
         .kind = Kind::Text,
         .get = [](Data& data, const CqdDataControl&) -> CqdDataValue {
             // Only the display is replaced by the "undefined" message; the buffer stays empty,
             // and ApplyGroup can still tell that a path is missing.
             const CqdString& path = data.kernel.m_maskPath;
             return path.IsEmpty() ? CshotKernelMessage(kUndefinedMessage) : path;
         },
         .set =
             [](Data& data, const CqdDataValue& value, const CqdDataControl&) {
                 data.kernel.m_maskPath = std::get<CqdString>(value);
                 return true;
             },
         .enabled = [](Data& data, const CqdDataControl&) { return data.kernel.m_maskMode == kMaskSameSize; }},

        // The selected camera device; its field of view and distortion are shown by the
        // application kernel's ids, and every change goes through those.
        {.id = K::kFilmBackStateListId, .fill = StateItems},
        {.id = K::kFieldOfViewStateListId, .fill = StateItems},
        {.id = K::kDistortionStateListId, .fill = StateItems},
        {.id = K::kFilmBackStateId,
         .kind = Kind::SelectedItem,
         .get = CqdAnswer<&Data::device, &CqdCameraDevice::GetFilmBackState>},
        {.id = K::kFilmBackWidthId,
         .kind = Kind::Real,
         .get = CqdAnswer<&Data::device, &CqdCameraDevice::GetFilmBackWidth>},
        {.id = K::kFilmBackHeightId,
         .kind = Kind::Real,
         .get = CqdAnswer<&Data::device, &CqdCameraDevice::GetFilmBackHeight>},
        {.id = K::kFilmBackAspectId,
         .kind = Kind::Real,
         .get = [](Data& data, const CqdDataControl&) -> CqdDataValue {
             // A film back without a height has no meaningful aspect, so the control gets no value
             // instead of a quotient by 0.
             if (data.device->GetFilmBackHeight() == 0) return std::monostate();
             return data.device->GetFilmBackAspect();
         }},
        {.id = K::kFieldOfViewStateId,
         .kind = Kind::SelectedItem,
         .get = CqdAnswer<&Data::device, &CqdCameraDevice::GetFieldOfViewState>},
        {.id = K::kDistortionStateId,
         .kind = Kind::SelectedItem,
         .get = CqdAnswer<&Data::device, &CqdCameraDevice::GetDistortionState>},

        // The shot.
        {.id = K::kTransformationListId,
         .fill = [](Data&, CqdDataControl& control) {
             for (int32_t code = 0; code < 6; ++code)
                 control.AddItem(code, CshotKernelMessage(kFirstTransformationMessage + code));
         }},
        {.id = K::kUnitsListId,
         .fill = [](Data&, CqdDataControl& control) {
             // Keys 0 and 1 are the ones the units row returns and takes: 0 for millimetres, 1 for
             // inches.
             control.AddItem(0, CqdString("mm"));
             control.AddItem(1, CqdString("inch"));
         }},
        {.id = K::kShotIdId,
         .kind = Kind::Integer,
         .get = [](Data& data, const CqdDataControl&) -> CqdDataValue {
             // This id is served even without a selected shot, hence the null check that the
             // neighbouring rows do without; -1 means that there is no single selected shot.
             return data.shot ? data.shot->GetElementId() : -1;
         }},
        {.id = K::kImageWidthId,
         .kind = Kind::Integer,
         .get = CqdAnswer<&Data::shot, &CqdShot::GetWidth>,
         .show = CqdDataShow::VisibleWithValue},
        {.id = K::kImageHeightId,
         .kind = Kind::Integer,
         .get = CqdAnswer<&Data::shot, &CqdShot::GetHeight>,
         .show = CqdDataShow::VisibleWithValue},
        {.id = K::kImageAspectId,
         .kind = Kind::Real,
         .get = [](Data& data, const CqdDataControl&) -> CqdDataValue {
             return Ratio(data.shot->GetWidth(), data.shot->GetHeight());
         }},
        {.id = K::kTransformationId,
         .kind = Kind::SelectedItem,
         .get = CqdAnswer<&Data::shot, &CqdShot::GetViewUp>,
         .set =
             [](Data& data, const CqdDataValue& value, const CqdDataControl&) {
                 // ChangeTransformation works on the whole selection, but this id is served only
                 // when exactly one shot is selected, so one shot is changed here.
                 data.kernel.ChangeTransformation(std::get<int32_t>(value));
                 return true;
             }},
        {.id = K::kFilePatternId,
         .kind = Kind::Text,
         .get = CqdAnswer<&Data::shot, &CqdShot::GetPattern>,
         .show = CqdDataShow::VisibleWithValue},
        {.id = K::kTfFlagId,
         .kind = Kind::Boolean,
         .get = CqdAnswer<&Data::shot, &CqdShot::GetTfFlag>,
         .set =
             [](Data& data, const CqdDataValue& value, const CqdDataControl&) {
                 // Written directly to the shot without an action, so this change records nothing
                 // to undo and must mark the project as modified itself.
                 data.shot->SetTfFlag(std::get<bool>(value));
                 // The flag is saved with the project.
                 data.database.SetModified(true);
                 return true;
             }},
        {.id = K::kDeviceId,
         .kind = Kind::SelectedItem,
         .get = [](Data& data, const CqdDataControl&) -> CqdDataValue {
             return data.shot->GetCamera().GetDeviceId();
         }},
        {.id = K::kDeviceListId,
         .fill = [](Data& data, CqdDataControl& control) {
             // The device id is the item's key, which is also what the device row returns as the
             // selected item.
             for (auto it = data.database.GetCameraDeviceIterator(); !it.IsDone(); it.Next())
                 control.AddItem(it.GetKey(), it.GetValue()->GetName());
         }},
        {.id = K::kZId,
         .kind = Kind::Real,
         .get = CqdAnswer<&Data::shot, &CqdShot::GetZ>},
        {.id = K::kFirstCentreXId,
         .lastId = K::kFirstCentreZId,
         .kind = Kind::Real,
         .get = [](Data& data, const CqdDataControl& control) -> CqdDataValue {
             // One row serves a run of ids, and the distance from the first is the coordinate:
             // kFirstCentreXId + 1 gives index 1. The ids up to kFirstCentreZId must therefore
             // stay in x, y, z order.
             return data.shot->GetCamera().GetFirstPosition()[control.GetDataId() - K::kFirstCentreXId];
         },
         .show = CqdDataShow::VisibleWithValue},
        {.id = K::kFirstDistortionId,
         .kind = Kind::Real,
         .get = FirstFrame<&CqdCamera::GetFirstDistortion>,
         .show = CqdDataShow::VisibleWithValue},
        {.id = K::kFocalInUnitsId,
         .kind = Kind::Real,
         .get = [](Data& data, const CqdDataControl&) -> CqdDataValue {
             // The height of the shot's images: its sequence's, or the one stored with the shot
             // when the files are missing.
             const CqdShot& shot = *data.shot;
             const CqdImageSequence* sequence = shot.GetImageSequence();
             const int32_t height =
                 sequence && sequence->IsOpen() && sequence->GetHeight() > 0 ? sequence->GetHeight() : shot.GetHeight();
             const CqdCameraDevice* device = data.kernel.DeviceOfShot(*data.shot);
             // Without a device there is no film back to scale by, and a height of 0 or less
             // cannot be divided by, so nothing is shown.
             if (!device || height <= 0) return std::monostate();
             CqdCamera& camera = data.shot->GetCamera();
             // The focal length in pixels, scaled by the film back's height per image row. With
             // focal 1500, aspect 1, a film back 24 mm high and 1080 rows: 1500 * 1 * 24 / 1080 =
             // 33.33 mm, shown as about 1.312 in inches.
             const double focal =
                 camera.GetFirstFocal() * camera.GetFirstAspect() * device->GetFilmBackHeight() / height;
             return data.kernel.m_millimetres ? focal : focal * kInchesPerMillimetre;
         },
         .show = CqdDataShow::VisibleWithValue},
        {.id = K::kUnitsId,
         .kind = Kind::SelectedItem,
         .get = [](Data& data, const CqdDataControl&) -> CqdDataValue { return data.kernel.m_millimetres ? 0 : 1; },
         .set =
             [](Data& data, const CqdDataValue& value, const CqdDataControl&) {
                 // Only the way of showing the focal length changes. No shot is touched and the
                 // project is not marked as modified, but the shown number must be computed again.
                 data.kernel.m_millimetres = std::get<int32_t>(value) == 0;
                 data.kernel.Refresh(K::kFocalInUnitsId);
                 return true;
             }},
        {.id = K::kFirstAspectId,
         .kind = Kind::Real,
         .get = FirstFrame<&CqdCamera::GetFirstAspect>,
         .show = CqdDataShow::VisibleWithValue},
        {.id = K::kPrincipalPointXRatioId,
         .kind = Kind::Real,
         .get = [](Data& data, const CqdDataControl&) -> CqdDataValue {
             // The principal point as a share of the width, so 960 in an image 1920 wide gives
             // 0.5. An image without a width gives no value.
             return Ratio(data.shot->GetCamera().GetFirstPrincipalPoint().x, data.shot->GetWidth());
         },
         .show = CqdDataShow::VisibleWithValue},
        {.id = K::kPrincipalPointYRatioId,
         .kind = Kind::Real,
         .get = [](Data& data, const CqdDataControl&) -> CqdDataValue {
             return Ratio(data.shot->GetCamera().GetFirstPrincipalPoint().y, data.shot->GetHeight());
         },
         .show = CqdDataShow::VisibleWithValue},
        {.id = K::kAngleXId,
         .lastId = K::kAngleZId,
         .kind = Kind::Real,
         .get = [](Data& data, const CqdDataControl& control) -> CqdDataValue {
             // All angles are worked out from the first frame's rotation on every request, and the
             // id's distance from kAngleXId picks one.
             return ProjectAnglesFromRotation(data.shot->GetCamera().GetFirstRotation())[control.GetDataId() -
                                                                                          K::kAngleXId];
         },
         .show = CqdDataShow::VisibleWithValue},
        // Without a marker of the selected locator on the shot nothing is shown.
        {.id = K::kMarkerId,
         .kind = Kind::Real,
         .get = [](Data& data, const CqdDataControl& control) -> CqdDataValue {
             // The order of the keys is fixed: marker set, frame, shot, then the marker's own id,
             // which for these markers is the locator's id.
             const int32_t keys[4] = {kFineMarkerSet, kMarkerFrame, data.shot->GetElementId(),
                                      data.kernel.m_selectedLocator};
             const CqdMarker* marker = data.database.GetMarkerDatabase().FindValue(keys);
             if (!marker) return std::monostate();
             // Parameter 0 asks for x; any other parameter yields y.
             return control.GetParam() == 0 ? marker->x : marker->y;
         }},
        // The shot's markers that stand on a locator; feature points share the marker set but
        // name no locator.
        {.id = K::kLocatorListId,
         .fill = [](Data& data, CqdDataControl& control) {
             // The items depend on the selected shot's markers, so the list is emptied before it
             // is filled.
             control.ClearItems();
             // INT_MIN takes the place of a particular marker id here, because the loop wants the
             // shot's markers in this set and frame and reads each id from the cursor.
             const int32_t keys[4] = {kFineMarkerSet, kMarkerFrame, data.shot->GetElementId(), INT_MIN};
             for (CqdMarkerCursor c = data.database.GetMarkerDatabase().GetCursor(keys[0], keys[1], keys[2], keys[3]);
                  c.IsValid(); c.Next()) {
                 const int32_t locatorId = c.GetKey(kMarkerIdKey);
                 // An id that matches no locator belongs to a feature point and is left out of the
                 // list.
                 if (const CqdLocator* locator = data.database.FindLocator(locatorId))
                     control.AddItem(locatorId, locator->GetName());
             }
         }},
        {.id = K::kSelectedLocatorId,
         .kind = Kind::SelectedItem,
         .get = [](Data& data, const CqdDataControl&) -> CqdDataValue { return data.kernel.m_selectedLocator; },
         .set =
             [](Data& data, const CqdDataValue& value, const CqdDataControl&) {
                 // The choice is kept in the kernel, not in the project. Both refreshed ids depend
                 // on which locator is chosen, so they would otherwise show the previous one.
                 data.kernel.m_selectedLocator = std::get<int32_t>(value);
                 data.kernel.Refresh(K::kMarkerId);
                 data.kernel.Refresh(K::kMarkerUnusedId);
                 return true;
             }},
    };
    static const CqdDataTable<Data> table(rows);
    return table;
}

void CshotKernel::GetData(CqdDataControl& control) {
    CqdDatabase* database = GetDatabase();
    // With neither a shot nor a device selected the control is left untouched, even for ids that
    // Serves would accept. The database check must come before the data object is built.
    if (!database || (!database->HasSelection(kShotElement) && !database->HasSelection(kCameraDeviceElement))) return;
    CshotKernelData data(*this);
    if (data.Serves(control.GetDataId())) CshotKernelData::Table().Fill(data, control);
}

void CshotKernel::SetData(CqdDataControl& control) {
    CqdDatabase* database = GetDatabase();
    if (!database || (!database->HasSelection(kShotElement) && !database->HasSelection(kCameraDeviceElement))) return;
    // Built anew for each request, so the row's setter starts from the shot's present parameters
    // and not from those that GetData once showed.
    CshotKernelData data(*this);
    if (data.Serves(control.GetDataId())) CshotKernelData::Table().Take(data, control);
}

// ---- groups ----

void CshotKernel::ResetGroup(int32_t groupId) {
    // Loads a group's buffers from the one selected shot, dropping edits not yet applied. With
    // none or several selected, the buffers keep what they hold.
    CqdShot* shot = SingleSelectedShot();
    if (!shot) return;
    CqdCameraParameters frame;
    // The database needs no check here, since a shot was found through it. Without parameters at
    // this frame the camera groups keep their old buffers.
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
            // The mask belongs to the shot as a whole, so it is loaded even when the camera has no
            // parameters at the current frame.
            m_maskMode = shot->GetMaskMode();
            m_maskPath = shot->GetMaskPattern();
            break;
        default:
            break;
    }
}

void CshotKernel::ApplyGroup(int32_t groupId) {
    // Writes a group's buffers to the selected shots in selection order, each through its own
    // action. No action group is opened here.
    CqdDatabase* database = GetDatabase();
    if (!database || !database->HasSelection(kShotElement)) return;
    const int32_t frameNumber = database->GetCurrentFrame();
    // The walk stops at the first shot that already holds the buffer: the pages apply what the
    // user edited, and shots beyond that one are taken to agree.
    for (int32_t shotId : SelectedShotIds()) {
        CqdShot* shot = database->FindShot(shotId);
        if (!shot) break;
        // The mask is handled apart from the camera groups because it needs no parameters at the
        // current frame.
        if (groupId == kMaskGroup) {
            if (shot->GetMaskMode() == m_maskMode && shot->GetMaskPattern() == m_maskPath) break;
            // A mask of the same size needs a file. The test looks only at the buffers, so it
            // fails at the first shot that differs, before anything has been changed, and the
            // prompt appears once.
            if (m_maskMode == kMaskSameSize && m_maskPath.IsEmpty()) {
                Prompt(kInconsistentDataMessage);
                break;
            }
            ChangeOverlay(shotId, m_maskMode, m_maskPath);
            continue;
        }
        CqdCameraParameters frame;
        // Each shot's own parameters are read first, so only the group's part is replaced. A shot
        // without parameters at this frame ends the walk.
        if (!shot->GetCamera().GetParameters(frame, frameNumber)) break;
        bool equal = false;
        switch (groupId) {
            case kRotationGroup:
                // The comparison has to come before the assignment, after which both sides would
                // always agree. It is exact, with no tolerance.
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
                // An unknown group ends the whole call before any camera change is recorded.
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
        // The set puts the ids in ascending order and drops repeated ones, so no shot is deleted
        // twice.
        const std::set<int32_t> ids(selected.begin(), selected.end());
        // Returns before the group is opened, so an empty selection leaves no empty entry.
        if (ids.empty()) return;
        BeginActionGroup(CshotKernelMessage(kCshotKernelDeleteShotName));
        for (int32_t shotId : ids) DeleteShot(shotId);
        EndActionGroup();
    } else if (id == kReloadImagesCommand) {
        for (int32_t shotId : SelectedShotIds()) {
            CqdShot* shot = database->FindShot(shotId);
            if (!shot) continue;
            // Frames are flushed before reopening, because ReopenShotSource is content as soon as
            // the sequence delivers its first frame.
            if (CqdImageSequence* sequence = shot->GetImageSequence()) sequence->FlushFrames();
            ReopenShotSource(shot);
        }
    } else if (id >= kFirstTransformationCommand && id <= kLastTransformationCommand) {
        // The code is the command's distance from the first one, so the fourth command sets code
        // 3. UpdateCommand uses the same rule for its check marks.
        ChangeTransformation(id - kFirstTransformationCommand);
    }
}

void CshotKernel::UpdateCommand(CqdDataControl& control) {
    CqdDatabase* database = GetDatabase();
    if (!database) return;
    const int32_t id = control.GetDataId();
    const std::vector<int32_t> selected = SelectedShotIds();
    if (id == kDeleteShotsCommand) {
        // One unstitched shot in the selection is enough to enable deletion; a selection made up
        // only of stitched shots, or an empty one, leaves it off.
        bool enabled = false;
        for (int32_t shotId : selected) {
            const CqdShot* shot = database->FindShot(shotId);
            enabled = enabled || (shot && shot->GetStitchIndex() == 0);
        }
        control.SetEnabled(enabled);
    } else if (id == kReloadImagesCommand) {
        // Enabled whatever is selected; without selected shots the command simply has nothing to
        // walk through.
        control.SetEnabled(true);
    } else if (id >= kFirstTransformationCommand && id <= kLastTransformationCommand) {
        const int32_t code = id - kFirstTransformationCommand;
        // The command is checked only if every selected shot has this code. Starting from "not
        // empty" keeps an empty selection from counting as agreement.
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
    // ApplyAddShot stores the new id in this member. Resetting it first means that a failed add
    // returns -1 and not the id of an earlier shot.
    m_lastAddedId = -1;
    DoAction(new CshotAddShotAction(*this, std::move(shot)), false);
    return m_lastAddedId;
}

void CshotKernel::DeleteShot(int32_t shotId) { DoAction(new CshotDeleteShotAction(*this, shotId), false); }

void CshotKernel::ChangeShotCamera(int32_t shotId, int32_t frame, const CqdCameraParameters& parameters) {
    // The action takes a map of shots to parameters, here with a single entry; true is the same
    // record flag that ChangeShotCameras passes on.
    DoAction(new CshotChangeCameraAction(*this, frame, CameraMap{{shotId, parameters}}, true), false);
}

// Starts an interactive change of several cameras: this call opens the pending action,
// UpdatePendingCameraChange feeds it new parameters, and EndCameraChange commits or cancels it.
void CshotKernel::ChangeShotCameras(const std::set<int32_t>& shotIds, bool record) {
    CqdDatabase* database = GetDatabase();
    if (!database) return;
    const int32_t frame = database->GetCurrentFrame();
    // The first Do applies the cameras as they are: nothing moves until the first update.
    CameraMap current;
    for (int32_t id : shotIds) {
        CqdShot* shot = database->FindShot(id);
        CqdCameraParameters parameters;
        // Shots that do not exist or have no parameters at the current frame are left out of the
        // starting map.
        if (shot && shot->GetCamera().GetParameters(parameters, frame)) current.emplace(id, parameters);
    }
    auto* action = new CshotChangeCameraAction(*this, frame, std::move(current), record);
    // Has to be set before DoAction, so that the action is known as pending and the later calls
    // can find it.
    action->SetPending();
    DoAction(action, false);
}

bool CshotKernel::UpdatePendingCameraChange(const CameraMap& parameters) {
    // A dynamic_cast of null gives null, so one test covers both no pending action and a pending
    // action of another kind; either way false is returned and nothing is touched.
    auto* action = dynamic_cast<CshotChangeCameraAction*>(GetPendingAction());
    if (!action) return false;
    action->SetParameters(parameters);
    // The same action object is run again with the new parameters, so a drag of many steps does
    // not create an action for each step.
    DoAction(action, false);
    return true;
}

bool CshotKernel::EndCameraChange(bool commit) {
    // A pending action of another kind is neither committed nor cancelled here; false tells the
    // caller that no camera change was open.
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
        // The else is needed: the mode is read from the shot itself, so after a switch to
        // kMaskOverlay2 a separate second test would match and switch it straight back. Shots in
        // other modes are skipped.
        if (shot->GetMaskMode() == kMaskOverlay1)
            ChangeOverlay(shotId, kMaskOverlay2, CqdString());
        else if (shot->GetMaskMode() == kMaskOverlay2)
            ChangeOverlay(shotId, kMaskOverlay1, CqdString());
    }
    EndActionGroup();
    // ApplyOverlay publishes nothing, so the switch is announced here, once after the whole group.
    // The notifier names no shots, and it is sent even if none was switched.
    CqdShotOverlayChangeNotifier switched;
    Publish(switched);
}

void CshotKernel::ChangeFilmBack(int32_t deviceId, int32_t state, double width, double height) {
    // State, width and height travel in one action so that they change together; the field of view
    // and the distortion below are paired with their states in the same way.
    DoAction(new CshotChangeFilmBackInfoAction(*this, deviceId, state, width, height), false);
}

void CshotKernel::ChangeFieldOfView(int32_t deviceId, int32_t state, double degrees) {
    DoAction(new CshotChangeFocalInfoAction(*this, deviceId, state, degrees), false);
}

void CshotKernel::ChangeDistortion(int32_t deviceId, int32_t state, double value) {
    DoAction(new CshotChangeDistoInfoAction(*this, deviceId, state, value), false);
}

void CshotKernel::ChangeTransformation(int32_t code) {
    // Each selected shot gets its own action, and the group around them makes them one named step.
    BeginActionGroup(CshotKernelMessage(kTransformationChangeName));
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
    // An id of -1 asks the database to choose one; any other asks for exactly that id, and if the
    // database refuses it the add fails. -1 is also the failure result.
    if (shotId == -1)
        shotId = database->AddShot(shot);
    else if (!database->AddShotWithId(shot, shotId))
        shotId = -1;
    // On failure neither the last added id nor the subscribers learn anything.
    if (shotId == -1) return -1;
    m_lastAddedId = shotId;
    CqdAddShotNotifier added(shotId);
    // Published after the shot is in the database, so subscribers can look it up by the id.
    Publish(added);
    return shotId;
}

std::unique_ptr<CqdShot> CshotKernel::ReleaseShot(int32_t shotId) {
    CqdDatabase* database = GetDatabase();
    // The database reads -1 as its first shot; no caller means that.
    if (!database || shotId == -1) return nullptr;
    // Ownership passes from the database to the caller, who may keep the shot and add it again
    // later. Stitches and markers that name it are not touched here.
    std::unique_ptr<CqdShot> shot = database->RemoveShot(shotId);
    if (!shot) return nullptr;
    CqdReleaseShotNotifier released(shotId);
    // By now the database no longer has the shot, so subscribers have only its id to go by; the
    // object itself is still alive in this function.
    Publish(released);
    return shot;
}

void CshotKernel::ApplyShotCamera(int32_t shotId, int32_t frame, const CqdCameraParameters& parameters) {
    CqdDatabase* database = GetDatabase();
    CqdShot* shot = database ? database->FindShot(shotId) : nullptr;
    if (!shot) return;
    shot->GetCamera().SetParameters(parameters, frame);
    // Covers every value of the camera at the current frame, since a whole parameter set was
    // replaced.
    RefreshRange(kCentreId, kFrameDistortionId);
    database->SetModified(true);
    // The final flag is left unset on every call, so a listener waiting for the end of a change
    // cannot rely on this notification.
    CqdShotCameraChangeNotifier changed(false);
    Publish(changed);
}

void CshotKernel::ApplyOverlay(int32_t shotId, int32_t maskMode, const CqdString& maskPath) {
    CqdDatabase* database = GetDatabase();
    CqdShot* shot = database ? database->FindShot(shotId) : nullptr;
    if (!shot) return;
    // Mode and source are both replaced, so an empty path clears the earlier source. Only the two
    // ids are refreshed; telling subscribers is left to the caller.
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
    // The range takes in the aspect, which has no setter of its own and follows from the new size.
    RefreshRange(kFilmBackWidthId, kFilmBackAspectId);
}

void CshotKernel::ApplyFieldOfView(int32_t deviceId, int32_t state, double degrees) {
    CqdDatabase* database = GetDatabase();
    CqdCameraDevice* device = database ? database->FindCameraDevice(deviceId) : nullptr;
    if (!device) return;
    device->SetFieldOfView(state, degrees);
    database->SetModified(true);
    // State and value are set by one call but shown by two ids, so both need refreshing.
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
    // Built before the code is overwritten, because it has to carry the old one: going from code 0
    // to 2, subscribers receive 0 as the previous code and read 2 from the shot.
    CqdShotTransformationChangeNotifier changed(shotId, shot->GetViewUp());
    shot->SetViewUp(code);
    // The code is saved with the project.
    database->SetModified(true);
    Publish(changed);
}

// ---- image sources ----

bool CshotKernel::CheckShotSource(CqdImageSequence* sequence, CqdString& pattern) {
    // Returns true if there is no sequence or its first frame can be read; pattern is then
    // unchanged. Otherwise it asks subscribers for a replacement and returns false even when one
    // is given.
    if (!sequence) return true;
    if (sequence->GetFrame(sequence->GetFirstFrame())) return true;
    // The sequence names its own frame files, so a "%" in a file name is never taken as a
    // conversion.
    CqdString missing = sequence->GetFrameFileName(sequence->GetFirstFrame());
    // The caller's pattern is the fallback when the sequence cannot name its file, so the question
    // still names something.
    if (missing.IsEmpty()) missing = pattern;
    CqdShotNotFoundNotifier notFound(missing);
    Publish(notFound);
    // The answer is read from the notifier after Publish returns, so subscribers must fill it in
    // during the call. An empty pattern tells the caller that nothing was found.
    pattern = notFound.IsFound() ? notFound.GetPath() : CqdString();
    return false;
}

bool CshotKernel::ReopenShotSource(CqdShot* shot) {
    if (!shot) return false;
    CqdString pattern = shot->GetPattern();
    // A picture of another size held to the shot's is read again first: the file may have been put
    // right since, and then nothing needs asking.
    if (shot->IsImageOfAnotherSize()) shot->ReplaceImage(pattern);
    // True means the present source is usable. After false, pattern no longer holds the shot's own
    // pattern but the answer, or nothing.
    if (CheckShotSource(shot->GetImageSequence(), pattern)) return true;
    if (pattern.IsEmpty()) return false;
    // The answer replaces the picture the shot's cameras and points were made for: one of another
    // size is not taken for it.
    shot->ReplaceImage(pattern);
    // The project is marked even if the new image then proves unreadable, since the replacement
    // has already been attempted.
    if (CqdDatabase* database = GetDatabase()) database->SetModified(true);
    // Fetched again, as the replacement may have given the shot another sequence. Here a missing
    // sequence counts as failure, unlike in CheckShotSource, and subscribers are told only once a
    // first frame has been read.
    CqdImageSequence* sequence = shot->GetImageSequence();
    if (!sequence || !sequence->GetFrame(sequence->GetFirstFrame())) return false;
    CqdShotSequenceChangeNotifier changed(shot->GetElementId());
    Publish(changed);
    return true;
}

void CshotKernel::ForgetShot(int32_t shotId) {
    CqdDatabase* database = GetDatabase();
    // Uses the database unchecked, so the caller must have one. Erasing a shot that a stitch does
    // not contain does nothing, which is why all stitches can be walked without a test.
    for (auto it = database->GetStitchIterator(); !it.IsDone(); it.Next()) {
        CqdStitch* stitch = it.GetValue();
        stitch->GetMembers().erase(shotId);
        CqdStitch::Links& links = stitch->GetLinks();
        // Links are held from both sides: the shot's own entry goes first, then its mention in the
        // entries of the remaining shots.
        links.erase(shotId);
        for (auto& [from, to] : links) to.erase(shotId);
    }
    // Every (set, frame) under which the shot has markers, then each of them removed whole.
    CqdMarkerDatabase& markers = database->GetMarkerDatabase();
    // The places are collected before anything is removed, since removal would shift the positions
    // this loop counts through. The set also merges repeats: 50 markers of the shot in set 4,
    // frame 0 give one place.
    std::set<std::pair<int32_t, int32_t>> places;
    for (int32_t p = 0; p < markers.GetCount(); ++p) {
        int32_t keys[4];
        markers.GetKeysAt(p, keys);
        if (keys[kMarkerShotKey] == shotId) places.emplace(keys[kMarkerSetKey], keys[kMarkerFrameKey]);
    }
    for (const auto& [set, frame] : places) {
        // The marker's own key is INT_MIN, as in the locator list, because the removal is meant
        // for all the shot's markers in this place.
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
        // Looked up again by id, because an answer to an earlier question may have removed the
        // shot; one that is gone is not counted as missing.
        CqdShot* shot = database->FindShot(id);
        if (shot && !ReopenShotSource(shot)) missing.push_back(id);
    }
    // Nothing is removed until every shot has been tried, and if none failed the project is not
    // marked here.
    if (missing.empty()) return;
    database->SetModified(true);
    for (int32_t id : missing) {
        // No stitch, marker or range may keep naming a shot that is gone.
        ForgetShot(id);
        // Comes after ForgetShot, so no stitch or marker names an id that is already gone. The
        // shot is destroyed with the discarded return value; there is no action to undo this and
        // no release notifier is published.
        database->RemoveShot(id);
    }
}
