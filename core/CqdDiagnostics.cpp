/*
 * Sends diagnostic text to one sink shared by the process, or to standard error while that sink is
 * empty. The formatting and stream entry points finish their whole text first, then pass it to
 * CqdDiagnosticText. The channel's mutex is held while the sink runs and is not recursive, so a
 * sink must neither emit a diagnostic nor replace the sink.
 */
#include "core/CqdDiagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "core/CqdString.h"

namespace {

struct Channel {
    std::mutex mutex;
    CqdDiagnosticSink sink;
};

// Built on the first call, so diagnostics from static initialisers in other translation units find
// a constructed channel.
Channel& TheChannel() {
    static Channel channel;
    return channel;
}

}  // namespace

CqdDiagnosticSink CqdSetDiagnosticSink(CqdDiagnosticSink sink) {
    Channel& channel = TheChannel();
    std::lock_guard lock(channel.mutex);
    // After the swap the parameter holds the previous sink, which is what gets returned.
    std::swap(channel.sink, sink);
    return sink;
}

void CqdDiagnosticText(std::string_view text) {
    Channel& channel = TheChannel();
    std::lock_guard lock(channel.mutex);
    if (channel.sink) {
        channel.sink(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void CqdDiagnostic(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = CqdVFormat(format, args);
    va_end(args);
    CqdDiagnosticText(text);
}

void CqdDiagnosticPrint(const std::function<void(std::FILE* stream)>& write) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* memory = open_memstream(&buffer, &size);
    if (!memory) return;
    write(memory);
    // The buffer pointer and size are only final once the stream is closed, so they are read after
    // fclose succeeds.
    if (std::fclose(memory) == 0) CqdDiagnosticText(std::string_view(buffer, size));
    std::free(buffer);
}

CqdDiagnosticCapture::CqdDiagnosticCapture() {
    m_previous = CqdSetDiagnosticSink([this](std::string_view text) {
        std::lock_guard lock(m_mutex);
        m_text.append(text);
    });
}

// Replacing the sink waits for the channel mutex, so no call into this object is still running
// when its members go. Nested captures must end in reverse order, or a dead one is put back.
CqdDiagnosticCapture::~CqdDiagnosticCapture() { CqdSetDiagnosticSink(std::move(m_previous)); }

std::string CqdDiagnosticCapture::Text() const {
    std::lock_guard lock(m_mutex);
    return m_text;
}
