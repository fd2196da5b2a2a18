// Event-driven reading of one XML file, with every text already in UTF-8. This is the only
// place that knows the XML parser library; the core's XML reader builds its element tree from
// these events. The reader is locked down: it never opens a second file or a URL (no external
// DTD, no external entities), it caps entity expansion and it does not validate.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// One attribute of a start tag. The texts live in the reader's buffers and are good only during
// the call that hands them over, as are all texts of the events below.
struct MvSaxAttribute {
    std::string_view name;
    std::string_view value;
};

// Receives the events of MvReadXmlFile in document order.
class MvSaxHandler {
public:
    virtual ~MvSaxHandler() = default;

    // Returns false to stop the read; the handler reports why before it returns. The attributes
    // are in the order of the file.
    virtual bool StartElement(std::string_view name, std::span<const MvSaxAttribute> attributes) = 0;
    virtual void EndElement() = 0;
    // One piece of character data (text or CDATA content). Text of one element may arrive in
    // several pieces, split at buffer and entity boundaries.
    virtual void Characters(std::string_view text) = 0;

    // Problems found by the parser; line is 1-based (0 when unknown). A fatal error ends the read.
    virtual void Warning(std::uint64_t line, const std::string& message) = 0;
    virtual void Error(std::uint64_t line, const std::string& message) = 0;
    virtual void FatalError(std::uint64_t line, const std::string& message) = 0;
    // A failure outside the document's content, such as a file that cannot be opened.
    virtual void Exception(const std::string& message) = 0;
};

// Reads the file at path (UTF-8) and reports everything to handler. Only a regular file is read:
// a directory, pipe or device is reported through Exception and not opened. Never throws.
void MvReadXmlFile(const std::string& path, MvSaxHandler& handler);
