/*
 * Holds the working copy of the movie and preview codec choices and of the QuickTime VR and
 * preview records, and connects them to dialog controls by data id. ResetGroup fills one group
 * from the preferences, GetData and SetData show and change values through one static table of
 * rows, and ApplyGroup writes the group back. The codec's own settings live in its open component
 * instance, so a codec has to be selected before its settings are set or read. After a value is
 * taken, SetData also refreshes the controls that depend on it.
 */
#include "output/CqtPrefsKernel.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <vector>

#include "core/CqdDataControl.h"
#include "core/CqdDataRejectedNotifier.h"
#include "core/CqdDataRows.h"
#include "core/CqdMessageServer.h"
#include "core/CqdPreferences.h"
#include "core/CqdPreferencesKernel.h"
#include "core/CqdPublisher.h"

namespace {

using QTVR = CqtParametersQTVR;
using Preview = CqtParametersPreview;

// Messages of the kernel's block.
constexpr int32_t kDefaultComponentMessage = 9000000;
constexpr int32_t kUnknownCodecMessage = 9000001;
// Each of the two quality bases starts a run of six messages, one per level 0 to 5: short names
// take 9000002 to 9000007 and long names 9000008 to 9000013. Neither run can grow without moving
// the ids after it.
constexpr int32_t kShortQualityMessage = 9000002;
constexpr int32_t kLongQualityMessage = 9000008;
constexpr int32_t kNormalRenderMessage = 9000014;
constexpr int32_t kHighRenderMessage = 9000015;
// Render quality list keys: normal (50%) and high (75%).
constexpr int32_t kNormalRenderKey = 2;
constexpr int32_t kHighRenderKey = 3;

// Ids that only mark the ends of the dialogs' ranges: they take nothing, but a value sent for them
// is answered with a refresh like any other.
constexpr int32_t kRangeEndIds[] = {9000032, 9000045};

CqdString PrefsKernelMessage(int32_t id) { return CqdMessageServer::GetInstance().GetMessage(id); }

using K = CqtPrefsKernel;

// "Not above" or "not below" another value of the same record, named by its data id.
struct Order {
    // A pointer to member, so a rule compares with what the record holds at the moment of the
    // check and not with a copied limit.
    double QTVR::*other = nullptr;
    // Leads to the other value's row, whose name goes into the rejection message.
    int32_t otherId = 0;
    bool notAbove = false;
};
// Above and Below name the fault they catch: Above refuses a value greater than the other one. An
// equal value passes both.
constexpr Order Above(double QTVR::*other, int32_t id) { return {other, id, true}; }
constexpr Order Below(double QTVR::*other, int32_t id) { return {other, id, false}; }

// The range values of the QuickTime VR record that must also keep their order, with the rules in
// the order they are tried.
struct OrderRules {
    int32_t id;
    std::array<Order, 2> rules;
};
// The order in which values are sent matters. With pan minimum 0, default 45 and maximum 90, the
// new values 200, 250 and 300 are taken only from the top down: maximum, default, minimum. A
// minimum of 200 sent first is above the default 45 and is refused.
const OrderRules kOrderRules[] = {
    {K::kPanMinimumId, {Above(&QTVR::panDefault, K::kPanDefaultId), Above(&QTVR::panMaximum, K::kPanMaximumId)}},
    {K::kPanMaximumId, {Below(&QTVR::panMinimum, K::kPanMinimumId), Below(&QTVR::panDefault, K::kPanDefaultId)}},
    {K::kPanDefaultId, {Below(&QTVR::panMinimum, K::kPanMinimumId), Above(&QTVR::panMaximum, K::kPanMaximumId)}},
    {K::kTiltMinimumId, {Above(&QTVR::tiltDefault, K::kTiltDefaultId), Above(&QTVR::tiltMaximum, K::kTiltMaximumId)}},
    {K::kTiltMaximumId, {Below(&QTVR::tiltMinimum, K::kTiltMinimumId), Below(&QTVR::tiltDefault, K::kTiltDefaultId)}},
    {K::kTiltDefaultId, {Below(&QTVR::tiltMinimum, K::kTiltMinimumId), Above(&QTVR::tiltMaximum, K::kTiltMaximumId)}},
    {K::kFovMinimumId, {Above(&QTVR::fovDefault, K::kFovDefaultId), Above(&QTVR::fovMaximum, K::kFovMaximumId)}},
    {K::kFovMaximumId, {Below(&QTVR::fovMinimum, K::kFovMinimumId), Below(&QTVR::fovDefault, K::kFovDefaultId)}},
    {K::kFovDefaultId, {Below(&QTVR::fovMinimum, K::kFovMinimumId), Above(&QTVR::fovMaximum, K::kFovMaximumId)}},
};

// Every id given to an Ordered row needs its own entry in kOrderRules, because an id that is not
// found is checked by the pan minimum's rules.
const OrderRules& OrderRulesOf(int32_t id) {
    for (const OrderRules& rules : kOrderRules)
        if (rules.id == id) return rules;
    return kOrderRules[0];  // every ordered row has its rules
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
            // IsEnabled turns on one of these two controls and turns off the other by this switch,
            // so both have to be refreshed.
            return {K::kFovMinimumId, K::kMinZoomId};
        case K::kOptimalDefFovId:
            return {K::kFovDefaultId, K::kDefZoomId};
        case K::kAutoTilingId:
            return {K::kTileColumnsId, K::kTileRowsId, K::kAutoTileSizeId};
        case K::kMakePreviewId:
        case K::kPreviewSourceId: {
            std::vector<int32_t> dialog;
            // Counts through the ids, so the preview dialog's ids have to stay one unbroken run
            // from kMakePreviewId to kPreviewCodecOptionsId. A control with an id outside the run
            // would not be refreshed here.
            for (int32_t other = K::kMakePreviewId; other <= K::kPreviewCodecOptionsId; ++other)
                dialog.push_back(other);
            return dialog;
        }
        default:
            return {};
    }
}

}  // namespace

MvQt::CodecQ CodecQualityFromLevel(int32_t level) {
    static constexpr MvQt::CodecQ kQualities[] = {MvQt::kCodecMinQuality,    MvQt::kCodecLowQuality,
                                                  MvQt::kCodecNormalQuality, MvQt::kCodecHighQuality,
                                                  MvQt::kCodecMaxQuality,    MvQt::kCodecLosslessQuality};
    // Level 3 gives high quality. A level outside 0 to 5, such as -1 or 6, falls back to normal
    // quality instead of reading past the table.
    return level >= 0 && level <= 5 ? kQualities[level] : MvQt::kCodecNormalQuality;
}

CqtPrefsKernel::CqtPrefsKernel() : CqtPrefsKernel(true) {}

CqtPrefsKernel::CqtPrefsKernel(bool useMovieLayer) {
    // With useMovieLayer false the test stops before InitializeQTML and m_available is false.
    // Loading the list, selecting a codec and exchanging its settings then end at once without
    // calling the movie layer.
    m_available = useMovieLayer && MvQt::InitializeQTML(0) == MvQt::kNoErr;
    // Set before the list is loaded, since LoadCodecList passes it on to GetCodecNameList.
    m_showAll = 1;
    LoadCodecList();
}

CqtPrefsKernel::~CqtPrefsKernel() {
    // The instances and the codec list come from the movie layer, so they are released before it
    // is terminated.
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
    // The new list is fetched before the old one is disposed of, so a failed call leaves the
    // previous list in use.
    if (MvQt::GetCodecNameList(&list, m_showAll) != MvQt::kNoErr) return false;
    // A list pointer obtained before this point must not be used afterwards.
    MvQt::DisposeCodecNameList(m_codecList);
    m_codecList = list;
    return true;
}

// Replaces everything in the choice except the quality level, which is kept when the codec
// changes. Key 0 is the default entry, and any other key is the codec's position in the list plus
// one. The selection owns the opened instance; a null component leaves a null instance, which the
// settings methods answer by doing nothing.
void CqtPrefsKernel::Choose(CodecSelection& codec, MvQt::CodecType type, int32_t key, MvQt::Component component) {
    // The instance of the previous choice is closed, not left open until the kernel goes.
    MvQt::CloseComponent(codec.instance);
    codec.type = type;
    codec.key = key;
    codec.component = component;
    codec.instance = component ? MvQt::OpenComponent(component) : nullptr;
}

bool CqtPrefsKernel::SelectListEntry(bool movie, size_t entry) {
    // The entry is not checked here: both selecting methods below pass an index they have already
    // tested against the list.
    const MvQt::CodecType type = m_codecList->list[entry].cType;
    MvQt::ComponentDescription looking;
    looking.componentType = MvQt::kImageCompressorComponentType;
    looking.componentSubType = type;
    // Searching from null gives the first image compressor registered for this type. If there is
    // none, the type and key are still recorded, but without a component or an instance.
    Choose(Codec(movie), type, int32_t(entry) + 1, MvQt::FindNextComponent(nullptr, looking));
    return true;
}

// Turns the type kept in the preferences back into a list key. The first of several entries with
// the same type wins, so a later one that was applied comes back as the first after ResetGroup. A
// false result means that the previous choice still stands.
bool CqtPrefsKernel::SelectCodecByType(bool movie, MvQt::CodecType type) {
    if (!m_available) return false;
    if (type == 0) {
        // Type 0 stands for the default entry and needs no list. It has no component, so no
        // instance is opened and there are no codec settings to exchange.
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
        // Key 0 is the item that CodecList adds ahead of the list. The type recorded here is the
        // one ApplyGroup stores later.
        Choose(Codec(movie), MvQt::kCinepakCodecType, 0, nullptr);
        return true;
    }
    // A negative key names no entry either.
    if (!m_codecList || key < 0 || size_t(key) > m_codecList->list.size()) return false;
    // List keys start at 1, so key 3 selects entry 2, and a key equal to the list's size selects
    // the last entry.
    return SelectListEntry(movie, size_t(key) - 1);
}

bool CqtPrefsKernel::SetCodecSettings(bool movie, const uint8_t* bytes, int32_t size) {
    const CodecSelection& codec = GetCodec(movie);
    // Works only after a codec with a component has been selected. Missing bytes or a size of 0 or
    // less are refused before a handle is made.
    if (!m_available || !codec.instance || !bytes || size <= 0) return false;
    MvQt::Handle settings = MvQt::NewHandle(size);
    if (!settings) return false;
    // The codec takes its settings as a handle, so the bytes are copied into one that belongs to
    // this method and is disposed of below whatever the codec answers.
    std::copy(bytes, bytes + size, MvQt::HandleData(settings));
    const bool taken = MvQt::ImageCodecSetSettings(codec.instance, settings) == MvQt::kNoErr;
    MvQt::DisposeHandle(settings);
    return taken;
}

bool CqtPrefsKernel::GetCodecSettings(bool movie, std::vector<uint8_t>& bytes) const {
    const CodecSelection& codec = GetCodec(movie);
    // When this test fails the caller's vector keeps its old content. Past it, the vector ends up
    // empty unless the codec's settings are read.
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

// Opens the codec's own dialog, starting from the settings its instance holds now; without an open
// instance, or when those settings cannot be read, no dialog is requested. Changes live in the
// instance alone, so choosing a codec before ApplyGroup has run loses them.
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
    // Keeps the id inside its run of six messages. Level 7 is named like level 5; unclamped, short
    // level 6 would give 9000008, which is the first long name.
    level = std::clamp(level, 0, 5);
    return PrefsKernelMessage((longForm ? kLongQualityMessage : kShortQualityMessage) + level);
}

// Describes the movie codec only, by its name and the long name of its quality. The unknown-codec
// message remains when there is no list or no entry has the chosen type, and a type of 0 is shown
// under the name of the list's first entry.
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
    // The temporary quality name lives until the end of this statement, so its text is still there
    // while Format reads it.
    description.Format("%s - %s", name.GetMultiByte(), GetQualityName(m_movieCodec.level, true).GetMultiByte());
    return description;
}

// --- groups ------------------------------------------------------------------------------------

void CqtPrefsKernel::ResetGroup(int32_t groupId) {
    // The preferences are dereferenced only behind this check. An unknown group id is ignored, so
    // a caller gets no sign that nothing was loaded.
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
    // Selecting the codec comes before SetCodecSettings, because it opens the instance that
    // receives the settings. In the other order they would go to the previous instance, which the
    // selection then closes.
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
    // The codec's dialog changes only its instance, so the settings are read from there and not
    // from an earlier copy. If they cannot be read the vector stays empty, and settings of size 0
    // are stored below.
    GetCodecSettings(movie, settings);
    const CodecSelection& codec = GetCodec(movie);
    if (movie) {
        // The type is stored and not the key, since a key is only a position in the current list.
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
    // Reloads both groups first, so working values that were not applied are dropped and the
    // instances match what the preferences say. Without a preferences kernel nothing is reloaded
    // and the caller's settings stay untouched.
    ResetGroup(kMovieGroup);
    ResetGroup(kPreviewGroup);
    if (!GetPreferencesKernel()) return;
    const CqdPreferences& preferences = *GetPreferences();
    settings.movieCodec.type = MvQt::CodecType(preferences.GetQtCodecType());
    settings.movieCodec.component = m_movieCodec.component;
    // The instance is lent: the kernel closes it at the next codec choice, the next reload or its
    // own end, so the filled settings must not be used beyond that.
    settings.movieCodec.instance = m_movieCodec.instance;
    settings.movieCodec.quality = CodecQualityFromLevel(preferences.GetQtCodecQuality());
    settings.previewCodec.type = MvQt::CodecType(preferences.GetQtPreviewCodecType());
    settings.previewCodec.component = m_previewCodec.component;
    settings.previewCodec.instance = m_previewCodec.instance;
    settings.previewCodec.quality = CodecQualityFromLevel(preferences.GetQtPreviewCodecQuality());
    // The records are loaded from the preferences again and not copied from the kernel, which
    // gives them the same limits that Load applies.
    settings.qtvr.Load(preferences);
    settings.preview.Load(preferences);
    settings.annotations.Load(preferences);
}

// --- data ids ----------------------------------------------------------------------------------

// What the rows of the data ids reach in the kernel.
struct CqtPrefsKernelData {
    // A reference to the kernel that is being served. GetData and SetData each build this object
    // for one call, so it must not be kept.
    CqtPrefsKernel& kernel;

    template <class R>
    R& Record() {
        // Chosen at compile time from the record type in the member pointer. Any type other than
        // QTVR gets the preview record, so a third record needs its own branch.
        if constexpr (std::is_same_v<R, QTVR>)
            return kernel.m_qtvr;
        else
            return kernel.m_preview;
    }
    CqtPrefsKernel::CodecSelection& Codec(bool movie) { return kernel.Codec(movie); }
    // The kernel's enabled rule for the row's control.
    static bool Enabled(CqtPrefsKernelData& data, const CqdDataControl& control) {
        return data.kernel.IsEnabled(control.GetDataId());
    }
    static const CqdDataTable<CqtPrefsKernelData>& Table();
};

namespace {

using Data = CqtPrefsKernelData;
using Kind = CqdDataKind;
using Rule = CqdValueCheck::Rule;
template <auto member>
using Field = CqdField<member>;

// The codec is a template parameter, so the movie row and the preview row each get a function with
// the signature a row expects.
template <bool movie>
CqdDataValue CodecKey(Data& data, const CqdDataControl&) {
    return data.Codec(movie).key;
}
template <bool movie>
bool SelectCodec(Data& data, const CqdDataValue& value, const CqdDataControl&) {
    // A key that names no entry leaves the choice as it was. The answer is still true, so the
    // value counts as taken and the control is refreshed with the key that was kept.
    data.kernel.SelectCodecByKey(movie, std::get<int32_t>(value));
    return true;
}
template <bool movie>
CqdDataValue Level(Data& data, const CqdDataControl&) {
    return data.Codec(movie).level;
}
template <bool movie>
bool SetLevel(Data& data, const CqdDataValue& value, const CqdDataControl&) {
    data.Codec(movie).level = std::get<int32_t>(value);
    return true;
}
template <bool movie>
CqdDataValue LevelName(Data& data, const CqdDataControl&) {
    return CqtPrefsKernel::GetQualityName(data.Codec(movie).level, false);
}
template <bool movie>
CqdDataValue HasOptions(Data& data, const CqdDataControl&) {
    return data.kernel.CodecHasSettings(movie);
}
template <bool movie>
bool ShowOptions(Data& data, const CqdDataValue&, const CqdDataControl&) {
    // The value sent is ignored, since pressing the button is the whole request.
    data.kernel.ShowCodecSettingsDialog(movie);
    return true;
}
// A control whose only answer is its enabled state, which must still count as served.
bool TakeNothing(Data&, const CqdDataValue&, const CqdDataControl&) { return true; }

void CodecList(Data& data, CqdDataControl& control) {
    // Tries again when the list could not be loaded at construction. If it still cannot, the
    // default entry is the only item.
    if (!data.kernel.GetCodecList()) data.kernel.LoadCodecList();
    control.AddItem(0, PrefsKernelMessage(kDefaultComponentMessage));
    if (const MvQt::CodecNameSpecList* list = data.kernel.GetCodecList()) {
        // The same numbering as in SelectCodecByKey: entry 0 gets key 1, since key 0 belongs to
        // the default item above.
        for (size_t i = 0; i < list->list.size(); ++i)
            control.AddItem(int32_t(i) + 1, CqdString(list->list[i].typeName.c_str()));
    }
}

void RenderQualityChoices(Data&, CqdDataControl& control) {
    control.AddItem(kNormalRenderKey, PrefsKernelMessage(kNormalRenderMessage));
    control.AddItem(kHighRenderKey, PrefsKernelMessage(kHighRenderMessage));
}

// A range value that must also keep its order with the other values of its kind: "not greater
// than" or "not lower than" the one it would pass.
template <double QTVR::*member>
bool SetOrdered(Data& data, const CqdDataValue& value, const CqdDataControl& control) {
    const double taken = std::get<double>(value);
    QTVR& qtvr = data.Record<QTVR>();
    // The first broken rule ends the check, so one message at most is sent. With a tilt default of
    // 0 and maximum of 45, a minimum of 60 breaks both rules, but only the default is named.
    for (const Order& order : OrderRulesOf(control.GetDataId()).rules) {
        const double other = qtvr.*order.other;
        if (order.notAbove ? taken > other : taken < other) {
            // Find is dereferenced directly, so the control's id and each otherId in kOrderRules
            // need a row with a name message.
            const CqdString name = CqdDataRowName(Data::Table().Find(control.GetDataId())->nameMessage);
            const CqdString otherName = CqdDataRowName(Data::Table().Find(order.otherId)->nameMessage);
            CqdDataRejectedNotifier rejected(control);
            if (order.notAbove)
                rejected.SetNotGreaterThanMessage(name, otherName);
            else
                rejected.SetNotLowerThanMessage(name, otherName);
            // Sent before returning, while the record still holds its old value; a refused value
            // is never written.
            CqdPublisher::Publish(rejected);
            return false;
        }
    }
    qtvr.*member = taken;
    return true;
}

constexpr CqdValueCheck Within(double low, double high) { return {Rule::Within, low, high}; }
constexpr CqdValueCheck kPositive{Rule::Above, 0, 0};
constexpr CqdValueCheck kAtLeastOne{Rule::AtLeast, 1, 0};

// Whether the kernel enables or disables a row's control by the working values (IsEnabled).
enum Switched : bool { kAlwaysOn = false, kSwitched = true };

// Builds a Real row whose setter is SetOrdered in place of the plain field setter, so a value has
// both a fixed range and an order to keep. Passing kSwitched hands the control's enabled state to
// IsEnabled.
template <double QTVR::*member>
constexpr CqdDataRow<Data> Ordered(int32_t id, double low, double high, int32_t nameMessage,
                                   Switched switched = kAlwaysOn) {
    return {.id = id,
            .kind = Kind::Real,
            .get = Field<member>::Get,
            .set = SetOrdered<member>,
            .check = Within(low, high),
            .nameMessage = nameMessage,
            .enabled = switched ? Data::Enabled : nullptr};
}

// Builds a row that reads and writes one field directly. The name message stays 0 for rows without
// a check, and a kSwitched id has to be one that IsEnabled answers as intended, since its default
// case follows the preview switch.
template <auto member>
constexpr CqdDataRow<Data> Plain(int32_t id, Kind kind, Switched switched, CqdValueCheck check = {},
                                 int32_t nameMessage = 0) {
    CqdDataRow<Data> row = CqdFieldRow<member, Data>(id, kind);
    row.check = check;
    row.nameMessage = nameMessage;
    row.enabled = switched ? Data::Enabled : nullptr;
    return row;
}

}  // namespace

// Built on the first call and then shared by all kernels. The rows hold no kernel state; the
// kernel comes in with the Data argument of each call.
const CqdDataTable<Data>& CqtPrefsKernelData::Table() {
    static const CqdDataRow<Data> rows[] = {
        {.id = K::kMovieCodecId, .kind = Kind::SelectedItem, .get = CodecKey<true>, .set = SelectCodec<true>},
        {.id = K::kPreviewCodecId,
         .kind = Kind::SelectedItem,
         .get = CodecKey<false>,
         .set = SelectCodec<false>,
         .enabled = Data::Enabled},
        {.id = K::kCodecListId, .fill = CodecList},
        {.id = K::kMovieQualityId,
         .kind = Kind::Integer,
         .get = Level<true>,
         .set = SetLevel<true>,
         .check = {Rule::Any, 0, 5},
         .show = CqdDataShow::Limits},
        {.id = K::kPreviewQualityId,
         .kind = Kind::Integer,
         .get = Level<false>,
         .set = SetLevel<false>,
         .check = {Rule::Any, 0, 5},
         .show = CqdDataShow::Limits,
         .enabled = Data::Enabled},
        {.id = K::kMovieQualityNameId, .kind = Kind::Text, .get = LevelName<true>},
        {.id = K::kPreviewQualityNameId, .kind = Kind::Text, .get = LevelName<false>, .enabled = Data::Enabled},
        {.id = K::kMovieCodecOptionsId,
         .kind = Kind::Boolean,
         .get = HasOptions<true>,
         .set = ShowOptions<true>,
         .enabled = [](Data& data, const CqdDataControl&) { return data.kernel.CodecHasSettings(true); }},
        {.id = K::kPreviewCodecOptionsId,
         .kind = Kind::Boolean,
         .get = HasOptions<false>,
         .set = ShowOptions<false>,
         .enabled = Data::Enabled},
        {.id = K::kRenderQualityChoicesId, .fill = RenderQualityChoices},
        Plain<&QTVR::staticRenderQuality>(K::kStaticRenderQualityId, Kind::SelectedItem, kAlwaysOn),
        Plain<&QTVR::motionRenderQuality>(K::kMotionRenderQualityId, Kind::SelectedItem, kAlwaysOn),
        // The two radio buttons send their own parameter: 0 panorama, 1 file.
        {.id = K::kPreviewSourceId,
         .kind = Kind::Param,
         .get = Field<&Preview::source>::Get,
         .set = Field<&Preview::source>::Set,
         .enabled = Data::Enabled},
        {.id = K::kPreviewFileBrowseId, .kind = Kind::None, .set = TakeNothing, .enabled = Data::Enabled},
        {.id = K::kPreviewCodecLabelId, .kind = Kind::None, .set = TakeNothing, .enabled = Data::Enabled},
        Ordered<&QTVR::panMinimum>(K::kPanMinimumId, 0, 360, 9000016),
        Ordered<&QTVR::panMaximum>(K::kPanMaximumId, 0, 360, 9000017),
        Ordered<&QTVR::panDefault>(K::kPanDefaultId, 0, 360, 9000018),
        Ordered<&QTVR::tiltMinimum>(K::kTiltMinimumId, -90, 90, 9000019),
        Ordered<&QTVR::tiltMaximum>(K::kTiltMaximumId, -90, 90, 9000020),
        Ordered<&QTVR::tiltDefault>(K::kTiltDefaultId, -90, 90, 9000021),
        Ordered<&QTVR::fovMinimum>(K::kFovMinimumId, 5, 180, 9000022, kSwitched),
        Ordered<&QTVR::fovMaximum>(K::kFovMaximumId, 5, 180, 9000023),
        Ordered<&QTVR::fovDefault>(K::kFovDefaultId, 5, 180, 9000024, kSwitched),
        Plain<&QTVR::optimalMinFov>(K::kOptimalMinFovId, Kind::Boolean, kAlwaysOn),
        Plain<&QTVR::optimalDefFov>(K::kOptimalDefFovId, Kind::Boolean, kAlwaysOn),
        Plain<&QTVR::fovMinZoom>(K::kMinZoomId, Kind::Real, kSwitched, kPositive, 9000025),
        Plain<&QTVR::fovDefZoom>(K::kDefZoomId, Kind::Real, kSwitched, kPositive, 9000026),
        Plain<&QTVR::windowWidth>(K::kWindowWidthId, Kind::Integer, kAlwaysOn, kAtLeastOne, 9000027),
        Plain<&QTVR::windowHeight>(K::kWindowHeightId, Kind::Integer, kAlwaysOn, kAtLeastOne, 9000028),
        Plain<&QTVR::tileColumns>(K::kTileColumnsId, Kind::Integer, kSwitched, kAtLeastOne, 9000029),
        Plain<&QTVR::tileRows>(K::kTileRowsId, Kind::Integer, kSwitched, kAtLeastOne, 9000030),
        Plain<&QTVR::autoTiling>(K::kAutoTilingId, Kind::Boolean, kAlwaysOn),
        Plain<&QTVR::autoTileSize>(K::kAutoTileSizeId, Kind::Integer, kSwitched, kAtLeastOne, 9000031),
        Plain<&Preview::makePreview>(K::kMakePreviewId, Kind::Boolean, kAlwaysOn),
        Plain<&Preview::fileName>(K::kPreviewFileId, Kind::Text, kSwitched),
        Plain<&Preview::size>(K::kPreviewSizeId, Kind::Integer, kSwitched, Within(1, Preview::kMaximumSize), 9000032),
        Plain<&Preview::blur>(K::kBlurPreviewId, Kind::Boolean, kSwitched),
        Plain<&Preview::grey>(K::kGreyPreviewId, Kind::Boolean, kSwitched),
    };
    // The rows are static too, so they last as long as a table that refers to them.
    static const CqdDataTable<Data> table(rows);
    return table;
}

bool CqtPrefsKernel::IsEnabled(int32_t id) const {
    // With a preview made from a file, this is false: the file field is on, while size, blur and
    // grey are off.
    const bool panorama = m_preview.makePreview && m_preview.source == Preview::kFromPanorama;
    switch (id) {
        case kFovMinimumId:
            return !m_qtvr.optimalMinFov;
        case kFovDefaultId:
            return !m_qtvr.optimalDefFov;
        case kMinZoomId:
            // The exact opposite of the field of view's rule, so either the angle or the zoom can
            // be edited. Auto tiling switches the tile counts and the tile size in the same way.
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
        // Every other id is on only while a preview is made. A new switched row outside the
        // preview dialog therefore needs its own case above.
        default:
            return m_preview.makePreview;
    }
}

void CqtPrefsKernel::GetData(CqdDataControl& control) {
    CqtPrefsKernelData data{*this};
    CqtPrefsKernelData::Table().Fill(data, control);
}

void CqtPrefsKernel::SetData(CqdDataControl& control) {
    const int32_t id = control.GetDataId();
    CqtPrefsKernelData data{*this};
    const bool rangeEnd = std::find(std::begin(kRangeEndIds), std::end(kRangeEndIds), id) != std::end(kRangeEndIds);
    // The range ends have no row, so they skip the table and go straight to the refresh. For other
    // ids, a value that was not taken ends here with no refresh.
    if (!rangeEnd && CqtPrefsKernelData::Table().Take(data, control) != CqdDataTaken::kTaken) return;
    RefreshData(id, kRefreshStandard);
    // Runs after the value is stored, so the dependent controls are refreshed from the new state.
    // Switching on the optimal minimum field of view, for instance, refreshes that switch, then
    // the minimum angle and then its zoom.
    for (int32_t other : FollowingRefreshes(id)) RefreshData(other, kRefreshStandard);
}
