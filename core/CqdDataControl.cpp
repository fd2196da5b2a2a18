/*
 * Fills, copies and resets the value carrier. Most setters store a value and call Mark, which
 * records its bit in the set-mask and also makes the control count as served. Prepare, the enabled
 * and visible states and ClearItems write the mask directly, so a control touched only by them
 * still reads as unserved. The item list owns its items, which is why copying clones them while
 * resetting simply moves a fresh control in.
 */
#include "core/CqdDataControl.h"

CqdStringData::CqdStringData(const char16_t* text) {
    if (text != nullptr) m_text = text;
}

CqdStringData::CqdStringData(int number) { m_text.Format("%d", number); }

// Written out because the map of unique_ptr items cannot be copied. A new field must be added to
// this list too, or copies silently get its default value.
CqdDataControl::CqdDataControl(const CqdDataControl& other)
    : m_requestFlags(other.m_requestFlags),
      m_setMask(other.m_setMask),
      m_intList(other.m_intList),
      m_string(other.m_string),
      m_double(other.m_double),
      m_int(other.m_int),
      m_color(other.m_color),
      m_bool(other.m_bool),
      m_enabled(other.m_enabled),
      m_visible(other.m_visible),
      m_readOnly(other.m_readOnly),
      m_stateA(other.m_stateA),
      m_unserved(other.m_unserved),
      m_stateB(other.m_stateB),
      m_doubleMin(other.m_doubleMin),
      m_doubleMax(other.m_doubleMax),
      m_intMin(other.m_intMin),
      m_intMax(other.m_intMax),
      m_dataId(other.m_dataId),
      m_index(other.m_index),
      m_param(other.m_param) {
    // Clone keeps the derived type, so a CqdItemData keeps its two values; a null item stays as a
    // key with null.
    for (const auto& [key, item] : other.m_items) m_items.emplace(key, item ? item->Clone() : nullptr);
}

CqdDataControl& CqdDataControl::operator=(const CqdDataControl& other) {
    if (this != &other) {
        // All copying happens before the move, so an exception while cloning leaves this control
        // unchanged.
        CqdDataControl copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Resets the request flags as well, and makes the control unserved, enabled and visible again.
void CqdDataControl::Clear() { *this = CqdDataControl(); }

// Set request flags after this call, since Clear drops them. Prepare(7, -1, 3) gives mask 1 | 4 =
// 5 and leaves the index at -1; with index 0 the mask is 7.
void CqdDataControl::Prepare(int32_t dataId, int32_t index, int32_t param) {
    Clear();
    m_dataId = dataId;
    m_param = param;
    m_setMask |= kSetDataId | kSetParam;
    if (index >= 0) {
        m_index = index;
        m_setMask |= kSetIndex;
    }
}

void CqdDataControl::SetEnabled(bool enabled) {
    m_enabled = enabled;
    // Mark would also clear m_unserved, so the bit is set directly.
    m_setMask |= kSetState;
}

void CqdDataControl::SetVisible(bool visible) {
    m_visible = visible;
    m_setMask |= kSetState;
}

void CqdDataControl::SetReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    // Unlike the enabled and visible states, read-only goes through Mark and counts as an answer.
    Mark(kSetReadOnly);
}

void CqdDataControl::SetStateA(bool state) {
    m_stateA = state;
    Mark(kSetStateA);
}

void CqdDataControl::SetStateB(bool state) {
    m_stateB = state;
    Mark(kSetStateB);
}

void CqdDataControl::SetString(const CqdString& text) {
    m_string = text;
    Mark(kSetString);
}

void CqdDataControl::SetDouble(double value) {
    m_double = value;
    Mark(kSetDouble);
}

void CqdDataControl::SetColor(const CqdColor& color) {
    m_color = color;
    Mark(kSetColor);
}

void CqdDataControl::SetBool(bool value) {
    m_bool = value;
    Mark(kSetBool);
}

void CqdDataControl::SetInt(int32_t value) {
    m_int = value;
    Mark(kSetInt);
}

// Overwrites the shared integer without clearing the other bits: after SetInt(5) and SetChoice(2),
// HasInt is still true but GetInt returns 2.
void CqdDataControl::SetChoice(int32_t choice) {
    m_int = choice;
    Mark(kSetChoice);
}

void CqdDataControl::SetSelectedItem(int32_t key) {
    m_int = key;
    Mark(kSetSelectedItem);
}

void CqdDataControl::SetIntMin(int32_t minimum) {
    m_intMin = minimum;
    Mark(kSetIntMin);
}

void CqdDataControl::SetIntMax(int32_t maximum) {
    m_intMax = maximum;
    Mark(kSetIntMax);
}

// Stores the bounds as given, without comparing or swapping them.
void CqdDataControl::SetIntRange(int32_t minimum, int32_t maximum) {
    SetIntMin(minimum);
    SetIntMax(maximum);
}

// Returns true even when no bound was set, and an unset bound reads as 0; HasMinimum and
// HasMaximum tell the difference.
bool CqdDataControl::GetIntRange(int32_t& minimum, int32_t& maximum) const {
    minimum = m_intMin;
    maximum = m_intMax;
    return true;
}

void CqdDataControl::SetDoubleMin(double minimum) {
    m_doubleMin = minimum;
    Mark(kSetDoubleMin);
}

void CqdDataControl::SetDoubleMax(double maximum) {
    m_doubleMax = maximum;
    Mark(kSetDoubleMax);
}

void CqdDataControl::SetDoubleRange(double minimum, double maximum) {
    SetDoubleMin(minimum);
    SetDoubleMax(maximum);
}

bool CqdDataControl::GetDoubleRange(double& minimum, double& maximum) const {
    minimum = m_doubleMin;
    maximum = m_doubleMax;
    return true;
}

void CqdDataControl::StoreItem(int32_t key, std::unique_ptr<CqdData> item) {
    // Replacing a key destroys its old item, so pointers obtained from GetItem for that key become
    // invalid.
    m_items[key] = std::move(item);
    Mark(kSetItemList);
}

void CqdDataControl::AddItem(int32_t key, const CqdString& text) {
    StoreItem(key, std::make_unique<CqdStringData>(text));
}

void CqdDataControl::AddItemChars(int32_t key, const char16_t* text) {
    StoreItem(key, std::make_unique<CqdStringData>(text));
}

void CqdDataControl::AddItemNumber(int32_t key, int number) { StoreItem(key, std::make_unique<CqdStringData>(number)); }

void CqdDataControl::ClearItems() {
    m_items.clear();
    m_setMask |= kSetItemList;
}

// Null means either a missing key or a stored null item. The control keeps ownership of the
// result.
const CqdData* CqdDataControl::GetItem(int32_t key) const {
    auto it = m_items.find(key);
    return it == m_items.end() ? nullptr : it->second.get();
}

const CqdString* CqdDataControl::GetItemText(int32_t key) const {
    // The cast passes null through and also accepts classes derived from CqdStringData, such as
    // CqdItemData.
    const auto* item = dynamic_cast<const CqdStringData*>(GetItem(key));
    return item ? &item->GetText() : nullptr;
}

void CqdDataControl::AppendInt(int32_t value) {
    m_intList.push_back(value);
    Mark(kSetIntList);
}

void CqdDataControl::ClearIntList() {
    m_intList.clear();
    // Here the bit goes away, whereas ClearItems keeps its bit for an empty list. The served state
    // is not taken back.
    m_setMask &= ~static_cast<uint32_t>(kSetIntList);
}
