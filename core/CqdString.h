// The string type of the whole system: user texts, file names, messages, preference values and
// element names all travel as CqdString. The text is kept as UTF-16 code units; narrow text (file
// names, message files, console output, format texts) is UTF-8 and is converted on request, a
// text that does not convert giving an empty result. Numbers are formatted and parsed with "." as
// the decimal point whatever the process locale. Write/Read give the little-endian binary form
// stored inside the binary camera and render-settings records.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <iosfwd>
#include <string>

class CqdString {
public:
    // Count meaning "up to the end of the string" (default count of Mid).
    static constexpr int npos = -1;

    CqdString() = default;
    CqdString(const char* narrow);  // null or text that is not valid UTF-8: empty string
    CqdString(const std::string& narrow);
    CqdString(const char16_t* wide);  // null: empty string
    CqdString(const std::u16string& wide);
    CqdString(int count, char16_t ch);
    // A byte that is not a whole character by itself (any non-ASCII byte in UTF-8) or the byte 0
    // gives an empty string.
    CqdString(int count, char ch);
    CqdString(const CqdString& other);
    CqdString(CqdString&& other) noexcept;
    virtual ~CqdString();

    // Every assignment drops the narrow copy.
    CqdString& operator=(const CqdString& other);
    CqdString& operator=(CqdString&& other) noexcept;
    CqdString& operator=(const char* narrow);
    CqdString& operator=(const std::string& narrow);
    CqdString& operator=(const std::u16string& wide);
    CqdString& operator=(const char16_t* wide);  // null leaves the text unchanged

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    // Unchecked; index == length gives the terminating 0.
    char16_t GetAt(int index) const { return m_text.data()[index]; }
    char16_t& operator[](int index) { return m_text[static_cast<size_t>(index)]; }
    char16_t operator[](int index) const { return m_text.data()[index]; }
    // Never null; valid until the string changes.
    const char16_t* GetWideChars() const { return m_text.c_str(); }
    operator const char16_t*() const { return m_text.c_str(); }

    // UTF-8 form, rebuilt on every call and owned by the string. It stays valid until the next
    // narrow request, assignment or destruction of this object; other changes leave it showing
    // the old text. Empty when the text holds an unpaired surrogate. Never null.
    const char* GetMultiByte() const;
    operator const char*() const { return GetMultiByte(); }
    // The same UTF-8 text as a value of the caller's: it touches nothing of the string, so threads
    // may call it on one shared const string at once (GetMultiByte may not).
    std::string ToUtf8() const;

    // Leading white space, optional sign, decimal digits ("C" rules); out-of-range values saturate.
    int ToInt() const;
    // strtod in the "C" locale: the decimal point is always ".".
    double ToDouble() const;

    void Empty();
    void SetInt(int value);
    void SetDouble(double value);  // "%lf": six digits after the point
    // printf-style formatting of UTF-8 format and arguments in the "C" locale; the output has no
    // length limit. Arguments may be the narrow copy of this same string.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    CqdString& operator+=(const CqdString& other);

    // Only the ASCII letters change case.
    void MakeUpper();
    void MakeLower();
    void TrimLeft(CqdString set);
    void TrimRight(CqdString set);

    // Indices are 0-based counts of UTF-16 units; -1 means not found.
    CqdString Mid(int start, int count = npos) const;
    CqdString Left(int n) const;
    CqdString Right(int n) const;
    int Find(const CqdString& sub, int start = 0) const;
    // Last occurrence that begins at or before index length - 1 - skip; skip 0 searches everything.
    int ReverseFind(const CqdString& sub, int skip = 0) const;
    int FindOneOf(const CqdString& set, int start = 0) const;
    int ReverseFindOneOf(const CqdString& set, int start) const;

    // Case-sensitive comparison on code units; '<' is the key order of every container keyed by
    // CqdString. Narrow operands are converted first.
    bool operator==(const CqdString& other) const { return m_text == other.m_text; }
    bool operator==(const char* narrow) const;
    bool operator==(const std::string& narrow) const;
    bool operator==(const char16_t* wide) const;
    bool operator==(const std::u16string& wide) const { return m_text == wide; }
    bool operator<(const CqdString& other) const { return m_text < other.m_text; }
    bool operator<=(const CqdString& other) const { return !(other < *this); }
    bool operator>(const CqdString& other) const { return other < *this; }
    bool operator>=(const CqdString& other) const { return !(*this < other); }
    // ASCII letters fold; every other unit must match exactly.
    bool EqualsNoCase(const CqdString& other) const;

    // Binary form: uint32 LE count of UTF-16 units, then (when count > 0) count + 1 LE units
    // including the terminating 0. Write is false on a short write.
    bool Write(FILE* file) const;
    // False on a short read or an impossible count, with the string unchanged; no more memory is
    // taken than the stream really holds. A stored count of 0 leaves the string as it was.
    bool Read(FILE* file);

private:
    void AssignNarrow(const char* narrow, size_t size);
    void DropNarrow() { m_narrow = std::string(); }

    std::u16string m_text;
    mutable std::string m_narrow;  // holder of the last GetMultiByte result, never a source
};

CqdString operator+(const CqdString& a, const CqdString& b);
std::ostream& operator<<(std::ostream& out, const CqdString& text);
// Wide streams hold whole code points on this platform; unpaired surrogates pass as they are.
std::wostream& operator<<(std::wostream& out, const CqdString& text);

// printf-style formatting of UTF-8 text in the "C" locale, with no length limit; empty when the
// format is null or the formatting fails.
std::string CqdVFormat(const char* format, va_list args);
