// The command line of the real program: every refusal, the usage text and the message file, as a
// user sees them (standard output, standard error, exit status).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "batch/CmvBatchMessages.h"
#include "batch/tests/e2e/BatchRun.h"

namespace {

using batchrun::Execute;
using batchrun::Result;

// Expected unindented where getopt_long has reported the mistake itself, and indented below the
// program's own "ERROR: " lines.
const std::string kHint = "Type mvBatch --help to get help on the various options\n\n";
// Seven spaces, the width of "ERROR: ", line the hint up with the error text. It must stay below
// kHint, since these strings are initialized in order of definition.
const std::string kIndentedHint = "       " + kHint;
// Expected on standard output, ahead of the empty line that opens the run's normal output.
const std::string kInvalidMessageFile =
    "Invalid message file. The application will revert to default language settings (English).\n";

// The usage as the program prints it for --help, behind the empty line every run starts with.
const std::string kUsage = std::string(R"(

Usage: mvBatch [option [arg]] file.qdm
Version )") + MV_VERSION_NUMBERS +
                           " (Build " + std::to_string(MV_VERSION_BUILD) + R"() - (c) Quandor. All rights reserved.

Options:

  --norender                                   : do not run the rendering (stitch replaced images and/or equalize only)
  --equalize                                   : run equalization before rendering

  --type <qt4|qt5|sw|vrml|plan|cyl|cube|sph>   : select the type of export
  --format <iff|jpg|pic|png|ppm|sgi|tga|tif>   : select the type of files
                                                 (not valid for quicktime and showckwave)

  --output <destination>                       : filename of the output
  --lettered                                   : cube faces should be lettered (_f,_r...)
  --numbered                                   : cube faces should be numbered (1,2,...)
  --addext <0|1>                               : add extension to the filename

  --width w                                    : width of the export
  --height h                                   : height of the export
                                                 (valid only for planar and cylindrical)

  --template <.qdt file>                       : template to use to create new project
  --images <image file>                        : replace images of template by specified one

  --help, -?                                   : get this help

)";

// One command line and the exact output it must give. The name becomes part of the test's name, so
// it has to be unique and made of letters, digits or underscores.
struct Refusal {
    const char* name;
    std::vector<std::string> arguments;
    std::string out;  // after the empty line every run starts with
    std::string err;
};

// A range error comes without the hint, so its cases expect nothing on standard output beyond the
// opening empty line.
const std::string kWidthRange = "ERROR: Width must be an integer between 100 and 1000000.\n";
const std::string kHeightRange = "ERROR: Height must be an integer between 100 and 1000000.\n";

// The two large numbers fail in different ways if parsed carelessly: 99999999999999999999 does not
// fit in 64 bits, while 4294967396 is 2^32 + 100 and would become the permitted height 100 if cut
// to 32 bits. "-640" must be taken as the argument of --width, not as an option, to reach the
// range check.
const Refusal kRefusals[] = {
    {"NoArguments", {}, kIndentedHint, "ERROR: Wrong number of parameters\n"},
    {"TwoOperands", {"a.qdm", "b.qdm"}, kIndentedHint, "ERROR: Wrong number of parameters\n"},
    {"OperandsAroundTheOptions",
     {"a.qdm", "--norender", "b.qdm"},
     kIndentedHint,
     "ERROR: Wrong number of parameters\n"},
    {"OperandAfterDoubleDash", {"a.qdm", "--", "--norender"}, kIndentedHint, "ERROR: Wrong number of parameters\n"},
    {"WidthTooSmall", {"--width", "99", "a.qdm"}, "", kWidthRange},
    {"WidthTooLarge", {"--width", "1000001", "a.qdm"}, "", kWidthRange},
    {"WidthNotANumber", {"--width", "abc", "a.qdm"}, "", kWidthRange},
    {"WidthBeyondEveryInteger", {"--width", "99999999999999999999", "a.qdm"}, "", kWidthRange},
    {"WidthNegative", {"--width", "-640", "a.qdm"}, "", kWidthRange},
    {"HeightTooSmall", {"--height", "99", "a.qdm"}, "", kHeightRange},
    {"HeightWrapsAroundInt", {"--height", "4294967396", "a.qdm"}, "", kHeightRange},
    {"TypeIsCaseSensitive", {"--type", "QT4", "a.qdm"}, kIndentedHint, "ERROR: Unknown type option\n"},
    {"TypeUnknown", {"--type", "bmp", "a.qdm"}, kIndentedHint, "ERROR: Unknown type option\n"},
    {"FormatUnknown", {"--format", "jpeg", "a.qdm"}, kIndentedHint, "ERROR: Unknown format option\n"},
    {"AddExtensionYes", {"--addext", "yes", "a.qdm"}, "", "ERROR: Add Extension is a boolean value: must be 0 or 1.\n"},
    {"TemplateWithoutImages",
     {"--template", "x", "a.qdm"},
     kIndentedHint,
     "ERROR: --template and --images must be used at the same time\n"},
    {"ImagesWithoutTemplate",
     {"--images", "img_001.jpg", "a.qdm"},
     kIndentedHint,
     "ERROR: --template and --images must be used at the same time\n"},
    // The first bad option ends the run, before the operands are counted.
    {"FirstMistakeWins",
     {"--type", "x", "--width", "1", "a.qdm", "b.qdm"},
     kIndentedHint,
     "ERROR: Unknown type option\n"},
    // getopt_long names the mistake; the hint follows without an error line.
    {"UnknownOption", {"--widht", "800", "a.qdm"}, kHint, "mvBatch: unrecognized option '--widht'\n"},
    {"AmbiguousAbbreviation",
     {"--n", "a.qdm"},
     kHint,
     "mvBatch: option '--n' is ambiguous; possibilities: '--norender' '--numbered'\n"},
    {"MissingArgument", {"a.qdm", "--width"}, kHint, "mvBatch: option '--width' requires an argument\n"},
    {"UnexpectedArgument", {"--help=yes", "a.qdm"}, kHint, "mvBatch: option '--help' doesn't allow an argument\n"},
    {"UnknownShortOption", {"-x", "a.qdm"}, kHint, "mvBatch: invalid option -- 'x'\n"},
};

class Refused : public ::testing::TestWithParam<Refusal> {};

// Both channels are compared whole, so a stray extra line fails as well. No test here creates
// a.qdm, and no case expects a complaint about it: the arguments are refused before the project
// matters.
TEST_P(Refused, PrintsTheErrorAndEndsWithStatusOne) {
    const Refusal& refusal = GetParam();
    const Result result = Execute(refusal.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "\n" + refusal.out);
    EXPECT_EQ(result.err, refusal.err);
}

// Names each case after its row, as in
// CommandLine/Refused.PrintsTheErrorAndEndsWithStatusOne/WidthTooSmall, instead of by index.
INSTANTIATE_TEST_SUITE_P(CommandLine, Refused, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, HelpPrintsTheUsageAndEndsWithStatusZero) {
    // getopt_long accepts an abbreviation that fits one option only: "--hel" can only be --help,
    // whereas "--he" would fit --height too.
    for (const char* help : {"--help", "-?", "--hel"}) {
        const Result result = Execute({help});
        EXPECT_EQ(result.status, 0) << help;
        EXPECT_EQ(result.out, kUsage) << help;
        EXPECT_EQ(result.err, "") << help;
    }
}

TEST(CommandLine, HelpWinsOverTheOperandCount) {
    // Without --help these two operands would be refused as a wrong number of parameters.
    const Result result = Execute({"a.qdm", "--help", "b.qdm"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kUsage);
}

TEST(CommandLine, PosixlyCorrectDoesNotStopTheOptionsAtTheOperand) {
    batchrun::Run run;
    run.arguments = {"a.qdm", "--width", "99"};
    // Execute strips this variable from the inherited environment, so it has to be set here. Under
    // it getopt would normally stop at a.qdm and leave "--width" and "99" as operands, giving the
    // parameter count error; the width error shows that the options were still read.
    run.environment = {"POSIXLY_CORRECT=1"};
    const Result result = Execute(run);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, kWidthRange);
}

// The message file is looked for beside the program: these runs use a program of their own.
class MessageFile : public ::testing::Test {
protected:
    // Only the program's path changes, not the working folder, so a message file that takes effect
    // was found beside the program.
    Result RunWith(std::vector<std::string> arguments) {
        batchrun::Run run;
        run.program = program;
        run.arguments = std::move(arguments);
        return Execute(run);
    }
    // The built-in table as a message file, each text through `change`.
    void WriteStrings(const std::function<std::string(int id, std::string text)>& change) {
        std::string file;
        for (const CqdMessageTableEntry& entry : CmvBatchMessages()) {
            std::string text = change(entry.id, entry.text);
            // An empty text leaves the id out of the file altogether, which is how the tests below
            // make an incomplete table.
            if (text.empty()) continue;
            std::string escaped;
            // Each entry takes one line, so a line break inside a text is written as a backslash
            // and an n. The text of id 5, for one, spans two lines.
            for (char c : text) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
            file += std::to_string(entry.id) + " " + escaped + "\n";
        }
        batchrun::WriteFile(folder.File("mvBatch.strings"), file);
    }

    // Must be declared before program, whose initializer places the executable in this folder.
    ScratchFolder folder;
    std::string program = batchrun::PlaceProgram(folder.Path().string());
};

TEST_F(MessageFile, MissingFileIsReportedOnceAndTheRunGoesOnInEnglish) {
    const Result result = RunWith({});
    EXPECT_EQ(result.status, 1);
    // The notice comes once, before the empty line. Status 1 is due to the missing operand, not to
    // the message file: with --help a rejected file still ends in 0.
    EXPECT_EQ(result.out, kInvalidMessageFile + "\n" + kIndentedHint);
    EXPECT_EQ(result.err, "ERROR: Wrong number of parameters\n");
}

TEST_F(MessageFile, CompleteFileIsUsed) {
    WriteStrings([](int id, std::string text) {
        if (id == kBatchHint) return std::string("Siehe mvBatch --help");
        if (id == kBatchWrongParameterCount) return std::string("Falsche Anzahl von Parametern");
        // A translation keeps the placeholders of the English text in their order: %s for the
        // name, then %d for each limit.
        if (id == 1000004) return std::string("%s: eine ganze Zahl von %d bis %d.");
        if (id == kBatchNameWidth) return std::string("Breite");
        return text;
    });
    Result result = RunWith({});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "\n       Siehe mvBatch --help\n\n");
    EXPECT_EQ(result.err, "ERROR: Falsche Anzahl von Parametern\n");

    // This error is put together from two entries: "Breite" fills the %s of 1000004, and 100 and
    // 1000000 fill its two %d.
    result = RunWith({"--width", "50", "a.qdm"});
    EXPECT_EQ(result.err, "ERROR: Breite: eine ganze Zahl von 100 bis 1000000.\n");
}

// A translation of exactly the ids every translation defines, made before texts were added to the
// table, stays in force.
TEST_F(MessageFile, FileOfTheRequiredIdsAloneIsUsed) {
    WriteStrings([](int id, std::string text) {
        // Looks the id up in the table again, because the callback is given only id and text, not
        // the optional flag.
        for (const CqdMessageTableEntry& entry : CmvBatchMessages())
            if (entry.id == id && entry.optional) return std::string();
        return id == kBatchWrongParameterCount ? std::string("Falsche Anzahl von Parametern") : text;
    });
    const Result result = RunWith({});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "\n" + kIndentedHint);
    EXPECT_EQ(result.err, "ERROR: Falsche Anzahl von Parametern\n");
}

TEST_F(MessageFile, TextWithOtherPlaceholdersFallsBackToEnglish) {
    // The English text takes %s, %d, %d. Used as a format with those arguments, this one would
    // read a number as a string pointer, and %n would write to memory.
    WriteStrings([](int id, std::string text) { return id == 1000004 ? std::string("%s %s %n") : text; });
    const Result result = RunWith({"--width", "50", "a.qdm"});
    EXPECT_EQ(result.status, 1);
    // No notice here: every id is present, so the file is accepted and just the unusable text is
    // replaced.
    EXPECT_EQ(result.out, "\n");
    EXPECT_EQ(result.err, kWidthRange);
}

TEST_F(MessageFile, FileLackingOneIdIsRejectedWhole) {
    // Id 39 is printed by no path, and is required all the same.
    WriteStrings([](int id, std::string text) {
        if (id == 39) return std::string();
        // The translated text is there to show the rejection is total: the error below must be
        // English although the file defines it.
        return id == kBatchWrongParameterCount ? std::string("Falsche Anzahl von Parametern") : text;
    });
    const Result result = RunWith({});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kInvalidMessageFile + "\n" + kIndentedHint);
    EXPECT_EQ(result.err, "ERROR: Wrong number of parameters\n");
}

TEST_F(MessageFile, FileOfTheInteractiveProgramIsRejected) {
    std::string file;
    // Nineteen well-formed lines, none with an id the batch program requires.
    for (int id = 20000; id <= 20018; ++id) file += std::to_string(id) + " text\n";
    batchrun::WriteFile(folder.File("mvBatch.strings"), file);
    const Result result = RunWith({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kInvalidMessageFile + kUsage);
}

// The profile lives in the user's configuration folder, and names the preferences file beside it.
TEST(CommandLine, ProfileRecordsThePreferencesFile) {
    ScratchFolder config;
    batchrun::Run run;
    run.arguments = {"--help"};
    // Replaces the configuration folder Execute would set inside its own scratch folder, so the
    // profile can still be read after the run.
    run.environment = {"XDG_CONFIG_HOME=" + config.Path().string()};
    ASSERT_EQ(Execute(run).status, 0);
    // The folder is named by the major and minor version.
    const std::string folder = config.File("Quandor/Merivane/") + MV_VERSION_TEXT;
    const std::string profile = ReadBytes(folder + "/profile.ini");
    EXPECT_NE(profile.find("Preferences File=" + folder + "/Merivane.ini"), std::string::npos) << profile;
}

TEST(CommandLine, ShippedMessageFileIsCompleteAndSilent) {
    // Runs the program where it was built, next to the shipped file; output without the notice
    // means the file was accepted. The vector type is spelled out because a bare {} would fit both
    // overloads of Execute.
    const Result result = Execute(std::vector<std::string>{});
    EXPECT_EQ(result.out, "\n" + kIndentedHint);
}

}  // namespace
