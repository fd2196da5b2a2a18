/*
 * Connects the output settings to numbered dialog controls through one table of rows, each saying
 * how its value is read, stored, listed or enabled. FillOutputData runs a control through the
 * table to show the current settings. ApplyOutputData takes a control's value into the settings,
 * normalises them and answers the ids whose contents may have changed. Both wrap the settings and
 * the context in a Data object that lives for one call, while the table itself is built once and
 * shared. Rows that depend on the export type or image format work their answer out afresh from
 * the settings each time.
 */
#include "output/CmosOutputData.h"

#include <cmath>

#include "core/CqdDataRows.h"
#include "core/CqdImageFormatSetupNotifier.h"
#include "core/CqdMessageServer.h"
#include "core/CqdPreferencesKernel.h"
#include "core/CqdPublisher.h"
#include "image/CqdImageSaver.h"
#include "output/CmosOutputSettings.h"
#include "output/CqtPrefsKernel.h"

namespace CmosOutput {

namespace {

constexpr int32_t kNotApplicableMessage = 5000037;  // "N/A"

CqdString Message(int32_t id) { return CqdMessageServer::GetInstance().GetMessage(id); }

// A missing kernel counts as no QuickTime, which takes the two movie types out of the lists.
bool IsQuickTimeAvailable(const OutputDataContext& context) {
    return context.quickTime && context.quickTime->IsQuickTimeAvailable();
}

// A range test on the enum values: renumbering the export types or inserting one between these two
// changes which types have no image format.
bool WritesNoImageFormat(int32_t type) { return type >= kExportCylinderMovie && type <= kExportShockwave; }

// The options dialog the format-options command opens, or -1 for none.
int32_t SetupDialog(const CqdMerivaneRenderParams& s) {
    // The export type is tested before the image format, because a movie or Shockwave export
    // ignores whatever format the settings still hold.
    if (s.exportType == kExportCylinderMovie || s.exportType == kExportCubeMovie)
        return CqdImageFormatSetupNotifier::kQuickTimeVR;
    if (s.exportType == kExportShockwave) return CqdImageFormatSetupNotifier::kShockwave3D;
    switch (s.imageFormat) {
        case ImageFormatJPEG:
            return CqdImageFormatSetupNotifier::kJpeg;
        case ImageFormatPNG:
            return CqdImageFormatSetupNotifier::kPng;
        case ImageFormatTGA:
            return CqdImageFormatSetupNotifier::kTga;
        case ImageFormatTIFF:
            return CqdImageFormatSetupNotifier::kTiff;
        default:
            // Callers test for 0 or more, so a format without a dialog must answer a negative
            // number.
            return -1;
    }
}

CqdString OptionsSummary(const CqdMerivaneRenderParams& s, const OutputDataContext& context) {
    // Movies are described by the QuickTime kernel, so they are handled before the test for
    // missing preferences; a movie still gets its summary without them.
    if (s.exportType == kExportCylinderMovie || s.exportType == kExportCubeMovie)
        return context.quickTime ? context.quickTime->GetCodecDescription() : CqdString();
    const CqdPreferencesKernel* preferences = context.preferences;
    if (!preferences) return CqdString();
    if (s.exportType == kExportShockwave) return preferences->DescribeSw3dOptions();
    switch (s.imageFormat) {
        case ImageFormatJPEG:
            return preferences->DescribeJpegOptions();
        case ImageFormatPNG:
            return preferences->DescribePngOptions();
        case ImageFormatTGA:
            return preferences->DescribeTgaOptions();
        case ImageFormatTIFF:
            return preferences->DescribeTiffOptions();
        default:
            return CqdString();
    }
}

// What the rows of the output ids reach: the dialog settings and the context.
struct Data {
    // Both members are references, so a Data object must not outlive the call that made it.
    CqdMerivaneRenderParams& s;
    const OutputDataContext& context;

    // Gives the generic field accessors the record that holds their member. As s is returned as
    // R&, asking for a record type the settings are not fails to compile.
    template <class R>
    R& Record() {
        return s;
    }
};

using Kind = CqdDataKind;
using Rule = CqdValueCheck::Rule;
using Params = CqdMerivaneRenderParams;
template <auto member>
using Field = CqdField<member>;

bool FacesNamed(const Data& data) { return data.s.exportType == kExportVrml || data.s.exportType == kExportCubeFaces; }

void ExportTypes(Data& data, CqdDataControl& control) {
    // The loop counts through the enum values, so the types must stay consecutive from
    // kExportCylinderMovie to kExportCylinder. The type's value doubles as the item's id, which is
    // what the selected-item row for the export type reads and stores.
    for (int32_t item = kExportCylinderMovie; item <= kExportCylinder; ++item) {
        if ((item == kExportCylinderMovie || item == kExportCubeMovie) && !IsQuickTimeAvailable(data.context)) continue;
        control.AddItem(item, Message(ExportLabelMessage(item)));
    }
}

void ImageFormats(Data& data, CqdDataControl& control) {
    const int32_t type = data.s.exportType;
    if (WritesNoImageFormat(type)) {
        // Item 0 matches the 0 that the image format row answers for these types, so "N/A" appears
        // as the selection.
        control.AddItem(0, Message(kNotApplicableMessage));
    } else if (type == kExportVrml) {
        // A VRML export is offered only these two formats for its faces, while the remaining types
        // get the whole run from IFF to TIFF.
        control.AddItem(ImageFormatJPEG, CqdString(ImageFormatLabel(ImageFormatJPEG)));
        control.AddItem(ImageFormatPNG, CqdString(ImageFormatLabel(ImageFormatPNG)));
    } else {
        for (int32_t format = ImageFormatIFF; format <= ImageFormatTIFF; ++format)
            control.AddItem(format, CqdString(ImageFormatLabel(format)));
    }
}

void ConversionTypes(Data& data, CqdDataControl& control) {
    // Without QuickTime a conversion can still go to Shockwave, VRML or cube faces, so only the
    // movie types depend on this test.
    if (IsQuickTimeAvailable(data.context)) {
        control.AddItem(kExportCylinderMovie, Message(ExportLabelMessage(kExportCylinderMovie)));
        control.AddItem(kExportCubeMovie, Message(ExportLabelMessage(kExportCubeMovie)));
    }
    control.AddItem(kExportShockwave, CqdString("Shockwave 3D"));
    control.AddItem(kExportVrml, Message(ExportLabelMessage(kExportVrml)));
    control.AddItem(kExportCubeFaces, Message(ExportLabelMessage(kExportCubeFaces)));
}

const CqdDataTable<Data>& Table() {
    // The rows are static and shared by every call, so their functions capture nothing and must
    // take all state from the Data argument.
    static const CqdDataRow<Data> rows[] = {
        {.id = kOutputWidthId,
         .kind = Kind::Integer,
         .get = Field<&Params::outputWidth>::Get,
         .set = Field<&Params::outputWidth>::Set,
         .check = {Rule::Any, kMinOutputWidth, kMaxOutputWidth},
         .show = CqdDataShow::Limits},
        {.id = kSizePercentId,
         .kind = Kind::Integer,
         .get = [](Data& data, const CqdDataControl&) -> CqdDataValue {
             // Adding 0.5 and truncating rounds to the nearest whole percent: 49.6 becomes 50.1
             // and shows 50, while 49.4 becomes 49.9 and shows 49.
             return static_cast<int32_t>(std::trunc(WidthToSizePercent(data.s.outputWidth) + 0.5));
         },
         .set =
             [](Data& data, const CqdDataValue& value, const CqdDataControl&) {
                 // The percentage is not stored; it is turned into a width at once and worked out
                 // from the width again when shown.
                 data.s.outputWidth = SizePercentToWidth(std::get<int32_t>(value));
                 return true;
             },
         .check = {Rule::Any, 0, 100},
         .show = CqdDataShow::Limits},
        {.id = kOutputHeightId,
         .kind = Kind::Integer,
         .get = Field<&Params::outputHeight>::Get,
         .set =
             [](Data& data, const CqdDataValue& value, const CqdDataControl&) {
                 // Goes through SetOutputHeight with the whole record instead of writing the field
                 // alone, and ApplyOutputData then reports width, percentage and height together.
                 SetOutputHeight(data.s, std::get<int32_t>(value));
                 return true;
             }},
        {.id = kExportTypeListId, .fill = ExportTypes},
        CqdFieldRow<&Params::exportType, Data>(kExportTypeId, Kind::SelectedItem),
        {.id = kImageFormatListId, .fill = ImageFormats},
        {.id = kImageFormatId,
         .kind = Kind::SelectedItem,
         .get = [](Data& data, const CqdDataControl&) -> CqdDataValue {
             // Only the shown value becomes 0; the format in the settings is left alone here.
             return WritesNoImageFormat(data.s.exportType) ? 0 : data.s.imageFormat;
         },
         .set = Field<&Params::imageFormat>::Set,
         .enabled = [](Data& data, const CqdDataControl&) { return !WritesNoImageFormat(data.s.exportType); }},
        CqdFieldRow<&Params::writeCameraFile, Data>(kCameraFileId, Kind::Boolean),
        CqdFieldRow<&Params::outputName, Data>(kOutputNameId, Kind::Text),
        CqdFieldRow<&Params::outputDirectory, Data>(kOutputDirectoryId, Kind::Text),
        CqdFieldRow<&Params::addExtension, Data>(kAddExtensionId, Kind::Boolean),
        // One radio button per naming, each sending its own parameter.
        {.id = kFaceNamingId,
         .kind = Kind::Param,
         .get = [](Data& data, const CqdDataControl&) -> CqdDataValue {
             // An empty value, not a default naming, is given when the export type names no faces,
             // and the enabled test below uses the same condition.
             if (!FacesNamed(data)) return std::monostate();
             return data.s.faceNaming;
         },
         .set = Field<&Params::faceNaming>::Set,
         .enabled = [](Data& data, const CqdDataControl&) { return FacesNamed(data); }},
        {.id = kResultingFileNameId,
         .kind = Kind::Text,
         .get = [](Data& data, const CqdDataControl&) -> CqdDataValue {
             // Types in this range show the name of their main file, the others that of an image.
             // With separate cube faces the front face's name stands as the example for the set.
             const int32_t type = data.s.exportType;
             return type >= kExportCylinderMovie && type <= kExportVrml
                        ? GetWrittenFileName(data.s, kFileMain, kCubeFaceFront)
                        : GetWrittenFileName(data.s, kFileImage, kCubeFaceFront);
         },
         .show = CqdDataShow::Disabled},
        // The command that opens the options dialog of the format, when it has one.
        {.id = kFormatOptionsId,
         .kind = Kind::Boolean,
         .get = [](Data& data, const CqdDataControl&) -> CqdDataValue { return SetupDialog(data.s) >= 0; },
         .set =
             [](Data& data, const CqdDataValue&, const CqdDataControl&) {
                 // The value sent is ignored, since the control works as a command. The dialog is
                 // looked up again from the current settings, and without one nothing is
                 // published.
                 if (const int32_t dialog = SetupDialog(data.s); dialog >= 0) {
                     CqdImageFormatSetupNotifier setup(dialog);
                     CqdPublisher::Publish(setup);
                 }
                 return true;
             },
         .enabled = [](Data& data, const CqdDataControl&) { return SetupDialog(data.s) >= 0; }},
        {.id = kOptionsSummaryId,
         .kind = Kind::Text,
         .get = [](Data& data, const CqdDataControl&) -> CqdDataValue { return OptionsSummary(data.s, data.context); },
         .show = CqdDataShow::VisibleWithValue},
        {.id = kConversionTypeListId, .fill = ConversionTypes},
        {.id = kConversionSourceId,
         .kind = Kind::Text,
         .get = [](Data& data, const CqdDataControl&) -> CqdDataValue {
             // The source path lives with the caller and is reached through a pointer in the
             // context. When that is null the row has no value, and a text sent to it is dropped.
             if (!data.context.conversionSource) return std::monostate();
             return *data.context.conversionSource;
         },
         .set =
             [](Data& data, const CqdDataValue& value, const CqdDataControl&) {
                 if (data.context.conversionSource) *data.context.conversionSource = std::get<CqdString>(value);
                 return true;
             }},
    };
    static const CqdDataTable<Data> table(rows);
    return table;
}

}  // namespace

// The table needs a modifiable record because ApplyOutputData uses it too. Any get, fill or
// enabled function that wrote to the settings would therefore change a record the caller passed as
// const.
void FillOutputData(const CqdMerivaneRenderParams& s, CqdDataControl& control, const OutputDataContext& context) {
    // Filling only reads the settings.
    Data data{const_cast<CqdMerivaneRenderParams&>(s), context};
    Table().Fill(data, control);
}

std::vector<int32_t> ApplyOutputData(CqdMerivaneRenderParams& s, const CqdDataControl& control,
                                     const OutputDataContext& context) {
    const int32_t id = control.GetDataId();
    // Ids outside the output range are left alone: the settings are neither changed nor
    // normalised, and the empty list says so.
    if (id < kFirstOutputDataId || id > kLastOutputDataId) return {};
    Data data{s, context};
    Table().Take(data, control);
    // Normalising comes after the value is taken and before the ids are answered, so a caller that
    // refills those controls reads the settled settings.
    NormalizeRenderSettings(s);
    // The three size rows are views of the same dimensions, so a change to one reports all three.
    // Any other change may alter lists, names or enabled states, and every id in the range is
    // reported.
    if (id == kOutputWidthId || id == kSizePercentId || id == kOutputHeightId)
        return {kOutputWidthId, kSizePercentId, kOutputHeightId};
    std::vector<int32_t> all;
    for (int32_t i = kFirstOutputDataId; i <= kLastOutputDataId; ++i) all.push_back(i);
    return all;
}

}  // namespace CmosOutput
