/*
 * Checks the root element of a QDML document: its default attributes, the order they are written
 * in, and what a file's own attributes and text turn into. Tests that build a project in memory
 * get it from NewProject and compare the text from ProjectWritten. Those that start from a file
 * use the fixture, which stores the bytes in a scratch file and parses that, so reading goes
 * through the same path-based Parse call as a real file.
 */
#include "qdml/CqdmlProject.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/CxmlFormatter.h"
#include "core/tests/XmlTestFiles.h"
#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlParser.h"

namespace {

// The text holds the declaration followed by the root element, so expectations begin with
// kDeclaration.
std::string ProjectWritten(const CxmlDocument& document) {
    std::ostringstream out;
    CxmlFormatter(out, false).WriteHeader(document);
    return out.str();
}

const char* const kDeclaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\r\n";

// Path and reference system are left out while unset. A second NewProject returns null, so callers
// must test the result when a root may exist.
TEST(CqdmlProjectTest, ANewProjectWritesVersionAndApplicationOnly) {
    CqdmlDocument document;
    ASSERT_NE(document.NewProject(), nullptr);
    EXPECT_EQ(ProjectWritten(document), std::string(kDeclaration) + "<QDML v=\"1.1.1\" app=\"Quandor\"/>\r\n");
    EXPECT_EQ(document.NewProject(), nullptr) << "a document has one root";
}

TEST(CqdmlProjectTest, WritesPathAndReferenceSystemAfterTheApplication) {
    CqdmlDocument document;
    CqdmlProject* project = document.NewProject();
    // The setters run in the opposite order to the expected attributes, which shows that the order
    // written does not follow the calls.
    project->SetReferenceSystemId(5);
    project->SetPath("/home/u/p.qdm");
    EXPECT_EQ(ProjectWritten(document),
              std::string(kDeclaration) + "<QDML v=\"1.1.1\" app=\"Quandor\" path=\"/home/u/p.qdm\" wrs=\"5\"/>\r\n");
}

// Lists throw for an index out of range, while children that occur once come back as null, so
// callers need a different check for each kind.
TEST(CqdmlProjectTest, EmptyChildListsRefuseEveryIndex) {
    CqdmlProject project;
    EXPECT_EQ(project.GetShotCount(), 0u);
    EXPECT_THROW(project.GetShot(0), std::out_of_range);
    EXPECT_THROW(project.GetLocator(0), std::out_of_range);
    EXPECT_EQ(project.GetMosaic(), nullptr);
    EXPECT_EQ(project.GetPreferences(), nullptr);
}

class CqdmlProjectFileTest : public testing::Test {
protected:
    // Reads bytes as a QDML file into document; returns the parse result.
    bool Read(const std::string& bytes, CqdmlDocument& document) {
        CqdmlParser parser;
        const bool ok = parser.Parse(scratch.Write("p.qdm", bytes), document);
        // The parser ends with this call, so its error text is copied into the fixture for the
        // test to print.
        message = parser.GetErrorMessage();
        return ok;
    }
    XmlScratch scratch;
    std::string message;
};

// Typed attributes come out in a fixed order whatever the file's order, then x and y as they were
// read. The two blanks inside the text become one.
TEST_F(CqdmlProjectFileTest, ReadsTheRootsAttributesAndKeepsUnknownOnesAfterThem) {
    CqdmlDocument document;
    ASSERT_TRUE(
        Read("<QDML x=\"1\" wrs=\"-1\" path=\"a.qdm\" v=\"1.0.9\" app=\"Other\" y=\"2\">two  words</QDML>", document))
        << message;
    const CqdmlProject* project = document.GetProject();
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->GetVersion(), "1.0.9");
    EXPECT_EQ(project->GetApplication(), "Other");
    EXPECT_EQ(project->GetPath(), "a.qdm");
    // The id is unsigned with 32 bits, so -1 wraps to 4294967295 and is written back in that form.
    EXPECT_EQ(project->GetReferenceSystemId(), 4294967295u);
    EXPECT_EQ(ProjectWritten(document), std::string(kDeclaration) +
                                            "<QDML v=\"1.0.9\" app=\"Other\" path=\"a.qdm\" wrs=\"4294967295\" x=\"1\" "
                                            "y=\"2\">two words</QDML>\r\n");
}

// The file gives neither version nor application, so their defaults are written, ahead of the kept
// attribute.
TEST_F(CqdmlProjectFileTest, KeptAttributesFollowTheLastTypedOneWritten) {
    CqdmlDocument document;
    ASSERT_TRUE(Read("<QDML zz=\"1\"/>", document)) << message;
    EXPECT_EQ(ProjectWritten(document), std::string(kDeclaration) + "<QDML v=\"1.1.1\" app=\"Quandor\" zz=\"1\"/>\r\n");
}

TEST_F(CqdmlProjectFileTest, ANonAsciiPathSurvivesWriteAndRead) {
    // Holds a two-byte UTF-8 character, two three-byte ones that ISO-8859-1 cannot represent, and
    // an ampersand and quotes, which need escaping inside a quoted attribute.
    const std::string path = "/home/j\xC3\xBCrgen/\xE6\x97\xA5\xE6\x9C\xAC & \"co\".qdm";
    CqdmlDocument original;
    original.NewProject()->SetPath(path);
    const std::string file = scratch.Path("u.qdm");
    ASSERT_TRUE(CxmlSaveDocument(file, original, false));
    // A separate tool judges the file, since the project's writer and reader could agree on text
    // that is not valid XML.
    EXPECT_TRUE(XmllintAccepts(file));

    CqdmlDocument reread;
    CqdmlParser parser;
    ASSERT_TRUE(parser.Parse(file, reread)) << parser.GetErrorMessage();
    ASSERT_NE(reread.GetProject(), nullptr);
    EXPECT_EQ(reread.GetProject()->GetPath(), path);
}

}  // namespace
