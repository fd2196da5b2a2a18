#include "output/CmosOutputData.h"

#include <cmath>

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

bool IsQuickTimeAvailable(const OutputDataContext& context) {
    return context.quickTime && context.quickTime->IsQuickTimeAvailable();
}

bool WritesNoImageFormat(int32_t type) { return type >= kExportCylinderMovie && type <= kExportShockwave; }

// The options dialog the format-options command opens, or -1 for none.
int32_t SetupDialog(const CqdMerivaneRenderParams& s) {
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
            return -1;
    }
}

CqdString OptionsSummary(const CqdMerivaneRenderParams& s, const OutputDataContext& context) {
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

}  // namespace

void FillOutputData(const CqdMerivaneRenderParams& s, CqdDataControl& control, const OutputDataContext& context) {
    const int32_t type = s.exportType;
    switch (control.GetDataId()) {
        case kOutputWidthId:
            control.SetInt(s.outputWidth);
            if (control.WantsLimits()) control.SetIntRange(kMinOutputWidth, kMaxOutputWidth);
            break;
        case kSizePercentId:
            control.SetInt(static_cast<int32_t>(std::trunc(WidthToSizePercent(s.outputWidth) + 0.5)));
            if (control.WantsLimits()) control.SetIntRange(0, 100);
            break;
        case kOutputHeightId:
            control.SetInt(s.outputHeight);
            break;
        case kExportTypeListId:
            for (int32_t item = kExportCylinderMovie; item <= kExportCylinder; ++item) {
                if ((item == kExportCylinderMovie || item == kExportCubeMovie) && !IsQuickTimeAvailable(context))
                    continue;
                control.AddItem(item, Message(ExportLabelMessage(item)));
            }
            break;
        case kExportTypeId:
            control.SetSelectedItem(type);
            break;
        case kImageFormatListId:
            if (WritesNoImageFormat(type)) {
                control.AddItem(0, Message(kNotApplicableMessage));
            } else if (type == kExportVrml) {
                control.AddItem(ImageFormatJPEG, CqdString(ImageFormatLabel(ImageFormatJPEG)));
                control.AddItem(ImageFormatPNG, CqdString(ImageFormatLabel(ImageFormatPNG)));
            } else {
                for (int32_t format = ImageFormatIFF; format <= ImageFormatTIFF; ++format)
                    control.AddItem(format, CqdString(ImageFormatLabel(format)));
            }
            break;
        case kImageFormatId:
            control.SetEnabled(!WritesNoImageFormat(type));
            control.SetSelectedItem(WritesNoImageFormat(type) ? 0 : s.imageFormat);
            break;
        case kCameraFileId:
            control.SetBool(s.writeCameraFile);
            break;
        case kOutputNameId:
            control.SetString(s.outputName);
            break;
        case kOutputDirectoryId:
            control.SetString(s.outputDirectory);
            break;
        case kAddExtensionId:
            control.SetBool(s.addExtension);
            break;
        case kFaceNamingId:
            if (type == kExportVrml || type == kExportCubeFaces) {
                control.SetEnabled(true);
                control.SetSelectedItem(s.faceNaming);
            } else {
                control.SetEnabled(false);
            }
            break;
        case kResultingFileNameId:
            control.SetString(type >= kExportCylinderMovie && type <= kExportVrml
                                  ? GetWrittenFileName(s, kFileMain, kCubeFaceFront)
                                  : GetWrittenFileName(s, kFileImage, kCubeFaceFront));
            control.SetEnabled(false);
            break;
        case kFormatOptionsId: {
            const bool hasOptions = SetupDialog(s) >= 0;
            control.SetBool(hasOptions);
            control.SetEnabled(hasOptions);
            control.SetUnserved(false);
            break;
        }
        case kOptionsSummaryId:
            control.SetString(OptionsSummary(s, context));
            control.SetVisible(true);
            break;
        case kConversionTypeListId:
            if (IsQuickTimeAvailable(context)) {
                control.AddItem(kExportCylinderMovie, Message(ExportLabelMessage(kExportCylinderMovie)));
                control.AddItem(kExportCubeMovie, Message(ExportLabelMessage(kExportCubeMovie)));
            }
            control.AddItem(kExportShockwave, CqdString("Shockwave 3D"));
            control.AddItem(kExportVrml, Message(ExportLabelMessage(kExportVrml)));
            control.AddItem(kExportCubeFaces, Message(ExportLabelMessage(kExportCubeFaces)));
            break;
        case kConversionSourceId:
            if (context.conversionSource) control.SetString(*context.conversionSource);
            break;
        default:
            break;
    }
}

std::vector<int32_t> ApplyOutputData(CqdMerivaneRenderParams& s, const CqdDataControl& control,
                                     const OutputDataContext& context) {
    const int32_t id = control.GetDataId();
    if (id < kFirstOutputDataId || id > kLastOutputDataId) return {};
    switch (id) {
        case kOutputWidthId:
            s.outputWidth = control.GetInt();
            break;
        case kSizePercentId:
            s.outputWidth = SizePercentToWidth(control.GetInt());
            break;
        case kOutputHeightId:
            SetOutputHeight(s, control.GetInt());
            break;
        case kExportTypeId:
            s.exportType = control.GetSelectedItem();
            break;
        case kImageFormatId:
            s.imageFormat = control.GetSelectedItem();
            break;
        case kCameraFileId:
            s.writeCameraFile = control.GetBool();
            break;
        case kOutputNameId:
            s.outputName = control.GetString();
            break;
        case kOutputDirectoryId:
            s.outputDirectory = control.GetString();
            break;
        case kAddExtensionId:
            s.addExtension = control.GetBool();
            break;
        case kFaceNamingId:
            s.faceNaming = control.GetParam();
            break;
        case kFormatOptionsId:
            if (const int32_t dialog = SetupDialog(s); dialog >= 0) {
                CqdImageFormatSetupNotifier setup(dialog);
                CqdPublisher::Publish(setup);
            }
            break;
        case kConversionSourceId:
            if (context.conversionSource) *context.conversionSource = control.GetString();
            break;
        default:
            break;
    }
    NormalizeRenderSettings(s);
    if (id == kOutputWidthId || id == kSizePercentId || id == kOutputHeightId)
        return {kOutputWidthId, kSizePercentId, kOutputHeightId};
    std::vector<int32_t> all;
    for (int32_t i = kFirstOutputDataId; i <= kLastOutputDataId; ++i) all.push_back(i);
    return all;
}

}  // namespace CmosOutput
