/*
 * Checks where diagnostic text goes: to standard error while no sink is set, to the sink once
 * there is one, and into a CqdDiagnosticCapture while that object lives. The sink is shared by the
 * whole process, so each test leaves it as it was, either by setting a null sink or by letting its
 * capture end.
 */
#include "core/CqdDiagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

TEST(CqdDiagnostics, GoToStandardErrorUntilTheProgramSetsASink) {
    CaptureStdout();
    CaptureStderr();
    CqdDiagnostic("mthMatAlloc: bad dimensions %dx%d\n", 0, 3);
    CqdDiagnosticText("prob\n");
    EXPECT_EQ(GetCapturedStderr(), "mthMatAlloc: bad dimensions 0x3\nprob\n");
    EXPECT_EQ(GetCapturedStdout(), "");

    std::vector<std::string> received;
    CqdDiagnosticSink before = CqdSetDiagnosticSink([&](std::string_view text) { received.emplace_back(text); });
    // The call returns the sink it replaces; an empty one tests false and means standard error was
    // in use.
    EXPECT_FALSE(before);
    CaptureStdout();
    CaptureStderr();
    CqdDiagnostic("%s: %.2f\n", "value", 1.5);
    // Two writes to the stream reach the sink as one string, "a 1\nb\n", not as two.
    CqdDiagnosticPrint([](std::FILE* stream) { std::fprintf(stream, "a %d\n", 1), std::fprintf(stream, "b\n"); });
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(received, (std::vector<std::string>{"value: 1.50\n", "a 1\nb\n"}));

    // An empty sink is standard error again.
    EXPECT_TRUE(CqdSetDiagnosticSink(nullptr));
    CaptureStderr();
    CqdDiagnosticText("back\n");
    EXPECT_EQ(GetCapturedStderr(), "back\n");
}

TEST(CqdDiagnostics, ACaptureCollectsWhileItLivesAndPutsTheSinkBack) {
    std::string outer;
    CqdSetDiagnosticSink([&](std::string_view text) { outer.append(text); });
    {
        CqdDiagnosticCapture capture;
        CqdDiagnosticText("inner\n");
        EXPECT_EQ(capture.Text(), "inner\n");
    }
    CqdDiagnosticText("outer\n");
    EXPECT_EQ(outer, "outer\n");
    // The sink refers to the local `outer`, so it must be removed before that string is destroyed.
    CqdSetDiagnosticSink(nullptr);
}

// Diagnostics from worker threads arrive whole, one at a time.
TEST(CqdDiagnostics, LinesFromManyThreadsDoNotInterleave) {
    CqdDiagnosticCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) CqdDiagnostic("thread %d line %03d\n", t, i);
        });
    for (std::thread& thread : threads) thread.join();
    const std::string text = capture.Text();
    size_t lines = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(at, end - at);
        ASSERT_EQ(line.rfind("thread ", 0), 0u) << line;
        ASSERT_EQ(line.size(), std::string("thread 0 line 000").size()) << line;
        ++lines;
        at = end + 1;
    }
    EXPECT_EQ(lines, 8u * 200u);
}

}  // namespace
