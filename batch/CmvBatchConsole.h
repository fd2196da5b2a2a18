// The batch program's two output channels: progress and answers on standard output, errors on
// standard error. Every write on standard output flushes it, so a run followed through a pipe
// shows each step, and each step's progress, as it happens. Notifiers published on a worker
// thread print from that thread; each call writes its text in one piece. Tests point the channels
// at streams of their own.
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>

#include "core/CqdString.h"

class CqdStatusNotifier;

class CmvBatchConsole {
public:
    CmvBatchConsole() = default;
    CmvBatchConsole(std::FILE* out, std::FILE* err) : m_out(out), m_err(err) {}

    // The text on standard output as it stands (UTF-8), without a line end, then a flush.
    void Write(const CqdString& text) const;
    void Write(const char* text) const;
    // The text, then a line end, then a flush.
    void WriteLine(const CqdString& text) const;
    void WriteLine(const char* text = "") const;
    // A line end, when the last text written on standard output (by this console or a copy of it)
    // did not end its line: what a run that stops in the middle of a step writes before its error.
    void EndLine() const;
    // The text and a line end on standard error.
    void WriteErrorLine(const CqdString& text) const;
    // A status notifier's lines on one line, joined by " - ": each line the notifier sets, when
    // it is not empty, in order. Nothing at all, not even the line end, when there is none.
    void WriteStatus(const CqdStatusNotifier& status) const;

private:
    std::FILE* m_out = stdout;
    std::FILE* m_err = stderr;
    // Whether standard output stands in the middle of a line; shared by the copies.
    std::shared_ptr<std::atomic<bool>> m_lineOpen = std::make_shared<std::atomic<bool>>(false);
};
