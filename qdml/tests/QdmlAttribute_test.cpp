/*
 * Drives one sample element class through its attribute table to pin how attributes get defaults,
 * decode text, are written back and are copied. Building a CqdmlSample fills its fields from the
 * table, ReadAttribute decodes text into one field, and StartTag shows what the writer makes of
 * the result, so the expected strings also fix the order of the rows. The last tests cover when an
 * element counts as default and how typed child holders share children with their owner.
 */
#include "qdml/QdmlAttribute.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/CxmlDocument.h"
#include "core/CxmlFormatter.h"
#include "qdml/CqdmlElement.h"

namespace {

// Value 3 has no letters here and is also the second argument, the value that unknown text such as
// "xy" reads as.
const QdmlEnumeration kAxis({{0, "x"}, {1, "y"}, {2, "z"}}, 3);

// An element class with one attribute of every kind, declared the way the QDML classes are.
class CqdmlSample : public CqdmlElementT<CqdmlSample> {
public:
    // The table fields have no initializers of their own, so without this reset id, number and the
    // other plain values would be indeterminate.
    CqdmlSample() : CqdmlElementT("SAMPLE") { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlSample>& Attributes() {
        using A = QdmlAttribute<CqdmlSample>;
        // Built once, on the first call, and shared by the instances, which works because a row
        // holds a pointer to member. Row order is writing order: moving the l row ahead of e would
        // change the expected tags.
        static const QdmlAttributeTable<CqdmlSample> table{
            A::String("s", &CqdmlSample::text, "d", QdmlWritten::WhenNotDefault),
            A::String("a", &CqdmlSample::always, "A", QdmlWritten::Always),
            A::Unsigned("u", &CqdmlSample::id, 0, QdmlWritten::WhenNotDefault),
            A::Integer("n", &CqdmlSample::number, -1, QdmlWritten::WhenNotDefault),
            A::Byte("b", &CqdmlSample::byte, 0, QdmlWritten::Always),
            A::Real("r", &CqdmlSample::real, 1.5, QdmlWritten::WhenNotDefault, 100),
            A::Boolean("f", &CqdmlSample::flag, true, QdmlWritten::WhenNotDefault),
            A::Letters("e", &CqdmlSample::axis, kAxis, 3, QdmlWritten::Always),
            A::IntList("l", &CqdmlSample::list, QdmlWritten::WhenNotDefault),
        };
        return table;
    }
    // Attributes at their defaults are not enough; a test must also switch omittable on, so one
    // class can play both an element that may be left out and one that may not.
    bool IsDefaultValue() const override { return omittable && AttributesAtDefault(); }

    std::string text, always;
    std::uint32_t id;
    std::int32_t number;
    std::uint8_t byte;
    double real;
    bool flag;
    int axis;
    CxmlIntList list;
    bool omittable = false;
};

// Cuts after the first '>', so children and the end tag play no part. If there is none, npos + 1
// wraps to 0 and nothing is returned.
std::string StartTag(const CxmlElement& element) {
    std::ostringstream out;
    CxmlFormatter(out, false).WriteElement(element);
    const std::string text = out.str();
    return text.substr(0, text.find('>') + 1);
}

TEST(QdmlAttributeTest, AFreshElementHoldsTheDefaultsAndWritesOnlyWhatIsAlwaysWritten) {
    CqdmlSample sample;
    EXPECT_EQ(sample.text, "d");
    EXPECT_EQ(sample.number, -1);
    EXPECT_EQ(sample.real, 1.5);
    EXPECT_TRUE(sample.flag);
    EXPECT_EQ(sample.axis, 3);
    EXPECT_EQ(StartTag(sample), "<SAMPLE a=\"A\" b=\"0\" e=\"\"/>");
}

TEST(QdmlAttributeTest, DecodesParsedTextByKindAndWritesItBack) {
    struct Case {
        const char* name;
        const char* text;
        const char* written;  // the start tag after reading
    };
    // Values are compared with the default after decoding: "2" reads as true and is not written,
    // while 1.501 is written although it rounds to 1.5. Bytes keep the low eight bits, so 300
    // gives 300 - 256 = 44 and -1 gives 255. The range 2-4 lists its ends before the number
    // between them, hence 2 4 3.
    const Case cases[] = {
        {"s", "x&y", "<SAMPLE s=\"x&amp;y\" a=\"A\" b=\"0\" e=\"\"/>"},
        {"s", "d", "<SAMPLE a=\"A\" b=\"0\" e=\"\"/>"},
        {"a", "", "<SAMPLE a=\"\" b=\"0\" e=\"\"/>"},
        {"u", "-1", "<SAMPLE a=\"A\" u=\"4294967295\" b=\"0\" e=\"\"/>"},
        {"u", "4294967295", "<SAMPLE a=\"A\" u=\"4294967295\" b=\"0\" e=\"\"/>"},
        {"n", "abc", "<SAMPLE a=\"A\" n=\"0\" b=\"0\" e=\"\"/>"},
        {"n", "-1", "<SAMPLE a=\"A\" b=\"0\" e=\"\"/>"},
        {"b", "300", "<SAMPLE a=\"A\" b=\"44\" e=\"\"/>"},
        {"b", "-1", "<SAMPLE a=\"A\" b=\"255\" e=\"\"/>"},
        {"r", "0.125", "<SAMPLE a=\"A\" b=\"0\" r=\"0.13\" e=\"\"/>"},
        {"r", "1.5", "<SAMPLE a=\"A\" b=\"0\" e=\"\"/>"},
        {"r", "1.501", "<SAMPLE a=\"A\" b=\"0\" r=\"1.5\" e=\"\"/>"},  // compared before rounding
        {"f", "true", "<SAMPLE a=\"A\" b=\"0\" f=\"0\" e=\"\"/>"},
        {"f", "2", "<SAMPLE a=\"A\" b=\"0\" e=\"\"/>"},
        {"e", "y", "<SAMPLE a=\"A\" b=\"0\" e=\"y\"/>"},
        {"e", "Y", "<SAMPLE a=\"A\" b=\"0\" e=\"\"/>"},
        {"l", "2-4 8", "<SAMPLE a=\"A\" b=\"0\" e=\"\" l=\"2 4 3 8\"/>"},
        {"l", "1-2000000000", "<SAMPLE a=\"A\" b=\"0\" e=\"\"/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.text);
        CqdmlSample sample;
        // True means that the name is known, even when the text holds no number, as with n="abc".
        EXPECT_TRUE(sample.ReadAttribute(c.name, c.text));
        EXPECT_EQ(StartTag(sample), c.written);
    }
}

// A second occurrence appends to the list and does not replace it. Names are matched with case, so
// L is not l.
TEST(QdmlAttributeTest, ListsCollectEveryOccurrenceAndUnknownNamesAreRefused) {
    CqdmlSample sample;
    EXPECT_TRUE(sample.ReadAttribute("l", "1 2"));
    EXPECT_TRUE(sample.ReadAttribute("l", "3"));
    EXPECT_EQ(std::vector<std::int32_t>(sample.list.begin(), sample.list.end()), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_FALSE(sample.ReadAttribute("L", "1"));
    EXPECT_FALSE(sample.ReadAttribute("zz", "1"));
}

TEST(QdmlAttributeTest, CopiesTheNamedAttributesByValueAndLeavesTheOthers) {
    CqdmlSample from, to;
    for (auto [name, text] : {std::pair{"s", "x"}, {"u", "7"}, {"r", "0.123456789"}, {"e", "z"}, {"l", "4 5"}})
        from.ReadAttribute(name, text);
    // A name without a row is passed over. s is not named, so its value x must not arrive.
    QdmlCopyAttributes(from, to, {"u", "r", "l", "e", "no such name"});
    EXPECT_EQ(to.text, "d");
    EXPECT_EQ(to.id, 7u);
    // By value, not through the rounded text of the writer.
    EXPECT_EQ(to.real, 0.123456789);
    EXPECT_EQ(to.axis, 2);
    EXPECT_EQ(std::vector<std::int32_t>(to.list.begin(), to.list.end()), (std::vector<std::int32_t>{4, 5}));
}

TEST(QdmlAttributeTest, EnumerationsMapBothWays) {
    EXPECT_STREQ(kAxis.ToLetters(1), "y");
    EXPECT_STREQ(kAxis.ToLetters(3), "");
    EXPECT_STREQ(kAxis.ToLetters(-5), "");
    EXPECT_EQ(kAxis.FromLetters("z"), 2);
    EXPECT_EQ(kAxis.FromLetters(""), 3);
    EXPECT_EQ(kAxis.FromLetters("xy"), 3);
}

TEST(QdmlElementTest, ADefaultElementIsLeftOutOnlyWhenItCarriesNothingElse) {
    struct Case {
        const char* name;
        void (*change)(CqdmlSample&);
        bool leftOut;
    };
    // A child counts through its own state: one that would itself be left out does not keep its
    // parent, while an unknown one does.
    const Case cases[] = {
        {"all defaults", [](CqdmlSample&) {}, true},
        {"a typed value", [](CqdmlSample& e) { e.id = 4; }, false},
        {"a kept attribute", [](CqdmlSample& e) { e.AddAttribute("zz", "1"); }, false},
        {"kept text", [](CqdmlSample& e) { e.AddText("words"); }, false},
        {"an unknown child", [](CqdmlSample& e) { e.NewChild("UNKNOWN"); }, false},
        {"a default child",
         [](CqdmlSample& e) {
             auto child = std::make_unique<CqdmlSample>();
             child->omittable = true;
             e.AddChild(std::move(child));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CqdmlSample sample;
        // Switched on first, so that the change made by the case alone decides the outcome.
        sample.omittable = true;
        c.change(sample);
        EXPECT_EQ(sample.IsDefault(), c.leftOut);
    }
    CqdmlSample never;
    EXPECT_FALSE(never.IsDefault()) << "elements are written unless their class says otherwise";
}

TEST(QdmlChildListTest, ChildrenLiveInTheGenericListAndTheTypedOne) {
    CxmlElement owner("OWNER");
    QdmlChildList<CqdmlSample> list;
    QdmlChildSlot<CqdmlSample> slot;
    CqdmlSample* first = list.New(owner);
    CqdmlSample* slotted = slot.New(owner);
    // The slot keeps its first child, but this one still joins the owner, giving 1 + 2 = 3
    // children.
    slot.New(owner);
    ASSERT_EQ(owner.GetChildCount(), 3u);
    EXPECT_EQ(owner.GetChild(0), first);
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.Get(0), first);
    EXPECT_EQ(slot.Get(), slotted) << "the first one created stays in the slot";
    EXPECT_THROW(list.Get(1), std::out_of_range);
    EXPECT_THROW(QdmlChildList<CqdmlSample>().Get(0), std::out_of_range);
}

}  // namespace
