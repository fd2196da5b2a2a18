/*
 * Serves the preferences to the dialogs by data id and carries their edits into the current
 * record, the file and the rest of the program. The key table row found for a data id decides how
 * a value travels to and from a control. The preference pages edit m_working and the option
 * dialogs edit their own keys in m_options, while m_current holds the values in force. ResetGroup
 * must fill a scratch record from m_current before it is edited, because ApplyGroup copies it back
 * and then saves. A load replaces m_current first, refills m_working from it, and only then
 * notifies.
 */
#include "core/CqdPreferencesKernel.h"

#include <algorithm>
#include <cmath>

#include "core/CqdDataControl.h"
#include "core/CqdDataRows.h"
#include "core/CqdMessageServer.h"
#include "core/CqdPreferencesNotifiers.h"
#include "core/CqdPreferencesStore_Itf.h"

namespace {

using Key = CqdPreferenceKey;
using Serve = CqdPreferenceKey::Serve;

// RunCommand and UpdateCommand turn a command into its option group by subtracting
// kDefaultCommandOffset, so the command ids and the group ids must run in parallel.
constexpr int32_t kFirstCommand = 2000095;
constexpr int32_t kLastCommand = 2000099;
// The data ids of the annotation keys must run without a gap from kFirstAnnotationId: the selected
// index is added to that id and the row found is used directly.
constexpr int32_t kAnnotationCount = 8;
// An option value needs a data id in this range for SetData to refresh the Default commands after
// a change.
constexpr int32_t kFirstOptionId = 2000059;
constexpr int32_t kLastOptionId = 2000074;
// The last scene-graph item number; a load announces every item up to it.
constexpr int32_t kLastSceneItem = 22;

// The item lists served beside a choice: numbers, or message ids of the item texts.
struct ItemList {
    int32_t dataId;
    bool numbers;
    int32_t values[8];
    // Only the first count entries of values are served; the rest of a shorter row is zero
    // filling. The longest list below uses all eight slots.
    int32_t count;
};
// An item's number is its position in the row. Beside a PowerOfTwoItem key the first number has to
// be 2^low and each next one its double, because the key's value is computed from the position and
// not read from here. Message ids are numbered apart from data ids: 2000023 is the data id of the
// second row and a message in the last one.
constexpr ItemList kItemLists[] = {
    {2000021, true, {128, 256, 512, 1024}, 4},
    {2000023, false, {2000004, 2000005, 2000006}, 3},
    {2000053, true, {256, 512, 1024, 2048, 4096}, 5},
    {2000077, false, {2000030, 2000031, 2000032, 2000033}, 4},
    {2000082, false, {2000022, 2000023, 2000024, 2000025, 2000026, 2000027, 2000028, 2000029}, 8},
};

CqdString Message(int32_t id) { return CqdMessageServer::GetInstance().GetMessage(id); }

// The name must be in the key table exactly as spelled, since FindKey returns null for any other
// and the result is dereferenced at once.
const Key& KeyNamed(const char* name) { return *CqdPreferences::FindKey(name); }

// The check a key's data id makes of a sent value, as the data rows of the other kernels make
// theirs.
CqdValueCheck CheckOf(const Key& key) {
    // Only the rules that refuse a value get a check here. Clamp, ParamChoice, SelectedItem and
    // PowerOfTwoItem correct the value in TakeValue instead and never reach Accept for an integer
    // key.
    switch (key.GetServe()) {
        case Serve::IntRange:
        case Serve::RealRange:
            return {CqdValueCheck::Rule::Within, key.GetLow(), key.GetHigh()};
        case Serve::IntMinimum:
            return {CqdValueCheck::Rule::AtLeast, key.GetLow()};
        default:
            return {};
    }
}

// True when the value passes the key's check; otherwise the refusal names the key and its bounds.
bool Accept(const Key& key, const CqdDataValue& value, const CqdDataControl& control) {
    const CqdValueCheck check = CheckOf(key);
    if (CqdValueAccepted(check, value, false)) return true;
    const CqdString name = key.GetNameMessage() != 0 ? Message(key.GetNameMessage()) : CqdString(key.GetFixedName());
    CqdRefuseValue(check, key.GetKind() == Key::Kind::Real ? CqdDataKind::Real : CqdDataKind::Integer, value, control,
                   name);
    return false;
}

}  // namespace

CqdPreferencesKernel::CqdPreferencesKernel() = default;
CqdPreferencesKernel::~CqdPreferencesKernel() = default;

void CqdPreferencesKernel::RegisterIds() { RegisterIdRanges(2000000, 2000007, 2000008, 2000093, 2000094, 2000100); }

// ---- Values

void CqdPreferencesKernel::GiveValue(const Key& key, CqdDataControl& control, const CqdPreferences& record) const {
    // The kind alone settles everything but integers, which go on to the second switch, where the
    // serve rule decides between an item number and a plain number.
    switch (key.GetKind()) {
        case Key::Kind::Color:
            control.SetColor(key.Of<CqdColor>(record));
            return;
        case Key::Kind::Boolean:
            control.SetBool(key.Of<bool>(record));
            return;
        case Key::Kind::Real:
            control.SetDouble(key.Of<double>(record));
            return;
        case Key::Kind::Text:
            control.SetString(key.Of<CqdString>(record));
            return;
        // A codec settings block has no form a control could show, so the control is left as it
        // came.
        case Key::Kind::Bytes:
            return;
        case Key::Kind::Integer:
            break;
    }
    const int32_t value = key.Of<int32_t>(record);
    switch (key.GetServe()) {
        // The value goes out as the selected item, although TakeValue reads a ParamChoice back
        // from the control's parameter.
        case Serve::ParamChoice:
        case Serve::SelectedItem:
            control.SetSelectedItem(value);
            return;
        // With low = 7, a size of 1024 gives 10 - 7 = item 3, and 1000 gives about 2.97, which the
        // cast cuts to item 2, the entry for 512.
        case Serve::PowerOfTwoItem:
            // A size that is no power of two shows as the item below it; one without a logarithm
            // shows no item at all.
            control.SetSelectedItem(value > 0 ? static_cast<int32_t>(std::log2(value) - key.GetLow()) : -1);
            return;
        default:
            // Limits are added only for a ranged key of an option dialog, and only when the
            // control asks for them.
            control.SetInt(value);
            if (key.GetServe() == Serve::IntRange && key.GetOptionGroup() != 0 && control.WantsLimits())
                control.SetIntRange(static_cast<int32_t>(key.GetLow()), static_cast<int32_t>(key.GetHigh()));
            return;
    }
}

// Returns false only when Accept refused the value, and the record is then unchanged. Values that
// are clamped or otherwise corrected count as taken.
bool CqdPreferencesKernel::TakeValue(const Key& key, CqdDataControl& control, CqdPreferences& record) {
    switch (key.GetKind()) {
        case Key::Kind::Color:
            key.Of<CqdColor>(record) = control.GetColor();
            return true;
        case Key::Kind::Boolean:
            key.Of<bool>(record) = control.GetBool();
            return true;
        case Key::Kind::Text:
            key.Of<CqdString>(record) = control.GetString();
            return true;
        case Key::Kind::Bytes:
            return true;
        case Key::Kind::Real: {
            const double value = control.GetDouble();
            // The check comes before the assignment so that a refused number never reaches the
            // record.
            if (!Accept(key, value, control)) return false;
            key.Of<double>(record) = value;
            return true;
        }
        case Key::Kind::Integer:
            break;
    }
    const int32_t low = static_cast<int32_t>(key.GetLow());
    const int32_t high = static_cast<int32_t>(key.GetHigh());
    int32_t& field = key.Of<int32_t>(record);
    switch (key.GetServe()) {
        case Serve::IntRange:
        case Serve::IntMinimum: {
            const int32_t value = control.GetInt();
            if (!Accept(key, value, control)) return false;
            field = value;
            return true;
        }
        // The control may now show a different number from the one stored; the refresh at the end
        // of SetData brings the two together.
        case Serve::Clamp:
            field = std::clamp(control.GetInt(), low, high);
            return true;
        case Serve::ParamChoice:
            // Bounds apply only when high > low. A row that leaves both at 0 takes any parameter,
            // while with 0..2 a parameter of 5 is stored as 2.
            field = high > low ? std::clamp(control.GetParam(), low, high) : control.GetParam();
            return true;
        case Serve::SelectedItem:
            // The index feeds a power of two where the value is used: keep it within the list.
            field = key.Nearest(control.GetSelectedItem());
            return true;
        case Serve::PowerOfTwoItem: {
            // Inverse of GiveValue. With low = 7 and high = 10, item 2 becomes 1 << 9 = 512.
            // Clamping first keeps the shift in range: item -1 (no selection) gives 128 and item 9
            // gives 1024.
            const int32_t item = std::clamp(control.GetSelectedItem(), 0, high - low);
            field = int32_t{1} << (item + low);
            return true;
        }
        default:
            field = control.GetInt();
            return true;
    }
}

// Returns false when no list belongs to the control's data id, in which case nothing is added to
// it.
bool CqdPreferencesKernel::FillItemList(CqdDataControl& control) const {
    for (const ItemList& list : kItemLists) {
        if (list.dataId != control.GetDataId()) continue;
        for (int32_t item = 0; item < list.count; ++item) {
            if (list.numbers)
                control.AddItemNumber(item, list.values[item]);
            else
                control.AddItem(item, Message(list.values[item]));
        }
        return true;
    }
    return false;
}

// Key table rows are tried first; the switch handles the ids that are the kernel's own state and
// have no row, and whatever remains can only be an item list.
void CqdPreferencesKernel::GetData(CqdDataControl& control) {
    const int32_t id = control.GetDataId();
    if (const Key* key = CqdPreferences::FindDataId(id)) {
        GiveValue(*key, control, Target(*key));
        return;
    }
    switch (id) {
        case kFileNameId:
            control.SetString(m_fileName);
            // The name is for display only; it changes through Load and SetFileName.
            control.SetEnabled(false);
            return;
        case kLoadModeId:
            control.SetEnabled(true);
            control.SetChoice(m_loadMode);
            // Keeping the application's own group needs a kind that has one.
            if (control.GetParam() == 1 && m_applicationKind == 0) control.SetEnabled(false);
            return;
        case kSelectedAnnotationId:
            control.SetSelectedItem(m_selectedAnnotation);
            return;
        // One text field serves all eight annotations: the selected index picks the key. With no
        // valid selection the field is given nothing.
        case kAnnotationId:
            if (m_selectedAnnotation >= 0 && m_selectedAnnotation < kAnnotationCount)
                GiveValue(*CqdPreferences::FindDataId(kFirstAnnotationId + m_selectedAnnotation), control, m_working);
            return;
        default:
            FillItemList(control);
            return;
    }
}

void CqdPreferencesKernel::SetData(CqdDataControl& control) {
    const int32_t id = control.GetDataId();
    if (const Key* key = CqdPreferences::FindDataId(id)) {
        if (!TakeValue(*key, control, Target(*key))) {
            // The pages show the message and keep the field as typed; an option dialog shows the
            // kept value again.
            if (key->GetOptionGroup() != 0) RefreshData(id, kRefreshStandard);
            return;
        }
    } else if (id == kLoadModeId) {
        // Takes effect at the next Load; nothing is reread now.
        m_loadMode = control.GetParam();
    } else if (id == kSelectedAnnotationId) {
        m_selectedAnnotation = control.GetSelectedItem();
        // The selection decides which annotation the text field stands for, so the field has to be
        // read again.
        RefreshData(kAnnotationId, kRefreshStandard);
    } else if (id == kAnnotationId) {
        if (m_selectedAnnotation >= 0 && m_selectedAnnotation < kAnnotationCount)
            TakeValue(*CqdPreferences::FindDataId(kFirstAnnotationId + m_selectedAnnotation), control, m_working);
    }
    if (id >= kFirstOptionId && id <= kLastOptionId) {
        // The Default buttons of the option dialogs follow the option values.
        RefreshData(id, kRefreshStandard);
        for (int32_t command = kFirstCommand; command <= kLastCommand; ++command)
            RefreshCommand(command, kRefreshStandard);
    }
    // Shows the value as it was stored, which can differ from what was entered when the key
    // clamps.
    RefreshData(id, kRefreshStandard);
}

// ---- Commands and groups

void CqdPreferencesKernel::RunCommand(CqdDataControl& control) {
    const int32_t command = control.GetDataId();
    if (command < kFirstCommand || command > kLastCommand) return;
    // Only m_options is reset here, so the defaults come into force when the dialog is applied,
    // and ResetGroup can still undo them. The refreshes wait for a second pass so that they find
    // the whole group already reset.
    const int32_t group = command - kDefaultCommandOffset;
    for (const Key& key : CqdPreferences::GetKeys())
        if (key.GetOptionGroup() == group) key.SetDefault(m_options);
    for (const Key& key : CqdPreferences::GetKeys())
        if (key.GetOptionGroup() == group) RefreshData(key.GetDataId(), kRefreshStandard);
    RefreshCommand(command, kRefreshStandard);
}

void CqdPreferencesKernel::UpdateCommand(CqdDataControl& control) {
    const int32_t command = control.GetDataId();
    if (command < kFirstCommand || command > kLastCommand) return;
    // Compares the group with a freshly constructed record. The first differing key enables the
    // command; when all are equal the control is left untouched.
    const CqdPreferences defaults;
    for (const Key& key : CqdPreferences::GetKeys())
        if (key.GetOptionGroup() == command - kDefaultCommandOffset && !key.Same(m_options, defaults)) {
            control.SetEnabled(true);
            return;
        }
}

// The pages take the whole record and start again at the first annotation. An option group copies
// only its own keys, so values pending in m_options for other groups survive.
void CqdPreferencesKernel::ResetGroup(int32_t groupId) {
    if (groupId == kPagesGroup) {
        m_working = m_current;
        m_selectedAnnotation = 0;
        return;
    }
    for (const Key& key : CqdPreferences::GetKeys())
        if (key.GetOptionGroup() == groupId) key.Copy(m_current, m_options);
}

void CqdPreferencesKernel::ApplyGroup(int32_t groupId) {
    if (groupId == kPagesGroup) {
        CommitPages();
    } else {
        for (const Key& key : CqdPreferences::GetKeys())
            if (key.GetOptionGroup() == groupId) key.Copy(m_options, m_current);
    }
    Save();
}

void CqdPreferencesKernel::CommitPages() {
    // All comparisons have to be made before m_current is overwritten, since afterwards both
    // records are equal and no change could be found. Equalization counts as a 3D texture change
    // too.
    const bool textures3D = !KeyNamed("MV-3DTextureSize").Same(m_working, m_current) ||
                            !KeyNamed("MV-Equalization").Same(m_working, m_current);
    const bool textures2D = !KeyNamed("MV-2DTextureSize").Same(m_working, m_current);
    const bool objectTextures = !KeyNamed("WB-ObjectTextureSize").Same(m_working, m_current);
    CqdSgPrefsChangeNotifier sceneGraph;
    for (const Key& key : CqdPreferences::GetKeys())
        if (key.GetSceneItem() >= 0 && !key.Same(m_working, m_current)) sceneGraph.Insert(key.GetSceneItem());

    // The new values must be in place before anything is published, so that a listener that reads
    // the current record while being notified does not get the old ones.
    m_current = m_working;

    if (!sceneGraph.GetItems().empty()) Publish(sceneGraph);
    if (textures3D) {
        Cqd3DTexturePrefsChangeNotifier notifier;
        Publish(notifier);
    }
    if (textures2D) {
        Cqd2DTexturePrefsChangeNotifier notifier;
        Publish(notifier);
    }
    if (objectTextures) {
        CqdObjectTexturePrefsChangeNotifier notifier;
        Publish(notifier);
    }
    // Unlike the notifiers above, these two go out on every commit, even when nothing changed.
    Cqd2DPrefsChangeNotifier views2D;
    Publish(views2D);
    Cqd3DPrefsChangeNotifier views3D;
    Publish(views3D);
}

// Takes over the edited values without saving them or notifying anyone; ApplyGroup is the way that
// does both.
void CqdPreferencesKernel::CommitWorkingCopy() { m_current = m_working; }

// ---- File

void CqdPreferencesKernel::Load(const CqdString& path) { LoadWithMode(path, m_loadMode); }

void CqdPreferencesKernel::LoadWithMode(const CqdString& path, int32_t mode) {
    // Mode 2 reads nothing: it keeps the values in force, adopts the path and writes them to it.
    if (mode == 2) {
        SetFileName(path);
        return;
    }
    // Asking for the file already in use does nothing, so it is not read again even if it changed
    // on disk.
    if (path == m_fileName) return;
    const CqdPreferences before = m_current;

    // Resetting first keeps values of the previous file from lingering where the new one sets
    // none. The keys marked as kept, such as the artist annotation, pass through the reset.
    // Without a store the record simply stays in this state.
    m_current.ResetToDefaults();
    m_fileName = path;
    if (m_store) m_store->LoadFile(m_current, path);
    // Mode 1 puts back the previous values of the keys in this application's own group. The alias
    // row is skipped because it shares its field with "MV-2DTextureSize": copying it would carry
    // that field over on the strength of the alias's group.
    if (mode == 1)
        for (const Key& key : CqdPreferences::GetKeys())
            if (key.GetApplicationKind() == m_applicationKind && !key.IsAlias()) key.Copy(before, m_current);
    // Drops pending page edits, which would otherwise bring values of the previous file back at
    // the next commit.
    ResetGroup(kPagesGroup);

    if (HasDataServer()) {
        RefreshData(kFileNameId, kRefreshStandard);
        for (int32_t id = 2000012; id <= 2000056; ++id) RefreshData(id, kRefreshStandard);
    }
    CqdPreferencesNameChangedNotifier named;
    Publish(named);
    CqdSgPrefsChangeNotifier sceneGraph;
    for (int32_t item = 0; item <= kLastSceneItem; ++item) sceneGraph.Insert(item);
    Publish(sceneGraph);
    // The texture notifiers are sent only for sizes that really differ from before the load; a
    // size put back by mode 1 therefore causes none.
    if (!KeyNamed("MV-2DTextureSize").Same(before, m_current)) {
        Cqd2DTexturePrefsChangeNotifier notifier;
        Publish(notifier);
    }
    if (!KeyNamed("MV-3DTextureSize").Same(before, m_current)) {
        Cqd3DTexturePrefsChangeNotifier notifier;
        Publish(notifier);
    }
    if (!KeyNamed("WB-ObjectTextureSize").Same(before, m_current)) {
        CqdObjectTexturePrefsChangeNotifier notifier;
        Publish(notifier);
    }
    Cqd2DPrefsChangeNotifier views2D;
    Publish(views2D);
    Cqd3DPrefsChangeNotifier views3D;
    Publish(views3D);
}

void CqdPreferencesKernel::Save() {
    // Without a file name there is nowhere to write, and no failure is announced.
    if (m_fileName.IsEmpty()) return;
    if (m_store && m_store->SaveFile(m_current, m_fileName)) return;
    // Reached when the store fails and also when there is none. A listener can answer by putting
    // another path into the notifier, which is read back right after Publish.
    CqdPreferencesSaveImpossibleNotifier notifier;
    notifier.path = m_fileName;
    Publish(notifier);
    // Nobody offered another file: trying the same one again would fail again, without end.
    if (notifier.path.IsEmpty() || notifier.path == m_fileName) return;
    // This calls Save again with the new name, so a second failure asks once more. The exchange
    // ends when a save succeeds, or when the path comes back empty or unchanged.
    SetFileName(notifier.path);
}

// The name is set before Save, which writes to m_fileName. The refresh and the notifier follow it
// because a failed save may have moved on to yet another name, and they should report the final
// one.
void CqdPreferencesKernel::SetFileName(const CqdString& path) {
    m_fileName = path;
    Save();
    RefreshData(kFileNameId, kRefreshStandard);
    CqdPreferencesNameChangedNotifier notifier;
    Publish(notifier);
}

// ---- Summaries and direct changes

CqdString CqdPreferencesKernel::DescribeJpegOptions() const {
    CqdString text;
    // The message text is the format string, so every translation must take two integers, quality
    // first and smoothing second. The summary reads m_current and does not show edits still
    // pending in the dialog.
    text.Format(Message(2000010).GetMultiByte(), m_current.GetJpegQuality(), m_current.GetJpegSmoothing());
    if (m_current.GetJpegOptimize()) text += CqdString(" - ") + Message(2000011);
    if (m_current.GetJpegProgressive()) text += CqdString(" - ") + Message(2000012);
    return text;
}

CqdString CqdPreferencesKernel::DescribePngOptions() const {
    CqdString text;
    text.Format(Message(2000013).GetMultiByte(), m_current.GetPngCompression());
    if (m_current.GetPngInterlace()) text += CqdString(" - ") + Message(2000014);
    return text;
}

CqdString CqdPreferencesKernel::DescribeTgaOptions() const {
    return Message(m_current.GetTgaCompression() ? 2000016 : 2000015);
}

CqdString CqdPreferencesKernel::DescribeTiffOptions() const {
    const int32_t compression = m_current.GetTiffCompression();
    CqdString method;
    // Codes 0 to 2 map to messages 2000018 to 2000020, so code 1 gives 2000019. The bound matters
    // because the next id, 2000021, is the text used by DescribeSw3dOptions.
    if (compression >= 0 && compression <= 2)
        method = Message(2000018 + compression);
    else
        method.SetInt(compression);  // only a hand-edited file holds another code: show it as it is
    CqdString text;
    // The method is passed as text in both cases, so the message needs a string placeholder even
    // for a numeric code.
    text.Format(Message(2000017).GetMultiByte(), method.GetMultiByte());
    return text;
}

CqdString CqdPreferencesKernel::DescribeSw3dOptions() const {
    CqdString text;
    text.Format(Message(2000021).GetMultiByte(), m_current.GetSw3dQuality());
    return text;
}

void CqdPreferencesKernel::ToggleDisplayGrid() {
    // Acts on the value in force and notifies both kinds of view at once, without going through
    // the pages or saving.
    m_current.SetDisplayGrid(!m_current.GetDisplayGrid());
    Cqd2DPrefsChangeNotifier views2D;
    Publish(views2D);
    Cqd3DPrefsChangeNotifier views3D;
    Publish(views3D);
}

void CqdPreferencesKernel::ToggleLookAtAfterStitch() {
    // Changes only the value in force: no notifier is sent and nothing is saved here.
    m_current.SetLookAtAfterStitch(!m_current.GetLookAtAfterStitch());
}

void CqdPreferencesKernel::SetAnnotationSoftware(CqdString text) { m_current.SetAnnotationSoftware(std::move(text)); }
