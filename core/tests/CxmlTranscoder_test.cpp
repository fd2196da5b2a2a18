/*
 * Checks how CxmlTranscoder reads numbers, truth values, integer lists and byte lists from text,
 * and how it turns UTF-16 into UTF-8. The number tests run tables of texts, fixed and generated,
 * against the C library's answers. Some list tests start with a value already in the list, which
 * shows that reading appends and that a failed read takes back what it added. Ranges are limited
 * per list and also by an allowance shared while a CxmlRangeBudget is alive.
 */
#include "core/CxmlTranscoder.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::int32_t> Values(const CxmlIntList& list) { return {list.begin(), list.end()}; }

struct NumberCase {
    const char* text;
    std::int32_t asInt;
    double asDouble;
    bool asBool;
};

TEST(CxmlTranscoderTest, ReadsLeadingNumbersLikeTheCLibrary) {
    // Each reader stops where its own type ends: "1e3" is 1 as an integer, which stops at the e,
    // but 1000 as a double. The truth value follows the number, not the word, so "true" reads as
    // false.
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

// Numbers in the plain form files hold are read without the C library; every text must still read
// exactly as the C library reads it, to the last bit.
TEST(CxmlTranscoderTest, ReadsEveryNumberExactlyAsTheCLibrary) {
    // Among the borders here, 9007199254740993 is 2^53 + 1, halfway between two doubles, and
    // 2.4703282292062328e-324 is just over half the smallest positive double, so it must round up
    // to it. 0x10 is 16 to strtod but 0 to a base-ten strtoll.
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "00012",
                                      "1.",
                                      ".5",
                                      "-.5",
                                      "1e5",
                                      "1E-5",
                                      "1e",
                                      "1e+",
                                      "-",
                                      ".",
                                      "-.",
                                      "1.5e309",
                                      "1e-330",
                                      "2.4703282292062328e-324",
                                      "4.9406564584124654e-324",
                                      "9007199254740993",
                                      "0.1000000000000000055511151231257827",
                                      "123456789012345678901234567890",
                                      "2147483647",
                                      "2147483648",
                                      "4294967295",
                                      "4294967296",
                                      "-2147483648",
                                      "-2147483649",
                                      "9223372036854775807",
                                      "9223372036854775808",
                                      "-9223372036854775809",
                                      " 1",
                                      "+1",
                                      "0x10",
                                      "1 ",
                                      "1,5",
                                      "inf",
                                      "-nan",
                                      "1.5.5",
                                      "12abc"};
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> digitCount(1, 25);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> exponent(-330, 330);
    for (int i = 0; i < 100000; ++i) {
        std::string text = i % 3 == 0 ? "-" : "";
        const int digits = digitCount(random);
        const int point = std::uniform_int_distribution<int>(0, digits)(random);
        for (int d = 0; d < digits; ++d) {
            // Only odd i can get a point. A draw of 0 puts it first, as in .5, while a draw equal
            // to digits is never reached by d and leaves a whole number.
            if (d == point && i % 2) text += '.';
            text += static_cast<char>('0' + digit(random));
        }
        if (i % 5 == 0) text += "e" + std::to_string(exponent(random));
        texts.push_back(text);
    }
    CxmlTranscoder convert;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const double expected = std::strtod(text.c_str(), nullptr);
        const double read = convert.CxmlStringToDouble(text);
        // Compares the bytes, since == would call -0 and 0 equal and a NaN unequal to itself.
        EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << read << " != " << expected;
        const long long whole = std::strtoll(text.c_str(), nullptr, 10);
        // From INT32_MIN to UINT32_MAX the low 32 bits are kept, so 2147483648 becomes
        // -2147483648; beyond that the value clamps, so 4294967296 becomes INT32_MAX. strtoll
        // stops at the 64-bit limits, so longer digit runs clamp to the same side.
        const std::int32_t expectedInt = whole < INT32_MIN ? INT32_MIN
                                         : whole > static_cast<long long>(UINT32_MAX)
                                             ? INT32_MAX
                                             : static_cast<std::int32_t>(whole);
        EXPECT_EQ(convert.CxmlStringToInt(text), expectedInt);
    }
}

TEST(CxmlTranscoderTest, ReadsTheDecimalPointWhateverTheLocale) {
    // A locale with a decimal comma, set for this thread only.
    locale_t comma = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", nullptr);
    if (!comma) GTEST_SKIP() << "no German locale installed";
    // The former locale must be back in place before freelocale, because a locale in use must not
    // be freed and later tests on this thread need it.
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
    // A range gives its end first, then counts down to just above its start: 3-6 is 3, 6, 5, 4.
    // The end also starts the next range, so in 2-4-6 the second step adds 6 and 5. An end not
    // above the start adds nothing, a start of 0 adds only the end, and a leading dash is no minus
    // sign.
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
        CxmlIntList list;
        EXPECT_TRUE(CxmlTranscoder().CxmlStringToIntList(c.text, list));
        EXPECT_EQ(Values(list), c.values);
    }
}

TEST(CxmlTranscoderTest, HugeRangesAreMalformedAndLeaveTheListAsItWas) {
    CxmlTranscoder convert;
    for (const char* text : {"1-2000000000", "1-9000000 1-9000000"}) {
        SCOPED_TRACE(text);
        CxmlIntList list;
        list.push_back(7);
        EXPECT_FALSE(convert.CxmlStringToIntList(text, list));
        EXPECT_EQ(Values(list), std::vector<std::int32_t>{7});
    }
    CxmlIntList list;
    EXPECT_TRUE(convert.CxmlStringToIntList("1-1000", list)) << "a failed list leaves no state behind";
    EXPECT_EQ(list.size(), 1000u);
}

// Within one budget (one document), many lists each just within the limit of a list add up to at
// most the document's allowance; lists read outside any budget are limited only one by one.
TEST(CxmlTranscoderTest, RangesOfOneDocumentShareOneAllowance) {
    // The number of values the range adds after its start. If it were 4, the text would be 1-5,
    // read as 1, 5, 4, 3, 2; with the 7 in front that makes kList + 2 values.
    constexpr std::size_t kList = CxmlTranscoder::kMaxRangeValues - 1;
    constexpr std::size_t kFit = CxmlTranscoder::kMaxDocumentRangeValues / kList;
    const std::string text = "1-" + std::to_string(kList + 1);
    CxmlIntList list;
    {
        // No call is given the budget: it counts for lists read while it is alive.
        CxmlRangeBudget budget;
        std::size_t read = 0;
        for (std::size_t i = 0; i < kFit + 2; ++i) {
            list.clear();
            list.push_back(7);
            if (CxmlTranscoder().CxmlStringToIntList(text, list)) {
                ++read;
                EXPECT_EQ(list.size(), kList + 2);
            } else {
                EXPECT_EQ(Values(list), std::vector<std::int32_t>{7});
            }
        }
        EXPECT_EQ(read, kFit);
        list.clear();
        EXPECT_TRUE(CxmlTranscoder().CxmlStringToIntList("3 5 8", list)) << "plain numbers cost no allowance";
        {
            // What is left in the outer budget is too small for this text, so success shows that
            // the inner one counts alone.
            CxmlRangeBudget inner;
            EXPECT_TRUE(CxmlTranscoder().CxmlStringToIntList(text, list)) << "a budget of its own";
        }
        const std::size_t left = budget.GetLeft();
        // The text 1-N costs N - 1 values. With 10 left, 1-12 needs 11 and fails, then 1-11 takes
        // exactly 10, which works only if the failed read cost nothing.
        EXPECT_FALSE(CxmlTranscoder().CxmlStringToIntList("1-" + std::to_string(left + 2), list));
        EXPECT_TRUE(CxmlTranscoder().CxmlStringToIntList("1-" + std::to_string(left + 1), list));
        EXPECT_EQ(budget.GetLeft(), 0u);
        EXPECT_FALSE(CxmlTranscoder().CxmlStringToIntList("1-3", list)) << "the budget is spent";
    }
    for (std::size_t i = 0; i < kFit + 2; ++i) {
        list.clear();
        EXPECT_TRUE(CxmlTranscoder().CxmlStringToIntList(text, list));
    }
}

TEST(CxmlTranscoderTest, ByteListsKeepTheLowEightBitsOfEveryDigitRun) {
    std::vector<std::uint8_t> bytes{9};
    // The minus sign and the x only separate, so -1 gives 1, and 300 keeps 300 - 256 = 44.
    CxmlTranscoder().CxmlStringToByteList("0 255,256\t-1 x 300", bytes);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{9, 0, 255, 0, 1, 44}));
}

TEST(CxmlTranscoderTest, TranscodesSixteenBitTextToUtf8) {
    std::string out = "old";
    CxmlTranscoder::CxmlTranscode(u"G\u00e9o \U0001F600", out);
    EXPECT_EQ(out, "G\xC3\xA9o \xF0\x9F\x98\x80");
    CxmlTranscoder::CxmlTranscode(nullptr, out);
    EXPECT_EQ(out, "");
    // There is no closing zero, so the length must be passed. A surrogate without its partner
    // becomes U+FFFD.
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    CxmlTranscoder::CxmlTranscode(lone, 3, out);
    // The literal is split because b is a hex digit and would be read as part of the \xBD escape.
    EXPECT_EQ(out,
              "a\xEF\xBF\xBD"
              "b");
}

}  // namespace
