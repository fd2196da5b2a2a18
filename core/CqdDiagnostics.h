// The one channel for what the libraries have to say that is neither a result nor a user message:
// the matrix library's error lines, numerical traces, a degenerate warp cell, an image library's
// warning. Everything goes to one sink that the program sets at start-up (a log window, a file, a
// test's buffer); until then it goes to standard error. Nothing here ever writes to standard
// output, which carries the batch program's progress lines.
//
//     CqdSetDiagnosticSink([](std::string_view text) { log.Append(text); });
//     CqdDiagnostic("mthMatAlloc: bad dimensions %dx%d\n", rows, cols);
#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

// Receives each diagnostic whole, as it was formatted (lines keep their "\n").
using CqdDiagnosticSink = std::function<void(std::string_view text)>;

// Replaces the sink for the whole process and returns the one it replaces; an empty sink restores
// standard error. Calls from several threads are serialised, so one diagnostic never interleaves
// with another.
CqdDiagnosticSink CqdSetDiagnosticSink(CqdDiagnosticSink sink);

// printf-style formatting in the "C" locale, then the text to the sink.
void CqdDiagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text to the sink as it stands.
void CqdDiagnosticText(std::string_view text);
// For printers written against a stdio stream: `write` prints into a stream held in memory, and
// what it printed goes to the sink as one diagnostic.
void CqdDiagnosticPrint(const std::function<void(std::FILE* stream)>& write);

// Collects the diagnostics of the whole process while it lives, in place of the sink set before,
// which it puts back when it goes (for a caller that shows the diagnostics of one operation
// elsewhere, and for tests).
class CqdDiagnosticCapture {
public:
    CqdDiagnosticCapture();
    ~CqdDiagnosticCapture();
    CqdDiagnosticCapture(const CqdDiagnosticCapture&) = delete;
    CqdDiagnosticCapture& operator=(const CqdDiagnosticCapture&) = delete;

    // Everything collected so far, in order.
    std::string Text() const;

private:
    mutable std::mutex m_mutex;
    std::string m_text;
    CqdDiagnosticSink m_previous;
};
