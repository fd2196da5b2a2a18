#include "output/CmosExportChecks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdMessageServer.h"
#include "core/CqdMessageTable.h"
#include "core/CqdPath.h"
#include "core/CqdPromptOverwriteFileNotifier.h"
#include "core/CqdPublisher.h"
#include "output/CmosOutputSettings.h"
#include "platform/CqdAtomicFile.h"
#include "platform/MvQtCompression.h"

namespace CmosOutput {

namespace {

CqdString PublishMessage(const CqdString& text) {
    CqdMessagePromptNotifier prompt;
    prompt.SetText(text);
    prompt.SetIcon(CqdMessagePromptNotifier::IconInformation);
    prompt.SetButtons(CqdMessagePromptNotifier::ButtonsOk);
    CqdPublisher::Publish(prompt);
    return text;
}

// The message, filled with the texts, published; false.
bool Refuse(CqdString* refusal, int32_t messageId, const char* first, const char* second = nullptr) {
    CqdString text;
    if (second)
        text.Format(CqdGetMessageFormat(messageId, "%s%s").GetMultiByte(), first, second);
    else
        text.Format(CqdGetMessageFormat(messageId, "%s").GetMultiByte(), first);
    PublishMessage(text);
    if (refusal) *refusal = text;
    return false;
}

}  // namespace

bool ConfirmOverwrite(const CqdString& path, bool& asked, CqdString* refusal) {
    const char* name = path.GetMultiByte();
    struct stat existing {};
    const bool exists = ::stat(name, &existing) == 0;
    if (exists && !asked) {
        CqdPromptOverwriteFileNotifier question(path);
        CqdPublisher::Publish(question);
        if (!question.GetAnswer()) return false;
        asked = true;
    }
    // A folder that is not there is not made: the user said where the panorama goes. A file in the
    // folder's place is there, and a folder on the way that may not be looked into may hold it:
    // those are named by their cause.
    const CqdString folder = CqdGetDirectory(path);
    struct stat place {};
    if (!exists && !folder.IsEmpty()) {
        // Without its closing slash, which would make a file in the folder's place look missing.
        std::string bare = folder.GetMultiByte();
        while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
        const bool found = ::stat(bare.c_str(), &place) == 0;
        if (!found && (errno == ENOENT || errno == ENOTDIR))
            return Refuse(refusal, kMessageNoFolder, folder.GetMultiByte());
        if (!found || !S_ISDIR(place.st_mode))
            return Refuse(refusal, kMessageNoTemporary, name, std::strerror(found ? ENOTDIR : errno));
    }
    // Only a file can be replaced by the output: a directory, pipe or device in its place may not
    // be written (and opening a pipe would wait for a reader forever).
    FILE* file = exists && !S_ISREG(existing.st_mode) ? nullptr : std::fopen(name, "ab");
    if (!file) return Refuse(refusal, kMessageNotWritable, name);
    std::fclose(file);
    // Only the empty file the test made goes; an existing output is replaced when its successor
    // is complete.
    if (!exists) ::unlink(name);
    // The output is written into a temporary beside it, which needs the right to make a file in
    // the folder even where the old file may be written: known now, not after the render.
    const CqdAtomicFile trial(path.ToUtf8());
    if (!trial.IsReady()) return Refuse(refusal, kMessageNoTemporary, name, trial.GetErrorMessage().c_str());
    return true;
}

bool ConfirmExportOutputs(const CqdMerivaneRenderParams& settings, CqdString* refusal) {
    bool asked = false;
    for (const CqdString& path : GetExportOutputFiles(settings))
        if (!ConfirmOverwrite(path, asked, refusal)) return false;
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

CqdString PublishRenderError(int32_t error, int32_t exportType, const CqdString& text) {
    const CqdMessageServer& messages = CqdMessageServer::GetInstance();
    if (error == kRenderFailed) return PublishMessage(text.IsEmpty() ? messages.GetMessage(kMessageSaveFailed) : text);
    if (error != kRenderOutOfMemory) return CqdString();
    const bool movie = exportType == kExportCylinderMovie || exportType == kExportCubeMovie;
    return PublishMessage(messages.GetMessage(movie ? kMessageOutOfMemory : kMessageRenderOutOfMemory));
}

}  // namespace CmosOutput
