/*
 * Supports the element tests by sending text through a real file. Test XML is saved under a fresh
 * name in a scratch folder, parsed and deleted, and written results are caught in string streams.
 * QdmlExpectRewrites chains these steps for a table of cases.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/CxmlFormatter.h"
#include "core/tests/XmlScratch.h"
#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlParser.h"
#include "qdml/tests/QdmlTestSupport.h"

namespace {

// Drops a '\r' just when '\n' follows, so a lone carriage return in the data still shows up in
// comparisons.
std::string NoCarriageReturns(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

}  // namespace

std::string QdmlTempPath(const std::string& name) {
    // One folder for the whole test program, removed when the program ends.
    static const XmlScratch folder;
    return folder.Path(name);
}

bool QdmlParseText(const std::string& xml, CqdmlDocument& document, std::string* error) {
    static int counter = 0;
    const std::string path = QdmlTempPath("parse-" + std::to_string(++counter) + ".qdm");
    {
        // The inner scope closes the stream, which flushes the bytes before the parser opens the
        // file. Binary mode keeps the line ends as given.
        std::ofstream out(path, std::ios::binary);
        out << xml;
    }
    CqdmlParser parser;
    const bool parsed = parser.Parse(path, document);
    if (error) *error = parser.GetErrorMessage();
    std::filesystem::remove(path);
    return parsed;
}

std::string QdmlWriteElement(const CxmlElement& element, bool indent) {
    std::ostringstream out;
    CxmlFormatter formatter(out, indent);
    formatter.WriteElement(element);
    return NoCarriageReturns(out.str());
}

std::string QdmlWriteDocument(const CxmlDocument& document) {
    std::ostringstream out;
    CxmlFormatter(out, false).WriteHeader(document);
    return out.str();
}

// A file that cannot be opened gives an empty string, not an error.
std::string QdmlReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void QdmlExpectRewrites(const QdmlRewriteCase* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const QdmlRewriteCase& c = cases[i];
        SCOPED_TRACE(c.name);
        CqdmlDocument document;
        std::string error;
        // ASSERT returns from this function, so cases after a failed parse are not run, while a
        // mismatch in the written text lets the loop go on.
        ASSERT_TRUE(QdmlParseText(c.xml, document, &error)) << error;
        ASSERT_NE(document.GetRootElement(), nullptr);
        EXPECT_EQ(QdmlWriteElement(*document.GetRootElement()), c.written);
    }
}
