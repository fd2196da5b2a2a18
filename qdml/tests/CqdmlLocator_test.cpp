// Locators ("L" with "P" and "C") and reference systems ("RSYS" with "RDST" and "RAXIS").
#include "qdml/CqdmlLocator.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "qdml/CqdmlColor.h"
#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlPosition.h"
#include "qdml/CqdmlProject.h"
#include "qdml/CqdmlReferenceSystem.h"
#include "qdml/tests/QdmlTestSupport.h"

TEST(CqdmlLocator, ReadAndWriteRules) {
    // Elements differ in what they leave out. "P", "C" and the ends of "RDST" are written even at
    // 0, while ids, names, the use and a distance of 1 are dropped at their defaults. Colours keep
    // the low byte, so 300 becomes 44 and -1 becomes 255, and a number is read up to the first
    // character that does not fit, so "12abc" is 12 and "red" is 0. Attributes come out in the
    // class's own order, with unknown ones after them.
    const QdmlRewriteCase cases[] = {
        {"locator at defaults keeps its tag", "<L/>", "<L/>\n"},
        {"reference system at defaults keeps its tag", "<RSYS/>", "<RSYS/>\n"},
        {"position at defaults writes all three", "<P/>", "<P x=\"0\" y=\"0\" z=\"0\"/>\n"},
        {"colour at defaults writes all three", "<C/>", "<C r=\"0\" g=\"0\" b=\"0\"/>\n"},
        {"axis at defaults writes an empty axis", "<RAXIS/>", "<RAXIS a=\"\"/>\n"},
        {"use p is the default", "<L u=\"p\"/>", "<L/>\n"},
        {"empty use reads as p", "<L u=\"\"/>", "<L/>\n"},
        {"use letters are case-sensitive", "<L u=\"P\"/>", "<L/>\n"},
        {"other uses are kept", "<L i=\"4\" n=\"pt\" u=\"a\"/>", "<L i=\"4\" n=\"pt\" u=\"a\"/>\n"},
        {"colour keeps the low byte", "<C r=\"300\" g=\"-1\" b=\"256\"/>", "<C r=\"44\" g=\"255\" b=\"0\"/>\n"},
        {"colour of text reads as 0", "<C r=\"red\" g=\"12abc\" b=\" 7\"/>", "<C r=\"0\" g=\"12\" b=\"7\"/>\n"},
        {"distance 1 is not written, its ends always are", "<RDST d=\"1\"/>", "<RDST l1=\"0\" l2=\"0\"/>\n"},
        {"distance other than 1", "<RDST d=\"2.5\" l1=\"3\" l2=\"4\"/>", "<RDST d=\"2.5\" l1=\"3\" l2=\"4\"/>\n"},
        {"unknown axis letters read as no axis", "<RAXIS a=\"X\" l1=\"2\"/>", "<RAXIS a=\"\" l1=\"2\"/>\n"},
        {"axis with three locators", "<RAXIS a=\"z\" l1=\"1\" l2=\"2\" l3=\"3\"/>",
         "<RAXIS a=\"z\" l1=\"1\" l2=\"2\" l3=\"3\"/>\n"},
        {"id 0 is not written", "<RSYS i=\"0\" n=\"floor\" l0=\"5\"/>", "<RSYS n=\"floor\" l0=\"5\"/>\n"},
        {"unknown attribute follows the typed ones", "<L extra=\"1\" n=\"a\"/>", "<L n=\"a\" extra=\"1\"/>\n"},
        {"second position is kept in place", "<L><P x=\"1\"/><C r=\"1\"/><P x=\"2\"/></L>",
         "<L>\n<P x=\"1\" y=\"0\" z=\"0\"/>\n<C r=\"1\" g=\"0\" b=\"0\"/>\n<P x=\"2\" y=\"0\" z=\"0\"/>\n</L>\n"},
    };
    QdmlExpectRewrites(cases);
}

// Shows both halves of a one-way trip: use 7 has no letters and is written as an empty "u", and an
// empty "u" reads as 2, the number of the default "p". The 7 is lost once the file is read again.
TEST(CqdmlLocator, UseWithoutLettersIsWrittenEmptyAndReadsBackAsDefault) {
    CqdmlLocator locator;
    locator.SetUse(7);
    EXPECT_EQ(QdmlWriteElement(locator), "<L u=\"\"/>\n");

    CqdmlDocument document;
    ASSERT_TRUE(QdmlParseText("<L u=\"\"/>", document));
    EXPECT_EQ(static_cast<CqdmlLocator*>(document.GetRootElement())->GetUse(), 2);
}

// The locator holds two positions and two colours. The getters give the first of each, and the
// later ones remain only as children, which is why the child count is 4. The coordinates also
// cover a fraction, a sign and an exponent, with "1e3" read as 1000.
TEST(CqdmlLocator, TypedGettersSeeTheFirstPositionAndColour) {
    CqdmlDocument document;
    ASSERT_TRUE(
        QdmlParseText("<QDML><L i=\"12\" n=\"corner\" u=\"n\"><P x=\"1.5\" y=\"-2\" z=\"1e3\"/>"
                      "<C r=\"1\" g=\"2\" b=\"3\"/><P x=\"9\"/><C r=\"9\"/></L></QDML>",
                      document));
    const CqdmlProject* project = document.GetProject();
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(project->GetLocatorCount(), 1u);
    const CqdmlLocator* locator = project->GetLocator(0);
    EXPECT_EQ(locator->GetId(), 12u);
    EXPECT_EQ(locator->GetName(), "corner");
    EXPECT_EQ(locator->GetUse(), 0);
    ASSERT_NE(locator->GetPosition(), nullptr);
    EXPECT_EQ(locator->GetPosition()->GetX(), 1.5);
    EXPECT_EQ(locator->GetPosition()->GetY(), -2.0);
    EXPECT_EQ(locator->GetPosition()->GetZ(), 1000.0);
    ASSERT_NE(locator->GetColor(), nullptr);
    EXPECT_EQ(locator->GetColor()->GetRed(), 1);
    EXPECT_EQ(locator->GetColor()->GetGreen(), 2);
    EXPECT_EQ(locator->GetColor()->GetBlue(), 3);
    EXPECT_EQ(locator->GetChildCount(), 4u);
    // The lookup by id must give the very object that the project lists, not an equal copy, so the
    // pointers are compared.
    EXPECT_EQ(document.FindLocator(12), locator);
}

// A known tag gets its class wherever it stands, but joins a typed list only under the parent that
// expects it. The "P" inside "RSYS" and the "RAXIS" directly under the project are therefore plain
// children, kept for writing and seen by no typed getter.
TEST(CqdmlLocator, ElementsUnderOtherParentsAreOnlyGenericChildren) {
    CqdmlDocument document;
    ASSERT_TRUE(QdmlParseText("<QDML><RSYS><P x=\"1\"/><RAXIS a=\"x\"/></RSYS><RAXIS a=\"y\"/></QDML>", document));
    const CqdmlProject* project = document.GetProject();
    ASSERT_EQ(project->GetReferenceSystemCount(), 1u);
    const CqdmlReferenceSystem* system = project->GetReferenceSystem(0);
    // Only the axis inside the system is counted; the one with a="y" stands under the project and
    // must not find its way here.
    EXPECT_EQ(system->GetReferenceAxisCount(), 1u);
    EXPECT_EQ(system->GetChildCount(), 2u);
    EXPECT_EQ(project->GetChildCount(), 2u);
    EXPECT_NE(dynamic_cast<const CqdmlPosition*>(system->GetChild(0)), nullptr);
}

// The first "RDST" is the system's distance and the second is only kept, so the distance is 3 and
// not 4. Axes are all listed in file order, which makes "y" axis 1. The three systems have an id
// of 7, an id of 0 and no id, to show what the registry does with each.
TEST(CqdmlReferenceSystem, AxesDistanceAndRegistry) {
    CqdmlDocument document;
    ASSERT_TRUE(
        QdmlParseText("<QDML><RSYS i=\"7\" n=\"floor\" l0=\"1\"><RDST d=\"3\" l1=\"1\" l2=\"2\"/>"
                      "<RDST d=\"4\"/><RAXIS a=\"x\" l1=\"2\"/><RAXIS a=\"y\" l1=\"3\"/></RSYS>"
                      "<RSYS i=\"0\" n=\"zero\"/><RSYS n=\"no id\"/></QDML>",
                      document));
    const CqdmlProject* project = document.GetProject();
    ASSERT_EQ(project->GetReferenceSystemCount(), 3u);
    const CqdmlReferenceSystem* system = project->GetReferenceSystem(0);
    EXPECT_EQ(system->GetLocator0Id(), 1u);
    ASSERT_NE(system->GetReferenceDistance(), nullptr);
    EXPECT_EQ(system->GetReferenceDistance()->GetDistance(), 3.0);
    EXPECT_EQ(system->GetReferenceDistance()->GetLocator2Id(), 2u);
    ASSERT_EQ(system->GetReferenceAxisCount(), 2u);
    EXPECT_EQ(system->GetReferenceAxis(1)->GetAxis(), 1);
    EXPECT_EQ(system->GetReferenceAxis(1)->GetLocator1Id(), 3u);
    EXPECT_THROW(system->GetReferenceAxis(2), std::out_of_range);

    EXPECT_EQ(document.FindReferenceSystem(7), system);
    // Only an "i" that was read registers: the system without one is nowhere, "0" is under 0.
    EXPECT_EQ(document.FindReferenceSystem(0), project->GetReferenceSystem(1));
    // An id of 0 can be looked up after reading, yet it is not written. Once saved and read again
    // this system has no "i" and is no longer found under 0.
    EXPECT_EQ(QdmlWriteElement(*project->GetReferenceSystem(1)), "<RSYS n=\"zero\"/>\n");
}

// Checks the text of the exception as well as its type, which EXPECT_THROW alone would not do. The
// text is fixed here, so an index check that relied on the standard library's own message could
// fail this test with another library.
TEST(CqdmlReferenceSystem, OutOfRangeMessage) {
    CqdmlReferenceSystem system;
    try {
        system.GetReferenceAxis(0);
        // FAIL returns from the test and throws nothing, so the handler below runs only for an
        // exception from the getter.
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "invalid vector<T> subscript");
    }
}
