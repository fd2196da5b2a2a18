/*
 * Checks that an element folds runs of blanks the same way however its text is cut into pieces,
 * that it keeps attributes and children in the order added, and that a document refuses a second
 * root. The folding rules are a table run through one parameterized body; the tree rules are two
 * plain tests.
 */
#include "core/CxmlElement.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "core/CxmlDocument.h"

namespace {

// The pieces go to AddText one after the other on a single element; text is what GetText must
// return after the last.
struct FoldCase {
    const char* name;
    std::vector<std::string> pieces;
    std::string text;
};

class FoldTest : public testing::TestWithParam<FoldCase> {};

TEST_P(FoldTest, FoldsBlanksAcrossPieces) {
    CxmlElement element("E");
    for (const std::string& piece : GetParam().pieces) element.AddText(piece);
    EXPECT_EQ(element.GetText(), GetParam().text);
}

// A run that comes after 80 or more characters on a line becomes a line break: 85 letters break,
// 79 keep the space, and 50 + 40 = 90 break although neither piece is that long. Leading blanks
// vanish, while a trailing run stays as one space.
INSTANTIATE_TEST_SUITE_P(
    Pieces, FoldTest,
    testing::Values(
        FoldCase{"RunsBecomeOneSpace", {"  a \t b\n\n c  "}, "a b c "},
        FoldCase{
            "LongLineBreaksAtTheFirstRunAfter80", {std::string(85, 'x') + " word"}, std::string(85, 'x') + "\nword"},
        FoldCase{"ShortLineKeepsTheSpace", {std::string(79, 'x') + " word"}, std::string(79, 'x') + " word"},
        FoldCase{"TrailingAndLeadingBlanksMeet", {"a ", " b"}, "a b"},
        // Text the parser splits (at an entity, at a buffer end) reads as one piece.
        FoldCase{"SplitTextKeepsItsBlank", {"a", " b"}, "a b"}, FoldCase{"SplitAtAnEntity", {"a ", "&", " b"}, "a & b"},
        FoldCase{"LineCountCarriesOverPieces",
                 {std::string(50, 'x'), std::string(40, 'y') + " z"},
                 std::string(50, 'x') + std::string(40, 'y') + "\nz"},
        FoldCase{"BlanksOnlyAddNothing", {" \t\n ", "\n"}, ""}, FoldCase{"CarriageReturnIsOrdinary", {"a\rb"}, "a\rb"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CxmlElementTest, KeepsAttributesAndChildrenInOrderAndRejectsBadIndexes) {
    CxmlElement element("E");
    element.AddAttribute("b", "2");
    element.AddAttribute(CxmlAttribute("a", "1"));
    CxmlElement* first = element.NewChild("X");
    // A null child is ignored, so Y still lands at index 1.
    element.AddChild(nullptr);
    CxmlElement* second = element.AddChild(std::make_unique<CxmlElement>("Y"));

    ASSERT_EQ(element.GetAttributeCount(), 2u);
    EXPECT_EQ(element.GetAttribute(0).GetName(), "b");
    EXPECT_EQ(element.GetAttribute(1).GetValue(), "1");
    ASSERT_EQ(element.GetChildCount(), 2u);
    EXPECT_EQ(element.GetChild(0), first);
    EXPECT_EQ(element.GetChild(1), second);
    EXPECT_THROW(element.GetAttribute(2), std::out_of_range);
    EXPECT_THROW(element.GetChild(2), std::out_of_range);
    EXPECT_THROW(CxmlElement("Z").GetChild(0), std::out_of_range);
}

TEST(CxmlDocumentTest, TakesOneRootOnly) {
    CxmlDocument document;
    EXPECT_EQ(document.GetRootElement(), nullptr);
    CxmlElement* root = document.NewRootElement("A");
    ASSERT_NE(root, nullptr);

    auto second = std::make_unique<CxmlElement>("B");
    // std::move only casts, so second stays set only if the refusal happens before the pointer is
    // moved from.
    EXPECT_FALSE(document.SetRootElement(std::move(second)));
    EXPECT_NE(second, nullptr) << "a refused root stays with the caller";
    EXPECT_EQ(document.NewRootElement("C"), nullptr);
    EXPECT_EQ(document.GetRootElement(), root);
}

}  // namespace
