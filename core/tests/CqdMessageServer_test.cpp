/*
 * Checks how message files, with an id and a text on each line, are read into the process-wide
 * message server. A case writes its bytes to a temporary file, has Read or Load parse it and looks
 * up the ids that must be there and those that must not. Read adds to what is stored, and its flag
 * decides whether ids already present are replaced; Load clears first. The server keeps its
 * contents between tests, so it is cleared around each test and before each table row.
 */
#include "core/CqdMessageServer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

using Table = std::map<int, std::u16string>;

// Writes message files into a private folder and leaves the process-wide server empty.
class MessageFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folder.
        dir_ = std::filesystem::temp_directory_path() / ("mvmsg-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        server().Clear();
    }
    void TearDown() override {
        server().Clear();
        // With an error code remove_all reports a failure there and does not throw out of
        // TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    static CqdMessageServer& server() { return CqdMessageServer::GetInstance(); }
    CqdString Write(const std::string& bytes, const char* name = "test.strings") {
        const auto path = dir_ / name;
        // Binary mode keeps CR, LF and NUL bytes as given. The temporary stream closes at the end
        // of this statement, so the file is complete before its path is returned. A second call
        // with the same name replaces the file.
        std::ofstream(path, std::ios::binary) << bytes;
        return CqdString(path.string());
    }
    // Every id stored, read back through the server's own interface.
    static void ExpectExactly(const Table& expected, const std::string& what) {
        // Walks the expected table alone, so an id that must not be stored has to be listed in the
        // case's `absent`.
        for (const auto& [id, text] : expected) {
            CqdString got;
            EXPECT_TRUE(server().Lookup(id, got)) << what << ": id " << id;
            EXPECT_EQ(got, text) << what << ": id " << id;
        }
    }
    std::filesystem::path dir_;
};

TEST_F(MessageFile, LineSyntax) {
    struct Case {
        const char* name;
        std::string file;
        Table expected;
        std::vector<int> absent;
    };
    // The text starts after the first blank, even if a tab came earlier: in "12\tTwo words" that
    // leaves "words". A tab separates when there is no blank before the text. Of two backslashes
    // before an n, the first stays as a character and the second forms the line feed with the n.
    // Digits are read up to the first other character, so "12abc" is 12, and an id that reads as 0
    // is not stored.
    const Case cases[] = {
        {"blank separator", "12 Hello", {{12, u"Hello"}}, {}},
        {"tab separator", "12\tHello", {{12, u"Hello"}}, {}},
        {"padded", "  12   Hello  ", {{12, u"Hello"}}, {}},
        {"first blank wins over earlier tab", "12\tTwo words", {{12, u"words"}}, {}},
        {"comment", "// 12 Hello", {}, {12}},
        {"id 0", "0 Hello", {}, {0}},
        {"no digits", "abc Hello", {}, {0}},
        {"id alone", "12", {}, {12}},
        {"id and blanks", "12 \t ", {}, {12}},
        {"negative id", "-5 Hello", {{-5, u"Hello"}}, {}},
        {"digits then letters", "12abc Hello", {{12, u"Hello"}}, {}},
        {"line break escape", "12 Line one\\nLine two", {{12, u"Line one\nLine two"}}, {}},
        {"doubled backslash before n", "12 a\\\\nb", {{12, u"a\\\nb"}}, {}},
        {"lone trailing backslash", "12 a\\", {{12, u"a\\"}}, {}},
        {"leading escaped line feed kept", "12 \\nfoo", {{12, u"\nfoo"}}, {}},
        {"UTF-8 text", "12 90\xC2\xB0 CW", {{12, u"90\u00B0 CW"}}, {}},
        {"smallest id", "-2147483648 Min", {{INT_MIN, u"Min"}}, {}},
        {"largest id", "2147483647 Max", {{INT_MAX, u"Max"}}, {}},
    };
    for (const Case& c : cases) {
        server().Clear();
        // Read returns true once the file could be read, even when no line in it gives a message.
        EXPECT_TRUE(server().Read(Write(c.file), true)) << c.name;
        ExpectExactly(c.expected, c.name);
        for (int id : c.absent) EXPECT_TRUE(server().GetMessage(id).IsEmpty()) << c.name << ": id " << id;
    }
}

TEST_F(MessageFile, MalformedFilesReadWithoutHarm) {
    // Together with "8 " this makes 1022 bytes, the longest line accepted below. "9 Injected" then
    // begins exactly where that length ends, so a reader that resumed there would store id 9.
    const std::string longTail(1020, 'y');
    struct Case {
        const char* name;
        std::string file;
        Table expected;
        std::vector<int> absent;
    };
    // 4294967308 is 2^32 + 12 and would turn into 12 if cut to 32 bits, hence the 12 among the
    // absent ids. The NUL case passes its length of 13, as the string would otherwise end at the
    // NUL. The byte-order mark is a literal of its own because the digit after it would be taken
    // as part of the last hex escape. Invalid UTF-8 costs its own line and no other.
    const Case cases[] = {
        {"empty file", "", {}, {}},
        {"comments only", "// one\n//two\n", {}, {}},
        {"CRLF line ends", "1 A\r\n2 B\r\n", {{1, u"A"}, {2, u"B"}}, {}},
        {"no final newline", "1 A\n2 B", {{1, u"A"}, {2, u"B"}}, {}},
        {"CR-only line ends make one line", "1 A\r2 B\r", {{1, u"A\r2 B"}}, {2}},
        {"NUL byte ends the line's text", std::string("1 Hel\0lo\n2 B\n", 13), {{1, u"Hel"}, {2, u"B"}}, {}},
        {"id beyond 32 bits", "99999999999 X\n4294967308 Y\n3 C", {{3, u"C"}}, {-1, 12}},
        {"invalid UTF-8 line", "1 caf\xE9\n2 B\n", {{2, u"B"}}, {1}},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "1 A\n",
         {{1, u"A"}},
         {}},
        {"line of 1022 bytes",
         "7 " + std::string(1020, 'x') + "\n8 B",
         {{7, std::u16string(1020, u'x')}, {8, u"B"}},
         {}},
        {"line of 1023 bytes skipped whole, tail not read as a line",
         "8 " + longTail + "9 Injected\n10 After\r\n",
         {{10, u"After"}},
         {8, 9}},
        {"huge line", std::string(200000, '5') + " X\n11 Z", {{11, u"Z"}}, {}},
        {"CR just past the limit still ends a 1022-byte line",
         "7 " + std::string(1020, 'x') + "\r\n",
         {{7, std::u16string(1020, u'x')}},
         {}},
        {"stray bytes", "\x01\x02\x03\n\xFF\xFE\n5 ok", {{5, u"ok"}}, {}},
    };
    for (const Case& c : cases) {
        server().Clear();
        // Lines that are skipped do not make Read fail.
        EXPECT_TRUE(server().Read(Write(c.file), true)) << c.name;
        ExpectExactly(c.expected, c.name);
        for (int id : c.absent) EXPECT_TRUE(server().GetMessage(id).IsEmpty()) << c.name << ": id " << id;
    }
}

TEST_F(MessageFile, RepeatedIdsAndReplacing) {
    const CqdString file = Write("5 first\n5 second\n6 new\n");
    server().SetMessage(6, "old");
    EXPECT_TRUE(server().Read(file, true));
    // When replacing, a later line also overrides an earlier one of the same file, so 5 ends as
    // "second".
    ExpectExactly({{5, u"second"}, {6, u"new"}}, "replacing");

    server().Clear();
    server().SetMessage(6, "old");
    EXPECT_TRUE(server().Read(file, false));
    // Without replacing, the first text stored for an id stays, whether it was there before or
    // came from an earlier line: 5 keeps "first" and 6 keeps "old".
    ExpectExactly({{5, u"first"}, {6, u"old"}}, "not replacing");
}

TEST_F(MessageFile, LoadClearsAndMissingFileChangesNothing) {
    server().SetMessage(99, "kept");
    // A Read that cannot open its file leaves the stored messages alone, so 99 is still there.
    EXPECT_FALSE(server().Read(CqdString((dir_ / "missing.strings").string()), true));
    EXPECT_EQ(server().GetMessage(99), "kept");

    EXPECT_TRUE(server().Load(Write("1 A\n")));
    EXPECT_TRUE(server().GetMessage(99).IsEmpty());
    EXPECT_EQ(server().GetMessage(1), "A");

    EXPECT_FALSE(server().Load(CqdString((dir_ / "missing.strings").string())));
    // Unlike Read, a Load that fails has already emptied the server, so id 1 is gone.
    EXPECT_TRUE(server().GetMessage(1).IsEmpty());
}

TEST_F(MessageFile, SetMessageTrimsStartAndLookupReportsAbsence) {
    // Leading blanks and line feeds are removed and trailing ones kept. In a file, a leading line
    // feed written as an escape does survive, as the "\\nfoo" case above shows.
    server().SetMessage(20000, "  \nText \n");
    EXPECT_EQ(server().GetMessage(20000), "Text \n");
    EXPECT_TRUE(server().GetMessage(20001).IsEmpty());
    // On a miss Lookup returns false and leaves the output as it was. GetMessage gives an empty
    // text instead, so Lookup is the call that reports absence directly.
    CqdString out("unchanged");
    EXPECT_FALSE(server().Lookup(20001, out));
    EXPECT_EQ(out, "unchanged");
    EXPECT_TRUE(server().Lookup(20000, out));
    EXPECT_EQ(out, "Text \n");
}

}  // namespace
