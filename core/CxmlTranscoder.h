// Conversions from attribute text to numbers, flags and lists, shared by every element class that
// reads typed attributes, and from the parser's 16-bit text to UTF-8. Conversions never fail on
// odd text: a text without a number gives 0, an empty list or no byte. Numbers are read with "."
// as the decimal point whatever the process locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/CqdSmallVector.h"

// The integer list of a parsed attribute. Most are short (a face's three or four corners) and
// read by the million: those need no storage of their own.
using CxmlIntList = CqdSmallVector<std::int32_t, 4>;

class CxmlTranscoder {
public:
    // Most numbers the ranges of all the lists read under one CxmlRangeBudget (one parse) may
    // add together: a small file of many elements, each with a large range, must not fill memory.
    static constexpr std::size_t kMaxDocumentRangeValues = std::size_t{1} << 24;
    // Most numbers a text may add to an integer list through ranges ("1-5"); a text asking for
    // more is a malformed value rather than a huge allocation. One list may take what a whole
    // document may: a mesh of a million vertices spells its face as one range.
    static constexpr std::size_t kMaxRangeValues = kMaxDocumentRangeValues;

    CxmlTranscoder() = default;
    virtual ~CxmlTranscoder();

    // The leading decimal number as strtod reads it (blanks skipped, stops at the first character
    // that does not fit); 0 when there is none.
    double CxmlStringToDouble(std::string_view text) const;
    // The leading integer as atoi reads it; 0 when there is none. Numbers from -2^31 to 2^32-1 give
    // their low 32 bits, so unsigned values written by the system read back unchanged; numbers
    // beyond clamp to the nearest 32-bit limit.
    std::int32_t CxmlStringToInt(std::string_view text) const;
    // True when CxmlStringToInt is not 0 ("true" is false).
    bool CxmlStringToBool(std::string_view text) const;
    // Appends the numbers of text to list: every run of digits is one number, every other
    // character separates; "a-b" with a < b appends b, b-1, ..., a+1 after a (a range starting at
    // 0 is no range). Returns false and leaves list as it was when the ranges would add more than
    // kMaxRangeValues numbers, or more than the CxmlRangeBudget of the thread has left.
    bool CxmlStringToIntList(std::string_view text, CxmlIntList& list);
    // Appends the low 8 bits of every run of digits; every other character separates runs.
    void CxmlStringToByteList(std::string_view text, std::vector<std::uint8_t>& list) const;

    // 16-bit text (null-terminated, or with a length) to UTF-8; null or empty gives "".
    static void CxmlTranscode(const char16_t* text, std::string& out);
    static void CxmlTranscode(const char16_t* text, std::size_t length, std::string& out);

private:
    void AddListValue(std::int32_t value, CxmlIntList& list, std::size_t& rangeValues);

    // State of the integer-list conversion while it runs.
    std::int32_t m_rangeStart = 0;  // 0: no range pending
    std::int32_t m_lastValue = 0;
    std::size_t m_rangeLimit = kMaxRangeValues;
    bool m_rangeOverflow = false;
};

// While one lives, the integer lists read on its thread share one allowance of
// kMaxDocumentRangeValues range numbers. A parse holds one for the whole document.
class CxmlRangeBudget {
public:
    CxmlRangeBudget();
    ~CxmlRangeBudget();
    CxmlRangeBudget(const CxmlRangeBudget&) = delete;
    CxmlRangeBudget& operator=(const CxmlRangeBudget&) = delete;

    // The budget in force on the calling thread, or null.
    static CxmlRangeBudget* Current();
    std::size_t GetLeft() const { return m_left; }
    void Spend(std::size_t count) { m_left -= count < m_left ? count : m_left; }

private:
    std::size_t m_left = CxmlTranscoder::kMaxDocumentRangeValues;
    CxmlRangeBudget* m_outer;
};
