// Helpers for the element tests: parse QDML text through the real reader and factory, and write
// an element or a document the way files are written.
#pragma once

#include <cstddef>
#include <string>

class CxmlDocument;
class CxmlElement;
class CqdmlDocument;

// Parses xml (written to a temporary file first) into document. Returns what Parse returns; on
// failure error, when given, holds the parser's message.
bool QdmlParseText(const std::string& xml, CqdmlDocument& document, std::string* error = nullptr);

// The bytes of element and its subtree as the writer produces them without indentation, with
// CRLF turned into LF so expectations read as plain lines.
std::string QdmlWriteElement(const CxmlElement& element, bool indent = false);

// The exact bytes of a whole document written without indentation.
std::string QdmlWriteDocument(const CxmlDocument& document);

// Reads a whole file as bytes.
std::string QdmlReadFile(const std::string& path);

// A file name in a temporary folder made once per test program run.
std::string QdmlTempPath(const std::string& name);

// One case of a read-then-write table: the file text of one element (the document's root, with
// its children), and the element as written back (LF line ends).
struct QdmlRewriteCase {
    const char* name;
    const char* xml;
    const char* written;
};

// Parses each case and checks the written root; failures name the case.
void QdmlExpectRewrites(const QdmlRewriteCase* cases, std::size_t count);
template <std::size_t N>
void QdmlExpectRewrites(const QdmlRewriteCase (&cases)[N]) {
    QdmlExpectRewrites(cases, N);
}
