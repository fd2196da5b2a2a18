// The export's dealings with files it is about to write or has to give up: the overwrite
// question (asked at most once per export, after which every existing output is removed so that
// no stale file survives a cancelled render), the list of outputs that a failed export deletes,
// and how the errors of a render, a save or a movie become the user's messages. The export driver
// of the mosaic kernel calls these between its preparation and its clean-up.
#pragma once

#include <cstdint>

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

// Whether the export may write `path`. An existing file is first put to the user through a
// CqdPromptOverwriteFileNotifier, unless `asked` says the export has asked already; a declined
// question answers false. Then the path is opened for appending: a path that cannot be written
// publishes message 5000051 with the path and answers false, leaving an existing file as it was;
// otherwise the file is removed and the answer is true.
bool ConfirmOverwrite(const CqdString& path, bool& asked);

// ConfirmOverwrite for every output of the export (GetExportOutputFiles) with one question at
// most; false at the first refusal, leaving later files unexamined.
bool ConfirmExportOutputs(const CqdMerivaneRenderParams& settings);

// Removes every output that an export of these settings may have written; the camera
// description stays.
void DeleteExportOutputs(const CqdMerivaneRenderParams& settings);

// The render error a movie result stands for: memory (-108, -4960) is kRenderOutOfMemory, the
// user's cancel (-128) kRenderCancelled, any other failure kRenderFailed; kExportWriteOk for success (0).
int32_t MovieResultToRenderError(int32_t result);

// Publishes the message prompt of a render error (none for a cancel).
void PublishRenderError(int32_t error);

}  // namespace CmosOutput
