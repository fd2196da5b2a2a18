// The export's dealings with files it is about to write: the overwrite question (asked at most
// once per export) with the check that every output can be written, and how the errors of a
// render, a save or a movie become the user's messages. The export driver of the mosaic kernel
// calls these between its preparation and its clean-up. An existing output is never removed here:
// the export writes its outputs beside them and puts them in place only once all are complete
// (CmosExportWriter), so a refused, failed or cancelled export leaves them as they were.
#pragma once

#include <cstdint>
#include <string>

#include "core/CqdString.h"
#include "geometry/CqdMerivaneRenderParams.h"

namespace CmosOutput {

// `EqdRenderError`: why a render ended without its outputs.
enum EqdRenderError : int32_t {
    kRenderCancelled = 0,    // the user cancelled: no message
    kRenderFailed = 1,       // a write failed: "Error during file save ..."
    kRenderOutOfMemory = 2,  // "Insufficient memory. QuickTime export failed."
};

// What the export's writing steps answer when they succeed.
constexpr int32_t kExportWriteOk = -1;

// Message ids of the export's prompts.
constexpr int32_t kMessageNotWritable = 5000051;
constexpr int32_t kMessageSaveFailed = 5000053;
constexpr int32_t kMessageOutOfMemory = 5000054;
constexpr int32_t kMessageNoFolder = 5000080;           // "The folder %s does not exist."
constexpr int32_t kMessageNoTemporary = 5000081;        // "%s cannot be written: %s"
constexpr int32_t kMessageRenderOutOfMemory = 5000082;  // the memory message of an export without a movie

// Whether the export may write `path`. An existing file is first put to the user through a
// CqdPromptOverwriteFileNotifier, unless `asked` says the export has asked already; a declined
// question answers false. Then the path is tried as the export will write it, and a path that
// cannot be written publishes why and answers false: a folder that is not there (message 5000080),
// a file in the folder's place or a folder on the way that cannot be looked into (5000081 with the
// path and the reason), a file that cannot be opened for appending (5000051 with the path), or a
// folder in which the temporary that is to take the file's place cannot be made (5000081 with the
// path and the reason), as in a read-only folder holding a writable old file. An existing file
// stays as it was in every case; what the check itself created to try the path is removed again.
// `refusal`, when given, receives the text published.
bool ConfirmOverwrite(const CqdString& path, bool& asked, CqdString* refusal = nullptr);

// ConfirmOverwrite for every output of the export (GetExportOutputFiles) with one question at
// most; false at the first refusal, leaving later files unexamined.
bool ConfirmExportOutputs(const CqdMerivaneRenderParams& settings, CqdString* refusal = nullptr);

// The render error a movie result stands for: memory (-108, -4960) is kRenderOutOfMemory, the
// user's cancel (-128) kRenderCancelled, any other failure kRenderFailed; kExportWriteOk for success (0).
int32_t MovieResultToRenderError(int32_t result);
// What is known of a failed movie beyond its result: for a missing compressor, why the video
// library cannot be loaded; empty otherwise.
std::string MovieFailureReason(int32_t result);

// Publishes the message prompt of a render error (none for a cancel) and answers its text.
// `text`, when given, is what is known of a failed write beyond "the save failed", and is shown in
// its place. Memory runs out as a QuickTime export failure only for the two movie types
// (`exportType`); any other export says that the panorama could not be rendered.
CqdString PublishRenderError(int32_t error, int32_t exportType, const CqdString& text = CqdString());

}  // namespace CmosOutput
