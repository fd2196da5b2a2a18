#include "output/CmosExportChecks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdMessageServer.h"
#include "core/CqdMessageTable.h"
#include "core/CqdPromptOverwriteFileNotifier.h"
#include "core/CqdPublisher.h"
#include "output/CmosOutputSettings.h"
#include "platform/MvQtCompression.h"

namespace CmosOutput {

namespace {

void PublishMessage(const CqdString& text) {
    CqdMessagePromptNotifier prompt;
    prompt.SetText(text);
    prompt.SetIcon(CqdMessagePromptNotifier::IconInformation);
    prompt.SetButtons(CqdMessagePromptNotifier::ButtonsOk);
    CqdPublisher::Publish(prompt);
}

}  // namespace

bool ConfirmOverwrite(const CqdString& path, bool& asked) {
    const char* name = path.GetMultiByte();
    struct stat existing {};
    const bool exists = ::stat(name, &existing) == 0;
    if (exists && !asked) {
        CqdPromptOverwriteFileNotifier question(path);
        CqdPublisher::Publish(question);
        if (!question.GetAnswer()) return false;
        asked = true;
    }
    // Only a file can be replaced by the output: a directory, pipe or device in its place may not
    // be written (and opening a pipe would wait for a reader forever).
    FILE* file = exists && !S_ISREG(existing.st_mode) ? nullptr : std::fopen(name, "ab");
    if (!file) {
        CqdString text;
        text.Format(CqdGetMessageFormat(kMessageNotWritable, "%s").GetMultiByte(), name);
        PublishMessage(text);
        return false;
    }
    std::fclose(file);
    // Only the empty file the test made goes; an existing output is replaced when its successor
    // is complete.
    if (!exists) ::unlink(name);
    return true;
}

bool ConfirmExportOutputs(const CqdMerivaneRenderParams& settings) {
    bool asked = false;
    for (const CqdString& path : GetExportOutputFiles(settings))
        if (!ConfirmOverwrite(path, asked)) return false;
    return true;
}

int32_t MovieResultToRenderError(int32_t result) {
    switch (result) {
        case 0:
            return kExportWriteOk;
        case -108:   // memory full
        case -4960:  // the compressor ran out of memory
            return kRenderOutOfMemory;
        case -128:  // the user cancelled
            return kRenderCancelled;
        default:
            return kRenderFailed;
    }
}

std::string MovieFailureReason(int32_t result) {
    return result == MvQt::kErrNoCodec ? MvQt::GetCodecLibraryError() : std::string();
}

void PublishRenderError(int32_t error, const CqdString& text) {
    if (error == kRenderFailed)
        PublishMessage(text.IsEmpty() ? CqdMessageServer::GetInstance().GetMessage(kMessageSaveFailed) : text);
    else if (error == kRenderOutOfMemory)
        PublishMessage(CqdMessageServer::GetInstance().GetMessage(kMessageOutOfMemory));
}

}  // namespace CmosOutput
