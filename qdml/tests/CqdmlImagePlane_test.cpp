// Image planes ("IPLN") and the equalisation table carried as the text of "LUT".
#include "qdml/CqdmlImagePlane.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/CxmlDocument.h"
#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlImageFrame.h"
#include "qdml/CqdmlLuminanceTable.h"
#include "qdml/tests/QdmlTestSupport.h"

namespace {

// Copies the table out through its count and index getters, so that a test compares the whole list
// in one step. An empty table gives an empty vector.
std::vector<int> Values(const CqdmlLuminanceTable& table) {
    std::vector<int> values;
    for (std::size_t i = 0; i < table.GetValueCount(); ++i) values.push_back(table.GetValue(i));
    return values;
}

}  // namespace

TEST(CqdmlImagePlane, ReadAndWriteRules) {
    // Each row holds a name, the element to read and the text it must be written as. A value equal
    // to its default is dropped, so step 1 goes while step 0 stays; letters that are empty,
    // unknown or in the wrong case fall back to the default. A "LUT" is left out only when it has
    // neither a coefficient to write, nor values, nor a kept attribute or child. Its image plane
    // then still gets separate start and end tags, because it does have a child, even though that
    // child writes nothing.
    const QdmlRewriteCase cases[] = {
        {"image plane at defaults keeps its tag", "<IPLN/>", "<IPLN/>\n"},
        {"step 0 is written", "<IPLN s=\"0\"/>", "<IPLN s=\"0\"/>\n"},
        {"step 1 is not", "<IPLN s=\"1\"/>", "<IPLN/>\n"},
        {"upper-case kind reads as plane", "<IPLN k=\"CUBE\"/>", "<IPLN/>\n"},
        {"mixed-case kind reads as plane", "<IPLN k=\"Cube\"/>", "<IPLN/>\n"},
        {"empty kind reads as plane", "<IPLN k=\"\"/>", "<IPLN/>\n"},
        {"unknown field mode reads as whole frames", "<IPLN im=\"x\"/>", "<IPLN/>\n"},
        {"image plane in table order", "<IPLN im=\"o\" s=\"2\" e=\"9\" b=\"1\" img=\"img_###.tif\" k=\"sph\"/>",
         "<IPLN k=\"sph\" img=\"img_###.tif\" b=\"1\" e=\"9\" s=\"2\" im=\"o\"/>\n"},
        {"table at defaults is left out", "<IPLN><LUT/></IPLN>", "<IPLN>\n</IPLN>\n"},
        {"coefficient without values", "<IPLN><LUT b=\"0.7\"/></IPLN>", "<IPLN>\n<LUT b=\"0.7\"/>\n</IPLN>\n"},
        {"values without coefficient", "<IPLN><LUT>1 2</LUT></IPLN>", "<IPLN>\n<LUT>\n  1   2 \n</LUT>\n</IPLN>\n"},
        {"empty table with a kept attribute stays", "<IPLN><LUT note=\"x\"/></IPLN>",
         "<IPLN>\n<LUT note=\"x\"/>\n</IPLN>\n"},
        {"empty table with a kept child stays", "<IPLN><LUT><X/></LUT></IPLN>",
         "<IPLN>\n<LUT>\n<X/>\n</LUT>\n</IPLN>\n"},
        {"second table kept in place", "<IPLN><LUT>1</LUT><IFRM/><LUT>2</LUT></IPLN>",
         "<IPLN>\n<LUT>\n  1 \n</LUT>\n<IFRM/>\n<LUT>\n  2 \n</LUT>\n</IPLN>\n"},
    };
    QdmlExpectRewrites(cases);
}

// Projection 4 has no letters, so "k" is written as an empty string instead of being left out. An
// empty kind reads as plane, so such a value does not survive being saved and read again.
TEST(CqdmlImagePlane, KindWithoutLettersIsWrittenEmpty) {
    CqdmlImagePlane plane;
    plane.SetProjection(4);
    EXPECT_EQ(QdmlWriteElement(plane), "<IPLN k=\"\"/>\n");
}

// The typed getters look past children of other kinds: frame 1 is the third child here, because
// "M" stands between the two "IFRM" elements. Of two tables the first is the typed one, giving the
// single value 3, while the second stays among the five children so that it can be written back.
TEST(CqdmlImagePlane, TypedGetters) {
    CqdmlDocument document;
    ASSERT_TRUE(
        QdmlParseText("<IPLN k=\"cyl\" im=\"e\"><IFRM/><M/><IFRM rl=\"1\"/><LUT b=\"0.5\">3</LUT>"
                      "<LUT>4</LUT></IPLN>",
                      document));
    // The cast is unchecked and holds because the parsed text has "IPLN" at the top. ASSERT_TRUE
    // above ends the test before this line if the parse failed.
    const auto* plane = static_cast<const CqdmlImagePlane*>(document.GetRootElement());
    EXPECT_EQ(plane->GetProjection(), 2);
    EXPECT_EQ(plane->GetInterlaceMode(), 1);
    EXPECT_EQ(plane->GetStep(), 1u);
    ASSERT_EQ(plane->GetImageFrameCount(), 2u);
    EXPECT_EQ(plane->GetImageFrame(1)->GetRl(), 1u);
    EXPECT_THROW(plane->GetImageFrame(2), std::out_of_range);
    ASSERT_NE(plane->GetLuminanceTable(), nullptr);
    EXPECT_EQ(plane->GetLuminanceTable()->GetCoefficient(), 0.5);
    EXPECT_EQ(Values(*plane->GetLuminanceTable()), std::vector<int>{3});
    EXPECT_EQ(plane->GetChildCount(), 5u);
}

// Fixes the exact text between the tags. Each number is set right-aligned in three columns and
// followed by one blank, so 7, 42 and 255 give "  7  42 255 ". Sixteen numbers fill a line, and
// the end tag stands on a line of its own.
TEST(CqdmlLuminanceTable, TextLayout) {
    struct Case {
        const char* name;
        std::vector<int> values;
        bool indent;
        int depth;  // of the table under its parents
        const char* text;
    };
    // The full first line shared by the two rows whose text is null; their expected text is put
    // together from it in the loop.
    const std::string sixteen = "\n  0   1   2   3   4   5   6   7   8   9  10  11  12  13  14  15 ";
    const Case cases[] = {
        {"three values", {7, 42, 255}, false, 0, "\n  7  42 255 \n"},
        {"sixteen values make one line", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, false, 0, nullptr},
        {"the seventeenth starts a line",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         false,
         0,
         nullptr},
        {"lines take the indentation of the start tag", {1, 2}, true, 2, "\n\t\t  1   2 \n\t\t"},
        {"no indentation without the flag", {1, 2}, false, 2, "\n  1   2 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CqdmlLuminanceTable* table = nullptr;
        CxmlDocument document("");
        std::unique_ptr<CxmlElement> root = std::make_unique<CxmlElement>("A");
        CxmlElement* parent = root.get();
        // Starts at 1 because the table itself adds the last level: depth 2 makes one "B" under
        // "A" and puts the table under that, hence two tabs in the expected text. Depth 0 and 1
        // both put the table directly under "A".
        for (int level = 1; level < c.depth; ++level) parent = parent->NewChild("B");
        table = static_cast<CqdmlLuminanceTable*>(parent->AddChild(std::make_unique<CqdmlLuminanceTable>()));
        for (int value : c.values) table->AddValue(static_cast<std::uint8_t>(value));
        const std::string written = QdmlWriteElement(*root, c.indent);

        std::string expected;
        if (c.text) {
            expected = c.text;
        } else {
            expected = sixteen + "\n";
            // Sixteen values must not open an empty second line, so only the row with seventeen
            // adds one, holding 16 alone.
            if (c.values.size() == 17) expected += " 16 \n";
        }
        const std::string open = "<LUT>";
        // Cuts out just the text between the tags, so that the parents' own tags and line ends do
        // not enter the comparison. The search for a bare start tag works because the coefficient
        // is left at its default and no attribute is written.
        const std::size_t begin = written.find(open);
        ASSERT_NE(begin, std::string::npos);
        const std::size_t end = written.find("</LUT>");
        EXPECT_EQ(written.substr(begin + open.size(), end - begin - open.size()), expected);
    }
}

// Any character that is not a digit ends a number, so signs and letters only separate. Numbers are
// kept modulo 256: 300 - 256 = 44 and 1000 - 3 * 256 = 232. For the thirty-digit number only the
// last eight digits matter, as 100000000 is a multiple of 256: 34567890 - 135030 * 256 = 210.
TEST(CqdmlLuminanceTable, ReadingText) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<int> values;
    };
    const Case cases[] = {
        {"values modulo 256", {"300 1000 255 256"}, {44, 232, 255, 0}},
        {"a sign only separates", {"-5 +6"}, {5, 6}},
        {"letters separate", {"12ab34"}, {12, 34}},
        {"white space only", {" \n\t \n"}, {}},
        {"pieces append", {"1 2", " 3"}, {1, 2, 3}},
        {"a number split between pieces stays one", {"1 2", "3 4"}, {1, 23, 4}},
        {"a number split over three pieces", {"2", "5", "5"}, {255}},
        {"a long number keeps its low byte", {"123456789012345678901234567890"}, {210}},
        {"a split after a separator starts anew", {"7 ", "8"}, {7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CqdmlLuminanceTable table;
        // The pieces go in one by one because a number may still be open at the end of a piece: "1
        // 2" followed by "3 4" must give 23, not 2 and 3. A piece ending in a blank closes its
        // number.
        for (const std::string& piece : c.pieces) table.AddText(piece);
        EXPECT_EQ(Values(table), c.values);
    }
}

TEST(CqdmlLuminanceTable, WrittenTableReadsBackWhole) {
    CqdmlLuminanceTable written;
    written.SetCoefficient(0.25);
    // Goes through every byte value once, from 255 down to 0, so one-, two- and three-digit
    // numbers all pass through the line layout and back.
    for (int i = 0; i < 256; ++i) written.AddValue(static_cast<std::uint8_t>(255 - i));
    const std::string text = QdmlWriteElement(written);

    CqdmlDocument document;
    ASSERT_TRUE(QdmlParseText(text, document));
    const auto* read = static_cast<const CqdmlLuminanceTable*>(document.GetRootElement());
    EXPECT_EQ(Values(*read), Values(written));
    EXPECT_EQ(read->GetCoefficient(), 0.25);
    // Writing the table that was read must give the same text again, so repeated saving does not
    // change a file.
    EXPECT_EQ(QdmlWriteElement(*read), text);
}

TEST(CqdmlLuminanceTable, TextAroundReferencesAndSectionsReadsAsOneText) {
    // The parser hands character data over in pieces around references and CDATA sections; the
    // table reads the text those pieces make together.
    CqdmlDocument document;
    // Put together, the pieces read "1 2&34 56". The reference to a blank and the "&" separate
    // numbers, while the edges of the CDATA section do not: 3 joins 4, and 5 joins 6.
    ASSERT_TRUE(QdmlParseText("<LUT>1&#32;2&amp;3<![CDATA[4 5]]>6</LUT>", document));
    EXPECT_EQ(Values(*static_cast<const CqdmlLuminanceTable*>(document.GetRootElement())),
              (std::vector<int>{1, 2, 34, 56}));
}

TEST(CqdmlLuminanceTable, ClearAndIndexErrors) {
    CqdmlLuminanceTable table;
    table.AddText("12");
    table.ClearValues();
    // ClearValues must also forget the number left open by "12"; otherwise this 3 would continue
    // it instead of starting a new value.
    table.AddText("3");
    EXPECT_EQ(Values(table), std::vector<int>{3});
    table.AddValue(9);
    // AddValue closes the open number as well, so the 4 becomes a value of its own and does not
    // turn the 9 into 94.
    table.AddText("4");
    EXPECT_EQ(Values(table), (std::vector<int>{3, 9, 4}));
    EXPECT_THROW(table.GetValue(3), std::out_of_range);
}
