// Reads the input as an XML file with a given parser and document type, writes what was read,
// reads that back and writes it again: the two writes must be the same bytes, since a project
// that changes each time it is saved and reopened loses data a little at a time. A document
// holding a name no file of ours can hold is refused by the first write, and there it ends.
//
// Two changes are by design, and a document with either must settle after one more save; from
// then on every write must equal the one before:
// - the line end the writer puts after the text of an element that also has children reads back
//   as a trailing blank;
// - an element whose children are all left out (each at its defaults) is written with a start and
//   an end tag around nothing, which reads back as an element without children: "<X/>".
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>

#include "core/CxmlElement.h"
#include "core/CxmlFormatter.h"
#include "fuzz/FuzzInput.h"

namespace XmlRoundTripDetail {

inline bool ChildrenAllLeftOut(const CxmlElement& element) {
    for (std::size_t i = 0; i < element.GetChildCount(); ++i)
        if (!element.GetChild(i)->IsDefault()) return false;
    return true;
}

// True when a written element of the subtree reads back different in one of the two ways above.
inline bool SettlesOnSecondWrite(const CxmlElement& element) {
    if (element.IsDefault()) return false;
    if (element.GetChildCount() > 0 && (element.HasText() || ChildrenAllLeftOut(element))) return true;
    for (std::size_t i = 0; i < element.GetChildCount(); ++i)
        if (SettlesOnSecondWrite(*element.GetChild(i))) return true;
    return false;
}

// False when the document holds a name its file cannot hold: the save refuses it.
template <class Document>
bool Write(const Document& document, std::string& bytes) {
    std::ostringstream text;
    CxmlFormatter formatter(text, true);
    formatter.WriteHeader(document);
    if (!text && formatter.GetError().empty()) std::abort();
    bytes = text.str();
    return static_cast<bool>(text);
}

// Reads bytes the system wrote; they must always read without error.
template <class Document, class Parser>
std::string Reread(const std::string& bytes, Document& document) {
    static FuzzFile written(".xml");
    if (!written.Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) std::abort();
    Parser parser;
    if (!parser.Parse(written.Path(), document) || document.GetRootElement() == nullptr) {
        std::fprintf(stderr, "written document does not read back: %s\n%s\n", parser.GetErrorMessage().c_str(),
                     bytes.c_str());
        std::abort();
    }
    std::string again;
    if (!Write(document, again)) {
        std::fprintf(stderr, "a document the system wrote cannot be written again\n%s\n", bytes.c_str());
        std::abort();
    }
    return again;
}

inline void RequireEqual(const std::string& first, const std::string& second) {
    if (first == second) return;
    std::fprintf(stderr, "a write differs from the one before\n--- before\n%s\n--- after\n%s\n", first.c_str(),
                 second.c_str());
    std::abort();
}

}  // namespace XmlRoundTripDetail

template <class Document, class Parser>
void XmlRoundTrip(const uint8_t* data, size_t size) {
    using namespace XmlRoundTripDetail;
    static FuzzFile input(".xml");
    if (!input.Write(data, size)) return;

    Document first;
    Parser firstParser;
    const bool read = firstParser.Parse(input.Path(), first);
    // A failed read keeps what came before the error; writing that must be safe as well.
    if (first.GetRootElement() == nullptr) return;
    std::string firstBytes;
    if (!Write(first, firstBytes) || !read) return;

    Document second;
    const std::string secondBytes = Reread<Document, Parser>(firstBytes, second);
    if (!SettlesOnSecondWrite(*first.GetRootElement())) {
        RequireEqual(firstBytes, secondBytes);
        return;
    }
    Document third;
    RequireEqual(secondBytes, Reread<Document, Parser>(secondBytes, third));
}
