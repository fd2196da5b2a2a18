// The mvBatch command line: any argument vector (the input's words, separated by NUL bytes) is
// read in process without harm, ends with one of the run's statuses, and a reading that lets the
// run go on leaves every option within what the run relies on.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "batch/CmvBatchApp.h"
#include "batch/CmvBatchMessages.h"

namespace {

// The program's two channels, and getopt_long's own diagnostics (which go to the C library's
// standard error stream), go nowhere: millions of runs would fill the log. Sanitizer reports are
// written to the file descriptor, which stays open.
std::FILE* Nowhere() {
    static std::FILE* const file = std::fopen("/dev/null", "w");
    if (!file) std::abort();
    return file;
}

// On standard output: the standard error stream goes nowhere.
[[noreturn]] void Fail(const char* what) {
    std::printf("%s\n", what);
    std::fflush(stdout);
    std::abort();
}

bool Within(int value, int unset, int low, int high) { return value == unset || (value >= low && value <= high); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CmvBatchRegisterDefaultMessages();
    stderr = Nowhere();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CmvBatchApp& app = *new CmvBatchApp(CmvBatchConsole(Nowhere(), Nowhere()));
    // Each word in a buffer of its own, so that reading past one shows.
    std::vector<std::unique_ptr<char[]>> words;
    auto add = [&words](const uint8_t* begin, size_t length) {
        words.push_back(std::make_unique<char[]>(length + 1));
        std::memcpy(words.back().get(), begin, length);
        words.back()[length] = '\0';
    };
    add(reinterpret_cast<const uint8_t*>("mvBatch"), 7);
    for (size_t start = 0; start <= size && words.size() < 64;) {
        const void* nul = std::memchr(data + start, 0, size - start);
        const size_t end = nul ? size_t(static_cast<const uint8_t*>(nul) - data) : size;
        add(data + start, end - start);
        start = end + 1;
    }
    std::vector<char*> argv;
    for (const auto& word : words) argv.push_back(word.get());
    argv.push_back(nullptr);

    CmvBatchOptions options;
    const int status = app.ParseCommandLine(int(words.size()), argv.data(), options);
    if (status != CmvBatchApp::kContinue && status != 0 && status != 1) Fail("the reading ended with another status");
    if (status != CmvBatchApp::kContinue) return 0;
    if (!Within(options.exportType, 0, 1, 8) || !Within(options.imageFormat, 0, 1, 8) ||
        !Within(options.faceNaming, -1, 0, 1) || !Within(options.addExtension, -1, 0, 1) ||
        !Within(options.width, -1, CmvBatchApp::kMinimumSize, CmvBatchApp::kMaximumSize) ||
        !Within(options.height, -1, CmvBatchApp::kMinimumSize, CmvBatchApp::kMaximumSize))
        Fail("an option holds a value the run does not take");
    if (options.images.IsEmpty() != options.templateFile.IsEmpty()) Fail("a template without images goes on");
    return 0;
}
