// A batch console whose two channels are files in memory, read back whole by the test.
#pragma once

#include <cstdio>
#include <string>

#include "batch/CmvBatchConsole.h"

// Owns both streams and closes them, so it must outlive the consoles it hands out. A copy would
// close them twice, hence none is allowed.
class ConsoleCapture {
public:
    ConsoleCapture() : m_out(std::tmpfile()), m_err(std::tmpfile()) {}
    ~ConsoleCapture() {
        std::fclose(m_out);
        std::fclose(m_err);
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    CmvBatchConsole Console() const { return CmvBatchConsole(m_out, m_err); }
    std::string Out() const { return Read(m_out); }
    std::string Err() const { return Read(m_err); }

private:
    static std::string Read(std::FILE* file) {
        std::fflush(file);
        std::string text;
        std::rewind(file);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
        // Back to the end, so that later console output is appended and a further read returns
        // everything from the start.
        std::fseek(file, 0, SEEK_END);
        return text;
    }

    std::FILE* m_out;
    std::FILE* m_err;
};
