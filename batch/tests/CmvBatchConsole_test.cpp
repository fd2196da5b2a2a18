/*
 * Checks what the console prints: status lines joined into one, and plain and error text on
 * separate channels. The status cases are a table run as a parameterised test, each with a fresh
 * notifier and capture.
 */
#include "batch/CmvBatchConsole.h"

#include <gtest/gtest.h>

#include "batch/tests/ConsoleCapture.h"
#include "core/CqdStatusNotifier.h"

namespace {

struct StatusCase {
    const char* name;
    const char* lines[3];  // null: the line is not set
    const char* printed;
};

const StatusCase kStatusCases[] = {
    {"AllThree", {"Rendering image", "Tile 3", "50%"}, "Rendering image - Tile 3 - 50%\n"},
    {"EmptyMiddleLineIsSkipped", {"A", "", "C"}, "A - C\n"},
    {"UnsetLinesAreSkipped", {nullptr, "B", nullptr}, "B\n"},
    {"LastLineAlone", {nullptr, nullptr, "C"}, "C\n"},
    {"OnlyEmptyLinesPrintNothing", {"", "", nullptr}, ""},
    {"NothingSetPrintsNothing", {nullptr, nullptr, nullptr}, ""},
};

class StatusLine : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusLine, JoinsTheSetLinesWithADash) {
    const StatusCase& c = GetParam();
    CqdStatusNotifier status;
    // A null entry leaves the setter uncalled, whereas an empty string sets an empty line; both
    // have to be skipped without leaving a stray dash.
    if (c.lines[0]) status.SetStatus1(CqdString(c.lines[0]));
    if (c.lines[1]) status.SetStatus2(CqdString(c.lines[1]));
    if (c.lines[2]) status.SetStatus3(CqdString(c.lines[2]));
    ConsoleCapture capture;
    capture.Console().WriteStatus(status);
    EXPECT_EQ(capture.Out(), c.printed);
    EXPECT_EQ(capture.Err(), "");
}

INSTANTIATE_TEST_SUITE_P(Console, StatusLine, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Console, ErrorsGoToTheirOwnChannelAsUtf8) {
    ConsoleCapture capture;
    const CmvBatchConsole console = capture.Console();
    console.Write("Loading file ");
    console.WriteLine(CqdString(u"r\u00e9sum\u00e9.qdm"));
    console.WriteErrorLine(CqdString("ERROR: x"));
    // Each e acute, one UTF-16 unit in the input, has to come out as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(capture.Out(), "Loading file r\xc3\xa9sum\xc3\xa9.qdm\n");
    EXPECT_EQ(capture.Err(), "ERROR: x\n");
}

}  // namespace
