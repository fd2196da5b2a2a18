// Declarative description of the typed attributes of a QDML element class. A class lists each of
// its attributes once, in writing order, with its kind, its default and when it is written; one
// mechanism then sets the defaults, decodes parsed text, writes the attribute and tells whether
// the element holds its defaults only. See CqdmlElement.h for how a class uses a table.
//
// Kinds and their text forms:
//   String    the text unchanged                       Unsigned  decimal, read with atoi
//   Integer   signed decimal                           Byte      0..255, read as atoi's low 8 bits
//   Real      "%g", optionally rounded to 1/N first    Boolean   "1" or "0", true when atoi != 0
//   Letters   an enumeration written as its letters    IntList   decimals separated by one blank
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/CxmlFormatter.h"
#include "core/CxmlTranscoder.h"

// Equality of the short texts that names and letters are, compared in place (a general comparison
// calls the C library for every one of them).
inline bool QdmlSameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// When WriteAttributes emits an attribute.
enum class QdmlWritten {
    Always,
    WhenNotDefault,  // texts when not empty, numbers/flags/letters when not equal, lists when not empty
    // Reals: as WhenNotDefault, and a value that does not compare with its default (not a number)
    // is not written either.
    WhenNumberNotDefault,
};

// The letter texts of an enumeration: value to letters and back. Text that matches no letters
// (compared whole and case-sensitively) reads as the stated unknown value; a value without letters
// is written as the empty text.
class QdmlEnumeration {
public:
    struct Entry {
        int value;
        const char* letters;
    };

    QdmlEnumeration(std::initializer_list<Entry> entries, int unknownValue)
        : m_entries(entries), m_unknownValue(unknownValue) {
        for (const Entry& entry : m_entries) m_letters.emplace_back(entry.letters);
    }

    const char* ToLetters(int value) const {
        for (const Entry& entry : m_entries)
            if (entry.value == value) return entry.letters;
        return "";
    }
    int FromLetters(std::string_view letters) const {
        for (std::size_t i = 0; i < m_letters.size(); ++i)
            if (QdmlSameText(letters, m_letters[i])) return m_entries[i].value;
        return m_unknownValue;
    }

private:
    std::vector<Entry> m_entries;
    std::vector<std::string_view> m_letters;  // the entries' letters, measured once
    int m_unknownValue;
};

// One typed attribute of element class E: its name, the member that holds it, its default and its
// writing rule. Build with the named constructors; keep the table static (the names are the
// class's own strings, compared with parsed names and written by the writer).
template <class E>
class QdmlAttribute {
public:
    static QdmlAttribute String(const char* name, std::string E::*member, const char* byDefault, QdmlWritten written) {
        return QdmlAttribute(name, Kind::String, member, written).WithText(byDefault);
    }
    static QdmlAttribute Unsigned(const char* name, std::uint32_t E::*member, std::uint32_t byDefault,
                                  QdmlWritten written) {
        return QdmlAttribute(name, Kind::Unsigned, member, written).WithNumber(byDefault);
    }
    static QdmlAttribute Integer(const char* name, std::int32_t E::*member, std::int32_t byDefault,
                                 QdmlWritten written) {
        return QdmlAttribute(name, Kind::Integer, member, written).WithNumber(byDefault);
    }
    // An integer kept in one unsigned byte: written 0..255, read as the low 8 bits ("-1" is 255).
    static QdmlAttribute Byte(const char* name, std::uint8_t E::*member, std::uint8_t byDefault, QdmlWritten written) {
        return QdmlAttribute(name, Kind::Byte, member, written).WithNumber(byDefault);
    }
    // precision N > 0 writes the value rounded to 1/N; the default test compares the exact value.
    static QdmlAttribute Real(const char* name, double E::*member, double byDefault, QdmlWritten written,
                              std::uint32_t precision = 0) {
        QdmlAttribute attribute(name, Kind::Real, member, written);
        attribute.m_defaultReal = byDefault;
        attribute.m_precision = precision;
        return attribute;
    }
    static QdmlAttribute Boolean(const char* name, bool E::*member, bool byDefault, QdmlWritten written) {
        return QdmlAttribute(name, Kind::Boolean, member, written).WithNumber(byDefault ? 1 : 0);
    }
    // The member holds the enumeration's value as an int.
    static QdmlAttribute Letters(const char* name, int E::*member, const QdmlEnumeration& enumeration, int byDefault,
                                 QdmlWritten written) {
        QdmlAttribute attribute(name, Kind::Letters, member, written);
        attribute.m_enumeration = &enumeration;
        return attribute.WithNumber(byDefault);
    }
    // Default: the empty list. Parsed numbers are appended to the member's list.
    static QdmlAttribute IntList(const char* name, CxmlIntList E::*member, QdmlWritten written) {
        return QdmlAttribute(name, Kind::IntList, member, written);
    }

    std::string_view GetName() const { return m_name; }

    void SetDefault(E& element) const {
        switch (m_kind) {
            case Kind::String:
                element.*Field<std::string>() = m_defaultText;
                break;
            case Kind::Unsigned:
                element.*Field<std::uint32_t>() = static_cast<std::uint32_t>(m_defaultNumber);
                break;
            case Kind::Integer:
                element.*Field<std::int32_t>() = static_cast<std::int32_t>(m_defaultNumber);
                break;
            case Kind::Byte:
                element.*Field<std::uint8_t>() = static_cast<std::uint8_t>(m_defaultNumber);
                break;
            case Kind::Real:
                element.*Field<double>() = m_defaultReal;
                break;
            case Kind::Boolean:
                element.*Field<bool>() = m_defaultNumber != 0;
                break;
            case Kind::Letters:
                element.*Field<int>() = static_cast<int>(m_defaultNumber);
                break;
            case Kind::IntList:
                (element.*Field<CxmlIntList>()).clear();
                break;
        }
    }

    bool IsDefault(const E& element) const {
        switch (m_kind) {
            case Kind::String:
                return element.*Field<std::string>() == m_defaultText;
            case Kind::Unsigned:
                return element.*Field<std::uint32_t>() == static_cast<std::uint32_t>(m_defaultNumber);
            case Kind::Integer:
                return element.*Field<std::int32_t>() == static_cast<std::int32_t>(m_defaultNumber);
            case Kind::Byte:
                return element.*Field<std::uint8_t>() == static_cast<std::uint8_t>(m_defaultNumber);
            case Kind::Real:
                return element.*Field<double>() == m_defaultReal;
            case Kind::Boolean:
                return (element.*Field<bool>()) == (m_defaultNumber != 0);
            case Kind::Letters:
                return element.*Field<int>() == static_cast<int>(m_defaultNumber);
            case Kind::IntList:
                return (element.*Field<CxmlIntList>()).empty();
        }
        return true;
    }

    // Decodes text into the member; false for a malformed value, which leaves the member as it
    // was: an integer list whose ranges ask for more numbers than a document may hold.
    bool Read(E& element, std::string_view text) const {
        CxmlTranscoder convert;
        switch (m_kind) {
            case Kind::String:
                (element.*Field<std::string>()).assign(text);
                break;
            case Kind::Unsigned:
                element.*Field<std::uint32_t>() = static_cast<std::uint32_t>(convert.CxmlStringToInt(text));
                break;
            case Kind::Integer:
                element.*Field<std::int32_t>() = convert.CxmlStringToInt(text);
                break;
            case Kind::Byte:
                element.*Field<std::uint8_t>() = static_cast<std::uint8_t>(convert.CxmlStringToInt(text) & 0xFF);
                break;
            case Kind::Real:
                element.*Field<double>() = convert.CxmlStringToDouble(text);
                break;
            case Kind::Boolean:
                element.*Field<bool>() = convert.CxmlStringToBool(text);
                break;
            case Kind::Letters:
                element.*Field<int>() = m_enumeration->FromLetters(text);
                break;
            case Kind::IntList:
                // Straight into the member: a list that fails leaves it as it was.
                return convert.CxmlStringToIntList(text, element.*Field<CxmlIntList>());
        }
        return true;
    }

    // The value of one element given to another of the class, as it is (not through its text).
    void Copy(const E& from, E& to) const {
        std::visit([&](auto member) { to.*member = from.*member; }, m_member);
    }

    // Writes the attribute when its writing rule says so.
    void Write(const E& element, CxmlFormatter& formatter) const {
        if (m_written != QdmlWritten::Always && IsDefault(element)) return;
        if (m_written == QdmlWritten::WhenNumberNotDefault && m_kind == Kind::Real &&
            std::isnan(element.*Field<double>()))
            return;
        switch (m_kind) {
            case Kind::String:
                formatter.WriteAttribute(m_name, element.*Field<std::string>());
                break;
            case Kind::Unsigned:
                formatter.WriteUIntAttribute(m_name, element.*Field<std::uint32_t>());
                break;
            case Kind::Integer:
                formatter.WriteIntAttribute(m_name, element.*Field<std::int32_t>());
                break;
            case Kind::Byte:
                formatter.WriteIntAttribute(m_name, element.*Field<std::uint8_t>());
                break;
            case Kind::Real:
                formatter.WriteDoubleAttribute(m_name, element.*Field<double>(), m_precision);
                break;
            case Kind::Boolean:
                formatter.WriteBoolAttribute(m_name, element.*Field<bool>());
                break;
            case Kind::Letters:
                formatter.WriteAttribute(m_name, m_enumeration->ToLetters(element.*Field<int>()));
                break;
            case Kind::IntList:
                formatter.WriteIntListAttribute(m_name, element.*Field<CxmlIntList>());
                break;
        }
    }

private:
    enum class Kind { String, Unsigned, Integer, Byte, Real, Boolean, Letters, IntList };
    using Member = std::variant<std::string E::*, std::uint32_t E::*, std::int32_t E::*, std::uint8_t E::*, double E::*,
                                bool E::*, CxmlIntList E::*>;

    template <class M>
    QdmlAttribute(const char* name, Kind kind, M E::*member, QdmlWritten written)
        : m_name(name), m_kind(kind), m_member(member), m_written(written) {}

    QdmlAttribute WithText(const char* text) {
        m_defaultText = text;
        return *this;
    }
    QdmlAttribute WithNumber(std::int64_t number) {
        m_defaultNumber = number;
        return *this;
    }
    template <class M>
    M E::*Field() const {
        return std::get<M E::*>(m_member);
    }

    std::string_view m_name;
    Kind m_kind;
    Member m_member;
    QdmlWritten m_written;
    const char* m_defaultText = "";
    std::int64_t m_defaultNumber = 0;
    double m_defaultReal = 0.0;
    std::uint32_t m_precision = 0;
    const QdmlEnumeration* m_enumeration = nullptr;
};

// Copies the named attributes of one element into another of its class; names the class does not
// have are ignored.
template <class E>
void QdmlCopyAttributes(const E& from, E& to, std::initializer_list<std::string_view> names) {
    for (const QdmlAttribute<E>& attribute : E::Attributes())
        for (std::string_view name : names)
            if (name == attribute.GetName()) attribute.Copy(from, to);
}
