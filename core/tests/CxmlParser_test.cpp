/*
 * Checks the reading of files into document trees, from plain input to hostile input. The first
 * tests cover the tree itself, a round trip through the formatter, and the errors for broken
 * files. Next come the limits: file kinds that are refused, external entities that are not
 * fetched, and bounds on expansion, memory and nesting. The last tests replace the element
 * factory, then stress the reuse of elements and storage inside the reader with many tags of
 * different shapes. A failed parse must leave a message, and the tree read up to that point stays
 * in the document.
 */
#include "core/CxmlParser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/CxmlDocument.h"
#include "core/CxmlElement.h"
#include "core/CxmlFormatter.h"
#include "core/tests/XmlTestFiles.h"
#include "platform/tests/MvChildMemory.h"

namespace {

// Two trees are compared through their written form, which covers names, attributes, text and
// order in one string.
std::string CxmlParserWritten(const CxmlDocument& document) {
    std::ostringstream out;
    CxmlFormatter(out, true).WriteHeader(document);
    return out.str();
}

// The test framework builds a new fixture for each test, so the scratch folder is not shared
// between them.
class CxmlParserTest : public testing::Test {
protected:
    XmlScratch scratch;
};

TEST_F(CxmlParserTest, BuildsTheTreeWithAttributesInFileOrder) {
    const std::string path = scratch.Write("a.xml",
                                           "<?xml version=\"1.0\"?>\n"
                                           "<ROOT z=\"1\" a=\"&amp;&lt;&#10;\">\n"
                                           "  <A><B x='2'/></A>\n"
                                           "  text <![CDATA[<raw>]]>\n"
                                           "  <C/>\n"
                                           "</ROOT>\n");
    CxmlDocument document;
    CxmlParser parser;
    ASSERT_TRUE(parser.Parse(path, document)) << parser.GetErrorMessage();
    const CxmlElement* root = document.GetRootElement();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetAttributeCount(), 2u);
    EXPECT_EQ(root->GetAttribute(0).GetName(), "z");
    // The line feed survives because it was given as a reference.
    EXPECT_EQ(root->GetAttribute(1).GetValue(), "&<\n");
    ASSERT_EQ(root->GetChildCount(), 2u);
    EXPECT_EQ(root->GetChild(0)->GetName(), "A");
    EXPECT_EQ(root->GetChild(0)->GetChild(0)->GetAttribute(0).GetValue(), "2");
    // Text before, inside and after the CDATA section, and on both sides of C, is folded as one
    // run: the leading blanks go, and the line ends around C leave one trailing blank.
    EXPECT_EQ(root->GetText(), "text <raw> ");
    EXPECT_EQ(root->GetChild(0)->GetText(), "") << "indentation adds no text";
    EXPECT_TRUE(parser.GetErrorMessage().empty());
}

// Writing and reading again must lose nothing, including characters that change form on disk: some
// become single Latin-1 bytes, others references. The tab and line feed in the attribute come back
// because they are written as references.
TEST_F(CxmlParserTest, WrittenFilesReadBackToTheSameTree) {
    CxmlDocument original;
    CxmlElement* root = original.NewRootElement("ROOT");
    root->AddAttribute("name", "G\xC3\xA9rard \xE6\x97\xA5\xE6\x9C\xAC \"q\" <&> tab\there\nline");
    root->AddAttribute("empty", "");
    CxmlElement* child = root->NewChild("CHILD");
    child->SetText("a < b & c > d \xC5\x81\xC3\xBF");
    child->NewChild("LEAF")->AddAttribute("v", "1.5");
    root->NewChild("UNKNOWN-\xC3\xA9")->AddAttribute("x\xC3\xA9", "y");

    const std::string path = scratch.Path("round.xml");
    ASSERT_TRUE(CxmlSaveDocument(path, original, true));
    EXPECT_TRUE(XmllintAccepts(path));

    CxmlDocument reread;
    CxmlParser parser;
    ASSERT_TRUE(parser.Parse(path, reread)) << parser.GetErrorMessage();
    EXPECT_EQ(reread.GetRootElement()->GetAttribute(0).GetValue(), root->GetAttribute(0).GetValue());
    // An element with children and text comes back with the line end after its text folded to a blank.
    child->SetText(child->GetText() + " ");
    EXPECT_EQ(CxmlParserWritten(reread), CxmlParserWritten(original));
}

TEST_F(CxmlParserTest, FailsWithAMessageOnMissingEmptyAndIllFormedFiles) {
    struct Case {
        const char* name;
        const char* bytes;  // null: no file at all
        // The name of the root left in the document, or empty if there is none.
        const char* elementsKept;
    };
    // The point of failure decides what stays. "bad attribute" breaks inside the start tag, so A
    // is never made; "bad entity" breaks after that tag is complete, so A is kept.
    const Case cases[] = {
        {"missing", nullptr, ""},
        {"empty", "", ""},
        {"blanks", "  \n", ""},
        {"unclosed", "<A><B x=\"1\"/><C>", "A"},
        {"mismatched", "<A><B></A>", "A"},
        {"two roots", "<A/><B/>", "A"},
        {"bad attribute", "<A x=1/>", ""},
        {"bad entity", "<A>&nope;</A>", "A"},
        {"bad encoding", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><A>\xFF</A>", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.bytes ? scratch.Write("f.xml", c.bytes) : scratch.Path("none.xml");
        CxmlDocument document;
        CxmlParser parser;
        EXPECT_FALSE(parser.Parse(path, document));
        EXPECT_FALSE(parser.GetErrorMessage().empty());
        const CxmlElement* root = document.GetRootElement();
        EXPECT_EQ(root ? root->GetName() : "", c.elementsKept) << "elements read before the error stay";
    }
}

TEST_F(CxmlParserTest, ReadsOnlyRegularFilesAndReleasesEverythingOnEachFailure) {
    // Under the leak checker, every one of these must also give back all the parser took.
    scratch.Write("whole.xml", "<A><B x=\"1\"/></A>");
    scratch.Write("cut.xml", "<A><B x=\"1\"/></");
    scratch.Write("empty.xml", "");
    std::filesystem::create_directory(scratch.Path("folder.xml"));
    // Opening a pipe for reading normally waits for a writer, so the parser has to recognise it
    // without such a wait or this test would hang. In the same way /dev/zero never ends.
    ASSERT_EQ(::mkfifo(scratch.Path("pipe.xml").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
        const char* reason;  // in the message; null for a file that reads
        bool namesFile;      // the message names the path
    } cases[] = {
        {"a whole file", scratch.Path("whole.xml"), nullptr, false},
        {"a truncated file", scratch.Path("cut.xml"), "line 1", false},
        {"an empty file", scratch.Path("empty.xml"), "line 1", false},
        {"a directory", scratch.Path("folder.xml"), "it is a directory, not a file", true},
        {"a named pipe nobody writes to", scratch.Path("pipe.xml"), "it is a named pipe, not a file", true},
        {"a device", "/dev/zero", "it is a device, not a file", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CxmlDocument document;
        CxmlParser parser;
        // A null reason means that the file must read; any other case must fail with that reason
        // in its message.
        EXPECT_EQ(parser.Parse(c.path, document), c.reason == nullptr) << parser.GetErrorMessage();
        if (!c.reason) continue;
        EXPECT_NE(parser.GetErrorMessage().find(c.reason), std::string::npos) << parser.GetErrorMessage();
        if (c.namesFile) {
            EXPECT_NE(parser.GetErrorMessage().find(c.path), std::string::npos);
        }
    }
}

TEST_F(CxmlParserTest, ReadsNoOtherFileForADoctypeOrAnExternalEntity) {
    scratch.Write("secret.txt", "SECRET");
    // Reading this would make the parse fail.
    scratch.Write("types.dtd", "<!ELEMENT broken");
    // The DOCTYPE points outside the file in three ways: a type definition and two external
    // entities, one a local file and one a web address.
    const std::string path = scratch.Write("doc.xml",
                                           "<?xml version=\"1.0\"?>\n"
                                           "<!DOCTYPE A SYSTEM \"types.dtd\" [\n"
                                           "  <!ENTITY file SYSTEM \"secret.txt\">\n"
                                           "  <!ENTITY web SYSTEM \"http://127.0.0.1:9/x\">\n"
                                           "]>\n"
                                           "<A>[&file;][&web;]</A>\n");
    CxmlDocument document;
    CxmlParser parser;
    // The references are not an error: each expands to nothing and the parse goes on, which leaves
    // the two empty pairs of brackets.
    EXPECT_TRUE(parser.Parse(path, document)) << parser.GetErrorMessage();
    ASSERT_NE(document.GetRootElement(), nullptr);
    EXPECT_EQ(document.GetRootElement()->GetText(), "[][]");
}

// Each entity holds ten references to the one before it, so the length grows tenfold per level: e0
// is 10 characters, e1 is 100, and e9 would be 10,000,000,000 from a file of under a kilobyte.
TEST_F(CxmlParserTest, StopsNestedEntityExpansion) {
    std::string entities = "<!ENTITY e0 \"0123456789\">";
    for (int i = 1; i < 10; ++i) {
        entities += "<!ENTITY e" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) entities += "&e" + std::to_string(i - 1) + ";";
        entities += "\">";
    }
    const std::string path = scratch.Write("bomb.xml", "<!DOCTYPE A [" + entities + "]><A>&e9;</A>");
    CxmlDocument document;
    CxmlParser parser;
    EXPECT_FALSE(parser.Parse(path, document));
    EXPECT_NE(parser.GetErrorMessage().find("entity"), std::string::npos) << parser.GetErrorMessage();
    // The root exists even though the parse failed, since its start tag came before the expansion.
    // Its text must have stopped growing early.
    EXPECT_LT(document.GetRootElement()->GetText().size(), 1000000u);
}

// Within the count of expansions, one entity of 900 KB referenced 999 times asks for about a
// gigabyte of text (and far more as the parser's buffers and the tree's copies): the read is
// refused as soon as the text passes what a file of its size may hold, with the parser and the
// tree well within 200 MB. Measured in a child process, whose peak size the kernel keeps.
TEST_F(CxmlParserTest, EntitiesThatExpandFarBeyondTheFileAreRefusedAtOnce) {
    // The entity is 900 * 1024 = 921,600 bytes, so 999 references make 920,678,400 bytes of text.
    const std::string entity = "<!DOCTYPE A [<!ENTITY big \"" + std::string(900 * 1024, 'x') + "\">]>";
    std::string references;
    for (int i = 0; i < 999; ++i) references += "&big;";
    std::string elements;
    for (int i = 0; i < 999; ++i) elements += "<B v=\"&big;\"/>";
    const struct {
        const char* name;
        std::string document;
    } cases[] = {
        {"in one attribute", entity + "<A v=\"" + references + "\"/>"},
        {"in the text", entity + "<A>" + references + "</A>"},
        {"in an attribute of many elements", entity + "<A>" + elements + "</A>"},
        {"as a default value of an attribute", "<!DOCTYPE A [<!ATTLIST B v CDATA \"" + std::string(900 * 1024, 'x') +
                                                   "\">]><A>" +
                                                   [] {
                                                       // A default value is supplied for every B that lacks
                                                       // the attribute, without a single entity reference
                                                       // in the file, so a count of expansions alone would
                                                       // not notice it. 100,000 elements at 921,600 bytes
                                                       // each come to about 92 GB.
                                                       std::string many;
                                                       for (int i = 0; i < 100000; ++i) many += "<B/>";
                                                       return many;
                                                   }() +
                                                   "</A>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.Write("amplified.xml", c.document);
        const MvChildPeak peak = MvRunInChild(
            [&] {
                // The document and parser are created inside the child, so their memory counts
                // towards its growth and none of it stays in the test process.
                CxmlDocument document;
                CxmlParser parser;
                const bool read = parser.Parse(path, document);
                const bool told = parser.GetErrorMessage().find("expand it beyond what a file of") != std::string::npos;
                return read ? 1 : told ? 0 : 2;
            },
            int64_t{1} << 30);
        EXPECT_FALSE(peak.stopped) << "grew past a gigabyte";
        EXPECT_EQ(peak.status, 0) << "1: read whole, 2: refused without saying why";
        // A negative growth would pass the upper bound below, so it is ruled out first.
        EXPECT_GE(peak.growth, 0) << "not measured";
        EXPECT_LT(peak.growth, int64_t{200} << 20);
    }
}

// Each round holds two references that yield one byte for the ampersand and two for U+00E9 in
// UTF-8, so 5000 rounds give 15,000 bytes. The same string is used in the attribute and in the
// text, which makes 20,000 references in one small file that must still read.
TEST_F(CxmlParserTest, CharacterReferencesDoNotCountAsEntityExpansions) {
    std::string many;
    for (int i = 0; i < 5000; ++i) many += "&amp;&#233;";
    CxmlDocument document;
    CxmlParser parser;
    ASSERT_TRUE(parser.Parse(scratch.Write("refs.xml", "<A n=\"" + many + "\">" + many + "</A>"), document))
        << parser.GetErrorMessage();
    EXPECT_EQ(document.GetRootElement()->GetText().size(), 15000u);
}

TEST_F(CxmlParserTest, RefusesElementsNestedTooDeeply) {
    std::string deep;
    // The <= makes kMaxDepth + 1 nested elements, one more than allowed.
    for (std::size_t i = 0; i <= CxmlParser::kMaxDepth; ++i) deep += "<a>";
    for (std::size_t i = 0; i <= CxmlParser::kMaxDepth; ++i) deep += "</a>";
    const std::string path = scratch.Write("deep.xml", deep);
    CxmlDocument document;
    CxmlParser parser;
    EXPECT_FALSE(parser.Parse(path, document));
    EXPECT_FALSE(parser.GetErrorMessage().empty());

    // Three characters go from the front, one "<a>", and four from the end, one "</a>", hence the
    // 7. That leaves exactly kMaxDepth levels.
    deep = deep.substr(3, deep.size() - 7);  // one level less is fine
    CxmlDocument fits;
    EXPECT_TRUE(parser.Parse(scratch.Write("fits.xml", deep), fits)) << parser.GetErrorMessage();
}

// A blank written as &#32; folds like a plain one, and the cuts at the other references neither
// add nor lose blanks.
TEST_F(CxmlParserTest, TextSplitAtReferencesFoldsAsOnePiece) {
    const std::string path = scratch.Write("t.xml", "<A>  one &amp; two&#32;three  &lt;four&gt;</A>");
    CxmlDocument document;
    ASSERT_TRUE(CxmlParser().Parse(path, document));
    EXPECT_EQ(document.GetRootElement()->GetText(), "one & two three <four>");
}

// A factory that drops one tag with everything inside it and counts the messages it is given.
class DroppingParser : public CxmlParser {
public:
    // Returning null tells the reader to skip the tag; other tags go on to the base factory.
    CxmlElement* CreateElement(std::unique_ptr<CxmlElement>& element, CxmlElement* parent) override {
        if (element->GetName() == "DROP") return nullptr;
        return CxmlParser::CreateElement(element, parent);
    }
    // Each report overwrites the one before. Nothing resets these fields, so after a later good
    // parse they still hold the old error.
    void OnFatalError(std::uint64_t line, const std::string& message) override {
        lastLine = line;
        lastMessage = message;
    }
    std::uint64_t lastLine = 0;
    std::string lastMessage;
};

// B is inside DROP and disappears without the factory refusing it by name. The text around DROP
// and C joins to "ab", with no blank put in where the elements stood.
TEST_F(CxmlParserTest, ADroppedElementTakesItsSubtreeAndTextAlong) {
    const std::string path = scratch.Write("d.xml", "<A>a<DROP>gone<B/></DROP><C/>b</A>");
    CxmlDocument document;
    DroppingParser parser;
    ASSERT_TRUE(parser.Parse(path, document));
    const CxmlElement* root = document.GetRootElement();
    ASSERT_EQ(root->GetChildCount(), 1u);
    EXPECT_EQ(root->GetChild(0)->GetName(), "C");
    EXPECT_EQ(root->GetText(), "ab");
}

TEST_F(CxmlParserTest, AParserCanBeReusedAndReportsLinesToItsHooks) {
    DroppingParser parser;
    CxmlDocument broken;
    EXPECT_FALSE(parser.Parse(scratch.Write("bad.xml", "<A>\n\n<B></A>"), broken));
    EXPECT_EQ(parser.lastLine, 3u);
    EXPECT_FALSE(parser.lastMessage.empty());
    // The hook gets the line as a number and the bare message, without the label "Message:".
    EXPECT_EQ(parser.lastMessage.find("Message:"), std::string::npos);
    EXPECT_NE(parser.GetErrorMessage().find("line 3"), std::string::npos) << parser.GetErrorMessage();

    CxmlDocument good;
    EXPECT_TRUE(parser.Parse(scratch.Write("good.xml", "<A><B/></A>"), good));
    // A successful parse clears the message of the failed one before it.
    EXPECT_TRUE(parser.GetErrorMessage().empty());
    EXPECT_EQ(good.GetRootElement()->GetChild(0)->GetName(), "B");
}

// The parser gives UTF-8 whatever the file's encoding: the Latin-1 byte 0xE9 becomes the two bytes
// C3 A9, and &#321; becomes C5 81. The CR LF and tab around B add no text.
TEST_F(CxmlParserTest, ReadsCrlfAndLatin1Files) {
    const std::string path = scratch.Write("w.xml",
                                           "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\r\n"
                                           "<A n=\"G\xE9rard &#321;\">\r\n\t<B/>\r\n</A>\r\n");
    CxmlDocument document;
    ASSERT_TRUE(CxmlParser().Parse(path, document));
    EXPECT_EQ(document.GetRootElement()->GetAttribute(0).GetValue(), "G\xC3\xA9rard \xC5\x81");
    EXPECT_EQ(document.GetRootElement()->GetText(), "");
}

// A factory that makes its own element for "T" (remembering what the generic one carried), puts
// an element of another kind in the generic one's place for "R", and keeps every other tag as the
// generic element itself.
class MixedParser : public CxmlParser {
public:
    // A separate type, so that dynamic_cast can tell whether this object was ever handed on as a
    // generic element.
    struct Replacement : CxmlElement {
        Replacement() : CxmlElement("replacement") {}
    };
    CxmlElement* CreateElement(std::unique_ptr<CxmlElement>& element, CxmlElement* parent) override {
        // The generic element is read but not taken: it stays with the reader, its attributes
        // still in it. The new child hangs on parent, so T and R may occur only below the root.
        if (element->GetName() == "T") {
            std::string seen;
            for (std::size_t i = 0; i < element->GetAttributeCount(); ++i)
                seen += element->GetAttribute(i).GetName() + "=" + element->GetAttribute(i).GetValue() + ";";
            typedSeen.push_back(seen);
            return parent->NewChild("OWN");
        }
        if (element->GetName() == "R") {
            // The assignment destroys the generic element and leaves an object of another type in
            // the reader's pointer.
            element = std::make_unique<Replacement>();
            return parent->NewChild("OWN");
        }
        return CxmlParser::CreateElement(element, parent);
    }
    std::vector<std::string> typedSeen;
};

// The reader builds every start tag in one generic element that it reuses whenever the factory
// did not take it: no tag may see another tag's attributes, children or text, and an element the
// factory put in its place is never reused as a generic one.
TEST_F(CxmlParserTest, EveryStartTagCarriesOnlyItsOwnAttributes) {
    const std::string longValue(300, 'v');
    // The order of the tags matters. The first G follows a T that was not taken, so leftover
    // attributes or "in T" would show in it. The second G follows R, so a reused Replacement would
    // show there. The last T and G have no attributes and come after a G with three.
    const std::string path = scratch.Write("m.xml",
                                           "<A a=\"1\" b=\"2\">text<T x=\"1\" y=\"2\" z=\"3\">in T</T><G/><R q=\"1\"/>"
                                           "<G k=\"" +
                                               longValue + "\" n=\"G\xC3\xA9rard &#321;\" m=\"\"/><T/><G/></A>");
    CxmlDocument document;
    MixedParser parser;
    ASSERT_TRUE(parser.Parse(path, document)) << parser.GetErrorMessage();
    // The second entry is empty because the second T has no attributes of its own.
    EXPECT_EQ(parser.typedSeen, (std::vector<std::string>{"x=1;y=2;z=3;", ""}));
    const CxmlElement* root = document.GetRootElement();
    ASSERT_EQ(root->GetChildCount(), 6u);
    EXPECT_EQ(root->GetAttributeCount(), 2u);
    EXPECT_EQ(root->GetText(), "text");
    // The six children alternate: the factory's OWN elements at 0, 2 and 4, the generic ones at 1,
    // 3 and 5. Only the middle G has attributes.
    const std::size_t generics[] = {1, 3, 5};
    const std::size_t attributeCounts[] = {0, 3, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        const CxmlElement* g = root->GetChild(generics[i]);
        SCOPED_TRACE(generics[i]);
        EXPECT_EQ(g->GetName(), "G");
        EXPECT_EQ(dynamic_cast<const MixedParser::Replacement*>(g), nullptr);
        EXPECT_EQ(g->GetAttributeCount(), attributeCounts[i]);
        EXPECT_EQ(g->GetChildCount(), 0u);
        EXPECT_EQ(g->GetText(), "");
    }
    const CxmlElement* full = root->GetChild(3);
    EXPECT_EQ(full->GetAttribute(0).GetValue(), longValue);
    EXPECT_EQ(full->GetAttribute(1).GetName(), "n");
    EXPECT_EQ(full->GetAttribute(1).GetValue(), "G\xC3\xA9rard \xC5\x81");
    EXPECT_EQ(full->GetAttribute(2).GetValue(), "");
}

// Many siblings, names of many lengths and values from a few bytes to megabytes: the reader's
// storage for the parser library reuses what the library gives back, which must never hand out
// a block still in use.
TEST_F(CxmlParserTest, AnElementWithManyChildrenOfEveryNameLengthKeepsEachOne) {
    constexpr int kChildren = 60000;
    // Names run from 1 to 40 characters: i = 27 gives "N" followed by 27 times 'b'.
    const auto tag = [](int i) { return "N" + std::string(static_cast<std::size_t>(i % 40), 'a' + i % 26); };
    const auto value = [](int i) {
        // Most values have 0 to 49 letters, but one in a thousand has 3000 + i: i = 7 gives 3007
        // letters and i = 59007 gives 62,007. The number at the end makes each value unique, so a
        // block handed out twice shows up as a wrong value.
        const std::size_t length =
            i % 1000 == 7 ? 3000 + static_cast<std::size_t>(i) : static_cast<std::size_t>(i % 50);
        return std::string(length, 'a' + i % 26) + std::to_string(i);
    };
    // 3,145,728 bytes in a single value, after all the small ones.
    const std::string huge(3 << 20, 'h');
    std::string text = "<ROOT>";
    for (int i = 0; i < kChildren; ++i)
        text += "<" + tag(i) + " v=\"" + value(i) + "\"><I w=\"" + std::to_string(i) + "\"/></" + tag(i) + ">";
    text += "<BIG v=\"" + huge + "\"/></ROOT>";
    const std::string path = scratch.Write("many.xml", text);

    CxmlDocument document;
    CxmlParser parser;
    ASSERT_TRUE(parser.Parse(path, document)) << parser.GetErrorMessage();
    const CxmlElement* root = document.GetRootElement();
    ASSERT_EQ(root->GetChildCount(), static_cast<std::size_t>(kChildren) + 1);
    for (int i = 0; i < kChildren; ++i) {
        const CxmlElement* child = root->GetChild(static_cast<std::size_t>(i));
        // ASSERT stops at the first wrong child, since one corrupted block could make thousands of
        // later checks fail.
        ASSERT_EQ(child->GetName(), tag(i)) << i;
        ASSERT_EQ(child->GetAttribute(0).GetValue(), value(i)) << i;
        ASSERT_EQ(child->GetChildCount(), 1u) << i;
        ASSERT_EQ(child->GetChild(0)->GetAttribute(0).GetValue(), std::to_string(i)) << i;
    }
    // BIG was added last, so its index is kChildren.
    EXPECT_EQ(root->GetChild(kChildren)->GetAttribute(0).GetValue(), huge);
}

// Found by fuzzing: a root whose name holds U+FEFF reads, but no ISO-8859-1 file can hold that
// name, so its save must fail rather than write a file without a root.
TEST_F(CxmlParserTest, AReadRootWhoseNameNoFileCanHoldIsNotSavedAsAnEmptyFile) {
    CxmlDocument document;
    CxmlParser parser;
    // The leading instruction is not an XML declaration and names no encoding, so the file is read
    // as UTF-8 and the three bytes at the end of the root's name are U+FEFF.
    ASSERT_TRUE(parser.Parse(scratch.Write("in.xml", "<?xmdf veriso\"?><CCSCCCCCCCCCCCCCCCC\xEF\xBB\xBF/>"), document))
        << parser.GetErrorMessage();
    const std::string path = scratch.Write("out.xml", "old contents");
    std::string error;
    EXPECT_FALSE(CxmlSaveDocument(path, document, true, &error));
    EXPECT_NE(error.find("CCSCCCCCCCCCCCCCCCC\xEF\xBB\xBF"), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(path), "old contents");
}

}  // namespace
