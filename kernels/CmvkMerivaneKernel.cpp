#include "kernels/CmvkMerivaneKernel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "core/CqdActionManager.h"
#include "core/CqdDataControl.h"
#include "core/CqdDataRejectedNotifier.h"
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
constexpr int32_t kFirstRotationMessage = 4000014;

// Rejection formats (block 1).
constexpr int32_t kIntMinimum = 1000000;
constexpr int32_t kDoubleMinimum = 1000001;
constexpr int32_t kIntRange = 1000004;
constexpr int32_t kDoubleRange = 1000005;
constexpr int32_t kNotANumber = 1000014;

// The mosaic kernel's ids that the device ids stand for.
constexpr int32_t kMosaicFocalId = 5000027;
constexpr int32_t kMosaicFocalStateId = 5000028;
constexpr int32_t kMosaicDistortionId = 5000029;
constexpr int32_t kMosaicDistortionStateId = 5000030;
constexpr int32_t kMosaicStateListId = 5000031;
constexpr int32_t kUnstitchCommand = 5000039;
constexpr int32_t kRemoveFromStitchCommand = 5000036;
constexpr int32_t kPrepareDeletionCommand = 5000040;
constexpr int32_t kShotDeleteCommand = 4000066;

// The pixel-format codes of a shot: 7 and 8 stand for the image type masks a shot without mask,
// and its mask, are read with.
constexpr int32_t kUnmaskedPixelFormat = 7;
constexpr int32_t kMaskPixelFormat = 8;

CqdString MerivaneKernelMessage(int32_t id) { return CqdMessageServer::GetInstance().GetMessage(id); }

// A message with one text placeholder filled; a message text whose placeholders are not that
// one is never used as the format.
CqdString FormatMessage(int32_t id, const CqdString& value) {
    CqdString text;
    text.Format(CqdGetMessageFormat(id, "%s").GetMultiByte(), value.GetMultiByte());
    return text;
}

// The number a control carries: its double, its integer, or its text read as a whole (spaces
// around it allowed, the decimal point "."). False for anything else, and for a number that is
// not finite.
bool ReadNumber(const CqdDataControl& control, double& value) {
    if (control.HasDouble()) {
        value = control.GetDouble();
    } else if (control.HasInt() || control.HasSelectedItem() || control.HasChoice()) {
        value = control.GetInt();
    } else if (control.HasString()) {
        const std::string text = control.GetString().ToUtf8();
        const size_t first = text.find_first_not_of(" \t");
        const size_t last = text.find_last_not_of(" \t");
        if (first == std::string::npos) return false;
        const char* begin = text.data() + first;
        const char* end = text.data() + last + 1;
        if (*begin == '+') ++begin;
        const auto [stop, error] = std::from_chars(begin, end, value);
        if (error != std::errc() || stop != end) return false;
    } else {
        return false;
    }
    return std::isfinite(value);
}

}  // namespace

CmvkMerivaneKernel::CmvkMerivaneKernel() = default;

CmvkMerivaneKernel::~CmvkMerivaneKernel() = default;

void CmvkMerivaneKernel::SetKernels(CshotKernel* shotKernel, CmosKernel* mosaicKernel) {
    m_shotKernel = shotKernel;
    m_mosaicKernel = mosaicKernel;
}

void CmvkMerivaneKernel::RegisterIds() { RegisterIdRanges(6000000, 6000003, 6000004, 6000056, 6000057, 6000060); }

CqdKernel* CmvkMerivaneKernel::MainKernel() { return dynamic_cast<CqdKernel*>(GetOwner()); }

void CmvkMerivaneKernel::Refresh(int32_t dataId) { RefreshData(dataId, kRefreshStandard); }

void CmvkMerivaneKernel::Prompt(const CqdString& text) {
    CqdMessagePromptNotifier prompt;
    prompt.SetText(text);
    prompt.SetIcon(CqdMessagePromptNotifier::IconInformation);
    prompt.SetButtons(CqdMessagePromptNotifier::ButtonsOk);
    prompt.SetAnswer(CqdMessagePromptNotifier::AnswerOk);
    Publish(prompt);
}

bool CmvkMerivaneKernel::ReportFailure(const CqdString& text) {
    SetLastError(text);
    Prompt(text);
    return false;
}

void CmvkMerivaneKernel::Reject(const CqdDataControl& control, const CqdString& name, int32_t messageId, double low,
                                double high) {
    CqdDataRejectedNotifier rejected(control);
    switch (messageId) {
        case kNotANumber:
            rejected.SetNotANumberMessage(name);
            break;
        case kIntMinimum:
            rejected.SetIntMinimumMessage(name, int(low));
            break;
        case kDoubleMinimum:
            rejected.SetDoubleMinimumMessage(name, low);
            break;
        case kIntRange:
            rejected.SetIntRangeMessage(name, int(low), int(high));
            break;
        default:
            rejected.SetDoubleRangeMessage(name, low, high);
            break;
    }
    Publish(rejected);
}

// ---- selection ----

bool CmvkMerivaneKernel::IsClosePanoramaMode() const { return m_mosaicKernel && m_mosaicKernel->IsClosePanoramaMode(); }

CqdStitch* CmvkMerivaneKernel::GetSelectedStitch() {
    CqdDatabase* database = GetDatabase();
    if (!database) return nullptr;
    CqdDequeIterator<int32_t> it = database->GetSelection(kStitchElement);
    return it.GetCount() == 1 ? database->FindStitch(it.GetValue()) : nullptr;
}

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

bool CmvkMerivaneKernel::FirstShotAndDevice(CqdShot*& shot, CqdCameraDevice*& device) {
    CqdDatabase* database = GetDatabase();
    shot = database ? database->FindShot(-1) : nullptr;
    device = shot ? database->FindCameraDevice(shot->GetCamera().GetDeviceId()) : nullptr;
    return device != nullptr;
}

void CmvkMerivaneKernel::SetViewSize(int32_t width, int32_t height) {
    m_viewWidth = width;
    m_viewHeight = height;
    Refresh(kViewingAngleId);
}

// ---- project life ----

bool CmvkMerivaneKernel::Load(const CqdString& path) {
    CqdKernel* main = MainKernel();
    if (!main) return false;
    main->CqdKernel::NewProject();
    const bool loaded = main->CqdKernel::Load(path);
    if (loaded) CmosKernel::NormalizeRenderSettings(main->GetDatabase()->GetRenderParams());
    return loaded;
}

void CmvkMerivaneKernel::NewProject() {
    CqdKernel* main = MainKernel();
    if (!main) return;
    main->CqdKernel::NewProject();
    CqdDatabase* database = main->GetDatabase();

    auto device = std::make_unique<CqdCameraDevice>();
    device->SetFilmBack(2, 36.0, 24.0);
    device->SetFieldOfView(1, 54.43);
    device->SetDistortion(1, 0.0);
    const int32_t deviceId = database->AddCameraDevice(device);
    if (deviceId != -1) database->SetSelection(deviceId);

    auto stitch = std::make_unique<CqdStitch>();
    const int32_t stitchId = database->AddStitch(stitch);
    if (stitchId != -1) database->SetSelection(stitchId);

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
    if (!main->CqdKernel::ShotLoaded(shot, projectFile, storedProjectPath, storedImagePath)) return false;
    if (GetPreferencesKernel()) shot->SetCoefficient(float(GetPreferences()->GetEqualization()));
    shot->SetLevelCount(ComputeLevelCount(shot->GetWidth(), shot->GetHeight()));
    // The depth the frames come in, from the first frame's header: a project opens without decoding a picture.
    if (shot->GetFrameType() == ImageTypeRGB16) m_16Bit = true;
    CqdDatabaseShotLoadedNotifier loaded(shot->GetElementId());
    Publish(loaded);
    return true;
}

void CmvkMerivaneKernel::SetShotPixelFormats(CqdShot* shot) {
    CqdKernel* main = MainKernel();
    if (!shot) return;
    if (main) main->CqdKernel::PrepareNewShot(shot);
    if (shot->GetMaskMode() == kMaskNoSizeRule) {
        shot->SetPixelFormat(kUnmaskedPixelFormat);
        shot->SetMaskPixelFormat(kMaskPixelFormat);
    } else {
        shot->SetPixelFormat(kMaskPixelFormat);
    }
}

int32_t CmvkMerivaneKernel::ComputeLevelCount(int32_t width, int32_t height) {
    const double longer = std::max(width, height);
    if (!(longer > 0)) return 1;
    return int32_t(std::max(std::floor(std::log2(longer / 700.0)), -2.0)) + 3;
}

void CmvkMerivaneKernel::ApplyEqualizationPreference() {
    CqdDatabase* database = GetDatabase();
    if (!database || !GetPreferencesKernel()) return;
    const float coefficient = float(GetPreferences()->GetEqualization());
    for (auto it = database->GetShotIterator(); !it.IsDone(); it.Next()) it.GetValue()->SetCoefficient(coefficient);
}

CqdMatrix33 CmvkMerivaneKernel::GetImageRotationMatrix(int32_t code) {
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
    if (!database || !m_shotKernel) return 0;
    // The history undoes a cancelled file's macro only inside a group: a file added on its own
    // gets a group of its own, so that a cancel takes its shot away again.
    if (CqdActionManager* manager = GetActionManager(); manager && manager->GetGroupDepth() == 0) {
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

    BeginMacro();
    auto shot = std::make_unique<CqdShot>();
    shot->SetMaskMode(maskFlag ? kMaskOverlay1 : kMaskNoSizeRule);
    SetShotPixelFormats(shot.get());
    shot->SetFieldMode(fieldMode);
    shot->SetMaskFieldMode(0);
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
    const double filmBackWidth = device && device->GetFilmBackWidth() > 0 ? device->GetFilmBackWidth() : 36.0;
    CqdStitch* stitch = GetSelectedStitch();
    // The project's first shot: a 40 mm lens on the device's film back.
    const double firstFocal = width / filmBackWidth * 40.0;
    if (database->GetShotIterator().GetCount() == 0 && stitch) stitch->GetFocal() = firstFocal;

    CqdCameraParameters first;
    shot->GetCamera().GetParameters(first, -1);
    first.focal = stitch ? stitch->GetFocal() : firstFocal;
    first.aspect = 1.0;
    first.principalPointX = width / 2.0;
    first.principalPointY = height / 2.0;
    first.distortion = stitch ? stitch->GetDistortion() : 0.0;
    first.rotation = CqdMatrix33();
    shot->GetCamera().SetParameters(first, -1);
    if (GetPreferencesKernel()) shot->SetCoefficient(float(GetPreferences()->GetEqualization()));

    if (!CheckContinue()) {
        CancelMacro();
        return -1;
    }

    if (!maskFlag) {
        const CqdShot* reference = nullptr;
        for (auto it = database->GetShotIterator(); !it.IsDone() && !reference; it.Next()) {
            const int32_t mode = it.GetValue()->GetMaskMode();
            if (mode != kMaskOverlay1 && mode != kMaskOverlay2) reference = it.GetValue();
        }
        const ImageTypeCode type = shot->GetFrameType();
        const bool deep = type == ImageTypeRGB16;
        if (!reference) {
            const double fbWidth = width > height ? 36.0 : 24.0;
            m_shotKernel->ChangeFilmBack(GetSelectedCameraDeviceId(), device ? device->GetFilmBackState() : 0, fbWidth,
                                         fbWidth * height / width);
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
        return -id;
    }
    EndMacro();
    return id;
}

void CmvkMerivaneKernel::AddImageFiles(const std::vector<CqdString>& paths, int32_t fieldMode, bool maskFlag) {
    if (paths.empty()) return;
    CqdString name;
    if (paths.size() == 1) {
        name = FormatMessage(kLoadShotName, CqdGetFileName(paths.front()));
    } else {
        name.Format(CqdGetMessageFormat(kLoadShotsName, "%d").GetMultiByte(), int(paths.size()));
    }
    BeginActionGroup(name);

    if (paths.size() == 1) {
        const int32_t result = AddImageFile(paths.front(), fieldMode, maskFlag);
        if (result < -1) {
            CmvkLoadAbortedNotifier aborted({-result});
            Publish(aborted);
        }
        EndActionGroup();
        return;
    }

    std::set<int32_t> added;
    for (size_t i = 0; i < paths.size(); ++i) {
        NextStage(int64_t(i) + 1);
        const int32_t result = AddImageFile(paths[i], fieldMode, maskFlag);
        if (result > 0) added.insert(result);
        if (result < 0) {
            if (result != -1) added.insert(-result);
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

void CmvkMerivaneKernel::GetData(CqdDataControl& control) {
    const int32_t id = control.GetDataId();
    if (id >= kFilmBackWidthId && id <= kStateListId)
        FillDeviceData(control);
    else if (id >= kRotationXId && id <= kViewingAngleId)
        FillStitchingCameraData(control);
    else if (id >= kLayoutFocalId && id <= kTotalImagesId)
        FillLayoutData(control);
    else if (id >= kTemplateFileId && id <= kRenderOptionId)
        FillTemplateFileData(control);
}

void CmvkMerivaneKernel::SetData(CqdDataControl& control) {
    const int32_t id = control.GetDataId();
    if (id >= kFilmBackWidthId && id <= kStateListId)
        ApplyDeviceData(control);
    else if (id >= kRotationXId && id <= kViewingAngleId)
        ApplyStitchingCameraData(control);
    else if (id >= kLayoutFocalId && id <= kTotalImagesId)
        ApplyLayoutData(control);
    else if (id >= kTemplateFileId && id <= kRenderOptionId)
        ApplyTemplateFileData(control);
}

void CmvkMerivaneKernel::FillDeviceData(CqdDataControl& control) {
    CqdShot* shot = nullptr;
    CqdCameraDevice* device = nullptr;
    if (!FirstShotAndDevice(shot, device)) return;
    const double width = shot->GetWidth();
    const double height = shot->GetHeight();
    const int32_t id = control.GetDataId();
    if (!m_mosaicKernel && id >= kFocalLengthId) return;
    switch (id) {
        case kFilmBackWidthId:
            control.SetDouble(device->GetFilmBackWidth());
            break;
        case kFilmBackHeightId:
            control.SetDouble(device->GetFilmBackHeight());
            break;
        case kImageWidthId:
            control.SetInt(shot->GetWidth());
            control.SetEnabled(false);
            break;
        case kImageHeightId:
            control.SetInt(shot->GetHeight());
            control.SetEnabled(false);
            break;
        case kImageAspectId:
            if (height != 0) control.SetDouble(width / height);
            control.SetEnabled(false);
            break;
        case kFocalLengthId:
        case kFieldOfViewId: {
            CqdDataControl focal;
            focal.Prepare(kMosaicFocalId, -1, -1);
            m_mosaicKernel->GetData(focal);
            if (!focal.HasDouble()) break;
            const double f = focal.GetDouble();
            if (id == kFocalLengthId) {
                const CqdCameraDevice* selected = GetSelectedCameraDevice();
                if (selected && width > 0) control.SetDouble(f / (width / selected->GetFilmBackWidth()));
            } else {
                control.SetDouble(2 * std::atan(height / 2 / f) * kRadiansToDegrees);
            }
            break;
        }
        case kFocalStateId:
        case kDistortionId:
        case kDistortionStateId:
        case kStateListId: {
            // The mosaic kernel fills its own id; the caller's control takes what it served.
            const int32_t mosaicId = id == kFocalStateId   ? kMosaicFocalStateId
                                     : id == kDistortionId ? kMosaicDistortionId
                                     : id == kStateListId  ? kMosaicStateListId
                                                           : kMosaicDistortionStateId;
            CqdDataControl served;
            served.Prepare(mosaicId, control.GetIndex(), control.GetParam());
            m_mosaicKernel->GetData(served);
            if (served.HasSelectedItem()) control.SetSelectedItem(served.GetSelectedItem());
            if (served.HasDouble()) control.SetDouble(served.GetDouble());
            if (served.HasItemList()) {
                control.ClearItems();
                for (const auto& [key, item] : served.GetItems())
                    if (const CqdString* text = served.GetItemText(key)) control.AddItem(key, *text);
            }
            break;
        }
        default:
            break;
    }
}

void CmvkMerivaneKernel::ApplyDeviceData(CqdDataControl& control) {
    CqdShot* shot = nullptr;
    CqdCameraDevice* device = nullptr;
    if (!FirstShotAndDevice(shot, device) || !m_shotKernel) return;
    const int32_t id = control.GetDataId();
    if (!m_mosaicKernel && id >= kFocalLengthId) return;
    const double width = shot->GetWidth();
    const double height = shot->GetHeight();
    double value = 0;
    const bool number = ReadNumber(control, value);
    auto sendToMosaic = [&](int32_t mosaicId, bool item) {
        CqdDataControl sent;
        sent.Prepare(mosaicId, -1, -1);
        if (item)
            sent.SetSelectedItem(int32_t(value));
        else
            sent.SetDouble(value);
        m_mosaicKernel->SetData(sent);
    };
    switch (id) {
        case kFilmBackWidthId:
        case kFilmBackHeightId: {
            if (!number || !(value > 0)) {
                Reject(control,
                       MerivaneKernelMessage(id == kFilmBackWidthId ? kFilmBackWidthName : kFilmBackHeightName),
                       kDoubleMinimum, 0, 0);
                return;
            }
            const double aspect = device->GetFilmBackAspect();
            if (!std::isfinite(aspect) || !(aspect > 0)) return;
            if (id == kFilmBackWidthId)
                m_shotKernel->ChangeFilmBack(device->GetElementId(), device->GetFilmBackState(), value, value / aspect);
            else
                m_shotKernel->ChangeFilmBack(device->GetElementId(), device->GetFilmBackState(), aspect * value, value);
            break;
        }
        case kFocalLengthId: {
            if (!number || !(value > 0)) {
                Reject(control, MerivaneKernelMessage(kFocalLengthName), kDoubleMinimum, 0, 0);
                return;
            }
            const CqdCameraDevice* selected = GetSelectedCameraDevice();
            if (!selected || !(selected->GetFilmBackWidth() > 0)) return;
            value = value * width / selected->GetFilmBackWidth();
            sendToMosaic(kMosaicFocalId, false);
            break;
        }
        case kFieldOfViewId:
            if (!number || !(value > 0 && value < 180)) {
                Reject(control, MerivaneKernelMessage(kFieldOfViewName), kDoubleRange, 0, 180);
                return;
            }
            value = height / (2 * std::tan(value * kDegreesToRadians / 2));
            sendToMosaic(kMosaicFocalId, false);
            break;
        case kFocalStateId:
            if (!number) return;
            sendToMosaic(kMosaicFocalStateId, true);
            break;
        case kDistortionId:
            if (!number) return;
            sendToMosaic(kMosaicDistortionId, false);
            break;
        case kDistortionStateId:
            if (!number) return;
            sendToMosaic(kMosaicDistortionStateId, true);
            break;
        default:
            return;
    }
    for (int32_t refreshed : {kFilmBackWidthId, kFilmBackHeightId, kFocalLengthId, kFieldOfViewId, kDistortionId})
        Refresh(refreshed);
}

void CmvkMerivaneKernel::FillStitchingCameraData(CqdDataControl& control) {
    CqdStitch* stitch = GetSelectedStitch();
    if (!stitch || stitch->GetShotCount() < 1) return;
    const CqdCameraParameters& camera = stitch->GetViewingCamera();
    const int32_t id = control.GetDataId();
    if (id == kViewingAngleId) {
        control.SetDouble(2 * std::atan(m_viewHeight / 2.0 / camera.focal) * kRadiansToDegrees);
        return;
    }
    const CqdVect3<double> angles = AnglesFromRotationZYX(camera.rotation);
    double degrees = angles[id - kRotationXId] * kRadiansToDegrees;
    // Half a turn either way is the same angle; the dialog shows it as +180.
    if (std::fabs(degrees + 180.0) < 1e-9) degrees = 180.0;
    control.SetDouble(degrees);
}

void CmvkMerivaneKernel::ApplyStitchingCameraData(CqdDataControl& control) {
    CqdStitch* stitch = GetSelectedStitch();
    if (!stitch) return;
    CqdCameraParameters& camera = stitch->GetViewingCamera();
    const int32_t id = control.GetDataId();
    double value = 0;
    const bool number = ReadNumber(control, value);
    if (id == kViewingAngleId) {
        if (!number || !(value > 0 && value < 180)) {
            Reject(control, MerivaneKernelMessage(kViewingAngleName), kDoubleRange, 0, 180);
            return;
        }
        // Without a view there is no height to relate the angle to.
        if (m_viewHeight <= 0) return;
        camera.focal = m_viewHeight / (2 * std::tan(value * kDegreesToRadians / 2));
    } else {
        if (!number) {
            Reject(control, MerivaneKernelMessage(kRotationName), kDoubleRange, -180, 180);
            return;
        }
        CqdVect3<double> angles = AnglesFromRotationZYX(camera.rotation);
        angles[id - kRotationXId] = value * kDegreesToRadians;
        camera.rotation = RotationFromAnglesZYX(angles.x, angles.y, angles.z);
    }
    // The viewing camera is saved with the project.
    GetDatabase()->SetModified(true);
    Refresh(id);
    CmosStitchNotifier changed;
    Publish(changed);
}

// ---- commands ----

void CmvkMerivaneKernel::RunCommand(CqdDataControl& control) {
    CqdDatabase* database = GetDatabase();
    if (!database) return;
    if (control.GetDataId() == kDeleteShotsCommand) {
        CqdDataServer* server = GetDataServer();
        if (!server) return;
        const int count = database->GetSelection(kShotElement).GetCount();
        BeginActionGroup(MerivaneKernelMessage(count == 1 ? kDeleteShotName : kDeleteShotsName));
        for (int32_t command :
             {kUnstitchCommand, kRemoveFromStitchCommand, kPrepareDeletionCommand, kShotDeleteCommand})
            server->RunCommand(command, -1);
        EndActionGroup();
    } else if (control.GetDataId() == kLookAtCommand) {
        CqdDequeIterator<int32_t> selected = database->GetSelection(kShotElement);
        CqdShot* shot = selected.IsDone() ? nullptr : database->FindShot(selected.GetValue());
        CqdStitch* stitch = GetSelectedStitch();
        if (!shot || !stitch) return;
        CqdCameraParameters first;
        if (!shot->GetCamera().GetParameters(first, -1)) return;
        // The image rotation code turns the picture; the view turns the other way.
        int32_t code = shot->GetViewUp();
        if (code == 1)
            code = 2;
        else if (code == 2)
            code = 1;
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
    CqdStitch* stitch = m_mosaicKernel->GetSelectedStitch();
    if (!stitch) return;
    // Deleting the one stitched shot of a stitch that has other members would leave them
    // stitched to nothing.
    bool stitchedSelected = false;
    for (CqdDequeIterator<int32_t> it = database->GetSelection(kShotElement); !it.IsDone(); it.Next()) {
        const CqdShot* shot = database->FindShot(it.GetValue());
        stitchedSelected = stitchedSelected || (shot && shot->GetStitchIndex() != 0);
    }
    const int stitched = stitch->GetIndexedShotCount();
    const bool lastStitched = stitched == 1 && stitch->GetShotCount() > stitched && stitchedSelected;
    control.SetEnabled(!IsClosePanoramaMode() && count > 0 && !lastStitched);
}

// ---- groups ----

void CmvkMerivaneKernel::ApplyGroup(int32_t groupId) {
    if (groupId == kLayoutGroup) m_layout = m_layoutWorking;
    if (groupId == kTemplateFilesGroup) m_files = m_filesWorking;
}

void CmvkMerivaneKernel::ResetGroup(int32_t groupId) {
    if (groupId == kLayoutGroup) m_layoutWorking = m_layout;
    if (groupId == kTemplateFilesGroup) m_filesWorking = m_files;
}

// ---- the template dialogs ----

void CmvkMerivaneKernel::FillLayoutData(CqdDataControl& control) {
    const TemplateLayout& layout = m_layoutWorking;
    const int32_t id = control.GetDataId();
    if (id >= kFirstRowImagesId && id <= kLastRowTiltId) {
        const bool images = id <= kLastRowImagesId;
        const int row = images ? id - kFirstRowImagesId : id - kFirstRowTiltId;
        if (images)
            control.SetInt(layout.imagesPerRow[row]);
        else
            control.SetDouble(layout.tiltPerRow[row]);
        control.SetEnabled(row < layout.rowCount);
        return;
    }
    switch (id) {
        case kLayoutFocalId:
            control.SetDouble(layout.focalLength);
            break;
        case kLayoutDistortionId:
            control.SetDouble(layout.distortion);
            break;
        case kLayoutWidthId:
            control.SetInt(int32_t(layout.imageWidth));
            break;
        case kLayoutHeightId:
            control.SetInt(int32_t(layout.imageHeight));
            break;
        case kRowCountId:
            control.SetSelectedItem(layout.rowCount);
            break;
        case kRowCountListId:
            for (int32_t rows = 1; rows <= TemplateLayout::kMaxRows; ++rows) control.AddItemNumber(rows, rows);
            break;
        case kImageOrderId:
            control.SetSelectedItem(layout.imageOrder);
            break;
        case kImageOrderListId:
            control.AddItem(0, MerivaneKernelMessage(kLeftToRightMessage));
            control.AddItem(1, MerivaneKernelMessage(kLeftToRightMessage + 1));
            break;
        case kImageRotationId:
            control.SetSelectedItem(layout.imageRotation);
            break;
        case kImageRotationListId:
            for (int32_t code = 0; code < 4; ++code)
                control.AddItem(code, MerivaneKernelMessage(kFirstRotationMessage + code));
            break;
        case kTotalImagesId: {
            int64_t total = 0;
            for (int row = 0; row < layout.rowCount; ++row) total += layout.imagesPerRow[row];
            control.SetInt(int32_t(std::min<int64_t>(total, INT32_MAX)));
            break;
        }
        default:
            break;
    }
}

void CmvkMerivaneKernel::ApplyLayoutData(CqdDataControl& control) {
    TemplateLayout& layout = m_layoutWorking;
    const int32_t id = control.GetDataId();
    double value = 0;
    const bool number = ReadNumber(control, value);
    // The choice lists offer only their keys; anything else is refused as out of range.
    auto choice = [&](int32_t nameId, int32_t low, int32_t high, int32_t& field) {
        if (!number || value != std::floor(value) || value < low || value > high) {
            Reject(control, MerivaneKernelMessage(nameId), kIntRange, low, high);
            return false;
        }
        field = int32_t(value);
        return true;
    };
    // Counts that must be whole numbers of at least 1 (a text "2.5" is not one).
    auto count = [&](int32_t nameId, double& field) {
        if (!number || !(value >= 1) || value > INT32_MAX) {
            Reject(control, MerivaneKernelMessage(nameId), kIntMinimum, 1, 0);
            return false;
        }
        field = std::trunc(value);
        return true;
    };
    bool accepted = false;
    if (id >= kFirstRowImagesId && id <= kLastRowImagesId) {
        double images = 0;
        accepted = count(kImagesPerRowName, images);
        if (accepted) layout.imagesPerRow[id - kFirstRowImagesId] = int32_t(images);
    } else if (id >= kFirstRowTiltId && id <= kLastRowTiltId) {
        accepted = number && value >= -90 && value <= 90;
        if (accepted)
            layout.tiltPerRow[id - kFirstRowTiltId] = value;
        else
            Reject(control, MerivaneKernelMessage(kTiltName), kDoubleRange, -90, 90);
    } else {
        switch (id) {
            case kLayoutFocalId:
                accepted = number && value > 0;
                if (accepted)
                    layout.focalLength = value;
                else
                    Reject(control, MerivaneKernelMessage(kLayoutFocalName), kDoubleMinimum, 0, 0);
                break;
            case kLayoutDistortionId:
                accepted = number;
                if (accepted)
                    layout.distortion = value;
                else
                    Reject(control, MerivaneKernelMessage(kDistortionName), kNotANumber, 0, 0);  // any number will do
                break;
            case kLayoutWidthId:
                accepted = count(kImageWidthName, layout.imageWidth);
                break;
            case kLayoutHeightId:
                accepted = count(kImageHeightName, layout.imageHeight);
                break;
            case kRowCountId:
                accepted = choice(kRowCountName, 1, TemplateLayout::kMaxRows, layout.rowCount);
                break;
            case kImageOrderId:
                accepted = choice(kImageOrderName, 0, 1, layout.imageOrder);
                break;
            case kImageRotationId:
                accepted = choice(kImageRotationName, 0, 3, layout.imageRotation);
                break;
            default:
                break;
        }
    }
    if (!accepted) return;
    Refresh(id);
    for (int32_t row = kFirstRowImagesId; row <= kLastRowTiltId; ++row) Refresh(row);
    Refresh(kTotalImagesId);
}

void CmvkMerivaneKernel::FillTemplateFileData(CqdDataControl& control) {
    const TemplateFiles& files = m_filesWorking;
    switch (control.GetDataId()) {
        case kTemplateFileId:
            control.SetString(files.templateFile);
            break;
        case kProjectFileId:
            control.SetString(files.projectFile);
            break;
        case kImageFileId:
            control.SetString(files.imageFile);
            break;
        case kEqualizeOptionId:
            control.SetBool(files.equalize);
            break;
        case kRenderOptionId:
            control.SetBool(files.render);
            break;
        default:
            break;
    }
}

void CmvkMerivaneKernel::ApplyTemplateFileData(CqdDataControl& control) {
    TemplateFiles& files = m_filesWorking;
    const int32_t id = control.GetDataId();
    switch (id) {
        case kTemplateFileId:
            files.templateFile = control.GetString();
            break;
        case kProjectFileId:
            files.projectFile = control.GetString();
            break;
        case kImageFileId:
            files.imageFile = control.GetString();
            break;
        case kEqualizeOptionId:
            files.equalize = control.GetBool();
            break;
        case kRenderOptionId:
            files.render = control.GetBool();
            break;
        default:
            return;
    }
    Refresh(id);
}
