/*
 * Exercises a UTF-8 text class: building, appending, searching, comparing, cutting, lower-casing
 * and copying out. A text made from a null pointer is a state of its own. It counts as empty, but
 * reading its length, searching it or comparing it fails with IFX_E_NOT_INITIALIZED until
 * something is appended. GetSize counts the terminator and GetLength does not, and the size must
 * fit in 16 bits. Calls that would break a limit are refused and leave the text as it was.
 */
#include "w3d/CIFXStringBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(CIFXStringBufferTest, EmptyTexts) {
    const CIFXStringBuffer made;
    const CIFXStringBuffer fromEmpty("");
    const CIFXStringBuffer fromNull(static_cast<const char*>(nullptr));
    for (const CIFXStringBuffer* text : {&made, &fromEmpty}) {
        uint32_t length = 7;
        EXPECT_EQ(text->GetLength(&length), IFX_OK);
        EXPECT_EQ(length, 0u);
        EXPECT_TRUE(text->IsEmpty());
    }
    uint32_t length = 7;
    EXPECT_EQ(fromNull.GetLength(&length), IFX_E_NOT_INITIALIZED);
    // The failing call still writes its output: the 7 has become 0.
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(fromNull.IsEmpty());
}

TEST(CIFXStringBufferTest, AppendingGrowsTheSizeByTheAddedLength) {
    CIFXStringBuffer text("Front");
    ASSERT_EQ(text.Append("-copy"), IFX_OK);
    EXPECT_EQ(text.ToString(), "Front-copy");
    // Ten characters and the terminator make 11.
    EXPECT_EQ(text.GetSize(), 11u);
    CIFXStringBuffer none(static_cast<const char*>(nullptr));
    ASSERT_EQ(none.Append(&text), IFX_OK);
    EXPECT_EQ(none.ToString(), "Front-copy");
    // Source and target are the same object here, so the old characters must stay readable while
    // the buffer grows.
    ASSERT_EQ(text.Append(&text), IFX_OK);
    EXPECT_EQ(text.ToString(), "Front-copyFront-copy");
    // Append takes a character pointer or another text, so a bare nullptr would not say which one
    // is meant.
    EXPECT_EQ(text.Append(static_cast<const char*>(nullptr)), IFX_E_INVALID_POINTER);
}

TEST(CIFXStringBufferTest, Integers) {
    struct Case {
        int32_t value;
        int radix;
        const char* text;
    };
    // Digits above 9 come out as lower-case letters, and a negative decimal keeps its sign.
    const Case cases[] = {{12, 10, "12"}, {0, 10, "0"}, {-40, 10, "-40"}, {255, 16, "ff"}, {5, 2, "101"}};
    for (const Case& c : cases) {
        CIFXStringBuffer text;
        ASSERT_EQ(text.SetInteger(c.value, c.radix), IFX_OK);
        EXPECT_EQ(text.ToString(), c.text);
    }
}

TEST(CIFXStringBufferTest, FindStartsAtTheGivenPosition) {
    const CIFXStringBuffer text("a=1;");
    const CIFXStringBuffer equals("=");
    struct Case {
        uint32_t from;
        IFXResultCode rc;
        uint32_t at;
    };
    // The position is both the start and the result. In "a=1;" the sign is at 1, and a search from
    // 1 still finds it. From 2 there is none, and from 6 the start lies beyond the four
    // characters; in both cases the position keeps its old value.
    const Case cases[] = {{0, IFX_OK, 1}, {1, IFX_OK, 1}, {2, IFX_E_NOT_FOUND, 2}, {6, IFX_E_INVALID_RANGE, 6}};
    for (const Case& c : cases) {
        uint32_t position = c.from;
        EXPECT_EQ(text.Find(&equals, &position), c.rc) << c.from;
        EXPECT_EQ(position, c.at) << c.from;
    }
    uint32_t position = 0;
    EXPECT_EQ(CIFXStringBuffer(static_cast<const char*>(nullptr)).Find(&equals, &position), IFX_E_NOT_INITIALIZED);
}

TEST(CIFXStringBufferTest, CompareKeepsCase) {
    const CIFXStringBuffer front("Front");
    const CIFXStringBuffer lower("front"), same("Front"), none(static_cast<const char*>(nullptr));
    // 1 means equal and 0 means different, the reverse of strcmp. Error codes come back through
    // the same value, so test for 1 and not just for nonzero.
    EXPECT_EQ(front.Compare(&lower), 0);
    EXPECT_EQ(front.Compare(&same), 1);
    EXPECT_EQ(front.Compare(&none), 0);
    EXPECT_EQ(none.Compare(&front), IFX_E_NOT_INITIALIZED);
    EXPECT_EQ(front.Compare(nullptr), IFX_E_INVALID_POINTER);
}

TEST(CIFXStringBufferTest, SubstringStaysInsideTheText) {
    const CIFXStringBuffer text("abcdef");
    CIFXStringBuffer part;
    ASSERT_EQ(text.Substring(&part, 2, 3), IFX_OK);
    EXPECT_EQ(part.ToString(), "cde");
    EXPECT_EQ(part.GetSize(), 4u);
    // A start equal to the length is allowed as long as nothing is taken. Below, 4 + 3 = 7 runs
    // past the six characters, and a start of 7 is refused even for a count of 0.
    ASSERT_EQ(text.Substring(&part, 6, 0), IFX_OK);
    EXPECT_EQ(part.ToString(), "");
    EXPECT_EQ(text.Substring(&part, 4, 3), IFX_E_INVALID_RANGE);
    EXPECT_EQ(text.Substring(&part, 7, 0), IFX_E_INVALID_RANGE);
}

TEST(CIFXStringBufferTest, LowerCaseIsTheSameInEveryLocale) {
    struct Case {
        const char* text;
        const char* lower;
    };
    // Letters outside ASCII take two bytes each in these rows, so lower-casing has to work on
    // characters and not on single bytes. When adding a row, remember that a \x escape swallows
    // the hex digits after it: a letter from A to F there would need a split literal.
    const Case cases[] = {
        {"Panorama CUBE", "panorama cube"},
        {"\xC3\x84pfel \xC3\x87\xC3\x89", "\xC3\xA4pfel \xC3\xA7\xC3\xA9"},  // ÄPFEL ÇÉ
        {"\xCE\xA3\xCE\xA9", "\xCF\x83\xCF\x89"},                            // ΣΩ
        {"\xD0\x96\xD0\x81", "\xD0\xB6\xD1\x91"},                            // ЖЁ
        {"\xC5\x81\xC5\xB9", "\xC5\x82\xC5\xBA"},                            // ŁŹ
        {"AB\xFFZ", "ab\xFFz"},                                              // not UTF-8: the ASCII letters only
    };
    for (const Case& c : cases) {
        CIFXStringBuffer text(c.text);
        ASSERT_EQ(text.ToLower(), IFX_OK);
        EXPECT_EQ(text.ToString(), c.lower) << c.text;
    }
}

TEST(CIFXStringBufferTest, TextsThe16BitSizeCannotDescribeAreRefused) {
    // The longest text plus its terminator fills the 16-bit size exactly, at 0xFFFF.
    const std::string longest(CIFXStringBuffer::kMaxLength, 'x');
    CIFXStringBuffer text;
    ASSERT_EQ(text.Assign(longest.c_str()), IFX_OK);
    EXPECT_EQ(text.GetSize(), 0xFFFFu);
    EXPECT_EQ(text.Append("y"), IFX_E_INVALID_RANGE);
    EXPECT_EQ(text.GetSize(), 0xFFFFu);
    const std::string tooLong(CIFXStringBuffer::kMaxLength + 1, 'x');
    EXPECT_EQ(text.Assign(tooLong.c_str()), IFX_E_INVALID_RANGE);
    EXPECT_EQ(text.ToString(), longest);
}

TEST(CIFXStringBufferTest, CopiesIntoCallerBuffersNeverOverrun) {
    const CIFXStringBuffer text("na\xC3\xAFve");  // naïve: 6 bytes
    char buffer[8];
    // The filler makes a write past the allowed four bytes visible: buffer[4] must still be '#'.
    std::memset(buffer, '#', sizeof buffer);
    ASSERT_EQ(text.GetBuffer(buffer, 4), IFX_OK);
    // "naï" would need 4 bytes and the terminator: the cut falls before the ï.
    EXPECT_STREQ(buffer, "na");
    EXPECT_EQ(buffer[4], '#');
    ASSERT_EQ(text.GetBuffer(buffer, 8), IFX_OK);
    EXPECT_STREQ(buffer, "na\xC3\xAFve");

    char16_t wide[8];
    ASSERT_EQ(text.GetWideBuffer(wide, 8), IFX_OK);
    EXPECT_EQ(std::u16string(wide), u"na\u00EFve");
    CIFXStringBuffer back;
    // Going to UTF-16 and back must give the same bytes, which the exact comparison below
    // confirms.
    ASSERT_EQ(back.AssignWide(wide), IFX_OK);
    EXPECT_EQ(back.Compare(&text), 1);
    // 0xD800 is the first half of a surrogate pair and is followed by the terminator, so it stands
    // for no character and has no UTF-8 form.
    const char16_t unpaired[] = {u'a', 0xD800, 0};
    EXPECT_EQ(back.AssignWide(unpaired), IFX_E_CANNOT_CHANGE);
}

}  // namespace
