/*
 * Reads, checks, refuses and shows the values that table rows exchange with controls.
 * CqdDataTable::Take reads a sent value with CqdReadValue, tests it with CqdValueAccepted and, on
 * failure, hands that same value to CqdRefuseValue; Fill passes a getter's result to CqdGiveValue.
 * Nothing here keeps state between calls, so the value, its kind and its check travel as
 * arguments.
 */
#include "core/CqdDataRows.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "core/CqdDataRejectedNotifier.h"
#include "core/CqdMessageServer.h"
#include "core/CqdPublisher.h"

namespace {

using Rule = CqdValueCheck::Rule;
using Words = CqdValueCheck::Words;

// The value as a number; false for values that are none.
bool AsNumber(const CqdDataValue& value, double& number) {
    // Only the int32_t and double alternatives count as numbers. A bool is none, so a flag is not
    // compared with bounds as 0 or 1, and number stays untouched when the result is false.
    if (const int32_t* integer = std::get_if<int32_t>(&value)) {
        number = *integer;
        return true;
    }
    if (const double* real = std::get_if<double>(&value)) {
        number = *real;
        return true;
    }
    return false;
}

Words WordsOf(const CqdValueCheck& check, CqdDataKind kind) {
    // Explicit words win over the rule, so ByRule is never returned from here.
    if (check.words != Words::ByRule) return check.words;
    switch (check.rule) {
        case Rule::AtLeast:
            return Words::IntMinimum;
        case Rule::Above:
            return Words::DoubleMinimum;
        case Rule::Within:
            // The kind decides the wording: bounds 0 to 10 are told as reals for a Real row and as
            // integers for the other kinds.
            return kind == CqdDataKind::Real ? Words::DoubleRange : Words::IntRange;
        case Rule::Between:
            return Words::DoubleRange;
        case Rule::WholeWithin:
            return Words::IntRange;
        case Rule::Any:
            break;
    }
    // The rule Any passes every number, so a refusal under it means there was no number or, with
    // finite set, not a finite one.
    return Words::NotANumber;
}

}  // namespace

bool CqdValueCheck::Passes(double value) const {
    switch (rule) {
        case Rule::Any:
            return true;
        case Rule::AtLeast:
            return value >= low;
        case Rule::Above:
            return value > low;
        case Rule::Within:
            return value >= low && value <= high;
        case Rule::Between:
            return value > low && value < high;
        case Rule::WholeWithin:
            // Wholeness is tested on the double itself: with bounds 1 to 5, 3.0 passes, while 2.5
            // fails because its floor is 2.
            return value == std::floor(value) && value >= low && value <= high;
    }
    return false;
}

bool CqdReadNumber(const CqdDataControl& control, double& value) {
    // The double is asked for first, so a control that carries one keeps its fraction instead of
    // being read through GetInt.
    if (control.HasDouble()) {
        value = control.GetDouble();
    } else if (control.HasInt() || control.HasSelectedItem() || control.HasChoice()) {
        value = control.GetInt();
    } else if (control.HasString()) {
        const std::string text = control.GetString().ToUtf8();
        const size_t first = text.find_first_not_of(" \t");
        const size_t last = text.find_last_not_of(" \t");
        // Blank text must leave before the pointers are formed, since npos is no valid offset.
        if (first == std::string::npos) return false;
        const char* begin = text.data() + first;
        const char* end = text.data() + last + 1;
        // std::from_chars accepts a minus sign but no plus, so the plus is stepped over: "+5"
        // reads as 5.
        if (*begin == '+') ++begin;
        const auto [stop, error] = std::from_chars(begin, end, value);
        // Parsing must reach the end of the trimmed text: " 12 " gives 12, but "12 mm" stops after
        // the 2 and is refused.
        if (error != std::errc() || stop != end) return false;
    } else {
        return false;
    }
    // std::from_chars also reads "inf" and "nan", which are turned down here. The value may have
    // been written by then, so callers must go by the result.
    return std::isfinite(value);
}

void CqdGiveValue(CqdDataKind kind, const CqdDataValue& value, CqdDataControl& control) {
    double number = 0;
    switch (kind) {
        case CqdDataKind::Integer:
            // Numbers cross between the numeric kinds: a getter's 2.9 is cut to 2 here, and an
            // int32_t 3 reaches a Real row's control as 3.0. Other mismatches of kind and value
            // write nothing.
            if (AsNumber(value, number)) control.SetInt(static_cast<int32_t>(number));
            return;
        case CqdDataKind::Real:
            if (AsNumber(value, number)) control.SetDouble(number);
            return;
        case CqdDataKind::SelectedItem:
        case CqdDataKind::Param:
            if (AsNumber(value, number)) control.SetSelectedItem(static_cast<int32_t>(number));
            return;
        case CqdDataKind::Boolean:
            if (const bool* flag = std::get_if<bool>(&value)) control.SetBool(*flag);
            return;
        case CqdDataKind::Text:
            if (const CqdString* text = std::get_if<CqdString>(&value)) control.SetString(*text);
            return;
        case CqdDataKind::Color:
            if (const CqdColor* color = std::get_if<CqdColor>(&value)) control.SetColor(*color);
            return;
        case CqdDataKind::None:
            return;
    }
}

CqdDataValue CqdReadValue(CqdDataKind kind, bool anyNumber, const CqdDataControl& control) {
    if (anyNumber) {
        double number = 0;
        // The kind is ignored on this path, so even an Integer row's setter receives a double. A
        // setter that calls std::get<int32_t> on it would throw std::bad_variant_access.
        if (CqdReadNumber(control, number)) return number;
        return std::monostate();
    }
    switch (kind) {
        case CqdDataKind::Integer:
            return control.GetInt();
        case CqdDataKind::Real:
            return control.GetDouble();
        case CqdDataKind::SelectedItem:
            return control.GetSelectedItem();
        case CqdDataKind::Param:
            return control.GetParam();
        case CqdDataKind::Boolean:
            return control.GetBool();
        case CqdDataKind::Text:
            return control.GetString();
        case CqdDataKind::Color:
            return control.GetColor();
        case CqdDataKind::None:
            break;
    }
    return std::monostate();
}

bool CqdValueAccepted(const CqdValueCheck& check, const CqdDataValue& value, bool anyNumber) {
    double number = 0;
    if (!AsNumber(value, number)) return !anyNumber;
    // This has to come before the rule, because infinity would pass AtLeast or Above, and Any
    // passes everything.
    if (check.finite && !std::isfinite(number)) return false;
    return check.Passes(number);
}

void CqdRefuseValue(const CqdValueCheck& check, CqdDataKind kind, const CqdDataValue& value,
                    const CqdDataControl& control, const CqdString& name) {
    double number = 0;
    const bool isNumber = AsNumber(value, number);
    // The finite test is repeated to find out why the value was refused; its wording overrides
    // even Silent.
    const Words words = check.finite && isNumber && !std::isfinite(number) ? Words::NotANumber : WordsOf(check, kind);
    CqdDataRejectedNotifier rejected(control);
    // The integer messages need whole bounds: the cast drops a fraction, so 1.5 would be told as
    // 1.
    const int32_t low = static_cast<int32_t>(check.low);
    switch (words) {
        case Words::Silent:
            // Nothing is published, yet Take still answers kRefused, so its caller can tell that
            // the value was not stored.
            return;
        case Words::NotANumber:
            rejected.SetNotANumberMessage(name);
            break;
        case Words::IntMinimum:
            rejected.SetIntMinimumMessage(name, low);
            break;
        case Words::DoubleMinimum:
            rejected.SetDoubleMinimumMessage(name, check.low);
            break;
        case Words::IntRange:
            rejected.SetIntRangeMessage(name, low, static_cast<int32_t>(check.high));
            break;
        case Words::DoubleRange:
        // WordsOf has already resolved ByRule; the label only completes the switch.
        case Words::ByRule:
            rejected.SetDoubleRangeMessage(name, check.low, check.high);
            break;
    }
    CqdPublisher::Publish(rejected);
}

CqdString CqdDataRowName(int32_t nameMessage) {
    // Zero stands for a row without a name message and gives an empty name without asking the
    // message server.
    return nameMessage != 0 ? CqdMessageServer::GetInstance().GetMessage(nameMessage) : CqdString();
}
