#include "core/CxmlTranscoder.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdint>
#include <vector>

namespace {

struct NumberCase {
    const char* text;
    std::int32_t asInt;
    double asDouble;
    bool asBool;
};

TEST(CxmlTranscoderTest, ReadsLeadingNumbersLikeTheCLibrary) {
    const NumberCase cases[] = {
        {"12", 12, 12.0, true},
        {"  -7xyz", -7, -7.0, true},
        {"0", 0, 0.0, false},
        {"", 0, 0.0, false},
        {"true", 0, 0.0, false},
        {"2.75", 2, 2.75, true},
        {"1e3", 1, 1000.0, true},
        {"+5", 5, 5.0, true},
        // Unsigned values the system writes read back to the same 32 bits.
        {"4294967295", -1, 4294967295.0, true},
        {"99999999999999", INT32_MAX, 99999999999999.0, true},
        {"-99999999999999", INT32_MIN, -99999999999999.0, true},
    };
    CxmlTranscoder convert;
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(convert.CxmlStringToInt(c.text), c.asInt);
        EXPECT_DOUBLE_EQ(convert.CxmlStringToDouble(c.text), c.asDouble);
        EXPECT_EQ(convert.CxmlStringToBool(c.text), c.asBool);
    }
}

TEST(CxmlTranscoderTest, ReadsTheDecimalPointWhateverTheLocale) {
    // A locale with a decimal comma, set for this thread only.
    locale_t comma = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", nullptr);
    if (!comma) GTEST_SKIP() << "no German locale installed";
    const locale_t previous = uselocale(comma);
    EXPECT_DOUBLE_EQ(CxmlTranscoder().CxmlStringToDouble("1.5"), 1.5);
    uselocale(previous);
    freelocale(comma);
}

struct ListCase {
    const char* text;
    std::vector<std::int32_t> values;
};

TEST(CxmlTranscoderTest, ReadsIntegerListsWithRanges) {
    const ListCase cases[] = {
        {"3 5 9", {3, 5, 9}},
        {"1,2 3", {1, 2, 3}},
        {"3-6", {3, 6, 5, 4}},
        {"2-4 8", {2, 4, 3, 8}},
        {"2-4-6", {2, 4, 3, 6, 5}},
        {"5-5", {5}},
        {"6-3", {6}},
        {"0-3", {0, 3}},
        {"-3", {3}},
        {"", {}},
        {"4294967295", {-1}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::int32_t> list;
        EXPECT_TRUE(CxmlTranscoder().CxmlStringToIntList(c.text, list));
        EXPECT_EQ(list, c.values);
    }
}

TEST(CxmlTranscoderTest, HugeRangesAreMalformedAndLeaveTheListAsItWas) {
    CxmlTranscoder convert;
    for (const char* text : {"1-2000000000", "1-600000 1-600000"}) {
        SCOPED_TRACE(text);
        std::vector<std::int32_t> list{7};
        EXPECT_FALSE(convert.CxmlStringToIntList(text, list));
        EXPECT_EQ(list, std::vector<std::int32_t>{7});
    }
    std::vector<std::int32_t> list;
    EXPECT_TRUE(convert.CxmlStringToIntList("1-1000", list)) << "a failed list leaves no state behind";
    EXPECT_EQ(list.size(), 1000u);
}

TEST(CxmlTranscoderTest, ByteListsKeepTheLowEightBitsOfEveryDigitRun) {
    std::vector<std::uint8_t> bytes{9};
    CxmlTranscoder().CxmlStringToByteList("0 255,256\t-1 x 300", bytes);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{9, 0, 255, 0, 1, 44}));
}

TEST(CxmlTranscoderTest, TranscodesSixteenBitTextToUtf8) {
    std::string out = "old";
    CxmlTranscoder::CxmlTranscode(u"G\u00e9o \U0001F600", out);
    EXPECT_EQ(out, "G\xC3\xA9o \xF0\x9F\x98\x80");
    CxmlTranscoder::CxmlTranscode(nullptr, out);
    EXPECT_EQ(out, "");
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    CxmlTranscoder::CxmlTranscode(lone, 3, out);
    EXPECT_EQ(out,
              "a\xEF\xBF\xBD"
              "b");
}

}  // namespace
