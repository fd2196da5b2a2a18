/*
 * Exercises the message table, the comparison of printf placeholders between two texts, and the
 * start-up check that chooses between a translation and the built-in English. The built-in table
 * from CmvDefaultMessages drives most of it: translations are generated from it and the served
 * texts are compared with it. The message server is one shared instance, so the tests that fill it
 * also clear it, or their texts would leak into the next test. For validation, a file is written,
 * loaded into that server and judged, while a subscriber records the notices raised on the way.
 */
#include "core/CqdMessageTable.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "core/CmvDefaultMessages.h"
#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdMessageServer.h"
#include "core/CqdSubscriber.h"

namespace {

// Two texts match when their conversions take the same argument types in the same order. Width,
// flags, precision and the notation of a number may differ, but a length modifier, a star width, a
// positional argument or %n makes them differ.
TEST(CqdSamePlaceholders, CountOrderAndArgumentType) {
    struct Case {
        const char* reference;
        const char* candidate;
        bool same;
    };
    // "%s: %.2f bis %e" still takes a string and two doubles, so it may replace "%s must be
    // between %g and %g."; "%d und %d: %s" has the right kinds in the wrong order and may not. A
    // bare percent sign counts too: "Normal (50 %)" matches "Normal (50%)", plain "Normal" does
    // not. Some literals are split after a \x escape because the next letter, b or c, is a hex
    // digit and would be read into the escape.
    const Case cases[] = {
        {"%s exists. Do you want to overwrite?",
         "%s existiert. \xC3\x9C"
         "berschreiben?",
         true},
        {"Undo %d actions",
         "%d Aktionen r\xC3\xBC"
         "ckg\xC3\xA4ngig",
         true},
        {"%s must be between %g and %g.", "%s: %.2f bis %e", true},
        {"Quality %d - Smoothing %d", "Qualit\xC3\xA4t %5d / %-3x", true},
        {"%s exists.", "%d existiert.", false},
        {"%s must be an integer between %d and %d.", "%d und %d: %s", false},
        {"Looking for file %s", "Datei %s %s", false},
        {"Looking for file %s", "Datei", false},
        {"Undo %d actions", "%ld", false},
        {"Undo %d actions", "%lld", false},
        {"%g", "%Lg", false},
        {"%s", "%ls", false},
        {"%s", "%n", false},
        {"%d", "%*d", false},
        {"%d", "%%d", false},
        {"Looking for file %s", "%1$s", false},
        {"Normal (50%)", "Normal (50 %)", true},
        {"Normal (50%)", "Normal", false},
        {"Plain label", "%s", false},
        {"100%% sure %s", "%s zu 100%%", true},
        {"%d.%d.%d (Build %d)", "%d.%d.%d (%d)", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CqdSamePlaceholders(c.reference, c.candidate), c.same) << c.reference << " | " << c.candidate;
    }
}

// A text that does not fit the values, or no text at all, must still give a format those values
// can be printed with: the first of them alone, read as its own type.
TEST(CqdGetMessageFormat, FallsBackToAFormatOfTheValuesOwnTypes) {
    CqdMessageServer& server = CqdMessageServer::GetInstance();
    // Starts from an empty server, since 6000077 must have no text and the server is shared with
    // the other tests.
    server.Clear();
    server.SetMessage(6000008, CqdString("Load %d shots"));
    server.SetMessage(6000009, CqdString("Load %s shots"));
    struct Case {
        int id;
        const char* placeholders;
        const char* format;
    };
    // The second column is what the caller will pass, the third what it may print with. 6000009
    // wants a string, so for "%d" its text is dropped and "%d" comes back; with no values at all
    // the result is empty, because there is no first value to fall back to.
    const Case cases[] = {
        {6000008, "%d", "Load %d shots"},  // fits: the message itself
        {6000009, "%d", "%d"},             // a text where a number comes
        {6000008, "%s%s", "%s"},
        {6000077, "%d%d%d%d", "%d"},  // no message at all
        {6000077, "%g%s", "%g"},
        {6000009, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CqdGetMessageFormat(c.id, c.placeholders), c.format) << c.id << " " << c.placeholders;
    }
    CqdString text;
    // The fallback here is "%d", which prints the 3; printf-style formatting ignores surplus
    // arguments, so 1, 4 and 1592 are dropped without harm.
    text.Format(CqdGetMessageFormat(6000077, "%d%d%d%d").GetMultiByte(), 3, 1, 4, 1592);
    EXPECT_EQ(text, "3");
    server.Clear();
}

TEST(CmvDefaultMessages, TableIsOrderedAndItsFormatTextsAreTheKnownOnes) {
    const auto table = CmvDefaultMessages();
    // Adding or removing a built-in text means changing this count, and the sets below if the text
    // holds a percent sign. The ASSERT also protects the use of table[0] at the end.
    ASSERT_EQ(table.size(), 321u);
    // Strictly ascending, so a duplicate id fails here as well as one out of order.
    for (size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].id, table[i].id) << table[i].id;

    // Ids whose text takes arguments. A new format text has to be listed here, which makes a stray
    // placeholder in a label show up as a failure.
    const std::set<int> formats = {
        12,      14,      18,      19,      61442,    1000000,  1000001,  1000002,  1000003,  1000004,  1000005,
        1000006, 1000008, 1000009, 1000010, 1000013,  1000014,  2000010,  2000013,  2000017,  2000021,  5000051,
        5000063, 5000064, 5000065, 5000066, 5000067,  5000068,  5000069,  5000070,  5000071,  5000072,  5000073,
        5000074, 5000075, 5000076, 5000077, 5000078,  5000079,  5000080,  5000081,  5000083,  5000084,  5000085,
        6000002, 6000007, 6000008, 6000014, 14000006, 14000007, 14000008, 14000009, 14000010, 14000011, 14000012};
    // These two are expected not to match a plain text although they are not listed as formats: a
    // percent sign in a label is enough for that, as with "Normal (50%)" above.
    const std::set<int> labelsWithPercent = {9000014, 9000015};
    for (const auto& entry : table) {
        const CqdString text(entry.text);
        EXPECT_FALSE(text.IsEmpty()) << entry.id;  // also catches texts that are not valid UTF-8
        // "plain" holds no placeholder, so a match means that this entry holds none either.
        const bool plain = CqdSamePlaceholders(text, "plain");
        // Checks both directions: a listed id without a placeholder fails, and so does an unlisted
        // id with one.
        EXPECT_EQ(!plain, formats.count(entry.id) + labelsWithPercent.count(entry.id) > 0) << entry.id;
    }
    EXPECT_EQ(CqdString(table[0].text), "Shot Dragging");
}

// Counts the prompts it is notified of and keeps the text, icon and buttons of the latest one. The
// -1 values show that no prompt has arrived yet.
class NoticeCounter : public CqdSubscriber {
public:
    NoticeCounter() { SubscribeType(CqdMessagePromptNotifier::TypeId); }
    void OnNotify(CqdNotifier& n) override {
        // The cast is unchecked and relies on the constructor subscribing to this one type; a
        // second subscription would need a test of the type first.
        auto& prompt = static_cast<CqdMessagePromptNotifier&>(n);
        ++count;
        text = prompt.GetText();
        icon = prompt.GetIcon();
        buttons = prompt.GetButtons();
    }
    int count = 0;
    CqdString text;
    int icon = -1, buttons = -1;
};

// Start-up with a message file written by the test: load, then validate.
class MessageValidation : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folder.
        dir_ = std::filesystem::temp_directory_path() / ("mvval-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // The server outlives the fixture, so texts loaded by one test must be dropped before the
        // next.
        CqdMessageServer::GetInstance().Clear();
        std::error_code ec;
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // TearDown.
        std::filesystem::remove_all(dir_, ec);
    }
    // A translation of every built-in id ("T: " + English text), with edits applied per id.
    std::string Translation(const std::function<std::string(int, const std::string&)>& edit = nullptr) {
        std::string file = "// test translation\n";
        for (const auto& entry : CmvDefaultMessages()) {
            // Gives lines such as "14000011 T: %s exists. Do you want to overwrite?": the prefix
            // tells a translated text from the built-in one and leaves the placeholders as they
            // were.
            std::string line = std::to_string(entry.id) + " T: ";
            // A text's line break is written as the file writes it.
            for (const char* c = entry.text; *c; ++c) line += *c == '\n' ? std::string("\\n") : std::string(1, *c);
            // The edit receives the whole line, id included, and returns the line to write;
            // returning an empty string leaves the id out of the file.
            if (edit) line = edit(entry.id, line);
            if (!line.empty()) file += line + "\n";
        }
        return file;
    }
    // Passing null writes no file, so Load is pointed at a path that does not exist. The result is
    // true when the loaded file stays in force and false when it was given up for English.
    bool StartUp(const std::string* file) {
        const auto path = dir_ / "Merivane.strings";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before Load reads it.
        if (file) std::ofstream(path, std::ios::binary) << *file;
        CqdMessageServer::GetInstance().Load(CqdString(path.string()));
        return CmvValidateMessages();
    }
    static void ExpectEnglishOnly() {
        for (const auto& entry : CmvDefaultMessages()) {
            EXPECT_EQ(CqdMessageServer::GetInstance().GetMessage(entry.id), entry.text) << entry.id;
        }
        // The tests use 30000 as an id outside the built-in table, so an empty text here shows
        // that nothing from a discarded file lingers.
        EXPECT_TRUE(CqdMessageServer::GetInstance().GetMessage(30000).IsEmpty());
    }
    std::filesystem::path dir_;
    // Being a member, it is subscribed before the test body calls StartUp, and each test begins
    // with a count of zero.
    NoticeCounter notices;
};

TEST_F(MessageValidation, MissingFileRevertsToEnglishWithOneNotice) {
    EXPECT_FALSE(StartUp(nullptr));
    EXPECT_EQ(notices.count, 1);
    EXPECT_EQ(notices.text,
              "Invalid message file. The application will revert to default language settings (English).");
    EXPECT_EQ(notices.icon, CqdMessagePromptNotifier::IconInformation);
    EXPECT_EQ(notices.buttons, CqdMessagePromptNotifier::ButtonsOk);
    ExpectEnglishOnly();
    EXPECT_EQ(CqdMessageServer::GetInstance().GetMessage(14000011), "%s exists. Do you want to overwrite?");
}

TEST_F(MessageValidation, CompleteFileIsKeptWithItsExtraIds) {
    const std::string file = Translation() + "30000 Extra\n";
    EXPECT_TRUE(StartUp(&file));
    EXPECT_EQ(notices.count, 0);
    for (const auto& entry : CmvDefaultMessages()) {
        EXPECT_EQ(CqdMessageServer::GetInstance().GetMessage(entry.id), std::string("T: ") + entry.text) << entry.id;
    }
    EXPECT_EQ(CqdMessageServer::GetInstance().GetMessage(30000), "Extra");
}

TEST_F(MessageValidation, FileLackingOneIdIsDiscardedWhole) {
    // The id left out must not be an optional one, or the file would be accepted. The extra id
    // 30000 is there to show that the rest of the file goes too.
    const std::string file =
        Translation([](int id, const std::string& line) { return id == 20018 ? std::string() : line; }) +
        "30000 Extra\n";
    EXPECT_FALSE(StartUp(&file));
    EXPECT_EQ(notices.count, 1);
    ExpectEnglishOnly();
}

// A translation made before texts were added to the table lacks them: it stays in force, and the
// added texts are shown in English.
TEST_F(MessageValidation, FileWithoutTheAddedTextsIsKeptAndTheyAreEnglish) {
    int added = 0;
    const std::string file = Translation([&added](int id, const std::string& line) {
        // The comma expression counts the dropped entry and returns the empty string that makes
        // Translation skip the line.
        for (const auto& entry : CmvDefaultMessages())
            if (entry.id == id && entry.optional) return ++added, std::string();
        return line;
    });
    // Without an optional entry in the table, the test would pass without having tested anything.
    ASSERT_GT(added, 0);
    EXPECT_TRUE(StartUp(&file));
    EXPECT_EQ(notices.count, 0);
    for (const auto& entry : CmvDefaultMessages()) {
        EXPECT_EQ(CqdMessageServer::GetInstance().GetMessage(entry.id),
                  entry.optional ? std::string(entry.text) : std::string("T: ") + entry.text)
            << entry.id;
    }
}

// A mismatch costs that one text, not the file: the three edited ids fall back to English without
// a notice, while 14000012 keeps its translation.
TEST_F(MessageValidation, TextWithOtherPlaceholdersKeepsBuiltInText) {
    const std::string file = Translation([](int id, const std::string& line) {
        if (id == 14000011)
            return std::string(
                "14000011 %d existiert. \xC3\x9C"
                "berschreiben?");
        if (id == 1000004) return std::string("1000004 %d und %d: %s");
        if (id == 2000001) return std::string("2000001 Faktor %s");  // a label turned into a format
        return line;
    });
    EXPECT_TRUE(StartUp(&file));
    EXPECT_EQ(notices.count, 0);
    const CqdMessageServer& server = CqdMessageServer::GetInstance();
    EXPECT_EQ(server.GetMessage(14000011), "%s exists. Do you want to overwrite?");
    EXPECT_EQ(server.GetMessage(1000004), "%s must be an integer between %d and %d.");
    EXPECT_EQ(server.GetMessage(2000001), "Blending factor");
    EXPECT_EQ(server.GetMessage(14000012), "T: Looking for file %s");

    // Every text now served can be formatted with the arguments its built-in text promises.
    CqdString out;
    // With the rejected "%d und %d: %s" the pointer to "Size" would be read as an int and the
    // number 9 as the address of a string.
    out.Format(server.GetMessage(1000004).GetMultiByte(), "Size", 1, 9);
    EXPECT_EQ(out, "Size must be an integer between 1 and 9.");
}

}  // namespace
