// The batch program's built-in English message table and its start-up check of the message file
// "mvBatch.strings". Ids 1 to 45 are the batch program's own texts (usage, option names, errors,
// warnings, progress words); the rest are the interactive program's shared texts that the kernels,
// the value checks and the application base print, taken id for id from its table (CmvDefaultMessages), so a
// shared text is written in one place only. A translation defines every required id of the table;
// the texts added later (optional ones) keep their English text when it leaves them out.
#pragma once

#include <span>

#include "core/CqdMessageTable.h"

// The batch program's own message ids.
enum CmvBatchMessageId : int {
    kBatchHint = 1,
    kBatchUsageNoRender = 2,
    kBatchUsageEqualize = 3,
    kBatchUsageType = 4,
    kBatchUsageFormat = 5,
    kBatchUsageImages = 6,
    kBatchUsageTemplate = 7,
    kBatchUsageOutput = 8,
    kBatchUsageLettered = 9,
    kBatchUsageNumbered = 10,
    kBatchUsageAddExtension = 11,
    kBatchUsageWidth = 12,
    kBatchUsageHeight = 13,
    kBatchUsageHelp = 18,
    kBatchNameAddExtension = 20,
    kBatchNameWidth = 21,
    kBatchNameHeight = 22,
    kBatchUnknownType = 23,
    kBatchUnknownFormat = 24,
    kBatchWrongParameterCount = 25,
    kBatchTemplateWithoutImages = 26,
    kBatchLoading = 27,
    kBatchLoaded = 28,
    kBatchLoadFailed = 29,
    kBatchApplyingTemplate = 30,
    kBatchTemplateApplied = 31,
    kBatchSizeMissing = 32,
    kBatchOutputMissing = 33,
    kBatchStitchFailed = 34,
    kBatchRenderFailed = 35,
    kBatchNoSelectedStitch = 40,
    kBatchInterrupted = 41,
    kBatchStitchAdvice = 42,
    kBatchShotLeftOut = 43,
    kBatchHeightIgnored = 44,
    kBatchFileWritten = 45,
};

// Every id of the table with its English text, in table order: the batch ids, then the shared ids
// in ascending order.
std::span<const CqdMessageTableEntry> CmvBatchMessages();

// Registers every pair of the table in the message server, replacing texts already there.
void CmvBatchRegisterDefaultMessages();
// True when the message server holds a text for every required id of the table.
bool CmvBatchHasAllMessages();
// Run once right after "mvBatch.strings" is loaded; see CqdValidateMessages.
bool CmvBatchValidateMessages();
