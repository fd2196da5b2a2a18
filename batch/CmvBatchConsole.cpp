/*
 * Puts text on the two streams and tracks in one shared flag whether the output stream stands
 * mid-line, which EndLine reads to decide if a line end is due.
 */
#include "batch/CmvBatchConsole.h"

#include <cstring>
#include <string>

#include "core/CqdStatusNotifier.h"

void CmvBatchConsole::Write(const CqdString& text) const { Write(text.GetMultiByte()); }

void CmvBatchConsole::Write(const char* text) const {
    std::fputs(text, m_out);
    std::fflush(m_out);
    // Empty text leaves the flag as it was and has no last character to look at; "10%..." opens a
    // line, "x\n" closes it.
    if (*text) m_lineOpen->store(text[std::strlen(text) - 1] != '\n');
}

void CmvBatchConsole::WriteLine(const CqdString& text) const { WriteLine(text.GetMultiByte()); }

void CmvBatchConsole::WriteLine(const char* text) const {
    // One write for text and line end, so that lines printed by two threads never interleave.
    const std::string line = std::string(text) + "\n";
    std::fputs(line.c_str(), m_out);
    std::fflush(m_out);
    m_lineOpen->store(false);
}

void CmvBatchConsole::EndLine() const {
    if (m_lineOpen->load()) WriteLine();
}

void CmvBatchConsole::WriteErrorLine(const CqdString& text) const {
    // The flag follows m_out alone, so an error line does not change it.
    const std::string line = std::string(text.GetMultiByte()) + "\n";
    std::fputs(line.c_str(), m_err);
    std::fflush(m_err);
}

void CmvBatchConsole::WriteStatus(const CqdStatusNotifier& status) const {
    CqdString line;
    bool any = false;
    for (int i = 1; i <= 3; ++i) {
        if (!status.HasStatus(i) || status.GetStatus(i).IsEmpty()) continue;
        // Tests for an earlier piece, not for i > 1: lines "a", "" and "c" give "a - c".
        if (any) line += CqdString(" - ");
        line += status.GetStatus(i);
        any = true;
    }
    if (any) WriteLine(line);
}
