/*
 * Adds the application's own behaviour on top of the main, shot and mosaic kernels: project start
 * and load, completion of loaded shots, adding image files as undoable steps, and a data table for
 * the camera, viewing and template ids. A data request builds a short-lived
 * CmvkMerivaneKernelData, asks its Serves whether the id has a value now, and only then lets the
 * shared table fill or take the control. Several camera ids own no value here and are forwarded to
 * the mosaic kernel. Template dialog edits go to working copies that ApplyGroup commits and
 * ResetGroup discards. SetKernels has to come before adding files or using the forwarded ids,
 * which do nothing without the linked kernels.
 */
#include "kernels/CmvkMerivaneKernel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/CqdActionManager.h"
#include "core/CqdDataControl.h"
#include "core/CqdDataRows.h"
#include "core/CqdDataServer.h"
#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdMessageServer.h"
#include "core/CqdMessageTable.h"
#include "core/CqdPath.h"
#include "core/CqdPreferencesKernel.h"
#include "core/CqdStatusNotifier.h"
#include "geometry/CqdRotation.h"
#include "kernels/CmosKernel.h"
#include "kernels/CmosKernelNotifiers.h"
#include "kernels/CshotKernel.h"
#include "project/CqdDatabase.h"
#include "project/CqdKernel.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"

namespace {

// Message ids. The texts of 6000002, 6000007 and 6000014 are filled with a file name and 6000008
// with a count, so their placeholders have to stay %s and %d respectively.
constexpr int32_t kDeleteShotName = 6000000;
constexpr int32_t kDeleteShotsName = 6000001;
constexpr int32_t kAddingImageMessage = 6000002;
constexpr int32_t kLoadingImageMessage = 6000003;
constexpr int32_t kPreparingImageMessage = 6000004;
constexpr int32_t kSameSizeMessage = 6000005;
constexpr int32_t kSameDepthMessage = 6000006;
constexpr int32_t kLoadShotName = 6000007;
constexpr int32_t kLoadShotsName = 6000008;
constexpr int32_t kFilmBackWidthName = 6000009;
constexpr int32_t kFilmBackHeightName = 6000010;
constexpr int32_t kFocalLengthName = 6000011;
constexpr int32_t kFieldOfViewName = 6000012;
constexpr int32_t kViewingAngleName = 6000013;
constexpr int32_t kLoadErrorMessage = 6000014;
// First of two consecutive texts: MessageItems adds the item key to this id, so 6000016 is the
// second image order and must not be given to another message.
constexpr int32_t kLeftToRightMessage = 6000015;
constexpr int32_t kLayoutFocalName = 6000017;
constexpr int32_t kImageWidthName = 6000018;
constexpr int32_t kImageHeightName = 6000019;
constexpr int32_t kImagesPerRowName = 6000020;
constexpr int32_t kTiltName = 6000021;
constexpr int32_t kRotationName = 6000024;
constexpr int32_t kDistortionName = 6000025;
constexpr int32_t kRowCountName = 6000026;
constexpr int32_t kImageOrderName = 6000027;
constexpr int32_t kImageRotationName = 6000028;
// First of four consecutive texts, 4000014 to 4000017, one for each image rotation key from 0 to
// 3.
constexpr int32_t kFirstRotationMessage = 4000014;

// The mosaic kernel's ids that the device ids stand for.
constexpr int32_t kMosaicFocalId = 5000027;
constexpr int32_t kMosaicFocalStateId = 5000028;
constexpr int32_t kMosaicDistortionId = 5000029;
constexpr int32_t kMosaicDistortionStateId = 5000030;
constexpr int32_t kMosaicStateListId = 5000031;
// These four commands together make up the deletion of shots. RunCommand fixes their order, which
// is not the order of their numbers.
constexpr int32_t kUnstitchCommand = 5000039;
constexpr int32_t kRemoveFromStitchCommand = 5000036;
constexpr int32_t kPrepareDeletionCommand = 5000040;
constexpr int32_t kShotDeleteCommand = 4000066;

// The pixel-format codes of a shot: 7 and 8 stand for the image type masks a shot without mask,
// and its mask, are read with.
constexpr int32_t kUnmaskedPixelFormat = 7;
// Also the format of the main picture of a shot whose mask mode is not kMaskNoSizeRule, since such
// a shot is read as a mask itself.
constexpr int32_t kMaskPixelFormat = 8;

CqdString MerivaneKernelMessage(int32_t id) { return CqdMessageServer::GetInstance().GetMessage(id); }

// A message with one text placeholder filled; a message text whose placeholders are not that
// one is never used as the format.
CqdString FormatMessage(int32_t id, const CqdString& value) {
    CqdString text;
    text.Format(CqdGetMessageFormat(id, "%s").GetMultiByte(), value.GetMultiByte());
    return text;
}

}  // namespace

CmvkMerivaneKernel::CmvkMerivaneKernel() = default;

CmvkMerivaneKernel::~CmvkMerivaneKernel() = default;

// Neither kernel is owned here, and either may be null. Without the shot kernel no file can be
// added and no device value taken; without the mosaic kernel the device ids from the focal length
// on have no value.
void CmvkMerivaneKernel::SetKernels(CshotKernel* shotKernel, CmosKernel* mosaicKernel) {
    m_shotKernel = shotKernel;
    m_mosaicKernel = mosaicKernel;
}

void CmvkMerivaneKernel::RegisterIds() { RegisterIdRanges(6000000, 6000003, 6000004, 6000056, 6000057, 6000060); }

// Null when the owner is missing or is no CqdKernel; the project operations below test for that
// before doing anything.
CqdKernel* CmvkMerivaneKernel::MainKernel() { return dynamic_cast<CqdKernel*>(GetOwner()); }

void CmvkMerivaneKernel::Refresh(int32_t dataId) { RefreshData(dataId, kRefreshStandard); }

// The answer is preset to OK, so the prompt carries one even when no listener fills it in.
void CmvkMerivaneKernel::Prompt(const CqdString& text) {
    CqdMessagePromptNotifier prompt;
    prompt.SetText(text);
    prompt.SetIcon(CqdMessagePromptNotifier::IconInformation);
    prompt.SetButtons(CqdMessagePromptNotifier::ButtonsOk);
    prompt.SetAnswer(CqdMessagePromptNotifier::AnswerOk);
    Publish(prompt);
}

// Keeps the text as the last error, shows it, and returns false so that a caller can report and
// fail in one return statement.
bool CmvkMerivaneKernel::ReportFailure(const CqdString& text) {
    SetLastError(text);
    Prompt(text);
    return false;
}

// ---- selection ----

bool CmvkMerivaneKernel::IsClosePanoramaMode() const { return m_mosaicKernel && m_mosaicKernel->IsClosePanoramaMode(); }

// Needs exactly one selected stitch: with none or with several selected the result is null, so
// callers never work on an arbitrary one.
CqdStitch* CmvkMerivaneKernel::GetSelectedStitch() {
    CqdDatabase* database = GetDatabase();
    if (!database) return nullptr;
    CqdDequeIterator<int32_t> it = database->GetSelection(kStitchElement);
    return it.GetCount() == 1 ? database->FindStitch(it.GetValue()) : nullptr;
}

// Gives -1 both for no selection and for several selected devices. AddImageFile stores this value
// in the new shot as it is.
int32_t CmvkMerivaneKernel::GetSelectedCameraDeviceId() {
    CqdDatabase* database = GetDatabase();
    if (!database) return -1;
    CqdDequeIterator<int32_t> it = database->GetSelection(kCameraDeviceElement);
    return it.GetCount() == 1 ? it.GetValue() : -1;
}

CqdCameraDevice* CmvkMerivaneKernel::GetSelectedCameraDevice() {
    CqdDatabase* database = GetDatabase();
    return database ? database->FindCameraDevice(GetSelectedCameraDeviceId()) : nullptr;
}

// Asks for the project's first shot with id -1, then for the device that shot names. A true result
// means both outputs are set; on false the shot may still be set while the device is null.
bool CmvkMerivaneKernel::FirstShotAndDevice(CqdShot*& shot, CqdCameraDevice*& device) {
    CqdDatabase* database = GetDatabase();
    shot = database ? database->FindShot(-1) : nullptr;
    device = shot ? database->FindCameraDevice(shot->GetCamera().GetDeviceId()) : nullptr;
    return device != nullptr;
}

// The viewing camera keeps its focal length when the view is resized, so the angle derived from it
// and the height changes and has to be shown again.
void CmvkMerivaneKernel::SetViewSize(int32_t width, int32_t height) {
    m_viewWidth = width;
    m_viewHeight = height;
    Refresh(kViewingAngleId);
}

// ---- project life ----

bool CmvkMerivaneKernel::Load(const CqdString& path) {
    CqdKernel* main = MainKernel();
    if (!main) return false;
    // The qualified calls matter: the owner can be the composite kernel, whose overrides lead back
    // to this class, so a plain virtual call to NewProject or Load would recurse without end.
    main->CqdKernel::NewProject();
    const bool loaded = main->CqdKernel::Load(path);
    // Render settings are normalised only after a successful load; a failed one leaves the new,
    // empty project made above.
    if (loaded) CmosKernel::NormalizeRenderSettings(main->GetDatabase()->GetRenderParams());
    return loaded;
}

void CmvkMerivaneKernel::NewProject() {
    CqdKernel* main = MainKernel();
    if (!main) return;
    main->CqdKernel::NewProject();
    CqdDatabase* database = main->GetDatabase();

    // A new project starts with one camera device and one stitch, both selected, because the
    // selection getters above need exactly one of each. AddImageFile takes the device id and the
    // shared focal length from them.
    auto device = std::make_unique<CqdCameraDevice>();
    device->SetFilmBack(2, 36.0, 24.0);
    device->SetFieldOfView(1, 54.43);
    device->SetDistortion(1, 0.0);
    const int32_t deviceId = database->AddCameraDevice(device);
    if (deviceId != -1) database->SetSelection(deviceId);

    auto stitch = std::make_unique<CqdStitch>();
    const int32_t stitchId = database->AddStitch(stitch);
    if (stitchId != -1) database->SetSelection(stitchId);

    // Comes after the additions, so that a project nobody has touched does not count as changed.
    database->SetModified(false);
    m_16Bit = false;
}

void CmvkMerivaneKernel::UpdateViewData() {
    CqdStitch* stitch = GetSelectedStitch();
    if (!stitch || stitch->GetShotCount() < 1) return;
    // Looking around is no change of the project: the question whether to save it is not asked
    // for a turn or a zoom of the view alone.
    for (int32_t id = kRotationXId; id <= kViewingAngleId; ++id) Refresh(id);
}

bool CmvkMerivaneKernel::OnShotLoaded(CqdShot* shot, const CqdString& projectFile, const CqdString& storedProjectPath,
                                      const CqdString& storedImagePath) {
    CqdKernel* main = MainKernel();
    if (!main || !shot) return false;
    // The main kernel completes the shot first; the size and frame type read below depend on it.
    // If it fails, nothing is set and no notification goes out.
    if (!main->CqdKernel::ShotLoaded(shot, projectFile, storedProjectPath, storedImagePath)) return false;
    // The current equalization preference replaces the coefficient the shot had. Without a
    // preferences kernel that coefficient stays.
    if (GetPreferencesKernel()) shot->SetCoefficient(float(GetPreferences()->GetEqualization()));
    shot->SetLevelCount(ComputeLevelCount(shot->GetWidth(), shot->GetHeight()));
    // The depth the frames come in, from the first frame's header: a project opens without decoding a picture.
    if (shot->GetFrameType() == ImageTypeRGB16) m_16Bit = true;
    // Sent last, so that listeners meet the shot with its coefficient and level count already set.
    CqdDatabaseShotLoadedNotifier loaded(shot->GetElementId());
    Publish(loaded);
    return true;
}

void CmvkMerivaneKernel::SetShotPixelFormats(CqdShot* shot) {
    CqdKernel* main = MainKernel();
    if (!shot) return;
    // The main kernel's preparation runs first, so the formats chosen below have the last word.
    if (main) main->CqdKernel::PrepareNewShot(shot);
    // The mask mode has to be set before this call, as AddImageFile does; a mode changed later
    // does not change the formats chosen here.
    if (shot->GetMaskMode() == kMaskNoSizeRule) {
        shot->SetPixelFormat(kUnmaskedPixelFormat);
        shot->SetMaskPixelFormat(kMaskPixelFormat);
    } else {
        shot->SetPixelFormat(kMaskPixelFormat);
    }
}

int32_t CmvkMerivaneKernel::ComputeLevelCount(int32_t width, int32_t height) {
    // Three levels for a longer side of 700 pixels, one more for each doubling, and never fewer
    // than one. For 6000 by 4000, log2(6000 / 700) is about 3.1, floored to 3, giving 6 levels;
    // for 100 pixels the floor of -3 is raised to -2, giving 1. Sizes of 0 or less also give 1,
    // which keeps the logarithm away from them.
    const double longer = std::max(width, height);
    if (!(longer > 0)) return 1;
    return int32_t(std::max(std::floor(std::log2(longer / 700.0)), -2.0)) + 3;
}

void CmvkMerivaneKernel::ApplyEqualizationPreference() {
    // Overwrites the coefficient of every shot in the project with the current preference; without
    // a database or a preferences kernel the shots keep theirs.
    CqdDatabase* database = GetDatabase();
    if (!database || !GetPreferencesKernel()) return;
    const float coefficient = float(GetPreferences()->GetEqualization());
    for (auto it = database->GetShotIterator(); !it.IsDone(); it.Next()) it.GetValue()->SetCoefficient(coefficient);
}

CqdMatrix33 CmvkMerivaneKernel::GetImageRotationMatrix(int32_t code) {
    // Codes 1 and 2 are quarter turns in opposite directions, each the transpose and so the
    // inverse of the other. Code 3 is a half turn and its own inverse. kLookAtCommand relies on
    // this when it swaps 1 and 2 to undo a picture's turn.
    switch (code) {
        case 1:
            return CqdMatrix33(0, 1, 0, -1, 0, 0, 0, 0, 1);
        case 2:
            return CqdMatrix33(0, -1, 0, 1, 0, 0, 0, 0, 1);
        case 3:
            return CqdMatrix33(-1, 0, 0, 0, -1, 0, 0, 0, 1);
        default:
            return CqdMatrix33();
    }
}

// ---- adding image files ----

int32_t CmvkMerivaneKernel::AddImageFile(const CqdString& path, int32_t fieldMode, bool maskFlag) {
    CqdDatabase* database = GetDatabase();
    // The result tells the caller what happened: a positive shot id for success, 0 for a file that
    // was refused or could not be added, -1 for a cancel before the shot had an id, and the
    // negated id for a cancel after it was added.
    if (!database || !m_shotKernel) return 0;
    // The history undoes a cancelled file's macro only inside a group: a file added on its own
    // gets a group of its own, so that a cancel takes its shot away again.
    if (CqdActionManager* manager = GetActionManager(); manager && manager->GetGroupDepth() == 0) {
        // The inner call finds a group open and goes on to the real work, so this wraps a file
        // just once. Its result is passed through unchanged, cancel codes included.
        BeginActionGroup(CqdString());
        const int32_t result = AddImageFile(path, fieldMode, maskFlag);
        EndActionGroup();
        return result;
    }
    const CqdString fileName = CqdGetFileName(path);
    CqdStatusNotifier status;
    status.SetStatus1(FormatMessage(kAddingImageMessage, fileName));
    status.SetStatus2(MerivaneKernelMessage(kLoadingImageMessage));
    status.ClearStatus3();
    Publish(status);

    // From here on, each way out has to close the macro: CancelMacro for a refusal or a cancel,
    // EndMacro for success. A return without either would leave it open for later actions.
    BeginMacro();
    auto shot = std::make_unique<CqdShot>();
    // Set before SetShotPixelFormats, which reads the mask mode to choose between the picture and
    // the mask format.
    shot->SetMaskMode(maskFlag ? kMaskOverlay1 : kMaskNoSizeRule);
    SetShotPixelFormats(shot.get());
    shot->SetFieldMode(fieldMode);
    shot->SetMaskFieldMode(0);
    // The source has to be known before the width and height are asked for below; a file that
    // cannot be read shows up there as a size of 0.
    shot->SetImageSource(path, kPlaneSource, 0, 0, 1);
    shot->ResetCameraFrames();
    shot->GetCamera().SetDeviceId(GetSelectedCameraDeviceId());
    shot->GetCamera().SetPosition(CqdVect3<double>(0, 0, 0), -1);
    const int32_t width = shot->GetWidth();
    const int32_t height = shot->GetHeight();

    // Refused before anything of the project is touched: an unreadable first image must not give
    // the stitch a focal length of 0.
    if (width <= 0 || height <= 0) {
        Prompt(FormatMessage(kLoadErrorMessage, fileName));
        CancelMacro();
        return 0;
    }

    const CqdCameraDevice* device = GetSelectedCameraDevice();
    // Falls back to a width of 36 when no single device is selected or its film back has no width,
    // so the division below never meets 0.
    const double filmBackWidth = device && device->GetFilmBackWidth() > 0 ? device->GetFilmBackWidth() : 36.0;
    CqdStitch* stitch = GetSelectedStitch();
    // The project's first shot: a 40 mm lens on the device's film back.
    const double firstFocal = width / filmBackWidth * 40.0;
    // GetFocal gives a reference, so this writes into the stitch itself. Later shots leave the
    // value alone and take it over below.
    if (database->GetShotIterator().GetCount() == 0 && stitch) stitch->GetFocal() = firstFocal;

    CqdCameraParameters first;
    shot->GetCamera().GetParameters(first, -1);
    // Shots share the focal length and distortion of the stitch. Without a single selected stitch
    // the first-shot focal length and no distortion serve instead.
    first.focal = stitch ? stitch->GetFocal() : firstFocal;
    first.aspect = 1.0;
    // The principal point starts at the centre of the image, for example (3000, 2000) for 6000 by
    // 4000.
    first.principalPointX = width / 2.0;
    first.principalPointY = height / 2.0;
    first.distortion = stitch ? stitch->GetDistortion() : 0.0;
    first.rotation = CqdMatrix33();
    shot->GetCamera().SetParameters(first, -1);
    if (GetPreferencesKernel()) shot->SetCoefficient(float(GetPreferences()->GetEqualization()));

    if (!CheckContinue()) {
        CancelMacro();
        // The shot has no id yet, so -1 tells AddImageFiles that there is none to name in its
        // abort notification.
        return -1;
    }

    // Masks skip the size and depth comparison and never set the film back or the 16-bit flag.
    if (!maskFlag) {
        const CqdShot* reference = nullptr;
        // Looks for the first shot that is no overlay mask. In a project holding only masks there
        // is none, so the file being added is treated as the first picture and decides film back
        // and depth.
        for (auto it = database->GetShotIterator(); !it.IsDone() && !reference; it.Next()) {
            const int32_t mode = it.GetValue()->GetMaskMode();
            if (mode != kMaskOverlay1 && mode != kMaskOverlay2) reference = it.GetValue();
        }
        const ImageTypeCode type = shot->GetFrameType();
        const bool deep = type == ImageTypeRGB16;
        if (!reference) {
            // The longer side of the film back becomes 36 for unequal sides, and the other follows
            // the image: 6000 by 4000 gives 36 by 24, and 4000 by 6000 gives 24 by 36. A square
            // image gets 24 by 24.
            const double fbWidth = width > height ? 36.0 : 24.0;
            m_shotKernel->ChangeFilmBack(GetSelectedCameraDeviceId(), device ? device->GetFilmBackState() : 0, fbWidth,
                                         fbWidth * height / width);
            // The first picture sets the depth of the project; later pictures of known depth are
            // compared with it below.
            m_16Bit = deep;
        } else if (reference->GetWidth() != width || reference->GetHeight() != height) {
            Prompt(MerivaneKernelMessage(kSameSizeMessage));
            CancelMacro();
            return 0;
        } else if (type != ImageTypeFloat && deep != m_16Bit) {
            // A shot whose image cannot be had passes: its depth is not known.
            Prompt(MerivaneKernelMessage(kSameDepthMessage));
            CancelMacro();
            return 0;
        }
    }

    shot->SetLevelCount(ComputeLevelCount(width, height));
    // Ownership passes to the shot kernel here, so the local pointer must not be used afterwards;
    // the steps below need only the id.
    const int32_t id = m_shotKernel->AddShot(std::move(shot));
    if (id == -1) {
        CancelMacro();
        return 0;
    }

    CqdStatusNotifier preparing;
    preparing.SetStatus2(MerivaneKernelMessage(kPreparingImageMessage));
    Publish(preparing);

    if (!CheckContinue()) {
        CancelMacro();
        // The shot already had an id when the user cancelled, and others may have heard of it. The
        // negated id lets the caller announce which shot went away again.
        return -id;
    }
    EndMacro();
    return id;
}

void CmvkMerivaneKernel::AddImageFiles(const std::vector<CqdString>& paths, int32_t fieldMode, bool maskFlag) {
    if (paths.empty()) return;
    CqdString name;
    // One undo name for the whole call: the file name for a single file, the number of files
    // otherwise.
    if (paths.size() == 1) {
        name = FormatMessage(kLoadShotName, CqdGetFileName(paths.front()));
    } else {
        name.Format(CqdGetMessageFormat(kLoadShotsName, "%d").GetMultiByte(), int(paths.size()));
    }
    // Opened before the first file, so AddImageFile finds a group and does not make one of its
    // own, and all files become one undo step.
    BeginActionGroup(name);

    if (paths.size() == 1) {
        const int32_t result = AddImageFile(paths.front(), fieldMode, maskFlag);
        // A plain -1 carries no shot id, so there is nothing to announce. The shot was already
        // taken back by the cancelled macro, which is why the group is ended and not cancelled.
        if (result < -1) {
            CmvkLoadAbortedNotifier aborted({-result});
            Publish(aborted);
        }
        EndActionGroup();
        return;
    }

    std::set<int32_t> added;
    for (size_t i = 0; i < paths.size(); ++i) {
        // Stages count from 1, one for each file.
        NextStage(int64_t(i) + 1);
        const int32_t result = AddImageFile(paths[i], fieldMode, maskFlag);
        // A result of 0 is a refused file: it is left out and the loop goes on with the next one.
        if (result > 0) added.insert(result);
        if (result < 0) {
            if (result != -1) added.insert(-result);
            // Cancelling one file takes back the files added before it as well. Their ids were
            // collected for this case, and the notification lists them together with the
            // interrupted shot, if that had an id.
            CancelActionGroup();
            CmvkLoadAbortedNotifier aborted(added);
            Publish(aborted);
            return;
        }
        EndStage();
    }
    EndActionGroup();
}

// ---- data ids ----

// What the rows of the data ids reach: the kernel, the project's first shot and its device, and
// the selected stitch.
struct CmvkMerivaneKernelData {
    // Built anew for each GetData or SetData call. The pointers are looked up then and may be
    // null, so the object must not outlive the call.
    explicit CmvkMerivaneKernelData(CmvkMerivaneKernel& owner) : kernel(owner) {
        kernel.FirstShotAndDevice(shot, device);
        stitch = kernel.GetSelectedStitch();
    }

    template <class R>
    R& Record() {
        // Gives the working copies, not the committed ones, so a value typed in a dialog takes
        // effect elsewhere only once ApplyGroup copies it. A type other than TemplateLayout leads
        // to the file settings.
        if constexpr (std::is_same_v<R, TemplateLayout>)
            return kernel.m_layoutWorking;
        else
            return kernel.m_filesWorking;
    }
    // Whether the ids of the control's group have a value now, to show or to take: the device
    // ids need the first shot's device (and, for the focal length and below, the mosaic kernel;
    // to take a value, the shot kernel too); the stitching camera needs a selected stitch (with a
    // shot, to show it).
    bool Serves(int32_t id, bool taking) const;
    CmosKernel* Mosaic() { return kernel.m_mosaicKernel; }
    CshotKernel* Shots() { return kernel.m_shotKernel; }
    int32_t ViewHeight() const { return kernel.m_viewHeight; }

    // The device ids that stand for ids of the mosaic kernel: its control filled, or sent to it.
    static void FillFromMosaic(CmvkMerivaneKernelData& data, CqdDataControl& control);
    static bool SendToMosaic(CmvkMerivaneKernelData& data, int32_t mosaicId, const CqdDataValue& value, bool item);
    // After a change of the viewing camera: saved with the project, shown and announced.
    void StitchCameraChanged(int32_t id);

    static const CqdDataTable<CmvkMerivaneKernelData>& Table();

    CmvkMerivaneKernel& kernel;
    // The table rows use these pointers without testing them. That holds only because GetData and
    // SetData call Serves first; a new row that needs one of them needs a matching condition
    // there.
    CqdShot* shot = nullptr;
    CqdCameraDevice* device = nullptr;
    CqdStitch* stitch = nullptr;
};

// The rows' pieces, named apart from the other kernels' (the files may be built as one).
namespace application_rows {

using Data = CmvkMerivaneKernelData;
using Kind = CqdDataKind;
using Rule = CqdValueCheck::Rule;
using Words = CqdValueCheck::Words;
using K = CmvkMerivaneKernel;
template <auto member>
using Field = CqdField<member>;

// The three tests below depend on the ids of a group being numbered without gaps that belong to
// others; a new id inside a range joins its group automatically.
bool IsDeviceId(int32_t id) { return id >= K::kFilmBackWidthId && id <= K::kStateListId; }
bool IsStitchingCameraId(int32_t id) { return id >= K::kRotationXId && id <= K::kViewingAngleId; }
bool IsLayoutId(int32_t id) { return id >= K::kLayoutFocalId && id <= K::kTotalImagesId; }

// The ids shown again after a value was taken.
std::vector<int32_t> RefreshesAfter(int32_t id) {
    // Film back, focal length, field of view and distortion are shown again together, because the
    // angles and lengths are derived from each other: a new film back width also changes the focal
    // length in millimetres.
    if (IsDeviceId(id))
        return {K::kFilmBackWidthId, K::kFilmBackHeightId, K::kFocalLengthId, K::kFieldOfViewId, K::kDistortionId};
    std::vector<int32_t> ids{id};
    if (IsLayoutId(id)) {
        // A new row count enables or disables row fields and changes the total, so a change in the
        // layout shows all rows again. The loop runs from the first image count to the last tilt
        // and so needs the two id blocks to follow each other.
        for (int32_t row = K::kFirstRowImagesId; row <= K::kLastRowTiltId; ++row) ids.push_back(row);
        ids.push_back(K::kTotalImagesId);
    }
    return ids;
}

// Counts that must be whole numbers of at least 1 (a text "2.5" is not one).
constexpr CqdValueCheck kCount{Rule::Within, 1, INT32_MAX, Words::IntMinimum};
// Used for lengths that later serve as divisors, such as the film back width in the focal length
// conversion.
constexpr CqdValueCheck kPositive{Rule::Above, 0, 0};
// The conversion height / (2 * tan(angle / 2)) has no use at either end: an angle of 0 divides by
// zero, and 180 brings the focal length down to practically 0.
constexpr CqdValueCheck kDegreesOfAView{Rule::Between, 0, 180};
// The choice lists offer only their keys; anything else is refused as out of range.
constexpr CqdValueCheck Choice(int32_t last) { return {Rule::WholeWithin, 0, double(last)}; }

// The setters read each number as a double, item keys and counts included; std::get throws if the
// value holds another type.
double Taken(const CqdDataValue& value) { return std::get<double>(value); }

// The focal length of the stitch, as the mosaic kernel serves it; false without one.
bool MosaicFocal(Data& data, double& focal) {
    // Asks through the mosaic kernel's GetData as a widget would. When this returns false the
    // focal output holds nothing meaningful and must not be used.
    CqdDataControl served;
    served.Prepare(kMosaicFocalId, -1, -1);
    data.Mosaic()->GetData(served);
    focal = served.GetDouble();
    return served.HasDouble();
}

bool SetFilmBack(Data& data, const CqdDataValue& value, const CqdDataControl& control) {
    // Changing one side keeps the shape: on 36 by 24 the aspect is 1.5, so a new width of 30 gives
    // a height of 20, and a new height of 16 gives a width of 24. A film back without a usable
    // aspect refuses the value, since the other side could not be worked out.
    const double aspect = data.device->GetFilmBackAspect();
    if (!std::isfinite(aspect) || !(aspect > 0)) return false;
    const double side = Taken(value);
    if (control.GetDataId() == K::kFilmBackWidthId)
        data.Shots()->ChangeFilmBack(data.device->GetElementId(), data.device->GetFilmBackState(), side, side / aspect);
    else
        data.Shots()->ChangeFilmBack(data.device->GetElementId(), data.device->GetFilmBackState(), aspect * side, side);
    return true;
}

// A device id that stands for an id of the mosaic kernel, which fills it; a value goes on to
// that id, and what is no number is neither sent on nor refused.
template <int32_t mosaicId, CqdDataKind kind>
constexpr CqdDataRow<Data> MosaicRow(int32_t id) {
    // The target id is a template argument, so the lambda needs no capture. The kind decides how
    // the value travels: Real as a double, otherwise as a selected item.
    return {.id = id,
            .kind = kind,
            .anyNumber = true,
            .set = [](Data& data, const CqdDataValue& value,
                      const CqdDataControl&) { return Data::SendToMosaic(data, mosaicId, value, kind != Kind::Real); },
            .check = {.words = Words::Silent},
            .fill = Data::FillFromMosaic};
}

// Zero-based position within a block of consecutive ids: the third id of a block gives 2.
int32_t RowOf(const CqdDataControl& control, int32_t first) { return control.GetDataId() - first; }

// Image counts and tilts share this test, so the block is chosen first. With 3 rows the fields of
// rows 0, 1 and 2 are enabled and the later ones are not.
bool RowEnabled(Data& data, const CqdDataControl& control) {
    const int32_t id = control.GetDataId();
    return (id <= K::kLastRowImagesId ? id - K::kFirstRowImagesId : id - K::kFirstRowTiltId) <
           data.Record<TemplateLayout>().rowCount;
}

template <int32_t TemplateLayout::*member>
bool SetChoice(Data& data, const CqdDataValue& value, const CqdDataControl&) {
    // The cast loses nothing, because the rows using this setter accept whole numbers within their
    // range only.
    data.Record<TemplateLayout>().*member = int32_t(Taken(value));
    return true;
}

template <double TemplateLayout::*member>
bool SetCount(Data& data, const CqdDataValue& value, const CqdDataControl&) {
    // Drops a fraction, so 2.7 is stored as 2. The lower limit of 1 in kCount keeps the result at
    // 1 or more.
    data.Record<TemplateLayout>().*member = std::trunc(Taken(value));
    return true;
}

// Pixels are held as doubles and served as integers by truncation.
template <double TemplateLayout::*member>
CqdDataValue WholePixels(Data& data, const CqdDataControl&) {
    return int32_t(data.Record<TemplateLayout>().*member);
}

template <int32_t count, int32_t message>
void MessageItems(Data&, CqdDataControl& control) {
    for (int32_t key = 0; key < count; ++key) control.AddItem(key, MerivaneKernelMessage(message + key));
}

void RowCounts(Data&, CqdDataControl& control) {
    for (int32_t rows = 1; rows <= TemplateLayout::kMaxRows; ++rows) control.AddItemNumber(rows, rows);
}

}  // namespace application_rows

bool CmvkMerivaneKernelData::Serves(int32_t id, bool taking) const {
    using namespace application_rows;
    // The film back and image size ids are numbered below the focal length and need no mosaic
    // kernel. A device that was found implies a shot, so the rows may use both.
    if (IsDeviceId(id))
        return device && (kernel.m_mosaicKernel || id < K::kFocalLengthId) && (!taking || kernel.m_shotKernel);
    if (IsStitchingCameraId(id)) return stitch && (taking || stitch->GetShotCount() >= 1);
    return true;
}

void CmvkMerivaneKernelData::FillFromMosaic(CmvkMerivaneKernelData& data, CqdDataControl& control) {
    using namespace application_rows;
    // The mosaic kernel fills its own id; the caller's control takes what it served.
    const int32_t id = control.GetDataId();
    // The last branch catches the remaining id, the distortion state. Another id given this fill
    // function needs its own branch, or it would be served the distortion state.
    const int32_t mosaicId = id == K::kFocalStateId   ? kMosaicFocalStateId
                             : id == K::kDistortionId ? kMosaicDistortionId
                             : id == K::kStateListId  ? kMosaicStateListId
                                                      : kMosaicDistortionStateId;
    CqdDataControl served;
    served.Prepare(mosaicId, control.GetIndex(), control.GetParam());
    data.Mosaic()->GetData(served);
    // Only what the mosaic kernel really served is copied, so a part it left out stays as the
    // caller had it.
    if (served.HasSelectedItem()) control.SetSelectedItem(served.GetSelectedItem());
    if (served.HasDouble()) control.SetDouble(served.GetDouble());
    if (served.HasItemList()) {
        // The old items go first, so the list never mixes earlier entries with the ones served
        // now.
        control.ClearItems();
        for (const auto& [key, item] : served.GetItems())
            if (const CqdString* text = served.GetItemText(key)) control.AddItem(key, *text);
    }
}

bool CmvkMerivaneKernelData::SendToMosaic(CmvkMerivaneKernelData& data, int32_t mosaicId, const CqdDataValue& value,
                                          bool item) {
    using namespace application_rows;
    CqdDataControl sent;
    sent.Prepare(mosaicId, -1, -1);
    if (item)
        sent.SetSelectedItem(int32_t(Taken(value)));
    else
        sent.SetDouble(Taken(value));
    // What the mosaic kernel makes of the value is not looked at here, and the result is true in
    // any case. The refreshes in SetData then show what that kernel really holds.
    data.Mosaic()->SetData(sent);
    return true;
}

void CmvkMerivaneKernelData::StitchCameraChanged(int32_t id) {
    // Unlike the plain refresh in UpdateViewData, a typed value marks the project as changed. Both
    // viewing camera setters end here, after they have stored the new value.
    kernel.GetDatabase()->SetModified(true);
    kernel.Refresh(id);
    CmosStitchNotifier changed;
    kernel.Publish(changed);
}

const CqdDataTable<CmvkMerivaneKernelData>& CmvkMerivaneKernelData::Table() {
    using namespace application_rows;
    // Built once, on first use, and shared by all requests. The rows therefore hold no state of
    // their own and reach everything through the Data argument.
    static const CqdDataRow<Data> rows[] =
        {
            // The camera device seen through the project's first shot.
            {.id = K::kFilmBackWidthId,
             .kind = Kind::Real,
             .anyNumber = true,
             .get = CqdAnswer<&Data::device, &CqdCameraDevice::GetFilmBackWidth>,
             .set = SetFilmBack,
             .check = kPositive,
             .nameMessage = kFilmBackWidthName},
            {.id = K::kFilmBackHeightId,
             .kind = Kind::Real,
             .anyNumber = true,
             .get = CqdAnswer<&Data::device, &CqdCameraDevice::GetFilmBackHeight>,
             .set = SetFilmBack,
             .check = kPositive,
             .nameMessage = kFilmBackHeightName},
            {.id = K::kImageWidthId,
             .kind = Kind::Integer,
             .get = CqdAnswer<&Data::shot, &CqdShot::GetWidth>,
             .show = CqdDataShow::Disabled},
            {.id = K::kImageHeightId,
             .kind = Kind::Integer,
             .get = CqdAnswer<&Data::shot, &CqdShot::GetHeight>,
             .show = CqdDataShow::Disabled},
            {.id = K::kImageAspectId,
             .kind = Kind::Real,
             .get = [](Data& data, const CqdDataControl&) -> CqdDataValue {
                 // An image without height has no aspect; an empty value is given in place of a
                 // division by zero.
                 if (data.shot->GetHeight() == 0) return std::monostate();
                 return double(data.shot->GetWidth()) / data.shot->GetHeight();
             },
             .show = CqdDataShow::Disabled},
            {.id = K::kFocalLengthId,
             .kind = Kind::Real,
             .anyNumber = true,
             .get = [](Data& data, const CqdDataControl&) -> CqdDataValue {
                 // The film back comes from the selected device here, while the film back rows use
                 // the device of the first shot. The two can differ.
                 const CqdCameraDevice* selected = data.kernel.GetSelectedCameraDevice();
                 const double width = data.shot->GetWidth();
                 double focal = 0;
                 if (!MosaicFocal(data, focal) || !selected || !(width > 0)) return std::monostate();
                 // From pixels back to millimetres: 3600 pixels over a film back of 36 are 100 per
                 // millimetre, so a focal length of 4000 pixels shows as 40.
                 return focal / (width / selected->GetFilmBackWidth());
             },
             .set =
                 [](Data& data, const CqdDataValue& value, const CqdDataControl&) {
                     const CqdCameraDevice* selected = data.kernel.GetSelectedCameraDevice();
                     if (!selected || !(selected->GetFilmBackWidth() > 0)) return false;
                     // The reverse of the conversion above: 40 * 3600 / 36 gives 4000 pixels. The
                     // mosaic kernel holds the value, so nothing is stored here.
                     return SendToMosaic(data, kMosaicFocalId,
                                         Taken(value) * data.shot->GetWidth() / selected->GetFilmBackWidth(), false);
                 },
             .check = kPositive,
             .nameMessage = kFocalLengthName},
            {.id = K::kFieldOfViewId,
             .kind = Kind::Real,
             .anyNumber = true,
             .get = [](Data& data, const CqdDataControl&) -> CqdDataValue {
                 double focal = 0;
                 if (!MosaicFocal(data, focal)) return std::monostate();
                 // The vertical angle of the first shot: a height of 2400 and a focal length of
                 // 4000 give 2 * atan(0.3), about 33.4 degrees.
                 return 2 * std::atan(data.shot->GetHeight() / 2.0 / focal) * kRadiansToDegrees;
             },
             .set =
                 [](Data& data, const CqdDataValue& value, const CqdDataControl&) {
                     // Solves the same relation for the focal length: 33.4 degrees over a height
                     // of 2400 gives about 4000 pixels. Focal length and field of view are thus
                     // two views of one stored number.
                     return SendToMosaic(data, kMosaicFocalId,
                                         data.shot->GetHeight() / (2 * std::tan(Taken(value) * kDegreesToRadians / 2)),
                                         false);
                 },
             .check = kDegreesOfAView,
             .nameMessage = kFieldOfViewName},
            MosaicRow<kMosaicFocalStateId, Kind::SelectedItem>(K::kFocalStateId),
            MosaicRow<kMosaicDistortionId, Kind::Real>(K::kDistortionId),
            MosaicRow<kMosaicDistortionStateId, Kind::SelectedItem>(K::kDistortionStateId),
            {.id = K::kStateListId, .fill = FillFromMosaic},

            // The viewing camera of the selected stitch ("Stitching Camera"): its turns in degrees
            // and the viewing angle over the height of the view.
            {.id = K::kRotationXId,
             .lastId = K::kRotationZId,
             .kind = Kind::Real,
             .anyNumber = true,
             .get = [](Data& data, const CqdDataControl& control) -> CqdDataValue {
                 // Only the matrix is stored; the three angles are worked out from it at each
                 // request. The ids for X, Y and Z have to stay in this order, as their offset is
                 // the index.
                 const CqdVect3<double> angles = AnglesFromRotationZYX(data.stitch->GetViewingCamera().rotation);
                 const double degrees = angles[RowOf(control, K::kRotationXId)] * kRadiansToDegrees;
                 // Half a turn either way is the same angle; the dialog shows it as +180.
                 return std::fabs(degrees + 180.0) < 1e-9 ? 180.0 : degrees;
             },
             .set =
                 [](Data& data, const CqdDataValue& value, const CqdDataControl& control) {
                     CqdMatrix33& rotation = data.stitch->GetViewingCamera().rotation;
                     // Takes the matrix apart, replaces one angle and rebuilds it, keeping the
                     // other two as decomposed. Since 270 and -90 degrees give the same matrix,
                     // the angle shown afterwards can differ from the one typed.
                     CqdVect3<double> angles = AnglesFromRotationZYX(rotation);
                     angles[RowOf(control, K::kRotationXId)] = Taken(value) * kDegreesToRadians;
                     rotation = RotationFromAnglesZYX(angles.x, angles.y, angles.z);
                     data.StitchCameraChanged(control.GetDataId());
                     return true;
                 },
             // Any angle will do; what is no number is refused as out of a half turn either way.
             .check = {Rule::Any, -180, 180, Words::DoubleRange},
             .nameMessage = kRotationName},
            {.id = K::kViewingAngleId,
             .kind = Kind::Real,
             .anyNumber = true,
             .get = [](Data& data, const CqdDataControl&) -> CqdDataValue {
                 // The focal length is in pixels of the view: a view 600 high with a focal length
                 // of 600 gives 2 * atan(0.5), about 53.1 degrees.
                 return 2 * std::atan(data.ViewHeight() / 2.0 / data.stitch->GetViewingCamera().focal) *
                        kRadiansToDegrees;
             },
             .set =
                 [](Data& data, const CqdDataValue& value, const CqdDataControl& control) {
                     // Without a view there is no height to relate the angle to.
                     const int32_t height = data.ViewHeight();
                     if (height <= 0) return false;
                     data.stitch->GetViewingCamera().focal =
                         height / (2 * std::tan(Taken(value) * kDegreesToRadians / 2));
                     data.StitchCameraChanged(control.GetDataId());
                     return true;
                 },
             .check = kDegreesOfAView,
             .nameMessage = kViewingAngleName},

            // The "Create Template" dialog.
            {.id = K::kLayoutFocalId,
             .kind = Kind::Real,
             .anyNumber = true,
             .get = Field<&TemplateLayout::focalLength>::Get,
             .set = Field<&TemplateLayout::focalLength>::Set,
             .check = kPositive,
             .nameMessage = kLayoutFocalName},
            // Any number will do; what is refused is said to be no number, not to be out of range.
            {.id = K::kLayoutDistortionId,
             .kind = Kind::Real,
             .anyNumber = true,
             .get = Field<&TemplateLayout::distortion>::Get,
             .set = Field<&TemplateLayout::distortion>::Set,
             .nameMessage = kDistortionName},
            {.id = K::kLayoutWidthId,
             .kind = Kind::Integer,
             .anyNumber = true,
             .get = WholePixels<&TemplateLayout::imageWidth>,
             .set = SetCount<&TemplateLayout::imageWidth>,
             .check = kCount,
             .nameMessage = kImageWidthName},
            {.id = K::kLayoutHeightId,
             .kind = Kind::Integer,
             .anyNumber = true,
             .get = WholePixels<&TemplateLayout::imageHeight>,
             .set = SetCount<&TemplateLayout::imageHeight>,
             .check = kCount,
             .nameMessage = kImageHeightName},
            {.id = K::kRowCountId,
             .kind = Kind::SelectedItem,
             .anyNumber = true,
             .get = Field<&TemplateLayout::rowCount>::Get,
             .set = SetChoice<&TemplateLayout::rowCount>,
             .check = {Rule::WholeWithin, 1, TemplateLayout::kMaxRows},
             .nameMessage = kRowCountName},
            {.id = K::kRowCountListId, .fill = RowCounts},
            {.id = K::kImageOrderId,
             .kind = Kind::SelectedItem,
             .anyNumber = true,
             .get = Field<&TemplateLayout::imageOrder>::Get,
             .set = SetChoice<&TemplateLayout::imageOrder>,
             .check = Choice(1),
             .nameMessage = kImageOrderName},
            {.id = K::kImageOrderListId, .fill = MessageItems<2, kLeftToRightMessage>},
            {.id = K::kImageRotationId,
             .kind = Kind::SelectedItem,
             .anyNumber = true,
             .get = Field<&TemplateLayout::imageRotation>::Get,
             .set = SetChoice<&TemplateLayout::imageRotation>,
             .check = Choice(3),
             .nameMessage = kImageRotationName},
            {.id = K::kImageRotationListId, .fill = MessageItems<4, kFirstRotationMessage>},
            {.id = K::kFirstRowImagesId,
             .lastId = K::kLastRowImagesId,
             .kind = Kind::Integer,
             .anyNumber = true,
             .get = [](Data& data, const CqdDataControl& control) -> CqdDataValue {
                 // The id range of the row bounds the index; the array needs an entry for each id
                 // in it, also for rows that are disabled at the moment.
                 return data.Record<TemplateLayout>().imagesPerRow[RowOf(control, K::kFirstRowImagesId)];
             },
             .set =
                 [](Data& data, const CqdDataValue& value, const CqdDataControl& control) {
                     data.Record<TemplateLayout>().imagesPerRow[RowOf(control, K::kFirstRowImagesId)] =
                         int32_t(std::trunc(Taken(value)));
                     return true;
                 },
             .check = kCount,
             .nameMessage = kImagesPerRowName,
             .enabled = RowEnabled},
            {.id = K::kFirstRowTiltId,
             .lastId = K::kLastRowTiltId,
             .kind = Kind::Real,
             .anyNumber = true,
             .get = [](Data& data, const CqdDataControl& control) -> CqdDataValue {
                 return data.Record<TemplateLayout>().tiltPerRow[RowOf(control, K::kFirstRowTiltId)];
             },
             .set =
                 [](Data& data, const CqdDataValue& value, const CqdDataControl& control) {
                     data.Record<TemplateLayout>().tiltPerRow[RowOf(control, K::kFirstRowTiltId)] = Taken(value);
                     return true;
                 },
             .check = {Rule::Within, -90, 90},
             .nameMessage = kTiltName,
             .enabled = RowEnabled},
            {.id = K::kTotalImagesId,
             .kind = Kind::Integer,
             .get = [](Data& data, const CqdDataControl&) -> CqdDataValue {
                 const TemplateLayout& layout = data.Record<TemplateLayout>();
                 // Each row may hold up to INT32_MAX, so two rows could already overflow 32 bits.
                 // The sum is kept in 64 bits and capped: 2147483647 + 1 shows as 2147483647. Rows
                 // beyond the row count keep their numbers but are not added.
                 int64_t total = 0;
                 for (int row = 0; row < layout.rowCount; ++row) total += layout.imagesPerRow[row];
                 return int32_t(std::min<int64_t>(total, INT32_MAX));
             }},

            // The "Template" dialog.
            CqdFieldRow<&TemplateFiles::templateFile, Data>(K::kTemplateFileId, Kind::Text),
            CqdFieldRow<&TemplateFiles::projectFile, Data>(K::kProjectFileId, Kind::Text),
            CqdFieldRow<&TemplateFiles::imageFile, Data>(K::kImageFileId, Kind::Text),
            CqdFieldRow<&TemplateFiles::equalize, Data>(K::kEqualizeOptionId, Kind::Boolean),
            CqdFieldRow<&TemplateFiles::render, Data>(K::kRenderOptionId, Kind::Boolean),
        };
    // The rows above are static as well, so they live as long as the table that is built over
    // them.
    static const CqdDataTable<Data> table(rows);
    return table;
}

void CmvkMerivaneKernel::GetData(CqdDataControl& control) {
    CmvkMerivaneKernelData data(*this);
    // For an id without a value now, the control is left exactly as it came.
    if (data.Serves(control.GetDataId(), false)) CmvkMerivaneKernelData::Table().Fill(data, control);
}

void CmvkMerivaneKernel::SetData(CqdDataControl& control) {
    using namespace application_rows;
    CmvkMerivaneKernelData data(*this);
    const int32_t id = control.GetDataId();
    // A value that is not taken triggers no refresh, so only accepted changes are shown again.
    if (!data.Serves(id, true) || CmvkMerivaneKernelData::Table().Take(data, control) != CqdDataTaken::kTaken) return;
    // The viewing camera shows itself again when it changes.
    if (IsStitchingCameraId(id)) return;
    for (int32_t refreshed : RefreshesAfter(id)) Refresh(refreshed);
}

// ---- commands ----

void CmvkMerivaneKernel::RunCommand(CqdDataControl& control) {
    CqdDatabase* database = GetDatabase();
    if (!database) return;
    if (control.GetDataId() == kDeleteShotsCommand) {
        CqdDataServer* server = GetDataServer();
        if (!server) return;
        const int count = database->GetSelection(kShotElement).GetCount();
        // The group turns the four commands into one undo step, named in the singular for one
        // selected shot and in the plural otherwise.
        BeginActionGroup(MerivaneKernelMessage(count == 1 ? kDeleteShotName : kDeleteShotsName));
        // Sent through the data server because the commands belong to the other kernels. The
        // deletion itself comes last, after the mosaic kernel has dealt with the shots.
        for (int32_t command :
             {kUnstitchCommand, kRemoveFromStitchCommand, kPrepareDeletionCommand, kShotDeleteCommand})
            server->RunCommand(command, -1);
        EndActionGroup();
    } else if (control.GetDataId() == kLookAtCommand) {
        CqdDequeIterator<int32_t> selected = database->GetSelection(kShotElement);
        // Takes the first selected shot; UpdateCommand enables the command only when exactly one
        // is selected.
        CqdShot* shot = selected.IsDone() ? nullptr : database->FindShot(selected.GetValue());
        CqdStitch* stitch = GetSelectedStitch();
        if (!shot || !stitch) return;
        CqdCameraParameters first;
        if (!shot->GetCamera().GetParameters(first, -1)) return;
        // The image rotation code turns the picture; the view turns the other way.
        int32_t code = shot->GetViewUp();
        // Swapping 1 and 2 picks the inverse quarter turn; codes 0 and 3 need no swap, as a half
        // turn undoes itself.
        if (code == 1)
            code = 2;
        else if (code == 2)
            code = 1;
        // The correction stands on the left of the shot's rotation, and the two do not commute in
        // general, so the order of the factors must stay.
        stitch->GetViewingCamera().rotation = Matrix33Multiply(GetImageRotationMatrix(code), first.rotation);
        CmosStitchNotifier changed;
        Publish(changed);
    }
}

void CmvkMerivaneKernel::UpdateCommand(CqdDataControl& control) {
    CqdDatabase* database = GetDatabase();
    if (!database) return;
    const int count = database->GetSelection(kShotElement).GetCount();
    if (control.GetDataId() == kLookAtCommand) {
        control.SetEnabled(count == 1);
        return;
    }
    if (control.GetDataId() != kDeleteShotsCommand || !m_mosaicKernel) return;
    // This is the mosaic kernel's choice, the first selected stitch, and not this class's own
    // getter, which gives null when several are selected. Without a stitch the enabled state is
    // left untouched.
    CqdStitch* stitch = m_mosaicKernel->GetSelectedStitch();
    if (!stitch) return;
    // Deleting the one stitched shot of a stitch that has other members would leave them
    // stitched to nothing.
    bool stitchedSelected = false;
    for (CqdDequeIterator<int32_t> it = database->GetSelection(kShotElement); !it.IsDone(); it.Next()) {
        const CqdShot* shot = database->FindShot(it.GetValue());
        // A stitch index other than 0 marks a shot as stitched; one such shot among the selected
        // is enough.
        stitchedSelected = stitchedSelected || (shot && shot->GetStitchIndex() != 0);
    }
    const int stitched = stitch->GetIndexedShotCount();
    // In a stitch of 4 shots with 1 stitched, a selection containing that one disables the
    // deletion. With 2 stitched, or when the stitched shot is the only member, it stays allowed.
    const bool lastStitched = stitched == 1 && stitch->GetShotCount() > stitched && stitchedSelected;
    control.SetEnabled(!IsClosePanoramaMode() && count > 0 && !lastStitched);
}

// ---- groups ----

void CmvkMerivaneKernel::ApplyGroup(int32_t groupId) {
    // Commits the dialog's working copy as a whole; a group id of another dialog changes nothing
    // here.
    if (groupId == kLayoutGroup) m_layout = m_layoutWorking;
    if (groupId == kTemplateFilesGroup) m_files = m_filesWorking;
}

void CmvkMerivaneKernel::ResetGroup(int32_t groupId) {
    // The way back: uncommitted edits are replaced by the last applied values, so a dialog opens
    // again without them.
    if (groupId == kLayoutGroup) m_layoutWorking = m_layout;
    if (groupId == kTemplateFilesGroup) m_filesWorking = m_files;
}
