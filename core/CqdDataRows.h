// Data ids served from a table, one row per id (or per run of ids that share one row): the kind of
// its value, a getter and a setter on the serving kernel's state, the check a sent value must pass
// with its bounds, and the message that names the value in a refusal. CqdDataTable fills a control
// from its row, and takes a control's value: it reads it as the row's kind, checks it, publishes a
// data-rejected notifier that names the value and its bounds when the check fails, and otherwise
// hands it to the setter. A new id is one new row.
//
//     const CqdDataTable<Ctx> table(kRows);   // rows of CqdDataRow<Ctx>
//     if (table.Fill(ctx, control)) return;   // GetData
//     if (table.Take(ctx, control) == CqdDataTaken::kTaken) RefreshData(...);  // SetData
//
// The preferences kernel serves its keys with the same value kinds, checks and refusals.
#pragma once

#include <cstdint>
#include <span>
#include <variant>

#include "core/CqdColor.h"
#include "core/CqdDataControl.h"
#include "core/CqdString.h"

enum class CqdDataKind : uint8_t {
    None,     // no value of its own: a button or a label, or a row that fills the control itself
    Integer,  // SetInt / GetInt
    Real,     // SetDouble / GetDouble
    Boolean,
    Text,
    Color,
    SelectedItem,  // the key of a list's selected item
    Param,         // shown as the selected item; taken from the control's parameter (one radio
                   // button per value)
};

// A value of one of the kinds; empty (std::monostate) when there is none to show, or when a
// control carries no number where one is wanted.
using CqdDataValue = std::variant<std::monostate, int32_t, double, bool, CqdString, CqdColor>;

// How a sent value is checked, and how its refusal is worded (with low and high as the bounds).
struct CqdValueCheck {
    enum class Rule : uint8_t {
        Any,          // every number (and, for a row that takes any number, nothing else)
        AtLeast,      // low or more
        Above,        // more than low
        Within,       // low to high, both included
        Between,      // strictly between low and high
        WholeWithin,  // a whole number from low to high
    };
    enum class Words : uint8_t {
        ByRule,  // Any: not a number; AtLeast: integer minimum; Above: real minimum; Within: the
                 // range as integers or reals by the kind; Between: real range; WholeWithin: integer range
        Silent,  // refused without a word
        NotANumber,
        IntMinimum,
        DoubleMinimum,
        IntRange,
        DoubleRange,
    };
    Rule rule = Rule::Any;
    double low = 0;
    double high = 0;
    Words words = Words::ByRule;
    // A value that is no finite number is refused as being none, whatever the rule's words.
    bool finite = false;

    // Written so that a value that is not a number fails every rule but Any.
    bool Passes(double value) const;
};

// The number a control carries: its double, its integer, or its text read as a whole (spaces
// around it allowed, the decimal point "."). False for anything else, and for a number that is
// not finite.
bool CqdReadNumber(const CqdDataControl& control, double& value);
// Puts a value of the kind into the control (nothing for an empty value).
void CqdGiveValue(CqdDataKind kind, const CqdDataValue& value, CqdDataControl& control);
// The control's value read as the kind, or with anyNumber as a double (CqdReadNumber; empty when
// the control carries none).
CqdDataValue CqdReadValue(CqdDataKind kind, bool anyNumber, const CqdDataControl& control);
// Whether a value read for a row passes the check: texts, flags and colours pass every check; an
// empty value passes none where a number is wanted (anyNumber), every one elsewhere.
bool CqdValueAccepted(const CqdValueCheck& check, const CqdDataValue& value, bool anyNumber);
// Publishes the refusal of the control's value: a data-rejected notifier whose message names the
// value and its bounds, in the check's words (nothing for Silent ones).
void CqdRefuseValue(const CqdValueCheck& check, CqdDataKind kind, const CqdDataValue& value,
                    const CqdDataControl& control, const CqdString& name);

// What became of a value sent for a table's id.
enum class CqdDataTaken {
    kNoRow,     // the table does not serve the id, or not with the control's parameter
    kRefused,   // the check refused it (the refusal is published)
    kNotTaken,  // the row takes nothing, or its setter kept what it had
    kTaken,
};

// How a row shows its control besides its value.
enum class CqdDataShow : uint8_t {
    Plain,
    VisibleWithValue,  // shown (visible) whenever there is a value
    Disabled,          // never editable
    Limits,            // the check's bounds as the integer limits, for a control that asks for them
                       // (with the rule Any, shown without being enforced)
};

template <class Context>
struct CqdDataRow {
    int32_t id = 0;
    // The last id the row serves, for a run of ids that share it (0: the row's id alone); the
    // getter and setter see the control's id.
    int32_t lastId = 0;
    CqdDataKind kind = CqdDataKind::None;
    // A value is taken from whatever number the control carries (a double, an integer, an item or
    // a text read whole) rather than as the kind; a control that carries none is refused.
    bool anyNumber = false;
    // The value to show; an empty value shows none.
    CqdDataValue (*get)(Context&, const CqdDataControl&) = nullptr;
    // Takes a checked value; false when nothing was taken. Null: the id takes nothing.
    bool (*set)(Context&, const CqdDataValue&, const CqdDataControl&) = nullptr;
    CqdValueCheck check{};
    // The message that names the value in a refusal.
    int32_t nameMessage = 0;
    CqdDataShow show = CqdDataShow::Plain;
    // Whether the control is enabled; null leaves it as it is.
    bool (*enabled)(Context&, const CqdDataControl&) = nullptr;
    // Puts what the row shows into the control itself, in place of the getter: a list's items, or
    // what another kernel serves.
    void (*fill)(Context&, CqdDataControl&) = nullptr;
    // For values indexed by the control's parameter: how many there are (0: not indexed). A
    // parameter outside 0 .. count - 1 is no value of the row.
    int32_t indexCount = 0;
};

// The getter and setter of a row that shows and takes a field of a record as it is:
// `.get = CqdField<&Record::member>::Get, .set = CqdField<&Record::member>::Set`. The context hands
// the record out by its type: `template <class R> R& Record();`.
template <auto member>
struct CqdField;
template <class Record, class Type, Type Record::*member>
struct CqdField<member> {
    template <class Context>
    static CqdDataValue Get(Context& context, const CqdDataControl&) {
        return CqdDataValue(context.template Record<Record>().*member);
    }
    template <class Context>
    static bool Set(Context& context, const CqdDataValue& value, const CqdDataControl&) {
        context.template Record<Record>().*member = std::get<Type>(value);
        return true;
    }
};

// A row that shows and takes a field of a record as it is, of the given kind:
// `CqdFieldRow<&Record::member, Context>(id, CqdDataKind::Text)`.
template <auto member, class Context>
constexpr CqdDataRow<Context> CqdFieldRow(int32_t id, CqdDataKind kind) {
    return {.id = id,
            .kind = kind,
            .get = CqdField<member>::template Get<Context>,
            .set = CqdField<member>::template Set<Context>};
}

// The getter of a row that shows what an object the context points at answers:
// `.get = CqdAnswer<&Context::shot, &CqdShot::GetWidth>`.
template <auto object, auto question, class Context>
CqdDataValue CqdAnswer(Context& context, const CqdDataControl&) {
    return CqdDataValue(((context.*object)->*question)());
}

// The message text of a row's name.
CqdString CqdDataRowName(int32_t nameMessage);

template <class Context>
class CqdDataTable {
public:
    using Row = CqdDataRow<Context>;

    explicit CqdDataTable(std::span<const Row> rows) : m_rows(rows) {}

    // The row serving the id, or null.
    const Row* Find(int32_t id) const {
        for (const Row& row : m_rows)
            if (id == row.id || (row.lastId != 0 && id > row.id && id <= row.lastId)) return &row;
        return nullptr;
    }

    // Fills the control from its row; false when no row serves it.
    bool Fill(Context& context, CqdDataControl& control) const;
    CqdDataTaken Take(Context& context, const CqdDataControl& control) const;

private:
    static bool InIndex(const Row& row, const CqdDataControl& control);

    std::span<const Row> m_rows;
};

template <class Context>
bool CqdDataTable<Context>::InIndex(const Row& row, const CqdDataControl& control) {
    return row.indexCount == 0 || (control.GetParam() >= 0 && control.GetParam() < row.indexCount);
}

template <class Context>
bool CqdDataTable<Context>::Fill(Context& context, CqdDataControl& control) const {
    const Row* row = Find(control.GetDataId());
    if (!row || !InIndex(*row, control)) return false;
    if (row->fill) {
        row->fill(context, control);
    } else if (row->kind == CqdDataKind::None) {
        control.SetUnserved(false);
    } else if (row->get) {
        const CqdDataValue value = row->get(context, control);
        CqdGiveValue(row->kind, value, control);
        if (row->show == CqdDataShow::VisibleWithValue && value.index() != 0) control.SetVisible(true);
    }
    if (row->show == CqdDataShow::Disabled) control.SetEnabled(false);
    if (row->show == CqdDataShow::Limits && control.WantsLimits())
        control.SetIntRange(static_cast<int32_t>(row->check.low), static_cast<int32_t>(row->check.high));
    if (row->enabled) control.SetEnabled(row->enabled(context, control));
    return true;
}

template <class Context>
CqdDataTaken CqdDataTable<Context>::Take(Context& context, const CqdDataControl& control) const {
    const Row* row = Find(control.GetDataId());
    if (!row || !InIndex(*row, control)) return CqdDataTaken::kNoRow;
    if (!row->set) return CqdDataTaken::kNotTaken;
    const CqdDataValue value = CqdReadValue(row->kind, row->anyNumber, control);
    if (!CqdValueAccepted(row->check, value, row->anyNumber)) {
        CqdRefuseValue(row->check, row->kind, value, control, CqdDataRowName(row->nameMessage));
        return CqdDataTaken::kRefused;
    }
    return row->set(context, value, control) ? CqdDataTaken::kTaken : CqdDataTaken::kNotTaken;
}
