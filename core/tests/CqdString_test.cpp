/*
 * Checks a string that stores UTF-16 units and converts to and from UTF-8, from construction
 * through searching, comparing, number parsing and formatting to its binary form in a stdio
 * stream. Most tests walk a table of named cases, so a failure prints the case it belongs to. Two
 * helpers turn a string into bytes and back through in-memory streams, which lets the binary tests
 * compare exact layouts and feed damaged input. One fixture switches the process locale and puts
 * it back afterwards.
 */
#include "core/CqdString.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Returns what Write puts into a stream that grows in memory; the result of Write itself goes to
// ok when the caller asks for it.
Bytes WriteToBytes(const CqdString& s, bool* ok = nullptr) {
    char* data = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&data, &size);
    const bool written = s.Write(f);
    // Closing flushes the stream and brings data and size up to date, so it has to come before
    // they are read.
    std::fclose(f);
    if (ok) *ok = written;
    Bytes bytes(data, data + size);
    // The buffer of open_memstream belongs to the caller once the stream is closed.
    std::free(data);
    return bytes;
}

// Takes the bytes by value because the padding below changes them and fmemopen wants a writable
// pointer. A single zero byte as input is treated like empty input.
bool ReadFromBytes(CqdString& s, Bytes bytes) {
    if (bytes.empty()) bytes.push_back(0);  // fmemopen refuses size 0; read an empty window instead
    FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    // Steps over the padding byte, so the first read meets the end of the data.
    if (bytes.size() == 1 && bytes[0] == 0) std::fseek(f, 1, SEEK_SET);
    const bool ok = s.Read(f);
    std::fclose(f);
    return ok;
}

// One bad sequence empties the whole text: "a\x80z" does not become "az".
TEST(CqdStringConversion, NarrowTextThatIsNullEmptyOrInvalidGivesEmptyString) {
    struct Case {
        const char* name;
        const char* narrow;
    };
    const Case cases[] = {
        {"null pointer", nullptr},
        {"empty text", ""},
        {"lone continuation byte", "a\x80z"},
        {"overlong slash", "\xC0\xAF"},
        {"overlong three-byte", "\xE0\x80\xAF"},
        {"encoded surrogate", "\xED\xA0\x80"},
        {"truncated sequence at end", "abc\xE2\x82"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"Latin-1 byte", "caf\xE9"},
    };
    for (const Case& c : cases) {
        CqdString s(c.narrow);
        EXPECT_TRUE(s.IsEmpty()) << c.name;
        // An empty string still hands out a readable zero terminator, so callers can walk the
        // units without a null check.
        ASSERT_NE(s.GetWideChars(), nullptr) << c.name;
        EXPECT_EQ(s.GetWideChars()[0], 0) << c.name;
        EXPECT_EQ(s.GetAt(0), 0) << c.name;
        EXPECT_STREQ(s.GetMultiByte(), "") << c.name;
    }
}

TEST(CqdStringConversion, Utf8RoundTripsThroughUtf16Units) {
    struct Case {
        const char* name;
        const char* narrow;
        std::u16string wide;
    };
    const Case cases[] = {
        {"ascii", "Hello", u"Hello"},
        {"two-byte", "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
        {"degree sign", "90\xC2\xB0 CW", u"90\u00B0 CW"},
        {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
        {"outside the BMP becomes a surrogate pair", "\xF0\x9D\x84\x9E", u"\U0001D11E"},
    };
    for (const Case& c : cases) {
        CqdString s(c.narrow);
        EXPECT_EQ(s, c.wide) << c.name;
        // The length counts UTF-16 units, not characters: U+1D11E is four bytes in UTF-8 and gives
        // 2 here.
        EXPECT_EQ(s.GetLength(), static_cast<int>(c.wide.size())) << c.name;
        EXPECT_STREQ(s.GetMultiByte(), c.narrow) << c.name;
        EXPECT_EQ(s.ToUtf8(), c.narrow) << c.name;
        EXPECT_EQ(s, c.narrow) << c.name;
        EXPECT_EQ(s, std::string(c.narrow)) << c.name;
    }
}

TEST(CqdStringConversion, UnpairedSurrogateHasNoNarrowForm) {
    for (const std::u16string& wide : {std::u16string(u"a\xD800"), std::u16string(u"\xDC00z")}) {
        CqdString s(wide);
        EXPECT_STREQ(s.GetMultiByte(), "");
        EXPECT_EQ(s.ToUtf8(), "");
    }
}

// Worker threads that name files from one shared const string each get their own copy; the
// narrow holder of GetMultiByte is never touched (ThreadSanitizer would see a race there).
TEST(CqdStringConversion, ByValueUtf8IsSafeFromManyThreadsOnOneString) {
    const CqdString shared("r\xC3\xA9sum\xC3\xA9_###.tif \xF0\x9D\x84\x9E");
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                if (shared.ToUtf8() != "r\xC3\xA9sum\xC3\xA9_###.tif \xF0\x9D\x84\x9E") ++wrong;
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(CqdStringConversion, NarrowStandardStringStopsAtFirstZeroByte) {
    // The explicit length 5 gets the zero byte into the std::string; the conversion then keeps
    // just the two characters before it.
    EXPECT_EQ(CqdString(std::string("ab\0cd", 5)), u"ab");
}

TEST(CqdStringConversion, CountAndNarrowCharacter) {
    EXPECT_EQ(CqdString(3, 'a'), u"aaa");
    EXPECT_TRUE(CqdString(3, '\xC3').IsEmpty());  // first byte of a two-byte character
    EXPECT_TRUE(CqdString(3, '\0').IsEmpty());
    EXPECT_EQ(CqdString(2, u'\u00E9'), u"\u00E9\u00E9");
}

TEST(CqdStringConversion, AssigningOwnNarrowCopyIsSafe) {
    CqdString s("r\xC3\xA9sum\xC3\xA9");
    // The argument points into the narrow copy that s itself holds, so the new text must be
    // converted before that copy is replaced.
    s = s.GetMultiByte();
    EXPECT_EQ(s, u"r\u00E9sum\u00E9");
    // Both arguments point into s as well, so the result has to be complete before s takes it
    // over.
    s.Format("%s/%s", s.GetMultiByte(), s.GetMultiByte());
    EXPECT_EQ(s, u"r\u00E9sum\u00E9/r\u00E9sum\u00E9");
}

TEST(CqdStringConversion, NarrowPointerSurvivesNonAssigningChanges) {
    CqdString s("abc");
    const char* before = s.GetMultiByte();
    s += CqdString("def");
    s.MakeUpper();
    // The pointer is a snapshot: appending and changing case leave it readable with the old text,
    // and the next GetMultiByte call produces the new one.
    EXPECT_STREQ(before, "abc");
    EXPECT_STREQ(s.GetMultiByte(), "ABCDEF");
}

TEST(CqdStringConversion, NullWideAssignmentKeepsText) {
    CqdString s("x");
    // The cast selects the char16_t overload. Assigning null through it is ignored, while
    // constructing from null gives an empty string.
    s = static_cast<const char16_t*>(nullptr);
    EXPECT_EQ(s, "x");
    EXPECT_TRUE(CqdString(static_cast<const char16_t*>(nullptr)).IsEmpty());
}

TEST(CqdStringTrim, TrimBothEnds) {
    // The argument is a set of units to strip, in whatever order they occur, not a prefix or
    // suffix to match; the blank between a and b stays.
    const CqdString set(" \t\n");
    struct Case {
        const char* name;
        const char* input;
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        {"mixed", "  a b \n", "a b \n", "  a b"},
        {"blanks and tabs only", " \t \t", "", ""},
        {"empty", "", "", ""},
        {"nothing to trim", "a b", "a b", "a b"},
    };
    for (const Case& c : cases) {
        CqdString l(c.input), r(c.input);
        l.TrimLeft(set);
        r.TrimRight(set);
        EXPECT_EQ(l, c.left) << c.name;
        EXPECT_EQ(r, c.right) << c.name;
    }
}

TEST(CqdStringSearch, FindAndSubstrings) {
    const CqdString abc("abc"), abca("abca");
    struct Case {
        const char* name;
        int got;
        int expected;
    };
    // The second argument of ReverseFind is the number of units left out at the end: skip 1
    // searches "abc" and finds the a at 0. For Find and ReverseFindOneOf it is a start index,
    // where 100 is pulled back to the last index, 3. Empty text is found at indexes up to the
    // length, so Find gives 3 from 3 but -1 from 4.
    const Case cases[] = {
        {"Find empty from 3", abc.Find("", 3), 3},
        {"Find empty from 4", abc.Find("", 4), -1},
        {"Find c from 2", abc.Find("c", 2), 2},
        {"Find c from 3", abc.Find("c", 3), -1},
        {"Find bc from 0", abc.Find("bc", 0), 1},
        {"Find longer than rest", abc.Find("bcd", 1), -1},
        {"ReverseFind a skip 0", abca.ReverseFind("a", 0), 3},
        {"ReverseFind a skip 1", abca.ReverseFind("a", 1), 0},
        {"ReverseFind absent", abca.ReverseFind("z", 0), -1},
        {"ReverseFind longer than string", abca.ReverseFind("abcab", 0), -1},
        {"ReverseFind empty skip 0", abca.ReverseFind("", 0), 4},
        {"ReverseFind skip beyond start", abca.ReverseFind("a", 10), -1},
        {"FindOneOf", abca.FindOneOf("cb", 0), 1},
        {"FindOneOf empty set", abca.FindOneOf("", 0), -1},
        {"ReverseFindOneOf clamps start", abca.ReverseFindOneOf("ab", 100), 3},
        {"ReverseFindOneOf from 2", abca.ReverseFindOneOf("ab", 2), 1},
        {"ReverseFindOneOf empty set", abca.ReverseFindOneOf("", 3), -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;

    EXPECT_EQ(abc.Right(10), "abc");
    EXPECT_EQ(abc.Right(2), "bc");
    EXPECT_EQ(abc.Mid(3), "");
    EXPECT_EQ(abc.Mid(1, 1), "b");
    EXPECT_EQ(abc.Mid(1, 10), "bc");
    EXPECT_EQ(abc.Left(2), "ab");
    // A negative count gives an empty string. INT_MIN is the hard case, since 3 - INT_MIN does not
    // fit into an int.
    EXPECT_EQ(abc.Right(INT_MIN), "");
}

TEST(CqdStringCompare, CodeUnitOrderAndAsciiCaseFolding) {
    EXPECT_LT(CqdString("ab"), CqdString("abc"));
    // Units compare by value, so B (0x42) comes before a (0x61).
    EXPECT_LT(CqdString("B"), CqdString("a"));
    EXPECT_GT(CqdString("\xC3\xA9"), CqdString("z"));  // U+00E9 sorts after every ASCII unit
    EXPECT_LE(CqdString("a"), CqdString("a"));
    EXPECT_GE(CqdString("b"), CqdString("a"));
    EXPECT_NE(CqdString("a"), CqdString("a "));
    EXPECT_TRUE(CqdString("ABC").EqualsNoCase("abc"));
    EXPECT_FALSE(CqdString("\xC3\x89").EqualsNoCase("\xC3\xA9"));  // É and é: not ASCII
    EXPECT_FALSE(CqdString("ab").EqualsNoCase("abc"));

    CqdString upper("a\xC3\xA9z");
    // Case changes touch ASCII letters only; the accented letter in the middle stays as it is in
    // both directions.
    upper.MakeUpper();
    EXPECT_EQ(upper, "A\xC3\xA9Z");
    upper.MakeLower();
    EXPECT_EQ(upper, "a\xC3\xA9z");
}

TEST(CqdStringNumbers, ToIntFollowsAtoiRules) {
    struct Case {
        const char* text;
        int expected;
    };
    // Leading white space is skipped, one sign is taken, and digits are read up to the first other
    // character. Values beyond the int range are clamped, a case that C leaves undefined for atoi.
    const Case cases[] = {
        {" 12abc", 12},
        {"abc", 0},
        {"-7", -7},
        {"+5", 5},
        {"\t\n 3", 3},
        {"", 0},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(CqdString(c.text).ToInt(), c.expected) << c.text;
    EXPECT_DOUBLE_EQ(CqdString(" 2.5e1x").ToDouble(), 25.0);
    EXPECT_DOUBLE_EQ(CqdString("abc").ToDouble(), 0.0);
}

TEST(CqdStringFormat, FormatsWithoutLengthLimit) {
    CqdString s;
    s.Format("%s=%d", "n", 5);
    EXPECT_EQ(s, "n=5");
    s.SetInt(-7);
    EXPECT_EQ(s, "-7");

    // The lengths lie around 1024, where a fixed buffer would cut the text; the closing bracket
    // shows that the end arrived.
    for (size_t size : {size_t(1023), size_t(1024), size_t(5000)}) {
        const std::string longText(size, 'x');
        s.Format("<%s>", longText.c_str());
        EXPECT_EQ(s.GetLength(), static_cast<int>(size) + 2) << size;
        EXPECT_EQ(s, "<" + longText + ">") << size;
    }
}

// A process locale whose decimal point is "," must not change how numbers are written or read.
class CqdStringGermanLocale : public ::testing::Test {
protected:
    // Builds the German locale in a directory of its own, so the test does not depend on what the
    // machine has installed. Where that fails the test is skipped, and TearDown still runs.
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir_ = std::filesystem::temp_directory_path() / ("mvloc-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        const std::string cmd =
            "localedef --no-archive -i de_DE -f UTF-8 '" + (dir_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE.UTF-8";
        // The C library looks up LOCPATH when a locale is loaded, so it has to be set before
        // setlocale.
        setenv("LOCPATH", dir_.c_str(), 1);
        if (!setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 not loadable";
        ASSERT_STREQ(localeconv()->decimal_point, ",");
    }
    void TearDown() override {
        // The locale belongs to the whole process, so tests that run later would inherit the
        // decimal comma without this.
        setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
        std::error_code ec;
        // The overload with an error code does not throw when the directory cannot be removed.
        std::filesystem::remove_all(dir_, ec);
    }
    std::filesystem::path dir_;
};

TEST_F(CqdStringGermanLocale, NumbersUseDecimalPoint) {
    CqdString s;
    s.SetDouble(1.5);
    EXPECT_EQ(s, "1.500000");
    s.Format("%g", 0.25);
    EXPECT_EQ(s, "0.25");
    EXPECT_DOUBLE_EQ(CqdString("1.5").ToDouble(), 1.5);
    EXPECT_STREQ(localeconv()->decimal_point, ",");  // the process locale is left alone
}

// The layout is a 32-bit unit count without the terminator, then the units and a 16-bit zero: "ab"
// takes 4 + 4 + 2 = 10 bytes. An empty string is the count alone, with no terminator.
TEST(CqdStringBinary, WritesLittleEndianCountAndTerminatedUnits) {
    struct Case {
        const char* name;
        CqdString text;
        Bytes bytes;
    };
    const Case cases[] = {
        {"ab", CqdString("ab"), {0x02, 0, 0, 0, 0x61, 0, 0x62, 0, 0, 0}},
        {"empty", CqdString(), {0, 0, 0, 0}},
        {"non-ASCII unit", CqdString(u"\u20AC"), {0x01, 0, 0, 0, 0xAC, 0x20, 0, 0}},
    };
    for (const Case& c : cases) {
        bool ok = false;
        EXPECT_EQ(WriteToBytes(c.text, &ok), c.bytes) << c.name;
        EXPECT_TRUE(ok) << c.name;
        CqdString back("previous");
        EXPECT_TRUE(ReadFromBytes(back, c.bytes)) << c.name;
        // A stored count of 0 succeeds but leaves the old text, so after the empty case back still
        // holds "previous" and cannot be compared.
        if (!c.text.IsEmpty()) {
            EXPECT_EQ(back, c.text) << c.name;
        }
    }
}

TEST(CqdStringBinary, CountZeroLeavesTargetUnchanged) {
    CqdString s("x");
    EXPECT_TRUE(ReadFromBytes(s, {0, 0, 0, 0}));
    EXPECT_EQ(s, "x");
}

TEST(CqdStringBinary, ReadStopsAtFirstStoredZero) {
    CqdString s;
    // The count of 3 covers a, a zero and b; all of it is present, so the read succeeds, but the
    // text ends at the zero.
    EXPECT_TRUE(ReadFromBytes(s, {0x03, 0, 0, 0, 'a', 0, 0, 0, 'b', 0, 0, 0}));
    EXPECT_EQ(s, "a");
}

TEST(CqdStringBinary, TruncatedInputFailsAtEveryLength) {
    const Bytes full = WriteToBytes(CqdString("hello"));
    // "hello" takes 4 + 10 + 2 = 16 bytes, so the cuts run from 0 to 15. Even a missing half of
    // the terminator is a failure, and a failed read must leave the target untouched.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        CqdString s("keep");
        EXPECT_FALSE(ReadFromBytes(s, Bytes(full.begin(), full.begin() + cut))) << cut;
        EXPECT_EQ(s, "keep") << cut;
    }
}

TEST(CqdStringBinary, ImpossibleCountsFailWithoutReadingOrAllocating) {
    struct Case {
        const char* name;
        Bytes head;
    };
    // Each head promises more than follows. The last one has both of its units, but lacks the two
    // terminator bytes: 8 bytes where 10 are needed.
    const Case cases[] = {
        {"0xFFFFFFFF: count + 1 wraps in 32 bits", {0xFF, 0xFF, 0xFF, 0xFF, 'a', 0, 0, 0}},
        {"0x7FFFFFFF: length beyond a signed count", {0xFF, 0xFF, 0xFF, 0x7F, 'a', 0, 0, 0}},
        {"0x40000000 on a short stream", {0x00, 0x00, 0x00, 0x40, 'a', 0, 0, 0}},
        {"one unit short", {0x02, 0, 0, 0, 'a', 0, 'b', 0}},
    };
    for (const Case& c : cases) {
        CqdString s("keep");
        EXPECT_FALSE(ReadFromBytes(s, c.head)) << c.name;
        EXPECT_EQ(s, "keep") << c.name;

        // A pipe cannot report what remains: the read must still end at the end of the data.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(write(fds[1], c.head.data(), c.head.size()), static_cast<ssize_t>(c.head.size()));
        // Without closing the write end the reader would wait for more data instead of seeing the
        // end.
        close(fds[1]);
        FILE* f = fdopen(fds[0], "rb");
        EXPECT_FALSE(s.Read(f)) << c.name << " (pipe)";
        EXPECT_EQ(s, "keep") << c.name << " (pipe)";
        // This closes fds[0] too, since fdopen handed the descriptor to the stream.
        std::fclose(f);
    }
}

TEST(CqdStringBinary, WriteToReadOnlyStreamFails) {
    Bytes buffer(16, 0);
    FILE* f = fmemopen(buffer.data(), buffer.size(), "rb");
    EXPECT_FALSE(CqdString("ab").Write(f));
    std::fclose(f);
}

TEST(CqdStringStreams, NarrowAndWideOutput) {
    std::ostringstream narrow;
    narrow << CqdString("\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(narrow.str(), "\xC3\xA9t\xC3\xA9");
    std::wostringstream wide;
    wide << CqdString(u"a\U0001D11E");
    // The surrogate pair has to be joined into one wchar_t, which has 32 bits on Linux.
    EXPECT_EQ(wide.str(), L"a\U0001D11E");
}

}  // namespace
