/*
 * Puts whole files through the parser and checks the object tree that results, the text written
 * from it and the errors reported. The fixture writes bytes to a scratch file, parses that file
 * into a document and keeps the error message for the test. The first tests use the format's own
 * tag table, including one project that holds every tag and must be written back with nothing
 * lost. Others use a small table of test classes, which shows how an element is made, joined to
 * its parent and registered without depending on the real classes. The remaining ones cover limits
 * on range lists, the id registry and a save that has to fail.
 */
#include "qdml/CqdmlParser.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "core/CxmlFormatter.h"
#include "core/tests/XmlTestFiles.h"
#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlMesh.h"
#include "qdml/CqdmlProject.h"
#include "qdml/QdmlTagTable.h"

namespace {

// Despite its name, WriteHeader writes the root and everything below it after the XML declaration,
// so the result is the complete text of the file.
std::string Written(const CxmlDocument& document, bool indent) {
    std::ostringstream out;
    CxmlFormatter(out, indent).WriteHeader(document);
    return out.str();
}

class CqdmlParserTest : public testing::Test {
protected:
    // Writes the bytes under a fixed name and parses them with a new parser, so calls in a loop do
    // not share parser state. The message is copied into the fixture because the parser ends with
    // this call; after a successful read it is empty.
    bool Read(const std::string& bytes, CqdmlDocument& document) {
        CqdmlParser parser;
        const bool ok = parser.Parse(scratch.Write("f.qdm", bytes), document);
        message = parser.GetErrorMessage();
        return ok;
    }
    XmlScratch scratch;
    std::string message;
};

// A project in the system's own file form using every tag of the format, with attributes and
// elements the format does not know mixed in. Reading and writing it must give the same bytes, so
// it holds every attribute that its element's class writes.
const char* const kEveryTag =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\r\n"
    "<QDML v=\"1.1.1\" app=\"Quandor\" path=\"/p/x.qdm\" wrs=\"7\" extra=\"e\">\r\n"
    "\t<L i=\"1\" n=\"corner\">\r\n"
    "\t\t<P x=\"1\" y=\"2\" z=\"3\"/>\r\n"
    "\t\t<C r=\"1\" g=\"2\" b=\"3\"/>\r\n"
    "\t</L>\r\n"
    "\t<RSYS i=\"7\">\r\n"
    "\t\t<RDST l1=\"1\" l2=\"2\"/>\r\n"
    "\t\t<RAXIS a=\"x\" l1=\"1\"/>\r\n"
    "\t</RSYS>\r\n"
    "\t<PREL a=\"z\"/>\r\n"
    "\t<FREL>\r\n"
    "\t\t<TRNG t=\"0\"/>\r\n"
    "\t</FREL>\r\n"
    "\t<CINF i=\"2\" sw=\"0\" sh=\"0\"/>\r\n"
    "\t<SHOT i=\"3\" w=\"0\" h=\"0\" mystery=\"m\">\r\n"
    "\t\t<TRNG t=\"0\"/>\r\n"
    "\t\t<IPLN>\r\n"
    "\t\t\t<IFRM>\r\n"
    "\t\t\t\t<M i=\"9\" x=\"0\" y=\"0\">\r\n"
    "\t\t\t\t\t<TKP>\r\n"
    "\t\t\t\t\t\t<RECT l=\"0\" r=\"0\" t=\"0\" b=\"0\"/>\r\n"
    "\t\t\t\t\t</TKP>\r\n"
    "\t\t\t\t\t<TKA>\r\n"
    "\t\t\t\t\t\t<RECT l=\"0\" r=\"0\" t=\"0\" b=\"0\"/>\r\n"
    "\t\t\t\t\t</TKA>\r\n"
    "\t\t\t\t</M>\r\n"
    "\t\t\t\t<MASK>\r\n"
    "\t\t\t\t\t<P x=\"0\" y=\"0\" z=\"0\"/>\r\n"
    "\t\t\t\t</MASK>\r\n"
    "\t\t\t</IFRM>\r\n"
    "\t\t\t<LUT b=\"1\">\r\n\t\t\t  0   1   2 \r\n\t\t\t</LUT>\r\n"
    "\t\t</IPLN>\r\n"
    "\t\t<CFRM fovx=\"0\">\r\n"
    "\t\t\t<T x=\"1\"/>\r\n"
    "\t\t\t<R y=\"1\"/>\r\n"
    "\t\t</CFRM>\r\n"
    "\t\t<FUTURE kind=\"new\">\r\n"
    "\t\t\t<FUTURECHILD/>\r\n"
    "\t\t</FUTURE>\r\n"
    "\t</SHOT>\r\n"
    "\t<MOSAIC>\r\n"
    "\t\t<CFRM fovx=\"0\"/>\r\n"
    "\t\t<STITCH s1=\"0\"/>\r\n"
    "\t\t<PAN pf=\"cyl\"/>\r\n"
    "\t</MOSAIC>\r\n"
    "\t<MTL i=\"4\">\r\n"
    "\t\t<C r=\"0\" g=\"0\" b=\"0\"/>\r\n"
    "\t\t<MAP img=\"\"/>\r\n"
    "\t</MTL>\r\n"
    "\t<SOBJ n=\"o\">\r\n"
    "\t\t<SOBJ/>\r\n"
    "\t\t<MESH>\r\n"
    "\t\t\t<V x=\"0\" y=\"0\" z=\"0\"/>\r\n"
    "\t\t\t<TC u=\"0\" v=\"0\"/>\r\n"
    "\t\t\t<F v=\"0 1 2\"/>\r\n"
    "\t\t\t<SE v=\"0 1\"/>\r\n"
    "\t\t\t<MG m=\"0\" f=\"0\"/>\r\n"
    "\t\t</MESH>\r\n"
    "\t\t<XF>\r\n"
    "\t\t\t<T x=\"1\"/>\r\n"
    "\t\t\t<R z=\"1\"/>\r\n"
    "\t\t\t<RP x=\"1\"/>\r\n"
    "\t\t\t<RPC x=\"1\"/>\r\n"
    "\t\t\t<RA x=\"1\"/>\r\n"
    "\t\t\t<S x=\"2\"/>\r\n"
    "\t\t\t<SP x=\"1\"/>\r\n"
    "\t\t\t<SPC x=\"1\"/>\r\n"
    "\t\t</XF>\r\n"
    "\t</SOBJ>\r\n"
    "\t<PREFS>\r\n"
    "\t\t<VINT n=\"a\" v=\"1\"/>\r\n"
    "\t\t<VBOOL n=\"b\" v=\"1\"/>\r\n"
    "\t\t<VREAL n=\"c\" v=\"1.5\"/>\r\n"
    "\t\t<VSTR n=\"d\" v=\"x\"/>\r\n"
    "\t\t<VCLR n=\"e\" r=\"1\" g=\"2\" b=\"3\"/>\r\n"
    "\t\t<VBLOB n=\"f\" s=\"3\"><![CDATA[AAEC]]></VBLOB>\r\n"
    "\t</PREFS>\r\n"
    "</QDML>\r\n";

TEST_F(CqdmlParserTest, EveryTagAndEveryUnknownPieceIsWrittenBackInPlace) {
    CqdmlDocument document;
    ASSERT_TRUE(Read(kEveryTag, document)) << message;
    ASSERT_NE(document.GetProject(), nullptr);
    // Starts from the input itself, so any attribute, element or order that changes on the way
    // shows up as a difference.
    std::string expected = kEveryTag;
    // The one text the writer forms itself: a byte block's base64 stands in a CDATA section of
    // its own lines, at the element's indentation.
    const std::string cdata = "<![CDATA[AAEC]]>";
    expected.replace(expected.find(cdata), cdata.size(), "\r\n\t\t<![CDATA[\r\n\t\tAAEC\r\n\t\t]]>\r\n\t\t");
    // Needs the indented form, since the input is laid out with tabs.
    EXPECT_EQ(Written(document, true), expected);

    // Saves to a real file as well and has xmllint read it, so that the output is judged by a
    // parser other than the project's own.
    const std::string file = scratch.Path("again.qdm");
    ASSERT_TRUE(CxmlSaveDocument(file, document, true));
    EXPECT_TRUE(XmllintAccepts(file));
}

TEST_F(CqdmlParserTest, TheTagTableHoldsEachOfTheFormatsTagsOnce) {
    std::set<std::string> tags;
    for (const QdmlTagRow& row : QdmlTagTable()) tags.insert(row.tag);
    // A set drops duplicates, so equal sizes mean that no tag has two rows.
    EXPECT_EQ(tags.size(), QdmlTagTable().size());
    // A fixed count makes the test fail when a tag is added or removed; it must then change
    // together with the table.
    EXPECT_EQ(tags.size(), 49u);
    for (const char* tag : {"QDML", "SHOT", "VBLOB", "SPC", "RECT"}) EXPECT_NE(QdmlFindTag(tag), nullptr) << tag;
    // Lookup needs the whole tag in its exact case: neither an empty name nor one that merely
    // starts with a known tag may match.
    for (const char* tag : {"shot", "Shot", "", "SHOTS"}) EXPECT_EQ(QdmlFindTag(tag), nullptr) << tag;
}

// Any element may be the top one, and the read still succeeds. Only a "QDML" root gives a project,
// so code using GetProject has to expect null even after a parse that returned true.
TEST_F(CqdmlParserTest, AnotherTopElementBecomesTheRootWithoutAProject) {
    CqdmlDocument document;
    ASSERT_TRUE(Read("<SHOT i=\"3\"/>", document)) << message;
    ASSERT_NE(document.GetRootElement(), nullptr);
    EXPECT_EQ(document.GetRootElement()->GetName(), "SHOT");
    EXPECT_EQ(document.GetProject(), nullptr);
}

// The inner project gets its class and its typed path, but must not replace the outer one as the
// document's project.
TEST_F(CqdmlParserTest, AProjectInsideTheRootIsAChildNotTheDocumentsProject) {
    CqdmlDocument document;
    ASSERT_TRUE(Read("<QDML path=\"outer\"><QDML path=\"inner\" z=\"1\"/></QDML>", document)) << message;
    const CqdmlProject* outer = document.GetProject();
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->GetPath(), "outer");
    ASSERT_EQ(outer->GetChildCount(), 1u);
    const auto* inner = dynamic_cast<const CqdmlProject*>(outer->GetChild(0));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetPath(), "inner");
    // Only "z" is counted: "path" went into the typed field and is not held a second time among
    // the generic attributes.
    EXPECT_EQ(inner->GetAttributeCount(), 1u) << "unknown attributes of the inner project are kept";
}

// Attributes keep the order of the file, so "b" comes before "a", and a run of blanks in the text
// becomes one. The "SHOT" inside keeps its tag and place.
TEST_F(CqdmlParserTest, AnUnknownElementKeepsItsAttributesTextAndChildren) {
    CqdmlDocument document;
    ASSERT_TRUE(Read("<QDML><NEW b=\"2\" a=\"1\">some   text<SHOT i=\"5\"/></NEW></QDML>", document)) << message;
    const CxmlElement* unknown = document.GetProject()->GetChild(0);
    EXPECT_EQ(unknown->GetName(), "NEW");
    EXPECT_EQ(unknown->GetAttribute(0).GetName(), "b");
    EXPECT_EQ(unknown->GetText(), "some text");
    EXPECT_EQ(unknown->GetChild(0)->GetName(), "SHOT");
    EXPECT_EQ(document.GetProject()->GetShotCount(), 0u) << "a shot under another parent is no project shot";
}

TEST_F(CqdmlParserTest, BadFilesFailWithAMessage) {
    const struct {
        const char* name;
        const char* bytes;
    } cases[] = {{"empty", ""}, {"ill-formed", "<QDML><SHOT></QDML>"}, {"text only", "QDML"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CqdmlDocument document;
        EXPECT_FALSE(Read(c.bytes, document));
        EXPECT_FALSE(message.empty());
    }
    // Read always creates its file first, so the missing file needs a parser of its own and a path
    // to which nothing was written.
    CqdmlDocument document;
    CqdmlParser parser;
    EXPECT_FALSE(parser.Parse(scratch.Path("missing.qdm"), document));
    EXPECT_FALSE(parser.GetErrorMessage().empty());
}

// A face's vertex list may be given as ranges ("1-1100000" for a mesh of that many vertices). A
// mesh that large is read whole; ranges asking for more than a document may hold, in one list or
// in many together, refuse the document and name the element, so that a list read empty is never
// saved back empty. The read stops there, before the lists fill memory.
TEST_F(CqdmlParserTest, RangeListsAreReadWholeOrRefuseTheDocument) {
    // Taken from the parser's own limit, so the inputs and the expected message follow it. One row
    // below expects 1 << 24 values for a face of exactly this size, and so ties the limit to
    // 16777216.
    const std::string kBudget = std::to_string(CxmlTranscoder::kMaxDocumentRangeValues);
    // Builds the whole message, so the test checks that the refusal names both the element and the
    // attribute.
    const auto refused = [&](const char* element, const char* attribute) {
        return "element " + std::string(element) + ": its \"" + attribute +
               "\" list cannot be read: the document's lists ask for more than " + kBudget + " values";
    };
    std::string manyFaces;
    // Each face alone is well within the limit, but the limit counts for the document. Sixteen
    // faces of 1048576 values make exactly 16777216, which is still allowed, and the seventeenth
    // goes past it.
    for (int i = 0; i < 40; ++i) manyFaces += "<F v=\"1-1048576\"/>";
    const struct {
        const char* name;
        std::string content;
        std::size_t faceValues;  // of the first face
        std::string error;       // empty: read
    } cases[] = {
        {"a face of 1100000 vertices", "<MESH><F v=\"1-1100000\"/></MESH>", 1100000, ""},
        {"a face as large as a document may hold", "<MESH><F v=\"1-" + kBudget + "\"/></MESH>", 1u << 24, ""},
        {"a face larger than a document may hold", "<MESH><F v=\"0 1-" + kBudget + "0\"/></MESH>", 0,
         refused("F", "v")},
        {"many faces that together ask for too much", "<MESH>" + manyFaces + "</MESH>", 1048576, refused("F", "v")},
        {"a mosaic of two billion shots", "<MOSAIC sl=\"1-2000000000\"/>", 0, refused("MOSAIC", "sl")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CqdmlDocument document;
        // The shot placed after the content is a marker for how far the read went: it is found
        // only when nothing before it was refused.
        const bool read = Read("<QDML>" + c.content + "<SHOT i=\"5\"/></QDML>", document);
        EXPECT_EQ(read, c.error.empty());
        EXPECT_EQ(message, c.error);
        // The read stops at the element refused.
        EXPECT_EQ(document.GetProject()->GetShotCount(), c.error.empty() ? 1u : 0u);
        // The project and the elements read so far remain in the document even when the parse
        // returns false, so they can be inspected here.
        const CxmlElement* first = document.GetProject()->GetChild(0);
        // Leaves out the mosaic row, which has no faces. For the other rows every child of the
        // mesh is an "F", and the unchecked cast in the loop relies on that.
        if (first->GetName() != "MESH") continue;
        std::size_t total = 0;
        for (std::size_t i = 0; i < first->GetChildCount(); ++i)
            total += static_cast<const CqdmlFace*>(first->GetChild(i))->GetVertexIndexCount();
        // Adds up what was really stored, to show that the lists did not grow far past the limit
        // before the refusal. The margin allows each face one value beyond what the limit counts.
        EXPECT_LE(total, CxmlTranscoder::kMaxDocumentRangeValues + first->GetChildCount());
        const auto* face = dynamic_cast<const CqdmlFace*>(first->GetChild(0));
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->GetVertexIndexCount(), c.faceValues);
        if (c.faceValues > 0) {
            // A range gives its lower end, then its upper end, then counts down. For "1-1100000"
            // that is 1, 1100000, 1099999 and so on to 2, so the last entry is 2 whatever the
            // upper end.
            EXPECT_EQ(face->GetVertexIndex(face->GetVertexIndexCount() - 1), 2);
        }
    }
}

struct Registered {};

// Id 0 is an id like any other, and registering 7 again leaves it alone. The registry only points
// to elements and does not own them: the ones here live on the stack.
TEST(QdmlIdRegistryTest, TheLastElementRegisteredUnderAnIdWins) {
    Registered first, second;
    QdmlIdRegistry<Registered> registry;
    registry.Register(7, &first);
    registry.Register(0, &first);
    registry.Register(7, &second);
    EXPECT_EQ(registry.Find(7), &second);
    EXPECT_EQ(registry.Find(0), &first);
    EXPECT_EQ(registry.Find(8), nullptr);
    // After Clear nothing can be found, so no pointer to an element of an earlier read can be
    // handed out.
    registry.Clear();
    EXPECT_EQ(registry.Find(7), nullptr);
}

}  // namespace

namespace {

// A small tag table of test classes, so the factory's rules for typed elements can be seen before
// (and independently of) the format's own classes.
class CqdmlTestItem : public CqdmlElementT<CqdmlTestItem> {
public:
    // The id has no initial value of its own, so the constructor has to set the fields to the
    // defaults in the table. An item read without "i" relies on this to be written without one.
    CqdmlTestItem() : CqdmlElementT("ITEM") { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlTestItem>& Attributes() {
        using A = QdmlAttribute<CqdmlTestItem>;
        // Each entry ties an attribute's name to a member, its default and the rule for writing
        // it; reading and writing both go by this table. The order of the entries is the order in
        // the written tag.
        static const QdmlAttributeTable<CqdmlTestItem> table{
            A::Unsigned("i", &CqdmlTestItem::id, 0, QdmlWritten::WhenNotDefault),
            A::String("n", &CqdmlTestItem::name, "", QdmlWritten::WhenNotDefault),
        };
        return table;
    }
    std::uint32_t GetId() const { return id; }
    std::uint32_t id;
    std::string name;
};

class CqdmlTestOwner : public CqdmlElementT<CqdmlTestOwner> {
public:
    CqdmlTestOwner() : CqdmlElementT("OWNER") { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlTestOwner>& Attributes() {
        // No entries: an owner has no typed attributes and serves only to hold items.
        static const QdmlAttributeTable<CqdmlTestOwner> none;
        return none;
    }
    // The owner is passed along so that the new item becomes its child and at the same time an
    // entry of the typed list; both must refer to the same object.
    CqdmlTestItem* NewItem() { return items.New(*this); }
    QdmlChildList<CqdmlTestItem> items;
};

// Notes each registration in the order it happens, duplicates included. The pointers are valid
// only as long as the document that was parsed, and the list is shared by the whole file, so a
// test that checks it has to clear it first.
std::vector<std::pair<std::uint32_t, const CqdmlElement*>> registered;

void RecordId(CqdmlDocument&, CqdmlElement& element) {
    // The cast is unchecked and holds because this function stands only in the "ITEM" row. The id
    // is already read when it is called, otherwise each entry would show the default.
    registered.emplace_back(static_cast<CqdmlTestItem&>(element).GetId(), &element);
}

// Each row gives the tag, the function that makes the element, the parents that adopt it into a
// typed list and the function that registers its id, or null for none. "ITEM" names only "OWNER",
// so under any other parent it is made with its class but stays a plain child.
const QdmlTagRow kTestRows[] = {
    {"QDML", QdmlMake<CqdmlProject>, {}, nullptr},
    {"OWNER", QdmlMake<CqdmlTestOwner>, {}, nullptr},
    {"ITEM",
     QdmlMake<CqdmlTestItem>,
     {{{"OWNER", QdmlAdopt<CqdmlTestOwner, CqdmlTestItem, &CqdmlTestOwner::NewItem>}}},
     RecordId},
};

TEST_F(CqdmlParserTest, TypedElementsJoinTheirExpectedParentAndRegisterTheirIds) {
    registered.clear();
    CqdmlDocument document;
    CqdmlParser parser(kTestRows);
    // Three items under the expected parent and one under an unknown element. They cover a good
    // id, an id that is no number, the name in the wrong case, and an id used twice.
    const std::string path = scratch.Write("t.qdm",
                                           "<QDML><OWNER>"
                                           "<ITEM i=\"5\"/><ITEM zz=\"1\" i=\"abc\"/><ITEM I=\"7\" n=\"x\"/>"
                                           "</OWNER><OTHER><ITEM i=\"5\" n=\"y\"/></OTHER></QDML>");
    ASSERT_TRUE(parser.Parse(path, document)) << parser.GetErrorMessage();

    const auto* owner = dynamic_cast<const CqdmlTestOwner*>(document.GetProject()->GetChild(0));
    ASSERT_NE(owner, nullptr);
    ASSERT_EQ(owner->items.GetCount(), 3u);
    // The third item must be one object seen from both sides, as a child and as a list entry, and
    // not two copies.
    EXPECT_EQ(owner->GetChild(2), owner->items.Get(2));
    const CxmlElement* other = document.GetProject()->GetChild(1);
    const auto* stray = dynamic_cast<const CqdmlTestItem*>(other->GetChild(0));
    ASSERT_NE(stray, nullptr) << "a known element under another parent still gets its class";
    EXPECT_EQ(stray->name, "y");

    // "abc" reads as 0 and registers; "I" is not the id and registers nothing.
    const std::vector<std::pair<std::uint32_t, const CqdmlElement*>> expected{
        {5, owner->items.Get(0)}, {0, owner->items.Get(1)}, {5, stray}};
    // Both items with id 5 are reported, in file order. Which of them wins is left to the registry
    // and not to the parser.
    EXPECT_EQ(registered, expected);

    // The id read from "abc" is 0, the default, so the second item loses its "i" when written. The
    // third writes its typed "n" before the kept "I", although the file had them the other way
    // round.
    EXPECT_EQ(Written(document, false),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\r\n"
              "<QDML v=\"1.1.1\" app=\"Quandor\">\r\n<OWNER>\r\n"
              "<ITEM i=\"5\"/>\r\n<ITEM zz=\"1\"/>\r\n<ITEM n=\"x\" I=\"7\"/>\r\n"
              "</OWNER>\r\n<OTHER>\r\n<ITEM i=\"5\" n=\"y\"/>\r\n</OTHER>\r\n</QDML>\r\n");
}

// An element with no parent has nothing to adopt it, so it becomes the root even though its row
// names only "OWNER" as a parent. Without a "QDML" root there is again no project.
TEST_F(CqdmlParserTest, ATypedElementAtTheTopBecomesTheRoot) {
    CqdmlDocument document;
    CqdmlParser parser(kTestRows);
    ASSERT_TRUE(parser.Parse(scratch.Write("t.qdm", "<ITEM n=\"top\"/>"), document));
    const auto* root = dynamic_cast<const CqdmlTestItem*>(document.GetRootElement());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name, "top");
    EXPECT_EQ(document.GetProject(), nullptr);
}

// Found by fuzzing: in a file declared ISO-8859-11 the root's name holds a Thai letter, which no
// ISO-8859-1 file can hold; the save must fail and keep the old file rather than write no root.
TEST_F(CqdmlParserTest, ARootNamedInAnotherEncodingFailsTheSaveAndKeepsTheOldFile) {
    // The length is passed explicitly because the bytes contain a NUL, at which a string made from
    // the bare literal would end.
    const std::string input(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-11\" standalone=\"yes\"?>\r\n<Q\xC6MC v=\"1.1.1\" "
        "app=\"MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM2.\xFF\xFF\xFFL5\" ll=\"1 2 3\" ef=\"0\"/>\x00L<FREL "
        "n\xA8\xA8\xA8rl=\"1\"/>\r\n<IFRM f=\"f\">\r\n<M i=\"!\" x=\"12\" \xA8\xA8\xA8\xA8\xA8y=\"3\xA8",
        213);
    CqdmlDocument document;
    Read(input, document);  // fails at the NUL byte; what came before stays
    ASSERT_NE(document.GetRootElement(), nullptr);
    // Names are held in UTF-8 whatever the encoding of the file: byte C6 of ISO-8859-11 is U+0E26,
    // which takes the three bytes E0 B8 A6.
    EXPECT_EQ(document.GetRootElement()->GetName(), "Q\xE0\xB8\xA6MC");
    // The target exists beforehand, so the test can tell a save that fails cleanly from one that
    // has already emptied or shortened the file.
    const std::string path = scratch.Write("project.qdm", "old contents");
    std::string error;
    EXPECT_FALSE(CxmlSaveDocument(path, document, false, &error));
    // The caller must learn why the save failed, so false alone is not enough.
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadBytes(path), "old contents");
}

}  // namespace
