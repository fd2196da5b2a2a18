// The output settings as the export dialog sees them: data ids 5000005 to 5000025 of the mosaic
// kernel, filled from and applied to the kernel's dialog copy of the render settings. The kernel's
// fill and apply requests for these ids come here; after an apply the kernel refreshes the ids
// ApplyOutputData lists, with every value kind.
#pragma once

#include <cstdint>
#include <vector>

#include "core/CqdDataControl.h"
#include "core/CqdString.h"
#include "geometry/CqdMerivaneRenderParams.h"

class CqdPreferencesKernel;
class CqtPrefsKernel;

namespace CmosOutput {

enum OutputDataId : int32_t {
    kOutputWidthId = 5000005,
    kSizePercentId = 5000006,
    kOutputHeightId = 5000007,
    kExportTypeListId = 5000008,
    kExportTypeId = 5000009,
    kImageFormatListId = 5000010,
    kImageFormatId = 5000011,
    kCameraFileId = 5000012,
    kOutputNameId = 5000013,
    kOutputDirectoryId = 5000014,
    kAddExtensionId = 5000015,
    kFaceNamingId = 5000016,
    kResultingFileNameId = 5000017,
    kFormatOptionsId = 5000018,
    kOptionsSummaryId = 5000019,
    kConversionTypeListId = 5000024,
    kConversionSourceId = 5000025,
};
constexpr int32_t kFirstOutputDataId = kOutputWidthId;
constexpr int32_t kLastOutputDataId = kConversionSourceId;

// What the ids show besides the dialog settings: whether QuickTime exports are offered and their
// codec description, the saved-file options' summaries, and the conversion's source file. Either
// kernel may be null (no QuickTime types, no summaries).
struct OutputDataContext {
    const CqtPrefsKernel* quickTime = nullptr;
    const CqdPreferencesKernel* preferences = nullptr;
    CqdString* conversionSource = nullptr;
};

// Fills the control for its data id; ids 5000020 to 5000023 and ids outside the range are left
// as they are.
void FillOutputData(const CqdMerivaneRenderParams& dialog, CqdDataControl& control, const OutputDataContext& context);

// Takes the control's value into the dialog settings (the options command publishes the format's
// setup notifier instead), normalises them, and returns the ids to refresh: the three size ids
// when a size was applied, otherwise every id of the range. Nothing for ids outside the range.
std::vector<int32_t> ApplyOutputData(CqdMerivaneRenderParams& dialog, const CqdDataControl& control,
                                     const OutputDataContext& context);

}  // namespace CmosOutput
