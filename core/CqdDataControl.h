// The one value carrier between widgets and the kernels that serve them. A request is prepared
// with a data id (and optionally an index and a parameter); the serving kernel, or the widget
// sending its own value, fills in whichever typed values apply, and the set-mask records which
// ones are present. A control that no handler touched stays unserved.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/CqdString.h"
#include "core/CqdColor.h"

// Bits of CqdDataControl::GetSetMask: which values a control carries.
enum DataControlSetMask : uint32_t {
    kSetDataId = 1u << 0,
    kSetIndex = 1u << 1,
    kSetParam = 1u << 2,
    kSetState = 1u << 3,  // enabled or visible: one bit for both
    kSetReadOnly = 1u << 4,
    kSetStateA = 1u << 5,
    kSetStateB = 1u << 6,
    kSetString = 1u << 7,
    kSetInt = 1u << 8,
    kSetDouble = 1u << 9,
    kSetColor = 1u << 10,
    kSetBool = 1u << 11,
    kSetChoice = 1u << 12,
    kSetDoubleMin = 1u << 13,
    kSetDoubleMax = 1u << 14,
    kSetIntMin = 1u << 15,
    kSetIntMax = 1u << 16,
    kSetItemList = 1u << 17,
    kSetSelectedItem = 1u << 19,
    kSetIntList = 1u << 20,
};

// What a refresh asks of a widget; a served control carries them as its request flags.
enum WidgetRefreshFlags : uint32_t {
    kRefreshValue = 1,
    kRefreshItems = 2,
    kRefreshEnabled = 4,
    kRefreshVisible = 8,
    kRefreshReadOnly = 16,
    kRefreshLimits = 32,
    kRefreshLimits2 = 64,
    kRefreshStandard = 31,  // value, items and the three states
    kRefreshAll = 65535,
};

// Base of the items of a list widget's choices.
class CqdData {
public:
    virtual ~CqdData() = default;
    // Items are duplicated when a control is copied.
    virtual std::unique_ptr<CqdData> Clone() const = 0;
};

class CqdStringData : public CqdData {
public:
    CqdStringData() = default;
    explicit CqdStringData(const CqdString& text) : m_text(text) {}
    explicit CqdStringData(const char16_t* text);  // null gives the empty text
    explicit CqdStringData(int number);            // decimal form, "%d"

    const CqdString& GetText() const { return m_text; }
    void SetText(const CqdString& text) { m_text = text; }
    std::unique_ptr<CqdData> Clone() const override { return std::make_unique<CqdStringData>(*this); }

private:
    CqdString m_text;
};

class CqdItemData : public CqdStringData {
public:
    using CqdStringData::CqdStringData;

    int32_t GetValue1() const { return m_value1; }
    void SetValue1(int32_t value) { m_value1 = value; }
    int32_t GetValue2() const { return m_value2; }
    void SetValue2(int32_t value) { m_value2 = value; }
    std::unique_ptr<CqdData> Clone() const override { return std::make_unique<CqdItemData>(*this); }

private:
    int32_t m_value1 = -1;
    int32_t m_value2 = -1;
};

class CqdDataControl {
public:
    using ItemList = std::map<int32_t, std::unique_ptr<CqdData>>;

    CqdDataControl() = default;
    CqdDataControl(const CqdDataControl& other);
    CqdDataControl& operator=(const CqdDataControl& other);
    CqdDataControl(CqdDataControl&&) noexcept = default;
    CqdDataControl& operator=(CqdDataControl&&) noexcept = default;
    virtual ~CqdDataControl() = default;

    void Clear();
    // Clears, then sets data id and parameter; the index only when it is not negative.
    void Prepare(int32_t dataId, int32_t index, int32_t param);

    int32_t GetDataId() const { return m_dataId; }
    int32_t GetIndex() const { return m_index; }
    bool HasIndex() const { return Has(kSetIndex); }
    int32_t GetParam() const { return m_param; }
    uint32_t GetSetMask() const { return m_setMask; }
    void SetRequestFlags(uint32_t flags) { m_requestFlags = flags; }
    uint32_t GetRequestFlags() const { return m_requestFlags; }
    bool WantsLimits() const { return (m_requestFlags & (kRefreshLimits | kRefreshLimits2)) != 0; }

    // The states do not count as an answer: a command request is disabled before its handler
    // runs, and must still come back unserved when no handler exists.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled; }
    void SetVisible(bool visible);
    bool IsVisible() const { return m_visible; }
    bool HasState() const { return Has(kSetState); }
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return m_readOnly; }
    bool HasReadOnly() const { return Has(kSetReadOnly); }
    void SetStateA(bool state);
    bool GetStateA() const { return m_stateA; }
    void SetStateB(bool state);
    bool GetStateB() const { return m_stateB; }
    void SetUnserved(bool unserved) { m_unserved = unserved; }
    bool IsUnserved() const { return m_unserved; }

    void SetString(const CqdString& text);
    const CqdString& GetString() const { return m_string; }
    bool HasString() const { return Has(kSetString); }
    void SetDouble(double value);
    double GetDouble() const { return m_double; }
    bool HasDouble() const { return Has(kSetDouble); }
    void SetColor(const CqdColor& color);
    const CqdColor& GetColor() const { return m_color; }
    bool HasColor() const { return Has(kSetColor); }
    void SetBool(bool value);
    bool GetBool() const { return m_bool; }
    bool HasBool() const { return Has(kSetBool); }

    // Integer, choice and selected item share one storage: the last one set is what all three
    // getters return, while each keeps its own mask bit.
    void SetInt(int32_t value);
    int32_t GetInt() const { return m_int; }
    bool HasInt() const { return Has(kSetInt); }
    void SetChoice(int32_t choice);
    int32_t GetChoice() const { return m_int; }
    bool HasChoice() const { return Has(kSetChoice); }
    void SetSelectedItem(int32_t key);
    int32_t GetSelectedItem() const { return m_int; }
    bool HasSelectedItem() const { return Has(kSetSelectedItem); }

    void SetIntMin(int32_t minimum);
    void SetIntMax(int32_t maximum);
    void SetIntRange(int32_t minimum, int32_t maximum);
    int32_t GetIntMin() const { return m_intMin; }
    int32_t GetIntMax() const { return m_intMax; }
    bool GetIntRange(int32_t& minimum, int32_t& maximum) const;
    void SetDoubleMin(double minimum);
    void SetDoubleMax(double maximum);
    void SetDoubleRange(double minimum, double maximum);
    double GetDoubleMin() const { return m_doubleMin; }
    double GetDoubleMax() const { return m_doubleMax; }
    bool GetDoubleRange(double& minimum, double& maximum) const;
    bool HasMinimum() const { return Has(kSetDoubleMin) || Has(kSetIntMin); }
    bool HasMaximum() const { return Has(kSetDoubleMax) || Has(kSetIntMax); }
    bool HasLimits() const { return (m_setMask & (kSetDoubleMin | kSetDoubleMax | kSetIntMin | kSetIntMax)) != 0; }

    // A key already present gets the new item in place of the old one.
    void AddItem(int32_t key, const CqdString& text);
    void AddItemChars(int32_t key, const char16_t* text);
    void AddItemNumber(int32_t key, int number);
    // Leaves an empty list present (shown as an empty, disabled list) and does not count as an
    // answer.
    void ClearItems();
    bool HasItemList() const { return Has(kSetItemList); }
    bool IsItemListEmpty() const { return m_items.empty(); }
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    const ItemList& GetItems() const { return m_items; }  // ascending by key
    const CqdData* GetItem(int32_t key) const;
    const CqdString* GetItemText(int32_t key) const;  // null for a missing key or a textless item

    void AppendInt(int32_t value);
    const std::vector<int32_t>& GetIntList() const { return m_intList; }
    void ClearIntList();
    bool HasIntList() const { return Has(kSetIntList); }

private:
    bool Has(uint32_t bit) const { return (m_setMask & bit) != 0; }
    void Mark(uint32_t bit) {
        m_setMask |= bit;
        m_unserved = false;
    }
    void StoreItem(int32_t key, std::unique_ptr<CqdData> item);

    uint32_t m_requestFlags = 0;
    uint32_t m_setMask = 0;
    std::vector<int32_t> m_intList;
    ItemList m_items;
    CqdString m_string;
    double m_double = 0.0;
    int32_t m_int = 0;
    CqdColor m_color;
    bool m_bool = false;
    bool m_enabled = true;
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_stateA = false;
    bool m_unserved = true;
    bool m_stateB = false;
    double m_doubleMin = 0.0;
    double m_doubleMax = 0.0;
    int32_t m_intMin = 0;
    int32_t m_intMax = 0;
    int32_t m_dataId = -1;
    int32_t m_index = -1;
    int32_t m_param = -1;
};
