// mvBatch's message file ("mvBatch.strings", beside the program, edited by translators): any bytes
// load; after the start-up check the server holds every text of the batch table, and the texts the
// program fills with values (the usage's version line, the refusals of bad options, the load's
// progress line, a failed save) are filled, as the run fills them, without reading values that are
// not there.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch/CmvBatchApp.h"
#include "batch/CmvBatchMessages.h"
#include "core/CqdMessageServer.h"
#include "core/CqdMessageTable.h"
#include "fuzz/FuzzInput.h"

namespace {

std::FILE* Nowhere() {
    static std::FILE* const file = std::fopen("/dev/null", "w");
    if (!file) std::abort();
    return file;
}

// Command lines whose refusals print the texts with values: a width and a height out of range,
// an add-extension flag that is no flag, an unknown type and format, the operand count, a
// template without images.
const std::vector<std::vector<std::string>> kRefusals = {
    {"--width", "1", "a.qdm"},        {"--height", "x", "a.qdm"},
    {"--addext", "yes", "a.qdm"},     {"--type", "x", "a.qdm"},
    {"--format", "x", "a.qdm"},       {},
    {"--template", "t.qdt", "a.qdm"}, {"--help"},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // getopt_long's diagnostics go to the C library's standard error stream, not to the log.
    stderr = Nowhere();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile file(".strings");
    static CmvBatchApp& app = *new CmvBatchApp(CmvBatchConsole(Nowhere(), Nowhere()));
    if (!file.Write(data, size)) return 0;
    CqdMessageServer& server = CqdMessageServer::GetInstance();
    server.Clear();
    server.Load(CqdString(file.Path()));
    CmvBatchValidateMessages();
    if (!CmvBatchHasAllMessages()) {
        // On standard output: the standard error stream goes nowhere.
        std::printf("the checked message table lacks a text\n");
        std::fflush(stdout);
        std::abort();
    }

    app.PrintUsage();
    for (std::vector<std::string> arguments : kRefusals) {
        arguments.insert(arguments.begin(), "mvBatch");
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        CmvBatchOptions options;
        app.ParseCommandLine(int(arguments.size()), argv.data(), options);
    }
    // The progress line of the load and the save's failure, as the run fills them.
    CqdString text;
    text.Format(CqdGetMessageFormat(27, "%s").GetMultiByte(), "/work/pano.qdm");
    text.Format(CqdGetMessageFormat(1000013, "%s%s").GetMultiByte(), "pano.qdm", "No space left on device");
    return 0;
}
