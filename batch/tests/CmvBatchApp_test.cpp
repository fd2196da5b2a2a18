/*
 * Tests how the batch application turns a command line into options, how it answers messages that
 * kernels publish, and how a failure that escapes its run is reported. The command-line cases go
 * through one helper that builds argv and parses it into the fixture's options; a refused word
 * gives status 1. Output is checked through a capture object. Tests that register the built-in
 * texts in the shared message server clear them afterwards, so that none are left for the next
 * test.
 */
#include "batch/CmvBatchApp.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "batch/CmvBatchMessages.h"
#include "batch/tests/ConsoleCapture.h"
#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdMessageServer.h"
#include "core/CqdPromptOverwriteFileNotifier.h"

namespace {

class CommandLine : public ::testing::Test {
protected:
    CommandLine() { CmvBatchRegisterDefaultMessages(); }
    ~CommandLine() override { CqdMessageServer::GetInstance().Clear(); }

    // Builds argv as main would get it: the program name first and a null pointer after the last
    // word. The pointers lead into the strings of the by-value argument, so the name has to be
    // inserted before they are collected.
    int Parse(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "mvBatch");
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        // Values from an earlier call would otherwise survive, because several tests parse more
        // than once with the same fixture.
        options = CmvBatchOptions();
        return app.ParseCommandLine(static_cast<int>(arguments.size()), argv.data(), options);
    }

    ConsoleCapture capture;
    CmvBatchApp app{capture.Console()};
    CmvBatchOptions options;
};

TEST_F(CommandLine, EveryOptionReachesItsValue) {
    // The words map to numbers: cyl is 8, tga is 7 and --lettered is 0. The last word, new.qdm,
    // belongs to no option and becomes the project.
    ASSERT_EQ(Parse({"--norender",   "--equalize", "--type",   "cyl",      "--format",    "tga",    "--output",
                     "out/pano.jpg", "--lettered", "--addext", "1",        "--width",     "1200",   "--height",
                     "400",          "--template", "rig.qdt",  "--images", "img_001.jpg", "new.qdm"}),
              CmvBatchApp::kContinue);
    EXPECT_FALSE(options.render);
    EXPECT_TRUE(options.equalize);
    EXPECT_EQ(options.exportType, 8);
    EXPECT_EQ(options.imageFormat, 7);
    EXPECT_EQ(options.output, CqdString("out/pano.jpg"));
    EXPECT_EQ(options.faceNaming, 0);
    EXPECT_EQ(options.addExtension, 1);
    EXPECT_EQ(options.width, 1200);
    EXPECT_EQ(options.height, 400);
    EXPECT_EQ(options.templateFile, CqdString("rig.qdt"));
    EXPECT_EQ(options.images, CqdString("img_001.jpg"));
    EXPECT_EQ(options.project, CqdString("new.qdm"));
    EXPECT_EQ(capture.Out(), "");
    EXPECT_EQ(capture.Err(), "");
}

// Zero can mean unset for the type and the format, whose words start at 1. Face naming and
// add-extension use 0 as a real value, so for them -1 stands for unset, as it does for the sizes.
TEST_F(CommandLine, NothingGivenLeavesEveryValueUnset) {
    ASSERT_EQ(Parse({"p.qdm"}), CmvBatchApp::kContinue);
    EXPECT_TRUE(options.render);
    EXPECT_FALSE(options.equalize);
    EXPECT_EQ(options.exportType, 0);
    EXPECT_EQ(options.imageFormat, 0);
    EXPECT_EQ(options.faceNaming, -1);
    EXPECT_EQ(options.addExtension, -1);
    EXPECT_EQ(options.width, -1);
    EXPECT_EQ(options.height, -1);
    EXPECT_TRUE(options.output.IsEmpty());
}

TEST_F(CommandLine, LaterOptionOfTheSameKindWins) {
    // --lettered and --numbered write the same value, 0 and 1, so the second overrides the first
    // just as a repeated --type or --width does.
    ASSERT_EQ(Parse({"--lettered", "--numbered", "--type", "sph", "--type", "cube", "--width", "500", "--width", "640",
                     "p.qdm"}),
              CmvBatchApp::kContinue);
    EXPECT_EQ(options.faceNaming, 1);
    EXPECT_EQ(options.exportType, 6);
    EXPECT_EQ(options.width, 640);
}

TEST_F(CommandLine, EveryTypeAndFormatWord) {
    const std::pair<const char*, int> types[] = {{"qt4", 1},  {"qt5", 2},  {"sw", 3},  {"vrml", 4},
                                                 {"plan", 5}, {"cube", 6}, {"sph", 7}, {"cyl", 8}};
    for (const auto& [word, value] : types) {
        ASSERT_EQ(Parse({"--type", word, "p.qdm"}), CmvBatchApp::kContinue) << word;
        EXPECT_EQ(options.exportType, value) << word;
    }
    // The order matters: a format's value is its position counted from 1, so iff is 1 and tif is
    // 8.
    const char* formats[] = {"iff", "jpg", "pic", "png", "ppm", "sgi", "tga", "tif"};
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(Parse({"--format", formats[i], "p.qdm"}), CmvBatchApp::kContinue) << formats[i];
        EXPECT_EQ(options.imageFormat, i + 1) << formats[i];
    }
}

TEST_F(CommandLine, SizesAreReadAsLeadingNumbersWithinTheirRange) {
    // Both ends of the range, 100 and 1000000, are accepted. Reading stops at the first character
    // that is no digit, so 640px gives 640; a leading space and a plus sign are allowed, and 0640
    // is decimal 640, not octal.
    const std::pair<const char*, int> accepted[] = {
        {"100", 100}, {"1000000", 1000000}, {"640px", 640}, {" +800", 800}, {"0640", 640}};
    for (const auto& [text, value] : accepted) {
        ASSERT_EQ(Parse({"--width", text, "--height", text, "p.qdm"}), CmvBatchApp::kContinue) << text;
        EXPECT_EQ(options.width, value) << text;
        EXPECT_EQ(options.height, value) << text;
    }
    // Refused are the neighbours of the range, text without a leading number, a negative value and
    // one too large for an int. 0x200 is refused as well, since its leading number is 0, below
    // 100.
    for (const char* text : {"99", "1000001", "abc", "", "-640", "0x200", "99999999999999999999"})
        EXPECT_EQ(Parse({"--width", text, "p.qdm"}), 1) << text;
}

TEST_F(CommandLine, AddExtensionTakesZeroOrOne) {
    ASSERT_EQ(Parse({"--addext", "0", "p.qdm"}), CmvBatchApp::kContinue);
    EXPECT_EQ(options.addExtension, 0);
    // Unlike a size, this value has to be exactly 0 or 1: 01 is refused although its number is 1.
    for (const char* text : {"yes", "01", "true", "2", ""}) EXPECT_EQ(Parse({"--addext", text, "p.qdm"}), 1) << text;
}

TEST_F(CommandLine, OperandMayStandAnywhereAndParsingStartsOverEachTime) {
    ASSERT_EQ(Parse({"p.qdm", "--norender"}), CmvBatchApp::kContinue);
    EXPECT_FALSE(options.render);
    EXPECT_EQ(options.project, CqdString("p.qdm"));
    // The word after -- is taken as the operand, so a project name may itself begin with two
    // dashes.
    ASSERT_EQ(Parse({"--", "--odd name.qdm"}), CmvBatchApp::kContinue);
    EXPECT_EQ(options.project, CqdString("--odd name.qdm"));
}

// A word that is no UTF-8 text would arrive empty, and the run would speak of a missing option or
// of a file without a name: it is refused wherever it stands, shown with its bytes escaped.
TEST_F(CommandLine, WordsThatAreNotUtf8AreRefusedAndShown) {
    // E9 is e acute in Latin-1, but in UTF-8 it opens a three-byte sequence; followed by an
    // underscore, a dot or the end of the word it is invalid.
    const std::string latin1 = "caf\xE9";
    const struct {
        std::vector<std::string> line;
        const char* shown;
    } cases[] = {
        {{"--template", "rig.qdt", "--images", latin1 + "_001.jpg", "p.qdm"}, "caf\\xE9_001.jpg"},
        {{"--output", "out/" + latin1, "p.qdm"}, "out/caf\\xE9"},
        {{latin1 + ".qdm"}, "caf\\xE9.qdm"},
        {{"--", latin1 + ".qdm"}, "caf\\xE9.qdm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // The capture keeps the errors of the earlier cases, so only the text added by this one is
        // compared.
        const size_t before = capture.Err().size();
        EXPECT_EQ(Parse(c.line), 1);
        EXPECT_EQ(capture.Err().substr(before),
                  std::string("ERROR: \"") + c.shown + "\" is not UTF-8 text: names and values are read as UTF-8\n");
    }
}

// What the kernels publish reaches the console: OK-only messages are printed, questions are
// left as their publisher preset them, and overwriting is always allowed.
TEST(BatchAnswers, OkMessagesArePrintedAndOverwritesAllowed) {
    ConsoleCapture capture;
    CmvBatchApp app(capture.Console());

    CqdMessagePromptNotifier message;
    message.SetText(CqdString("Error during file save (possible error is out of disk space)."));
    CqdPublisher::Publish(message);

    CqdMessagePromptNotifier question;
    question.SetText(CqdString("Cannot adjust image. Do you want to force the stitch at that position?"));
    question.SetButtons(CqdMessagePromptNotifier::ButtonsYesNo);
    // Set before publishing, so that the check below shows the application left the answer alone.
    question.SetAnswer(CqdMessagePromptNotifier::AnswerNo);
    CqdPublisher::Publish(question);

    CqdPromptOverwriteFileNotifier overwrite(CqdString("/out/pano.jpg"));
    CqdPublisher::Publish(overwrite);

    EXPECT_EQ(capture.Out(), "Error during file save (possible error is out of disk space).\n");
    EXPECT_EQ(question.GetAnswer(), CqdMessagePromptNotifier::AnswerNo);
    EXPECT_TRUE(overwrite.GetAnswer());
}

// A failure that escapes the run, in the middle of a step, ends the program as every failure does:
// the step's line is ended, one error line says what happened, and the status is 1.
class FailingApp : public CmvBatchApp {
public:
    // The run writes through a copy of the application's console, as the engine does.
    explicit FailingApp(const CmvBatchConsole& console) : CmvBatchApp(console), console(console) {}
    int Run(int, char**) override {
        CmvBatchRegisterDefaultMessages();
        // No line break follows, so the line is still open when the failure comes; the one in the
        // expected output has to be added while the failure is handled.
        console.Write("Loading file big.qdm...");
        if (outOfMemory) {
            // What the allocation-failure handler does when memory is exhausted.
            CqxApplication::OnOutOfMemory();
        }
        throw std::runtime_error("escaped");
    }
    CmvBatchConsole console;
    bool outOfMemory = false;
};

TEST(BatchEntry, EscapingFailureEndsWithAnErrorLineAndStatusOne) {
    const struct {
        bool outOfMemory;
        const char* error;
    } cases[] = {
        {false, "ERROR: mvBatch internal error. Aborting.\n"},
        {true, "ERROR: mvBatch has run out of memory. Aborting.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        ConsoleCapture capture;
        FailingApp app(capture.Console());
        app.outOfMemory = c.outOfMemory;
        EXPECT_EQ(CmvBatchApp::RunGuarded(app, 0, nullptr), 1);
        EXPECT_EQ(app.IsOutOfMemory(), c.outOfMemory);
        EXPECT_EQ(capture.Out(), "Loading file big.qdm...\n");
        EXPECT_EQ(capture.Err(), c.error);
        CqdMessageServer::GetInstance().Clear();
    }
}

}  // namespace
