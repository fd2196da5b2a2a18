/*
 * Checks the text the formatter writes for a document, and then the saving of that text to a file.
 * The first half compares whole strings: indentation, omitted elements, the document type line,
 * number formats and escaping. The second half saves into a scratch folder and looks at what is on
 * disk afterwards, since a save must either replace the file completely or leave the old one
 * untouched with an error message. Written and SampleDocument supply the common document and its
 * expected text to both halves.
 */
#include "core/CxmlFormatter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>

#include "core/CxmlDocument.h"
#include "core/CxmlElement.h"
#include "core/tests/XmlTestFiles.h"

namespace {

// An element with typed attributes of every writer kind, as element classes write them.
class TypedElement : public CxmlElement {
public:
    TypedElement() : CxmlElement("TYPED") {}
    // IsDefault returns this, which lets a test switch one element between being written and being
    // left out with its subtree.
    bool omit = false;
    bool IsDefault() const override { return omit; }
    // The values sit at the edges of each writer: a negative int, the largest 32-bit unsigned, a
    // real that rounds at two decimals, a list whose -1 comes out as 4294967295, and an empty
    // list, which still writes e="" instead of dropping the attribute.
    void WriteAttributes(CxmlFormatter& formatter) const override {
        formatter.WriteIntAttribute("i", -3);
        formatter.WriteUIntAttribute("u", 4294967295u);
        formatter.WriteDoubleAttribute("d", 0.125, 100);
        formatter.WriteBoolAttribute("b", true);
        formatter.WriteIntListAttribute("l", std::vector<std::int32_t>{4, 5, -1});
        formatter.WriteIntListAttribute("e", {});
    }
};

// WriteHeader writes the declaration and then the whole tree, so one call gives the full file
// text.
std::string Written(const CxmlDocument& document, bool indent) {
    std::ostringstream out;
    CxmlFormatter(out, indent).WriteHeader(document);
    return out.str();
}

// Fills the caller's document and returns the same reference so that the call can be nested in
// another. The tree has one element of each shape the formatter lays out differently: empty, text
// only, text with children, and typed.
CxmlDocument& SampleDocument(CxmlDocument& document) {
    CxmlElement* root = document.NewRootElement("ROOT");
    root->AddAttribute("a", "1");
    root->NewChild("EMPTY");
    root->NewChild("TEXT")->SetText("hi");
    CxmlElement* both = root->NewChild("BOTH");
    both->SetText("t");
    both->NewChild("C")->NewChild("D");
    auto typed = std::make_unique<TypedElement>();
    // A generic attribute on a typed element must not be lost: it is written after the ones from
    // WriteAttributes, as kept="k" at the end of the TYPED line.
    typed->AddAttribute("kept", "k");
    root->AddChild(std::move(typed));
    return document;
}

// An element with text only stays on one line. Once it also has children, its text gets a line of
// its own without tabs, as the bare "t" under BOTH shows, because tabs there would become part of
// the text.
TEST(CxmlFormatterTest, WritesTheIndentedFileForm) {
    CxmlDocument document;
    EXPECT_EQ(Written(SampleDocument(document), true),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\r\n"
              "<ROOT a=\"1\">\r\n"
              "\t<EMPTY/>\r\n"
              "\t<TEXT>hi</TEXT>\r\n"
              "\t<BOTH>\r\n"
              "t\r\n"
              "\t\t<C>\r\n"
              "\t\t\t<D/>\r\n"
              "\t\t</C>\r\n"
              "\t</BOTH>\r\n"
              "\t<TYPED i=\"-3\" u=\"4294967295\" d=\"0.13\" b=\"1\" l=\"4 5 4294967295\" e=\"\" kept=\"k\"/>\r\n"
              "</ROOT>\r\n");
}

// Turning indentation off removes the tabs alone; the line breaks between elements stay.
TEST(CxmlFormatterTest, WritesNoTabsWithoutIndentation) {
    CxmlDocument document;
    SampleDocument(document);
    const std::string text = Written(document, false);
    EXPECT_EQ(text.find('\t'), std::string::npos);
    EXPECT_NE(text.find("\r\n<BOTH>\r\nt\r\n<C>\r\n<D/>\r\n</C>\r\n</BOTH>\r\n"), std::string::npos);
}

// INSIDE is not at its defaults, yet it goes with its parent, because the subtree of an omitted
// element is not visited. With the root omitted just the declaration is left, the same result as
// for a document without a root.
TEST(CxmlFormatterTest, LeavesOutDefaultElementsWithTheirSubtree) {
    CxmlDocument document;
    auto typed = std::make_unique<TypedElement>();
    typed->omit = true;
    typed->NewChild("INSIDE");
    document.SetRootElement(std::move(typed));
    EXPECT_EQ(Written(document, true), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\r\n");

    CxmlDocument empty;
    EXPECT_EQ(Written(empty, true), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\r\n");
}

// Naming a type adds the DOCTYPE line and also drops standalone="yes" from the declaration.
TEST(CxmlFormatterTest, WritesADocumentTypeLineForANamedType) {
    CxmlDocument document("QDML");
    document.NewRootElement("QDML");
    EXPECT_EQ(Written(document, false),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
              "<!DOCTYPE QDML SYSTEM \"QDML.dtd\">\r\n"
              "<QDML/>\r\n");
}

// A non-zero precision is the number of steps per unit, and halves go upwards, not away from zero:
// 0.125 * 100 = 12.5 gives 13 and so 0.13, while -12.5 gives -12 and so -0.12. Precision 0 means
// no such rounding, just six significant digits. Exponents have at least three digits.
TEST(CxmlFormatterTest, FormatsRealsAsTheSystemsFilesDo) {
    struct Case {
        double value;
        unsigned precision;
        const char* text;
    };
    const Case cases[] = {
        {0.125, 100, "0.13"},   {-0.125, 100, "-0.12"},   {2.5, 1, "3"},
        {-2.5, 1, "-2"},        {622.2222, 0, "622.222"}, {1234567.0, 0, "1.23457e+006"},
        {0.00001, 0, "1e-005"}, {100000.0, 0, "100000"},  {0.0, 0, "0"},
        {1e100, 0, "1e+100"},   {0.0001, 0, "0.0001"},    {1.0 / 3.0, 1000, "0.333"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CxmlFormatter::FormatDouble(c.value, c.precision), c.text);
    }
}

// The general conversion with six digits, as the C library's "%g" writes it, widened to three
// exponent digits: what every real in a file must look like.
std::string GeneralForm(double value) {
    char text[64];
    // to_chars writes no terminating null, so the string is built from the returned end pointer.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    std::string form(text, result.ptr);
    // The exponent digits start two places after the 'e', past its sign. Zeros go in there until
    // there are three, so 1e-05 becomes 1e-005 and 1e+100 stays as it is. The forms for NAN and
    // INFINITY hold no 'e' and pass unchanged.
    if (const std::size_t e = form.find('e'); e != std::string::npos)
        while (form.size() - (e + 2) < 3) form.insert(e + 2, 1, '0');
    return form;
}

// Reals are formatted without the general conversion where that is safe; every value must still
// come out as the general conversion writes it: at powers of ten, where rounding carries into a
// new digit, at halves, and over the whole range.
TEST(CxmlFormatterTest, FormatsRealsExactlyAsTheGeneralConversion) {
    // Many of these lie next to a change of form. With six digits the switch to an exponent
    // depends on the rounded value: 999999.4 stays 999999, but 999999.5 is a tie that rounds to
    // even, carries to a seventh digit and becomes 1e+006.
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.5, 1e-4, 9.99995e-5, 9.9999e-5, 0.00099999949, 0.00099999951,
                                  0.1, 0.3, 9.999995, 9.9999949, 99999.95, 999999.4, 999999.5, 999999.6, 1e6, 123456.5,
                                  1234.565, 2.5, 0.000125, 1.0 / 3.0, 2.0 / 3.0, 622.2222, 4096.0, 100000.0, -0.015625,
                                  1e-5, std::nextafter(1e-4, 0.0), std::nextafter(1e6, 0.0), std::nextafter(0.1, 0.0),
                                  std::nextafter(1.0, 0.0), std::nextafter(10.0, 0.0), std::nextafter(0.001, 1.0), NAN,
                                  INFINITY, -INFINITY, 1e300, 5e-324,
                                  // exact halves at the seventh digit, which round to even
                                  123457.5, 123456.5, 12345.75, -12345.75, 12.34375, 0.01171875};
    // The fixed seed makes a failing run repeatable.
    std::mt19937_64 random(20240517);
    // Powers from 1e-6 to 1e7 reach past both ends of the plain notation, which runs from 1e-4 to
    // just under 1e6.
    std::uniform_real_distribution<double> exponent(-6.0, 7.0);
    std::uniform_int_distribution<int> hundredths(-100000000, 100000000);
    for (int i = 0; i < 200000; ++i) {
        values.push_back((i % 2 ? -1.0 : 1.0) * std::pow(10.0, exponent(random)));
        // Values with two decimals, up to a million either way.
        values.push_back(hundredths(random) / 100.0);
        // Values that print with fewer than six digits, and their neighbours.
        const double round = std::floor(std::pow(10.0, exponent(random)) * 1000.0) / 1000.0;
        values.push_back(round);
        values.push_back(std::nextafter(round, 0.0));
        values.push_back(std::nextafter(round, 1e9));
    }
    int wrong = 0;
    for (double value : values) {
        const std::string form = CxmlFormatter::FormatDouble(value, 0);
        // The count goes up on a mismatch only, since && stops before it otherwise. The first ten
        // are printed, so a broken formatter does not flood the log with hundreds of thousands of
        // lines. The hexadecimal form is added because neighbouring doubles look alike with six
        // digits.
        if (form != GeneralForm(value) && ++wrong <= 10)
            ADD_FAILURE() << "value " << GeneralForm(value) << " (" << std::hexfloat << value << std::defaultfloat
                          << ") written as " << form;
    }
    EXPECT_EQ(wrong, 0);
}

// Tabs and line ends in an attribute are written as references, since a reader turns raw ones into
// blanks. In text a line feed becomes CR LF, so a real carriage return has to be &#13; to stay
// distinct. U+00E9 fits ISO-8859-1 as one byte, U+65E5 becomes &#26085;, and the control character
// \x01, which XML 1.0 does not allow, is left out.
TEST(CxmlFormatterTest, EscapesMarkupAndEncodesBeyondLatin1) {
    CxmlDocument document;
    CxmlElement* root = document.NewRootElement("R");
    root->AddAttribute("n", "a&b<c>d\"e\tf\ng\rh \xC3\xA9 \xE6\x97\xA5");
    root->SetText("x<y>&z\r\nw ]]> \xC3\xA9\xE6\x97\xA5\x01");
    EXPECT_EQ(Written(document, false),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\r\n"
              "<R n=\"a&amp;b&lt;c&gt;d&quot;e&#9;f&#10;g&#13;h \xE9 &#26085;\">"
              "x&lt;y&gt;&amp;z&#13;\r\nw ]]&gt; \xE9&#26085;</R>\r\n");
}

// Markup passes through unchanged here, so the caller answers for its form. Line ends still become
// CR LF, and characters beyond Latin-1 still become references: U+0141 is &#321;.
TEST(CxmlFormatterTest, WritesCallerFormedTextWithoutEscaping) {
    std::ostringstream out;
    CxmlFormatter formatter(out, true);
    formatter.WriteText("<![CDATA[ab]]>\n1 2\xC5\x81");
    EXPECT_EQ(out.str(), "<![CDATA[ab]]>\r\n1 2&#321;");
    EXPECT_EQ(formatter.GetDepth(), 0);
}

// The bytes are a lone 0xFF, sequences cut short and a stray continuation byte. What replaces them
// is left open; the file must just be well-formed.
TEST(CxmlFormatterTest, InvalidUtf8StillGivesAWellFormedFile) {
    XmlScratch scratch;
    CxmlDocument document;
    CxmlElement* root = document.NewRootElement("R");
    root->AddAttribute("n", "\xFF\xC3(\xE6\x97");
    root->SetText("\x80\xF0\x9F");
    const std::string path = scratch.Path("bad.xml");
    ASSERT_TRUE(CxmlSaveDocument(path, document, true));
    EXPECT_TRUE(XmllintAccepts(path));
}

// A name cannot hold a character reference, so a name beyond Latin-1 has no ISO-8859-1 form.
// Leaving it out would lose data (for the root: everything) while reporting success; the save
// fails instead, says which name, and leaves the old file as it was.
TEST(CxmlSaveDocumentTest, ANameNoLatin1FileCanHoldFailsTheSaveAndKeepsTheOldFile) {
    struct Case {
        const char* what;
        const char* root;
        const char* child;      // null: none
        const char* attribute;  // on the child, or on the root when there is no child
        const char* message;
    };
    const Case cases[] = {
        {"root with U+FEFF", "CCS\xEF\xBB\xBF", nullptr, nullptr, "element name \"CCS\xEF\xBB\xBF\""},
        {"root with a Thai letter", "Q\xE0\xB8\xA6MC", nullptr, nullptr, "element name"},
        {"child element", "R", "\xE6\x97\xA5", nullptr, "element name \"\xE6\x97\xA5\""},
        {"attribute of the root", "R", nullptr, "\xE6\x97\xA5", "attribute name \"\xE6\x97\xA5\""},
        {"attribute of a child", "R", "C", "x\xC5\x81", "attribute name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmlScratch scratch;
        const std::string path = scratch.Write("p.qdm", "old contents");
        CxmlDocument document;
        CxmlElement* element = document.NewRootElement(c.root);
        element->AddAttribute("kept", "1");
        if (c.child) element = element->NewChild(c.child);
        if (c.attribute) element->AddAttribute(c.attribute, "2");
        std::string error;
        EXPECT_FALSE(CxmlSaveDocument(path, document, false, &error));
        // The message must name the offending element or attribute, so that a user can find it in
        // the document.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(ReadBytes(path), "old contents");
        // A single folder entry means that the refused save left no partial file beside the old
        // one.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Folder()), {}), 1);

        // The same document goes straight to a stream, without the save. The failure must show in
        // the stream's state and give the same error text, so callers that write to their own
        // streams can detect it too.
        std::ostringstream out;
        CxmlFormatter formatter(out, false);
        formatter.WriteHeader(document);
        EXPECT_TRUE(out.fail()) << "a stream writer sees the failure too";
        EXPECT_EQ(formatter.GetError(), error);
    }
}

TEST(CxmlSaveDocumentTest, NamesWithinLatin1AndUnwrittenElementsDoNotFailTheSave) {
    XmlScratch scratch;
    CxmlDocument document;
    CxmlElement* root = document.NewRootElement("R");
    // U+00EF lies within Latin-1, so the name is written with the single byte 0xEF.
    root->AddAttribute("na\xC3\xAFve", "2");
    root->NewChild("caf\xC3\xA9");
    // An element left out for being at its defaults writes no name, so its name cannot matter.
    auto omitted = std::make_unique<TypedElement>();
    omitted->omit = true;
    omitted->NewChild("\xE6\x97\xA5");
    root->AddChild(std::move(omitted));
    const std::string path = scratch.Path("names.xml");
    std::string error;
    ASSERT_TRUE(CxmlSaveDocument(path, document, false, &error)) << error;
    EXPECT_EQ(ReadBytes(path),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\r\n"
              "<R na\xEFve=\"2\">\r\n<caf\xE9/>\r\n</R>\r\n");
    EXPECT_TRUE(XmllintAccepts(path));
}

TEST(CxmlSaveDocumentTest, ReplacesTheFileWithTheWrittenForm) {
    XmlScratch scratch;
    CxmlDocument document;
    SampleDocument(document);
    const std::string path = scratch.Write("p.qdm", "old");
    std::string error;
    ASSERT_TRUE(CxmlSaveDocument(path, document, true, &error)) << error;
    // Compared with the stream form, so saving may add or change nothing on the way to disk.
    EXPECT_EQ(ReadBytes(path), Written(document, true));
    EXPECT_TRUE(XmllintAccepts(path));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Folder()), {}), 1)
        << "no temporary file is left behind";
}

TEST(CxmlSaveDocumentTest, AReplacedFileKeepsItsPermissions) {
    XmlScratch scratch;
    CxmlDocument document;
    SampleDocument(document);
    const std::string path = scratch.Write("private.qdm", "old");
    namespace fs = std::filesystem;
    // Owner-only access differs from the usual mode of a new file, so a replacement that did not
    // carry the old mode over would show here.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(CxmlSaveDocument(path, document, false));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(CxmlSaveDocumentTest, AFailedWriteKeepsTheOldFileAndReportsFailure) {
    XmlScratch scratch;
    const std::string path = scratch.Write("p.qdm", "old contents");
    CxmlDocument document;
    // 4096 characters are well over the limit of 1000 bytes set below.
    document.NewRootElement("R")->SetText(std::string(4096, 'x'));

    // A file size limit makes the write fail part-way, as a full disk would.
    signal(SIGXFSZ, SIG_IGN);
    // By default SIGXFSZ ends the process; once it is ignored, the write returns an error instead.
    // Lowering just the soft limit lets the old value be put back without privileges.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    std::string error;
    const bool saved = CxmlSaveDocument(path, document, false, &error);
    // The limit holds for the whole process, so it is restored before any check can fail and
    // before other files are written.
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadBytes(path), "old contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Folder()), {}), 1);
}

TEST(CxmlSaveDocumentTest, FailsInAFolderThatDoesNotExist) {
    XmlScratch scratch;
    CxmlDocument document;
    document.NewRootElement("R");
    std::string error;
    // The save does not create missing folders; it reports the failure.
    EXPECT_FALSE(CxmlSaveDocument(scratch.Path("missing/p.qdm"), document, false, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
