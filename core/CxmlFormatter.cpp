#include "core/CxmlFormatter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>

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

void WriteExponentDigits(std::string& text) {
    // The system's files carry three exponent digits ("1e+006"); to_chars gives at least two.
    const std::size_t e = text.find('e');
    if (e == std::string::npos) return;
    const std::size_t digits = e + 2;
    while (text.size() - digits < 3) text.insert(digits, 1, '0');
}

}  // namespace

CxmlFormatter::CxmlFormatter(std::ostream& stream, bool indent) : m_stream(stream), m_indent(indent) {}

CxmlFormatter::~CxmlFormatter() = default;

void CxmlFormatter::Put(std::string_view bytes) {
    m_stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void CxmlFormatter::LineEnd() {
    Put("\r\n");
    m_stream.flush();
}

void CxmlFormatter::Indent() {
    for (int i = 0; i < m_depth; ++i) Put("\t");
}

void CxmlFormatter::PutEncoded(std::string_view text, Escape escape) {
    std::size_t plainBegin = 0;
    std::size_t i = 0;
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
    if (IsLatin1Name(name)) return true;
    // Such a name can only come from a file of elsewhere. Leaving it out would lose it (or, for
    // the root, everything) while the save reports success, so the whole write fails instead.
    if (m_error.empty()) m_error = "The " + std::string(kind) + " name \"" + std::string(name) +
                                   "\" has characters an ISO-8859-1 file cannot hold";
    m_stream.setstate(std::ios::failbit);
    return false;
}

void CxmlFormatter::WriteElement(const CxmlElement& element) {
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
    if (!CanWriteName("attribute", name)) return;
    Put(" ");
    PutEncoded(name, Escape::None);
    Put("=\"");
    PutEncoded(text, Escape::Attribute);
    Put("\"");
}

void CxmlFormatter::WriteIntAttribute(std::string_view name, std::int32_t value) {
    WriteAttribute(name, std::to_string(value));
}

void CxmlFormatter::WriteUIntAttribute(std::string_view name, std::uint32_t value) {
    WriteAttribute(name, std::to_string(value));
}

std::string CxmlFormatter::FormatDouble(double value, std::uint32_t precision) {
    if (precision != 0) value = std::floor(value * precision + 0.5) / precision;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    std::string text(buffer, result.ptr);
    WriteExponentDigits(text);
    return text;
}

void CxmlFormatter::WriteDoubleAttribute(std::string_view name, double value, std::uint32_t precision) {
    WriteAttribute(name, FormatDouble(value, precision));
}

void CxmlFormatter::WriteBoolAttribute(std::string_view name, bool value) { WriteAttribute(name, value ? "1" : "0"); }

void CxmlFormatter::WriteIntListAttribute(std::string_view name, const std::vector<std::int32_t>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) text += ' ';
        text += std::to_string(static_cast<std::uint32_t>(values[i]));
    }
    WriteAttribute(name, text);
}

void CxmlFormatter::WriteText(std::string_view text) { PutEncoded(text, Escape::None); }

void CxmlFormatter::WriteEscapedText(std::string_view text) { PutEncoded(text, Escape::Text); }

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
    std::ostringstream text;
    CxmlFormatter formatter(text, indent);
    formatter.WriteHeader(document);
    if (!text) {
        if (error) *error = formatter.GetError().empty() ? "Cannot format the document" : formatter.GetError();
        return false;
    }
    const std::string bytes = text.str();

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
