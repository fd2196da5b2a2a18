/*
 * Keeps the text in m_text as UTF-16 and uses m_narrow only to hold what GetMultiByte last handed
 * out. Narrow output and number parsing share Utf16ToUtf8, which stops at the first 0 unit.
 * Assignments, Format and a Read that takes in text first build the new m_text and only then drop
 * the narrow copy, so a source pointing into that copy stays readable until it has been used.
 * Edits in place, such as += or the trims, leave the narrow copy alone. Searches and cuts count
 * UTF-16 units, and the cuts clamp positions outside the text.
 */
#include "core/CqdString.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <vector>

#include "platform/MvUtf8.h"

namespace {

// Formatting and number parsing must not follow the process locale ("1,5" in a German one), and
// switching the process locale is not thread-safe; a private "C" locale object serves both.
locale_t CLocale() {
    // Created once, on first use, and kept for the life of the process, so callers must not free
    // it.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Text up to its first 0 unit, as a C string of it would end there.
bool Utf16ToUtf8(const std::u16string& text, std::string& out) {
    // Without a 0 unit find gives npos, the largest size_t, and min then picks the whole size.
    const size_t length = std::min(text.size(), text.find(u'\0'));
    return MvUtf16ToUtf8(text.data(), length, out, MvLoneSurrogate::kFail);
}

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool InSet(const std::u16string& set, char16_t c) { return set.find(c) != std::u16string::npos; }

}  // namespace

CqdString::CqdString(const char* narrow) {
    if (narrow) AssignNarrow(narrow, std::strlen(narrow));
}

CqdString::CqdString(const std::string& narrow) { AssignNarrow(narrow.data(), narrow.size()); }

CqdString::CqdString(const char16_t* wide) {
    if (wide) m_text = wide;
}

CqdString::CqdString(const std::u16string& wide) : m_text(wide) {}

CqdString::CqdString(int count, char16_t ch) : m_text(static_cast<size_t>(std::max(count, 0)), ch) {}

CqdString::CqdString(int count, char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    // A byte from 0x80 up is only part of a UTF-8 character, so repeating it could not give valid
    // text.
    if (byte != 0 && byte < 0x80) m_text.assign(static_cast<size_t>(std::max(count, 0)), byte);
}

// The narrow copy is not taken along; the new object builds its own on request.
CqdString::CqdString(const CqdString& other) : m_text(other.m_text) {}

// A moved-from std::u16string has an unspecified value, so the clear makes the source reliably
// empty.
CqdString::CqdString(CqdString&& other) noexcept : m_text(std::move(other.m_text)) { other.m_text.clear(); }

CqdString::~CqdString() = default;

CqdString& CqdString::operator=(const CqdString& other) {
    // Assigning a string to itself keeps the text but still drops the narrow copy, so pointers
    // from GetMultiByte end here too.
    if (this != &other) m_text = other.m_text;
    DropNarrow();
    return *this;
}

CqdString& CqdString::operator=(CqdString&& other) noexcept {
    if (this != &other) {
        m_text = std::move(other.m_text);
        other.m_text.clear();
    }
    DropNarrow();
    return *this;
}

CqdString& CqdString::operator=(const char* narrow) {
    // The source may be this string's own narrow copy, which DropNarrow frees.
    CqdString converted(narrow);
    m_text = std::move(converted.m_text);
    DropNarrow();
    return *this;
}

CqdString& CqdString::operator=(const std::string& narrow) {
    CqdString converted(narrow);
    m_text = std::move(converted.m_text);
    DropNarrow();
    return *this;
}

CqdString& CqdString::operator=(const std::u16string& wide) {
    m_text = wide;
    DropNarrow();
    return *this;
}

CqdString& CqdString::operator=(const char16_t* wide) {
    if (wide) m_text = std::u16string(wide);  // a copy first: the source may be our own text
    DropNarrow();
    return *this;
}

void CqdString::AssignNarrow(const char* narrow, size_t size) { MvUtf8ToUtf16(narrow, size, m_text); }

const char* CqdString::GetMultiByte() const {
    // Replaces the previous copy, so two results of one object cannot be used side by side; ToUtf8
    // gives independent values.
    m_narrow = ToUtf8();
    return m_narrow.c_str();
}

std::string CqdString::ToUtf8() const {
    std::string converted;
    Utf16ToUtf8(m_text, converted);
    return converted;
}

int CqdString::ToInt() const {
    std::string narrow;
    if (!Utf16ToUtf8(m_text, narrow)) return 0;
    const char* p = narrow.c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    // Takes one sign at most: "-12" gives -12, while "--12" stops at the second sign and gives 0.
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // The cap is 2147483648, one above INT_MAX, so that "-2147483648" still comes out exactly.
        // Capping on each digit also keeps the next multiplication by 10 far inside 64 bits.
        if (value > int64_t(INT_MAX) + 1) value = int64_t(INT_MAX) + 1;  // saturate, keep scanning
    }
    if (negative) return static_cast<int>(-value);
    // Only a positive value needs the lower limit: "2147483648" gives 2147483647.
    return static_cast<int>(std::min<int64_t>(value, INT_MAX));
}

double CqdString::ToDouble() const {
    std::string narrow;
    if (!Utf16ToUtf8(m_text, narrow)) return 0.0;
    // The end pointer is not asked for, so trailing text is ignored: "1.5mm" gives 1.5, and text
    // without a number gives 0.
    return strtod_l(narrow.c_str(), nullptr, CLocale());
}

// Leaves the narrow copy in place, so a pointer from an earlier GetMultiByte still shows the old
// text.
void CqdString::Empty() { m_text.clear(); }

void CqdString::SetInt(int value) { Format("%d", value); }

void CqdString::SetDouble(double value) { Format("%lf", value); }

std::string CqdVFormat(const char* format, va_list args) {
    if (!format) return std::string();
    // Most texts fit the first buffer; a longer one is formatted again into a buffer of the
    // size vsnprintf reported, so nothing is cut and nothing is written past the end.
    std::vector<char> buffer(1024);
    // uselocale switches the calling thread only. The previous locale must be put back before
    // returning, or the thread's later formatting would stay in "C".
    const locale_t previous = uselocale(CLocale());
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs a list of its own, copied
    // beforehand.
    va_copy(again, args);
    int needed = vsnprintf(buffer.data(), buffer.size(), format, args);
    // The reported length leaves out the terminating 0: 1023 characters fit the 1024 bytes, 1024
    // do not and need a buffer of 1025.
    if (needed >= 0 && static_cast<size_t>(needed) >= buffer.size()) {
        buffer.resize(static_cast<size_t>(needed) + 1);
        needed = vsnprintf(buffer.data(), buffer.size(), format, again);
    }
    va_end(again);
    uselocale(previous);
    return needed < 0 ? std::string() : std::string(buffer.data(), static_cast<size_t>(needed));
}

void CqdString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The result is complete before m_text or the narrow copy changes, which is what lets
    // arguments point into this string.
    const std::string narrow = CqdVFormat(format, args);
    va_end(args);
    MvUtf8ToUtf16(narrow.data(), narrow.size(), m_text);
    DropNarrow();
}

CqdString& CqdString::operator+=(const CqdString& other) {
    m_text += other.m_text;
    return *this;
}

CqdString operator+(const CqdString& a, const CqdString& b) {
    CqdString result(a);
    result += b;
    return result;
}

void CqdString::MakeUpper() {
    for (auto& c : m_text) c = AsciiUpper(c);
}

void CqdString::MakeLower() {
    for (auto& c : m_text) c = AsciiLower(c);
}

void CqdString::TrimLeft(CqdString set) {
    size_t k = 0;
    while (k < m_text.size() && InSet(set.m_text, m_text[k])) ++k;
    // Counting first and erasing once moves the remaining text a single time.
    if (k > 0) m_text.erase(0, k);
}

void CqdString::TrimRight(CqdString set) {
    size_t end = m_text.size();
    while (end > 0 && InSet(set.m_text, m_text[end - 1])) --end;
    m_text.resize(end);
}

// Any start and count are accepted: on "abcdef", start 4 and count 5 leave 2 units available and
// give "ef"; a start past the end gives an empty string.
CqdString CqdString::Mid(int start, int count) const {
    const int length = GetLength();
    start = std::clamp(start, 0, length);
    const int available = length - start;
    if (count < 0 || count > available) count = available;
    return CqdString(m_text.substr(static_cast<size_t>(start), static_cast<size_t>(count)));
}

// A negative n reaches Mid as a negative count, which means up to the end, so it gives the whole
// text.
CqdString CqdString::Left(int n) const { return Mid(0, n); }

CqdString CqdString::Right(int n) const {
    const int length = GetLength();
    // In 64 bits: a negative n must not overflow length - n.
    const int64_t start = std::max<int64_t>(int64_t(length) - n, 0);
    // A negative n puts start past the end and is cut back to length, giving an empty string,
    // unlike Left.
    return Mid(static_cast<int>(std::min<int64_t>(start, length)));
}

int CqdString::Find(const CqdString& sub, int start) const {
    const int length = GetLength();
    if (start < 0) start = 0;
    // An empty text is found right at start, also when start equals the length.
    if (sub.IsEmpty()) return start <= length ? start : -1;
    // Refuses early when fewer units remain than sub needs.
    if (start >= length || length - start < sub.GetLength()) return -1;
    const size_t pos = m_text.find(sub.m_text, static_cast<size_t>(start));
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CqdString::ReverseFind(const CqdString& sub, int skip) const {
    const int64_t length = GetLength();
    // In "abcabc", skip 2 gives 6 - 1 - 2 = 3, so "bc" is found at 1; with skip 0 it is found at
    // 4. The 64-bit type keeps extreme skips from overflowing.
    const int64_t from = skip == 0 ? length : length - 1 - skip;
    if (sub.IsEmpty()) {
        const int64_t at = std::min(from, length);
        return at < 0 ? -1 : static_cast<int>(at);
    }
    if (sub.GetLength() > length) return -1;
    // No match can begin later than length minus the length of sub. A skip that leaves nothing to
    // search makes begin negative, and this must be caught before the cast to size_t turns it into
    // a huge index.
    const int64_t begin = std::min(from, length - sub.GetLength());
    if (begin < 0) return -1;
    const size_t pos = m_text.rfind(sub.m_text, static_cast<size_t>(begin));
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CqdString::FindOneOf(const CqdString& set, int start) const {
    if (set.IsEmpty()) return -1;
    for (int i = std::max(start, 0); i < GetLength(); ++i) {
        if (InSet(set.m_text, m_text[static_cast<size_t>(i)])) return i;
    }
    return -1;
}

int CqdString::ReverseFindOneOf(const CqdString& set, int start) const {
    if (set.IsEmpty()) return -1;
    // A start past the end begins at the last unit; a negative start or an empty text never enters
    // the loop and gives -1.
    for (int i = std::min(start, GetLength() - 1); i >= 0; --i) {
        if (InSet(set.m_text, m_text[static_cast<size_t>(i)])) return i;
    }
    return -1;
}

// A null pointer converts to the empty string, so it equals an empty text.
bool CqdString::operator==(const char* narrow) const { return *this == CqdString(narrow); }

bool CqdString::operator==(const std::string& narrow) const { return *this == CqdString(narrow); }

bool CqdString::operator==(const char16_t* wide) const { return *this == CqdString(wide); }

bool CqdString::EqualsNoCase(const CqdString& other) const {
    // Folding never changes the number of units, so different lengths settle it.
    if (m_text.size() != other.m_text.size()) return false;
    for (size_t i = 0; i < m_text.size(); ++i) {
        if (AsciiLower(m_text[i]) != AsciiLower(other.m_text[i])) return false;
    }
    return true;
}

bool CqdString::Write(FILE* file) const {
    if (!file) return false;
    const auto count = static_cast<uint32_t>(m_text.size());
    std::vector<unsigned char> bytes;
    // "ab" takes 4 + 3 * 2 = 10 bytes; an empty text is just the 4 count bytes, without a
    // terminator.
    bytes.reserve(4 + (count ? (size_t(count) + 1) * 2 : 0));
    // Shifting out single bytes, lowest first, gives the same file on machines of either byte
    // order.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(count >> shift));
    if (count != 0) {
        for (size_t i = 0; i <= m_text.size(); ++i) {  // includes the terminating 0
            const char16_t unit = m_text.c_str()[i];
            bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
            bytes.push_back(static_cast<unsigned char>(unit >> 8));
        }
    }
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

bool CqdString::Read(FILE* file) {
    if (!file) return false;
    unsigned char head[4];
    if (std::fread(head, 1, 4, file) != 4) return false;
    const uint32_t count =
        uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
    if (count == 0) return true;
    // A length is a signed 32-bit count; anything larger cannot come from a string we wrote.
    if (count >= uint32_t(INT_MAX)) return false;
    // The terminator is counted too: a count of 2 means 6 bytes.
    const uint64_t byteCount = (uint64_t(count) + 1) * 2;

    // On a seekable stream a count beyond the remaining bytes is refused before reading anything.
    const off_t here = ftello(file);
    if (here >= 0 && fseeko(file, 0, SEEK_END) == 0) {
        const off_t end = ftello(file);
        // The probe moved the position to the end; if it cannot be restored, the bytes of the text
        // can no longer be read.
        if (fseeko(file, here, SEEK_SET) != 0) return false;
        if (end >= here && uint64_t(end - here) < byteCount) return false;
    }
    // Pipes cannot tell what remains, so the buffer grows only as bytes really arrive.
    std::vector<unsigned char> bytes;
    constexpr uint64_t kChunk = 1 << 20;
    while (bytes.size() < byteCount) {
        const size_t old = bytes.size();
        // The last piece is cut to what is missing, so nothing of the data after this string is
        // consumed.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, byteCount - old));
        bytes.resize(old + want);
        if (std::fread(bytes.data() + old, 1, want, file) != want) return false;
    }
    std::u16string text;
    text.reserve(count);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        // The text ends at the first 0 unit, even before count. All its bytes were read already,
        // so the stream stands at whatever follows.
        if (unit == 0) break;
        text.push_back(unit);
    }
    // The member changes only here, after every check has passed, which keeps the old text on each
    // failure.
    m_text = std::move(text);
    DropNarrow();
    return true;
}

std::ostream& operator<<(std::ostream& out, const CqdString& text) {
    CqdString copy(text);  // keeps the caller's narrow copy alive
    return out << copy.GetMultiByte();
}

std::wostream& operator<<(std::wostream& out, const CqdString& text) {
    const char16_t* p = text.GetWideChars();
    const int length = text.GetLength();
    for (int i = 0; i < length; ++i) {
        uint32_t cp = p[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (p[i + 1] - 0xDC00);
            // Skips the low half, which has just been written as part of the pair.
            ++i;
        }
        out.put(static_cast<wchar_t>(cp));
    }
    return out;
}
