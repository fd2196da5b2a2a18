#include "core/CxmlTranscoder.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <string>
#include <system_error>
#include <type_traits>

#include "platform/MvUtf8.h"

namespace {

locale_t CxmlTranscoderCLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

bool CxmlTranscoderIsDigit(char c) { return c >= '0' && c <= '9'; }

// A text that is one number in the plain form files hold, read whole by from_chars: a digit or a
// point after an optional minus sign, and nothing after the number. Such a text reads exactly as
// the C library reads it (both round correctly), without a terminated copy. Anything else
// (blanks, a plus sign, hexadecimal, words, trailing text, numbers out of range) is left to the C
// library and its rules.
template <class Number>
bool ReadPlainNumber(std::string_view text, Number& value) {
    const std::size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
    if (first >= text.size() ||
        !(CxmlTranscoderIsDigit(text[first]) || (std::is_floating_point_v<Number> && text[first] == '.')))
        return false;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

// The budget of the parse running on this thread, if any.
thread_local CxmlRangeBudget* t_rangeBudget = nullptr;

}  // namespace

CxmlRangeBudget::CxmlRangeBudget() : m_outer(t_rangeBudget) { t_rangeBudget = this; }
CxmlRangeBudget::~CxmlRangeBudget() { t_rangeBudget = m_outer; }
CxmlRangeBudget* CxmlRangeBudget::Current() { return t_rangeBudget; }

CxmlTranscoder::~CxmlTranscoder() = default;

double CxmlTranscoder::CxmlStringToDouble(std::string_view text) const {
    if (double value = 0.0; ReadPlainNumber(text, value)) return value;
    const std::string copy(text);  // strtod needs a terminated text
    return strtod_l(copy.c_str(), nullptr, CxmlTranscoderCLocale());
}

std::int32_t CxmlTranscoder::CxmlStringToInt(std::string_view text) const {
    long long value = 0;
    if (!ReadPlainNumber(text, value)) {
        const std::string copy(text);
        errno = 0;
        value = strtoll(copy.c_str(), nullptr, 10);
    }
    if (value < INT32_MIN) return INT32_MIN;
    if (value > static_cast<long long>(UINT32_MAX)) return INT32_MAX;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

bool CxmlTranscoder::CxmlStringToBool(std::string_view text) const { return CxmlStringToInt(text) != 0; }

void CxmlTranscoder::AddListValue(std::int32_t value, CxmlIntList& list, std::size_t& rangeValues) {
    m_lastValue = value;
    const std::int32_t start = m_rangeStart;
    m_rangeStart = 0;
    if (start == 0) {
        list.push_back(value);
        return;
    }
    if (start >= value) return;
    const std::size_t count = static_cast<std::size_t>(static_cast<std::int64_t>(value) - start);
    if (count > m_rangeLimit - rangeValues) {
        m_rangeOverflow = true;
        return;
    }
    rangeValues += count;
    for (std::int64_t v = value; v > start; --v) list.push_back(static_cast<std::int32_t>(v));
}

bool CxmlTranscoder::CxmlStringToIntList(std::string_view text, CxmlIntList& list) {
    const std::size_t oldSize = list.size();
    std::size_t rangeValues = 0;
    m_rangeStart = 0;
    m_lastValue = 0;  // a "-" before the first number starts no range
    m_rangeOverflow = false;
    CxmlRangeBudget* budget = CxmlRangeBudget::Current();
    m_rangeLimit = budget ? std::min(kMaxRangeValues, budget->GetLeft()) : kMaxRangeValues;
    // One allocation for the numbers the text spells out (ranges may add more): their count is
    // bounded by the text's length, so no input can make this reserve more than it holds.
    std::size_t numbers = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        numbers += CxmlTranscoderIsDigit(text[i]) && (i == 0 || !CxmlTranscoderIsDigit(text[i - 1]));
    if (list.capacity() < oldSize + numbers) list.reserve(std::max(oldSize + numbers, 2 * list.capacity()));
    std::size_t digitsBegin = 0;
    bool inNumber = false;
    for (std::size_t i = 0; i <= text.size() && !m_rangeOverflow; ++i) {
        const bool digit = i < text.size() && CxmlTranscoderIsDigit(text[i]);
        if (digit) {
            if (!inNumber) digitsBegin = i;
            inNumber = true;
            continue;
        }
        if (inNumber) {
            AddListValue(CxmlStringToInt(text.substr(digitsBegin, i - digitsBegin)), list, rangeValues);
            inNumber = false;
        }
        if (i < text.size() && text[i] == '-') m_rangeStart = m_lastValue;
    }
    if (m_rangeOverflow) {
        list.resize(oldSize);
        return false;
    }
    if (budget) budget->Spend(rangeValues);
    return true;
}

void CxmlTranscoder::CxmlStringToByteList(std::string_view text, std::vector<std::uint8_t>& list) const {
    std::size_t i = 0;
    while (i < text.size()) {
        if (!CxmlTranscoderIsDigit(text[i])) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < text.size() && CxmlTranscoderIsDigit(text[i])) ++i;
        list.push_back(static_cast<std::uint8_t>(CxmlStringToInt(text.substr(begin, i - begin)) & 0xFF));
    }
}

void CxmlTranscoder::CxmlTranscode(const char16_t* text, std::string& out) {
    std::size_t length = 0;
    if (text)
        while (text[length]) ++length;
    CxmlTranscode(text, length, out);
}

void CxmlTranscoder::CxmlTranscode(const char16_t* text, std::size_t length, std::string& out) {
    out = (text && length) ? MvUtf16ToUtf8(text, length) : std::string();
}
