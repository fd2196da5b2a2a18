#include "core/CxmlFormatter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

#include "core/CqdAtomicFile.h"
#include "core/CxmlDocument.h"
#include "core/CxmlElement.h"

namespace {

// Decodes the UTF-8 sequence at text[i] into c and returns its length. A byte that does not start
// a valid sequence stands for the Latin-1 character of the same value, so any bytes still give a
// well-formed file.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& c) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (b0 < 0x80) {
        c = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        length = 2, value = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, value = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, value = b0 & 0x07, minimum = 0x10000;
    }
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            valid = false;
        else
            value = (value << 6) | (byte(i + k) & 0x3F);
    }
    if (valid && value >= minimum && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
        c = value;
        return length;
    }
    c = b0;
    return 1;
}

// Characters XML 1.0 cannot carry at all, not even as references.
bool IsForbidden(char32_t c) { return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF; }

// A name (tag or attribute) cannot hold a character reference, so a name with characters beyond
// Latin-1 cannot be written in an ISO-8859-1 file at all.
bool IsLatin1Name(std::string_view name) {
    for (std::size_t i = 0; i < name.size();) {
        char32_t c = 0;
        i += DecodeUtf8(name, i, c);
        if (c > 0xFF) return false;
    }
    return true;
}

// Bytes that every kind of text writes as they are: printable ASCII other than markup.
bool IsPlainByte(char c) { return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"'; }

bool IsPlain(std::string_view text) {
    for (char c : text)
        if (!IsPlainByte(c)) return false;
    return true;
}

// Room for any number the attribute writers format, with the widened exponent.
constexpr std::size_t kNumberRoom = 40;

// "%.6g" of a value from 1e-4 to below 1e6, by far the most written, without the general
// conversion: the six significant digits are the value scaled to a six-digit integer and rounded.
// Where that rounding could differ from the exact decimal one (a fraction within a rounding error
// of one half) or the scale was misjudged at a power of ten, returns 0 and leaves the value to
// to_chars.
std::size_t FormatRealFast(double value, char* out) {
    static constexpr double kPowers[] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
    static constexpr double kScales[] = {1e9, 1e8, 1e7, 1e6, 1e5, 1e4, 1e3, 1e2, 1e1, 1e0};
    const double magnitude = std::fabs(value);
    if (!(magnitude >= kPowers[0] && magnitude < kPowers[10])) return 0;
    int power = 0;  // magnitude lies in [kPowers[power], kPowers[power + 1])
    while (magnitude >= kPowers[power + 1]) ++power;
    const double scaled = magnitude * kScales[power];
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) < 1e-6) return 0;
    const std::uint32_t digits = static_cast<std::uint32_t>(whole) + (fraction > 0.5 ? 1u : 0u);
    if (digits < 100000u || digits >= 1000000u) return 0;

    char six[6];
    std::uint32_t rest = digits;
    for (int i = 5; i >= 0; --i, rest /= 10) six[i] = static_cast<char>('0' + rest % 10);
    const int integerDigits = power - 3;  // digits before the point; 0 or less below 1
    int last = 5;                         // trailing zeros after the point are left out
    while (last >= std::max(integerDigits, 1) && six[last] == '0') --last;
    char* p = out;
    if (value < 0) *p++ = '-';
    if (integerDigits <= 0) {
        *p++ = '0';
        *p++ = '.';
        for (int i = integerDigits; i < 0; ++i) *p++ = '0';
        for (int i = 0; i <= last; ++i) *p++ = six[i];
    } else {
        for (int i = 0; i < integerDigits; ++i) *p++ = six[i];
        if (last >= integerDigits) {
            *p++ = '.';
            for (int i = integerDigits; i <= last; ++i) *p++ = six[i];
        }
    }
    return static_cast<std::size_t>(p - out);
}

// The attribute text of a real, written into out (kNumberRoom bytes); returns its length.
std::size_t FormatReal(double value, std::uint32_t precision, char* out) {
    if (precision != 0) value = std::floor(value * precision + 0.5) / precision;
    if (const std::size_t length = FormatRealFast(value, out)) return length;
    const auto result = std::to_chars(out, out + kNumberRoom, value, std::chars_format::general, 6);
    std::size_t length = static_cast<std::size_t>(result.ptr - out);
    // The system's files carry three exponent digits ("1e+006"); to_chars gives at least two.
    const auto* e = static_cast<const char*>(std::memchr(out, 'e', length));
    if (!e) return length;
    const std::size_t digits = static_cast<std::size_t>(e - out) + 2;
    while (length - digits < 3) {
        std::memmove(out + digits + 1, out + digits, length - digits);
        out[digits] = '0';
        ++length;
    }
    return length;
}

template <class Integer>
std::string_view FormatInteger(Integer value, char* out) {
    const auto result = std::to_chars(out, out + kNumberRoom, value);
    return {out, static_cast<std::size_t>(result.ptr - out)};
}

}  // namespace

// Counts the public writes in progress; when the outermost ends, its text goes to the stream.
class CxmlFormatter::Call {
public:
    explicit Call(CxmlFormatter& formatter) : m_formatter(formatter) { ++m_formatter.m_calls; }
    ~Call() {
        if (--m_formatter.m_calls == 0) m_formatter.Drain();
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

private:
    CxmlFormatter& m_formatter;
};

CxmlFormatter::CxmlFormatter(std::ostream& stream, bool indent)
    : m_stream(&stream), m_text(m_buffer), m_indent(indent) {}

CxmlFormatter::CxmlFormatter(std::string& text, bool indent) : m_text(text), m_indent(indent) {}

CxmlFormatter::~CxmlFormatter() = default;

void CxmlFormatter::Drain() {
    if (!m_stream || m_buffer.empty()) return;
    m_stream->write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
    m_stream->flush();
    m_buffer.clear();
}

void CxmlFormatter::LineEnd() {
    Put("\r\n");
    // A long write reaches the stream in pieces of about this size rather than all at its end.
    constexpr std::size_t kPieceSize = std::size_t{1} << 20;
    if (m_stream && m_buffer.size() >= kPieceSize) Drain();
}

void CxmlFormatter::Indent() {
    // Deep documents indent every line by their depth: one append per line, not one per level.
    if (m_depth > 0) m_text.append(static_cast<std::size_t>(m_depth), '\t');
}

void CxmlFormatter::PutEncoded(std::string_view text, Escape escape) {
    // Most texts are plain ASCII throughout and go out in one piece.
    std::size_t i = 0;
    while (i < text.size() && IsPlainByte(text[i])) ++i;
    if (i == text.size()) {
        Put(text);
        return;
    }
    std::size_t plainBegin = 0;  // the plain run before i is written with what follows it
    const auto flushPlain = [&] {
        if (i > plainBegin) Put(text.substr(plainBegin, i - plainBegin));
    };
    while (i < text.size()) {
        char32_t c = 0;
        const std::size_t length = DecodeUtf8(text, i, c);
        const char* replacement = nullptr;
        char latin1 = 0;
        std::string reference;
        bool plain = length == 1 && c < 0x80;
        if (c == '\n') {
            plain = false;
            replacement = escape == Escape::Attribute ? "&#10;" : "\r\n";
        } else if (c == '\r' && escape != Escape::None) {
            plain = false;
            replacement = "&#13;";
        } else if (c == '\t' && escape == Escape::Attribute) {
            plain = false;
            replacement = "&#9;";
        } else if (escape != Escape::None && (c == '&' || c == '<' || c == '>')) {
            plain = false;
            replacement = c == '&' ? "&amp;" : c == '<' ? "&lt;" : "&gt;";
        } else if (escape == Escape::Attribute && c == '"') {
            plain = false;
            replacement = "&quot;";
        } else if (IsForbidden(c)) {
            plain = false;
            replacement = "";
        }
        if (plain) {
            i += length;
            continue;
        }
        flushPlain();
        if (replacement) {
            Put(replacement);
        } else if (c <= 0xFF) {
            latin1 = static_cast<char>(c);
            Put(std::string_view(&latin1, 1));
        } else {
            reference = "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ";";
            Put(reference);
        }
        i += length;
        plainBegin = i;
    }
    flushPlain();
}

void CxmlFormatter::WriteHeader(const CxmlDocument& document) {
    const Call call(*this);
    Put("<?xml");
    WriteAttribute("version", "1.0");
    WriteAttribute("encoding", "ISO-8859-1");
    const CxmlElement* root = document.GetRootElement();
    if (root && !document.GetDtdName().empty()) {
        Put("?>");
        LineEnd();
        Put("<!DOCTYPE ");
        PutEncoded(root->GetName(), Escape::None);
        Put(" SYSTEM \"");
        PutEncoded(document.GetDtdName(), Escape::Attribute);
        Put(".dtd\">");
        LineEnd();
    } else {
        WriteAttribute("standalone", "yes");
        Put("?>");
        LineEnd();
    }
    if (root) WriteElement(*root);
}

bool CxmlFormatter::CanWriteName(std::string_view kind, std::string_view name) {
    if (IsPlain(name) || IsLatin1Name(name)) return true;
    // Such a name can only come from a file of elsewhere. Leaving it out would lose it (or, for
    // the root, everything) while the save reports success, so the whole write fails instead.
    if (m_error.empty())
        m_error = "The " + std::string(kind) + " name \"" + std::string(name) +
                  "\" has characters an ISO-8859-1 file cannot hold";
    if (m_stream) m_stream->setstate(std::ios::failbit);
    return false;
}

void CxmlFormatter::WriteElement(const CxmlElement& element) {
    const Call call(*this);
    if (element.IsDefault() || !CanWriteName("element", element.GetName())) return;
    Indent();
    Put("<");
    PutEncoded(element.GetName(), Escape::None);
    element.WriteAttributes(*this);
    for (std::size_t i = 0; i < element.GetAttributeCount(); ++i) {
        const CxmlAttribute& attribute = element.GetAttribute(i);
        WriteAttribute(attribute.GetName(), attribute.GetValue());
    }
    if (element.GetChildCount() > 0) {
        Put(">");
        LineEnd();
        if (element.HasText()) {
            element.WriteText(*this);
            LineEnd();
        }
        if (m_indent) ++m_depth;
        for (std::size_t i = 0; i < element.GetChildCount(); ++i) WriteElement(*element.GetChild(i));
        if (m_indent) --m_depth;
        Indent();
        Put("</");
        PutEncoded(element.GetName(), Escape::None);
        Put(">");
    } else if (element.HasText()) {
        Put(">");
        element.WriteText(*this);
        Put("</");
        PutEncoded(element.GetName(), Escape::None);
        Put(">");
    } else {
        Put("/>");
    }
    LineEnd();
}

void CxmlFormatter::WriteAttribute(std::string_view name, std::string_view text) {
    const Call call(*this);
    if (!CanWriteName("attribute", name)) return;
    Put(" ");
    PutEncoded(name, Escape::None);
    Put("=\"");
    PutEncoded(text, Escape::Attribute);
    Put("\"");
}

void CxmlFormatter::PutPlainAttribute(std::string_view name, std::string_view value) {
    const Call call(*this);
    if (!CanWriteName("attribute", name)) return;
    // Nearly every attribute is short with a plain name: it goes out in one piece.
    char piece[64];
    if (name.size() + value.size() + 4 <= sizeof piece && IsPlain(name)) {
        char* p = piece;
        *p++ = ' ';
        p = std::copy(name.begin(), name.end(), p);
        *p++ = '=';
        *p++ = '"';
        p = std::copy(value.begin(), value.end(), p);
        *p++ = '"';
        Put(std::string_view(piece, static_cast<std::size_t>(p - piece)));
        return;
    }
    Put(" ");
    PutEncoded(name, Escape::None);
    Put("=\"");
    Put(value);
    Put("\"");
}

void CxmlFormatter::WriteIntAttribute(std::string_view name, std::int32_t value) {
    char text[kNumberRoom];
    PutPlainAttribute(name, FormatInteger(value, text));
}

void CxmlFormatter::WriteUIntAttribute(std::string_view name, std::uint32_t value) {
    char text[kNumberRoom];
    PutPlainAttribute(name, FormatInteger(value, text));
}

std::string CxmlFormatter::FormatDouble(double value, std::uint32_t precision) {
    char text[kNumberRoom];
    return std::string(text, FormatReal(value, precision, text));
}

void CxmlFormatter::WriteDoubleAttribute(std::string_view name, double value, std::uint32_t precision) {
    char text[kNumberRoom];
    PutPlainAttribute(name, std::string_view(text, FormatReal(value, precision, text)));
}

void CxmlFormatter::WriteBoolAttribute(std::string_view name, bool value) {
    PutPlainAttribute(name, value ? "1" : "0");
}

void CxmlFormatter::WriteIntListAttribute(std::string_view name, std::span<const std::int32_t> values) {
    std::string text;
    char number[kNumberRoom];
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) text += ' ';
        text += FormatInteger(static_cast<std::uint32_t>(values[i]), number);
    }
    PutPlainAttribute(name, text);
}

void CxmlFormatter::WriteText(std::string_view text) {
    const Call call(*this);
    PutEncoded(text, Escape::None);
}

void CxmlFormatter::WriteEscapedText(std::string_view text) {
    const Call call(*this);
    PutEncoded(text, Escape::Text);
}

std::ostream& operator<<(std::ostream& stream, const CxmlDocument& document) {
    CxmlFormatter(stream, true).WriteHeader(document);
    return stream;
}

namespace {

bool Fail(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
}

}  // namespace

bool CxmlSaveDocument(const std::string& path, const CxmlDocument& document, bool indent, std::string* error) {
    std::string bytes;
    try {
        CxmlFormatter formatter(bytes, indent);
        formatter.WriteHeader(document);
        if (!formatter.GetError().empty()) {
            if (error) *error = formatter.GetError();
            return false;
        }
    } catch (const std::bad_alloc&) {
        if (error) *error = "Not enough memory to format the document";
        return false;
    }

    CqdAtomicFile file(path);
    if (!file.IsReady()) return Fail(error, "Cannot create a temporary file beside " + path);
    const std::string& temporary = file.TempName();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return Fail(error, "Cannot write " + temporary);
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = Fail(error, "Cannot write " + temporary);
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = Fail(error, "Cannot write " + temporary);
    if (::close(fd) != 0 && ok) ok = Fail(error, "Cannot write " + temporary);
    if (ok && !file.Commit()) ok = Fail(error, "Cannot replace " + path);
    return ok;
}
