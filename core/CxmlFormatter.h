// Writes a CxmlDocument as XML text in the system's file form: the declaration naming ISO-8859-1,
// CRLF line ends, one element per line, optional tab indentation. Element classes write their
// typed attributes through the attribute writers here, which fix how numbers, flags and lists
// look in every file. Texts are UTF-8 inside the program: characters beyond Latin-1 are written as
// character references, and markup characters are escaped, so every file reads back unchanged.
//
//     std::ofstream out(path, std::ios::binary);
//     CxmlFormatter(out, true).WriteHeader(document);
// or, for a save that never leaves a half-written file behind: CxmlSaveDocument(path, document, false).
//
// The formatter gathers its output and hands it to the stream when each of its calls returns (and
// in large pieces during a long one), so a stream sees few, large writes.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CxmlDocument;
class CxmlElement;

class CxmlFormatter {
public:
    // The stream stays the caller's; write it in binary mode (the formatter writes CRLF itself).
    CxmlFormatter(std::ostream& stream, bool indent);
    // Appends the text to a string of the caller's instead of a stream.
    CxmlFormatter(std::string& text, bool indent);
    virtual ~CxmlFormatter();

    CxmlFormatter(const CxmlFormatter&) = delete;
    CxmlFormatter& operator=(const CxmlFormatter&) = delete;

    // The declaration line, then the root element with its subtree.
    void WriteHeader(const CxmlDocument& document);
    // One element and its subtree at the current depth; nothing when its IsDefault is true.
    // A name (tag or attribute) cannot hold a character reference, so a name with characters
    // beyond Latin-1 cannot be written at all: the formatter then sets the stream's failbit and
    // keeps a message in GetError (the first such name), and the written bytes are no document.
    // Writing into a string, only GetError tells.
    void WriteElement(const CxmlElement& element);

    // ' name="text"', with & < > " and tab, CR, LF written as references.
    void WriteAttribute(std::string_view name, std::string_view text);
    void WriteIntAttribute(std::string_view name, std::int32_t value);
    void WriteUIntAttribute(std::string_view name, std::uint32_t value);
    // precision N > 0 first rounds to 1/N (halves upward); then 6 significant digits as "%g" with
    // a three-digit exponent ("1.23457e+006").
    void WriteDoubleAttribute(std::string_view name, double value, std::uint32_t precision);
    void WriteBoolAttribute(std::string_view name, bool value);
    // The values in unsigned decimal, separated by one blank; never as ranges.
    void WriteIntListAttribute(std::string_view name, std::span<const std::int32_t> values);

    // Writes text as formed by the caller (such as a CDATA section): markup is not escaped; only
    // characters beyond Latin-1 become references and line feeds become CRLF.
    void WriteText(std::string_view text);
    // Writes text as character data: & < > and CR escaped as well.
    void WriteEscapedText(std::string_view text);

    // Tabs written before the current start tag (stays 0 without indentation).
    int GetDepth() const { return m_depth; }

    // Empty unless a name could not be written; then it says which.
    const std::string& GetError() const { return m_error; }

    // The text WriteDoubleAttribute writes for value.
    static std::string FormatDouble(double value, std::uint32_t precision);

private:
    enum class Escape { None, Text, Attribute };
    // Marks one public write; the outermost one hands the gathered text to the stream as it ends.
    class Call;

    void Put(std::string_view bytes) { m_text.append(bytes); }
    void PutEncoded(std::string_view text, Escape escape);
    // ' name="value"' for a value that needs no escaping (numbers).
    void PutPlainAttribute(std::string_view name, std::string_view value);
    void LineEnd();
    void Indent();
    bool CanWriteName(std::string_view kind, std::string_view name);
    // Hands the gathered text to the stream (nothing when writing into a string).
    void Drain();

    std::ostream* m_stream = nullptr;
    std::string m_buffer;  // the text gathered for the stream
    std::string& m_text;   // where Put appends: m_buffer, or the caller's string
    bool m_indent;
    int m_depth = 0;
    int m_calls = 0;
    std::string m_error;
};

// Writes the document with indentation.
std::ostream& operator<<(std::ostream& stream, const CxmlDocument& document);

// Saves the document to path through a temporary file in the same folder, renamed over the
// target only when the document could be written whole (every name writable) and every write,
// the flush and the close succeeded. On failure returns false,
// leaves any old file at path untouched and, when error is given, describes the failure.
bool CxmlSaveDocument(const std::string& path, const CxmlDocument& document, bool indent, std::string* error = nullptr);
