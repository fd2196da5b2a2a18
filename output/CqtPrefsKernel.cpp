#include "output/CqtPrefsKernel.h"

#include <algorithm>
#include <array>
#include <variant>
#include <vector>

#include "core/CqdDataControl.h"
#include "core/CqdDataRejectedNotifier.h"
#include "core/CqdMessageServer.h"
#include "core/CqdPreferences.h"
#include "core/CqdPreferencesKernel.h"

namespace {

using QTVR = CqtParametersQTVR;
using Preview = CqtParametersPreview;

// Messages of the kernel's block.
constexpr int32_t kDefaultComponentMessage = 9000000;
constexpr int32_t kUnknownCodecMessage = 9000001;
constexpr int32_t kShortQualityMessage = 9000002;
constexpr int32_t kLongQualityMessage = 9000008;
constexpr int32_t kNormalRenderMessage = 9000014;
constexpr int32_t kHighRenderMessage = 9000015;
// Render quality list keys: normal (50%) and high (75%).
constexpr int32_t kNormalRenderKey = 2;
constexpr int32_t kHighRenderKey = 3;

// Ids without a value of their own: a browse button and a label of the preview dialog, and two
// ids that only mark the ends of the dialogs' ranges.
constexpr int32_t kNoValueIds[] = {CqtPrefsKernel::kPreviewFileBrowseId, CqtPrefsKernel::kPreviewCodecLabelId, 9000032,
                                   9000045};

CqdString PrefsKernelMessage(int32_t id) { return CqdMessageServer::GetInstance().GetMessage(id); }

// How a value is checked before it is stored. Bounds are inclusive, except that the zooms must be
// strictly positive.
enum class Check { kNone, kRange, kPositive, kAtLeastOne, kIntRange };

// "Not above" or "not below" another value of the same record, named by its data id.
struct Order {
    double QTVR::*other = nullptr;
    int32_t otherId = 0;
    bool notAbove = false;
};

using Field = std::variant<double QTVR::*, int32_t QTVR::*, bool QTVR::*, int32_t Preview::*, bool Preview::*,
                           CqdString Preview::*>;

// A data id served straight from a field of the QuickTime VR or preview record.
struct ValueRow {
    int32_t id;
    Field field;
    Check check = Check::kNone;
    double minimum = 0;
    double maximum = 0;
    int32_t nameMessage = 0;
    std::array<Order, 2> order{};
};

using K = CqtPrefsKernel;
constexpr Order Above(double QTVR::*other, int32_t id) { return {other, id, true}; }
constexpr Order Below(double QTVR::*other, int32_t id) { return {other, id, false}; }

// clang-format off
const ValueRow kValueRows[] = {
    // id                 field                 check              bounds        name     order rules, in turn
    {K::kPanMinimumId,    &QTVR::panMinimum,    Check::kRange,     0, 360,       9000016,
     {Above(&QTVR::panDefault, K::kPanDefaultId), Above(&QTVR::panMaximum, K::kPanMaximumId)}},
    {K::kPanMaximumId,    &QTVR::panMaximum,    Check::kRange,     0, 360,       9000017,
     {Below(&QTVR::panMinimum, K::kPanMinimumId), Below(&QTVR::panDefault, K::kPanDefaultId)}},
    {K::kPanDefaultId,    &QTVR::panDefault,    Check::kRange,     0, 360,       9000018,
     {Below(&QTVR::panMinimum, K::kPanMinimumId), Above(&QTVR::panMaximum, K::kPanMaximumId)}},
    {K::kTiltMinimumId,   &QTVR::tiltMinimum,   Check::kRange,     -90, 90,      9000019,
     {Above(&QTVR::tiltDefault, K::kTiltDefaultId), Above(&QTVR::tiltMaximum, K::kTiltMaximumId)}},
    {K::kTiltMaximumId,   &QTVR::tiltMaximum,   Check::kRange,     -90, 90,      9000020,
     {Below(&QTVR::tiltMinimum, K::kTiltMinimumId), Below(&QTVR::tiltDefault, K::kTiltDefaultId)}},
    {K::kTiltDefaultId,   &QTVR::tiltDefault,   Check::kRange,     -90, 90,      9000021,
     {Below(&QTVR::tiltMinimum, K::kTiltMinimumId), Above(&QTVR::tiltMaximum, K::kTiltMaximumId)}},
    {K::kFovMinimumId,    &QTVR::fovMinimum,    Check::kRange,     5, 180,       9000022,
     {Above(&QTVR::fovDefault, K::kFovDefaultId), Above(&QTVR::fovMaximum, K::kFovMaximumId)}},
    {K::kFovMaximumId,    &QTVR::fovMaximum,    Check::kRange,     5, 180,       9000023,
     {Below(&QTVR::fovMinimum, K::kFovMinimumId), Below(&QTVR::fovDefault, K::kFovDefaultId)}},
    {K::kFovDefaultId,    &QTVR::fovDefault,    Check::kRange,     5, 180,       9000024,
     {Below(&QTVR::fovMinimum, K::kFovMinimumId), Above(&QTVR::fovMaximum, K::kFovMaximumId)}},
    {K::kOptimalMinFovId, &QTVR::optimalMinFov},
    {K::kOptimalDefFovId, &QTVR::optimalDefFov},
    {K::kMinZoomId,       &QTVR::fovMinZoom,    Check::kPositive,  0, 0,         9000025},
    {K::kDefZoomId,       &QTVR::fovDefZoom,    Check::kPositive,  0, 0,         9000026},
    {K::kWindowWidthId,   &QTVR::windowWidth,   Check::kAtLeastOne, 1, 0,        9000027},
    {K::kWindowHeightId,  &QTVR::windowHeight,  Check::kAtLeastOne, 1, 0,        9000028},
    {K::kTileColumnsId,   &QTVR::tileColumns,   Check::kAtLeastOne, 1, 0,        9000029},
    {K::kTileRowsId,      &QTVR::tileRows,      Check::kAtLeastOne, 1, 0,        9000030},
    {K::kAutoTilingId,    &QTVR::autoTiling},
    {K::kAutoTileSizeId,  &QTVR::autoTileSize,  Check::kAtLeastOne, 1, 0,        9000031},
    {K::kMakePreviewId,   &Preview::makePreview},
    {K::kPreviewFileId,   &Preview::fileName},
    {K::kPreviewSizeId,   &Preview::size,       Check::kIntRange,  1, Preview::kMaximumSize, 9000032},
    {K::kBlurPreviewId,   &Preview::blur},
    {K::kGreyPreviewId,   &Preview::grey},
};
// clang-format on

const ValueRow* FindValueRow(int32_t id) {
    for (const ValueRow& row : kValueRows) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

// The ids whose controls show a value that a taken value changes (the taken id itself is
// refreshed first): names of quality levels, codec options, the controls that the optimal fields
// of view and auto tiling switch, and the whole preview dialog.
std::vector<int32_t> FollowingRefreshes(int32_t id) {
    switch (id) {
        case K::kMovieCodecId:
            return {K::kMovieCodecOptionsId};
        case K::kPreviewCodecId:
            return {K::kPreviewCodecOptionsId};
        case K::kMovieQualityId:
            return {K::kMovieQualityNameId};
        case K::kPreviewQualityId:
            return {K::kPreviewQualityNameId};
        case K::kOptimalMinFovId:
            return {K::kFovMinimumId, K::kMinZoomId};
        case K::kOptimalDefFovId:
            return {K::kFovDefaultId, K::kDefZoomId};
        case K::kAutoTilingId:
            return {K::kTileColumnsId, K::kTileRowsId, K::kAutoTileSizeId};
        case K::kMakePreviewId:
        case K::kPreviewSourceId: {
            std::vector<int32_t> dialog;
            for (int32_t other = K::kMakePreviewId; other <= K::kPreviewCodecOptionsId; ++other)
                dialog.push_back(other);
            return dialog;
        }
        default:
            return {};
    }
}

// Ids whose control the kernel enables or disables.
bool HasEnabledRule(int32_t id) {
    switch (id) {
        case K::kFovMinimumId:
        case K::kFovDefaultId:
        case K::kMinZoomId:
        case K::kDefZoomId:
        case K::kTileColumnsId:
        case K::kTileRowsId:
        case K::kAutoTileSizeId:
            return true;
        default:
            return id >= K::kPreviewSourceId && id <= K::kPreviewCodecOptionsId;
    }
}

}  // namespace

MvQt::CodecQ CodecQualityFromLevel(int32_t level) {
    static constexpr MvQt::CodecQ kQualities[] = {MvQt::kCodecMinQuality,    MvQt::kCodecLowQuality,
                                                  MvQt::kCodecNormalQuality, MvQt::kCodecHighQuality,
                                                  MvQt::kCodecMaxQuality,    MvQt::kCodecLosslessQuality};
    return level >= 0 && level <= 5 ? kQualities[level] : MvQt::kCodecNormalQuality;
}

CqtPrefsKernel::CqtPrefsKernel() : CqtPrefsKernel(true) {}

CqtPrefsKernel::CqtPrefsKernel(bool useMovieLayer) {
    m_available = useMovieLayer && MvQt::InitializeQTML(0) == MvQt::kNoErr;
    m_showAll = 1;
    LoadCodecList();
}

CqtPrefsKernel::~CqtPrefsKernel() {
    MvQt::CloseComponent(m_movieCodec.instance);
    MvQt::CloseComponent(m_previewCodec.instance);
    MvQt::DisposeCodecNameList(m_codecList);
    MvQt::TerminateQTML();
}

void CqtPrefsKernel::RegisterIds() { RegisterIdRanges(9000000, 9000003, 9000004, 9000046, 9000047, 9000048); }

// --- codecs ------------------------------------------------------------------------------------

bool CqtPrefsKernel::LoadCodecList() {
    if (!m_available) return false;
    MvQt::CodecNameSpecList* list = nullptr;
    if (MvQt::GetCodecNameList(&list, m_showAll) != MvQt::kNoErr) return false;
    MvQt::DisposeCodecNameList(m_codecList);
    m_codecList = list;
    return true;
}

void CqtPrefsKernel::Choose(CodecSelection& codec, MvQt::CodecType type, int32_t key, MvQt::Component component) {
    // The instance of the previous choice is closed, not left open until the kernel goes.
    MvQt::CloseComponent(codec.instance);
    codec.type = type;
    codec.key = key;
    codec.component = component;
    codec.instance = component ? MvQt::OpenComponent(component) : nullptr;
}

bool CqtPrefsKernel::SelectListEntry(bool movie, size_t entry) {
    const MvQt::CodecType type = m_codecList->list[entry].cType;
    MvQt::ComponentDescription looking;
    looking.componentType = MvQt::kImageCompressorComponentType;
    looking.componentSubType = type;
    Choose(Codec(movie), type, int32_t(entry) + 1, MvQt::FindNextComponent(nullptr, looking));
    return true;
}

bool CqtPrefsKernel::SelectCodecByType(bool movie, MvQt::CodecType type) {
    if (!m_available) return false;
    if (type == 0) {
        Choose(Codec(movie), MvQt::kJpegCodecType, 0, nullptr);
        return true;
    }
    if (!m_codecList) return false;
    for (size_t i = 0; i < m_codecList->list.size(); ++i) {
        if (m_codecList->list[i].cType == type) return SelectListEntry(movie, i);
    }
    return false;
}

bool CqtPrefsKernel::SelectCodecByKey(bool movie, int32_t key) {
    if (!m_available) return false;
    if (key == 0) {
        Choose(Codec(movie), MvQt::kCinepakCodecType, 0, nullptr);
        return true;
    }
    // A negative key names no entry either.
    if (!m_codecList || key < 0 || size_t(key) > m_codecList->list.size()) return false;
    return SelectListEntry(movie, size_t(key) - 1);
}

bool CqtPrefsKernel::SetCodecSettings(bool movie, const uint8_t* bytes, int32_t size) {
    const CodecSelection& codec = GetCodec(movie);
    if (!m_available || !codec.instance || !bytes || size <= 0) return false;
    MvQt::Handle settings = MvQt::NewHandle(size);
    if (!settings) return false;
    std::copy(bytes, bytes + size, MvQt::HandleData(settings));
    const bool taken = MvQt::ImageCodecSetSettings(codec.instance, settings) == MvQt::kNoErr;
    MvQt::DisposeHandle(settings);
    return taken;
}

bool CqtPrefsKernel::GetCodecSettings(bool movie, std::vector<uint8_t>& bytes) const {
    const CodecSelection& codec = GetCodec(movie);
    if (!m_available || !codec.instance) return false;
    bytes.clear();
    MvQt::Handle settings = MvQt::NewHandle(0);
    if (!settings) return false;
    const bool read = MvQt::ImageCodecGetSettings(codec.instance, settings) == MvQt::kNoErr;
    if (read) bytes = settings->bytes;
    MvQt::DisposeHandle(settings);
    return read;
}

bool CqtPrefsKernel::CodecHasSettings(bool) const { return false; }

void CqtPrefsKernel::ShowCodecSettingsDialog(bool movie) {
    const CodecSelection& codec = GetCodec(movie);
    if (!m_available || !codec.instance) return;
    MvQt::Handle settings = MvQt::NewHandle(0);
    if (settings && MvQt::ImageCodecGetSettings(codec.instance, settings) == MvQt::kNoErr) {
        // The codec keeps what its dialog changes; ApplyGroup reads it back.
        MvQt::ImageCodecRequestSettings(codec.instance, settings, nullptr, nullptr);
    }
    MvQt::DisposeHandle(settings);
}

// --- descriptions ------------------------------------------------------------------------------

CqdString CqtPrefsKernel::GetQualityName(int32_t level, bool longForm) {
    level = std::clamp(level, 0, 5);
    return PrefsKernelMessage((longForm ? kLongQualityMessage : kShortQualityMessage) + level);
}

CqdString CqtPrefsKernel::GetCodecDescription() const {
    CqdString name = PrefsKernelMessage(kUnknownCodecMessage);
    if (m_codecList && !m_codecList->list.empty()) {
        if (m_movieCodec.type == 0) {
            name = CqdString(m_codecList->list.front().typeName.c_str());
        } else {
            for (const MvQt::CodecNameSpec& entry : m_codecList->list) {
                if (entry.cType == m_movieCodec.type) {
                    name = CqdString(entry.typeName.c_str());
                    break;
                }
            }
        }
    }
    CqdString description;
    description.Format("%s - %s", name.GetMultiByte(), GetQualityName(m_movieCodec.level, true).GetMultiByte());
    return description;
}

// --- groups ------------------------------------------------------------------------------------

void CqtPrefsKernel::ResetGroup(int32_t groupId) {
    if (!GetPreferencesKernel() || (groupId != kMovieGroup && groupId != kPreviewGroup)) return;
    const CqdPreferences& preferences = *GetPreferences();
    const bool movie = groupId == kMovieGroup;
    const uint8_t* settings = nullptr;
    int32_t size = 0;
    if (movie) {
        preferences.GetQtCodecSettings(settings, size);
    } else {
        preferences.GetQtPreviewCodecSettings(settings, size);
    }
    SelectCodecByType(movie, movie ? preferences.GetQtCodecType() : preferences.GetQtPreviewCodecType());
    Codec(movie).level = movie ? preferences.GetQtCodecQuality() : preferences.GetQtPreviewCodecQuality();
    SetCodecSettings(movie, settings, size);
    if (movie) {
        m_qtvr.Load(preferences);
    } else {
        m_preview.Load(preferences);
    }
}

void CqtPrefsKernel::ApplyGroup(int32_t groupId) {
    if (!GetPreferencesKernel() || (groupId != kMovieGroup && groupId != kPreviewGroup)) return;
    CqdPreferences& preferences = *GetPreferences();
    const bool movie = groupId == kMovieGroup;
    std::vector<uint8_t> settings;
    GetCodecSettings(movie, settings);
    const CodecSelection& codec = GetCodec(movie);
    if (movie) {
        preferences.SetQtCodecType(int32_t(codec.type));
        preferences.SetQtCodecQuality(codec.level);
        preferences.SetQtCodecSettings(settings.data(), int32_t(settings.size()));
        m_qtvr.Save(preferences);
    } else {
        preferences.SetQtPreviewCodecType(int32_t(codec.type));
        preferences.SetQtPreviewCodecQuality(codec.level);
        preferences.SetQtPreviewCodecSettings(settings.data(), int32_t(settings.size()));
        m_preview.Save(preferences);
    }
}

void CqtPrefsKernel::ReloadMovieSettings() { ResetGroup(kMovieGroup); }

void CqtPrefsKernel::FillMovieSettings(CqtMovieSettings& settings) {
    ResetGroup(kMovieGroup);
    ResetGroup(kPreviewGroup);
    if (!GetPreferencesKernel()) return;
    const CqdPreferences& preferences = *GetPreferences();
    settings.movieCodec.type = MvQt::CodecType(preferences.GetQtCodecType());
    settings.movieCodec.component = m_movieCodec.component;
    settings.movieCodec.instance = m_movieCodec.instance;
    settings.movieCodec.quality = CodecQualityFromLevel(preferences.GetQtCodecQuality());
    settings.previewCodec.type = MvQt::CodecType(preferences.GetQtPreviewCodecType());
    settings.previewCodec.component = m_previewCodec.component;
    settings.previewCodec.instance = m_previewCodec.instance;
    settings.previewCodec.quality = CodecQualityFromLevel(preferences.GetQtPreviewCodecQuality());
    settings.qtvr.Load(preferences);
    settings.preview.Load(preferences);
    settings.annotations.Load(preferences);
}

// --- data ids ----------------------------------------------------------------------------------

bool CqtPrefsKernel::IsEnabled(int32_t id) const {
    const bool panorama = m_preview.makePreview && m_preview.source == Preview::kFromPanorama;
    switch (id) {
        case kFovMinimumId:
            return !m_qtvr.optimalMinFov;
        case kFovDefaultId:
            return !m_qtvr.optimalDefFov;
        case kMinZoomId:
            return m_qtvr.optimalMinFov;
        case kDefZoomId:
            return m_qtvr.optimalDefFov;
        case kTileColumnsId:
        case kTileRowsId:
            return !m_qtvr.autoTiling;
        case kAutoTileSizeId:
            return m_qtvr.autoTiling;
        case kPreviewFileId:
            return m_preview.makePreview && m_preview.source == Preview::kFromFile;
        case kPreviewSizeId:
        case kBlurPreviewId:
        case kGreyPreviewId:
            return panorama;
        case kPreviewCodecOptionsId:
            return m_preview.makePreview && CodecHasSettings(false);
        default:
            return m_preview.makePreview;
    }
}

void CqtPrefsKernel::GetData(CqdDataControl& control) {
    const int32_t id = control.GetDataId();
    switch (id) {
        case kMovieCodecId:
        case kPreviewCodecId:
            control.SetSelectedItem(GetCodec(id == kMovieCodecId).key);
            break;
        case kCodecListId:
            if (!m_codecList) LoadCodecList();
            control.AddItem(0, PrefsKernelMessage(kDefaultComponentMessage));
            if (m_codecList) {
                for (size_t i = 0; i < m_codecList->list.size(); ++i)
                    control.AddItem(int32_t(i) + 1, CqdString(m_codecList->list[i].typeName.c_str()));
            }
            break;
        case kMovieQualityId:
        case kPreviewQualityId:
            control.SetInt(GetCodec(id == kMovieQualityId).level);
            if (control.WantsLimits()) control.SetIntRange(0, 5);
            break;
        case kMovieQualityNameId:
        case kPreviewQualityNameId:
            control.SetString(GetQualityName(GetCodec(id == kMovieQualityNameId).level, false));
            break;
        case kMovieCodecOptionsId:
            control.SetBool(CodecHasSettings(true));
            control.SetEnabled(CodecHasSettings(true));
            control.SetUnserved(false);
            break;
        case kPreviewCodecOptionsId:
            control.SetBool(CodecHasSettings(false));
            control.SetUnserved(false);
            break;
        case kRenderQualityChoicesId:
            control.AddItem(kNormalRenderKey, PrefsKernelMessage(kNormalRenderMessage));
            control.AddItem(kHighRenderKey, PrefsKernelMessage(kHighRenderMessage));
            break;
        case kStaticRenderQualityId:
            control.SetSelectedItem(m_qtvr.staticRenderQuality);
            break;
        case kMotionRenderQualityId:
            control.SetSelectedItem(m_qtvr.motionRenderQuality);
            break;
        case kPreviewSourceId:
            control.SetSelectedItem(m_preview.source);
            break;
        case kPreviewFileBrowseId:
        case kPreviewCodecLabelId:
            // Their only answer is the enabled state, which must still count as served.
            control.SetUnserved(false);
            break;
        default:
            if (const ValueRow* row = FindValueRow(id)) {
                std::visit(
                    [&](auto field) {
                        using F = decltype(field);
                        if constexpr (std::is_same_v<F, double QTVR::*>) {
                            control.SetDouble(m_qtvr.*field);
                        } else if constexpr (std::is_same_v<F, int32_t QTVR::*>) {
                            control.SetInt(m_qtvr.*field);
                        } else if constexpr (std::is_same_v<F, bool QTVR::*>) {
                            control.SetBool(m_qtvr.*field);
                        } else if constexpr (std::is_same_v<F, int32_t Preview::*>) {
                            control.SetInt(m_preview.*field);
                        } else if constexpr (std::is_same_v<F, bool Preview::*>) {
                            control.SetBool(m_preview.*field);
                        } else {
                            control.SetString(m_preview.*field);
                        }
                    },
                    row->field);
            }
            break;
    }
    if (HasEnabledRule(id)) control.SetEnabled(IsEnabled(id));
}

bool CqtPrefsKernel::TakeValue(CqdDataControl& control) {
    const ValueRow& row = *FindValueRow(control.GetDataId());
    const CqdString name = row.nameMessage ? PrefsKernelMessage(row.nameMessage) : CqdString();
    CqdDataRejectedNotifier rejected(control);
    bool accepted = true;
    switch (row.check) {
        case Check::kRange: {
            // Written so that a value that is not a number is refused too.
            const double value = control.GetDouble();
            if (!(value >= row.minimum && value <= row.maximum)) {
                rejected.SetDoubleRangeMessage(name, row.minimum, row.maximum);
                accepted = false;
                break;
            }
            for (const Order& order : row.order) {
                const double other = m_qtvr.*order.other;
                if (order.notAbove ? value > other : value < other) {
                    const CqdString otherName = PrefsKernelMessage(FindValueRow(order.otherId)->nameMessage);
                    if (order.notAbove) {
                        rejected.SetNotGreaterThanMessage(name, otherName);
                    } else {
                        rejected.SetNotLowerThanMessage(name, otherName);
                    }
                    accepted = false;
                    break;
                }
            }
            break;
        }
        case Check::kPositive:
            if (!(control.GetDouble() > 0)) {
                rejected.SetDoubleMinimumMessage(name, 0);
                accepted = false;
            }
            break;
        case Check::kAtLeastOne:
            if (control.GetInt() < 1) {
                rejected.SetIntMinimumMessage(name, 1);
                accepted = false;
            }
            break;
        case Check::kIntRange:
            if (control.GetInt() < int32_t(row.minimum) || control.GetInt() > int32_t(row.maximum)) {
                rejected.SetIntRangeMessage(name, int32_t(row.minimum), int32_t(row.maximum));
                accepted = false;
            }
            break;
        case Check::kNone:
            break;
    }
    if (!accepted) {
        Publish(rejected);
        return false;
    }
    std::visit(
        [&](auto field) {
            using F = decltype(field);
            if constexpr (std::is_same_v<F, double QTVR::*>) {
                m_qtvr.*field = control.GetDouble();
            } else if constexpr (std::is_same_v<F, int32_t QTVR::*>) {
                m_qtvr.*field = control.GetInt();
            } else if constexpr (std::is_same_v<F, bool QTVR::*>) {
                m_qtvr.*field = control.GetBool();
            } else if constexpr (std::is_same_v<F, int32_t Preview::*>) {
                m_preview.*field = control.GetInt();
            } else if constexpr (std::is_same_v<F, bool Preview::*>) {
                m_preview.*field = control.GetBool();
            } else {
                m_preview.*field = control.GetString();
            }
        },
        row.field);
    return true;
}

void CqtPrefsKernel::SetData(CqdDataControl& control) {
    const int32_t id = control.GetDataId();
    switch (id) {
        case kMovieCodecId:
        case kPreviewCodecId:
            SelectCodecByKey(id == kMovieCodecId, control.GetSelectedItem());
            break;
        case kMovieQualityId:
        case kPreviewQualityId:
            Codec(id == kMovieQualityId).level = control.GetInt();
            break;
        case kMovieCodecOptionsId:
        case kPreviewCodecOptionsId:
            ShowCodecSettingsDialog(id == kMovieCodecOptionsId);
            break;
        case kStaticRenderQualityId:
            m_qtvr.staticRenderQuality = control.GetSelectedItem();
            break;
        case kMotionRenderQualityId:
            m_qtvr.motionRenderQuality = control.GetSelectedItem();
            break;
        case kPreviewSourceId:
            // The two radio buttons send their own parameter: 0 panorama, 1 file.
            m_preview.source = control.GetParam();
            break;
        default:
            if (FindValueRow(id)) {
                if (!TakeValue(control)) return;
                break;
            }
            if (std::find(std::begin(kNoValueIds), std::end(kNoValueIds), id) != std::end(kNoValueIds)) break;
            return;  // the lists and the quality names take nothing
    }
    RefreshData(id, kRefreshStandard);
    for (int32_t other : FollowingRefreshes(id)) RefreshData(other, kRefreshStandard);
}
