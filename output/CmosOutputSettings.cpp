/*
 * Works out what an export renders, how large it is and what its files are called, from the
 * settings record passed in and a fixed table of export types. NormalizeRenderSettings takes the
 * projection from the table and then runs SetOutputWidth, which steps the width, derives the
 * height from the projection's aspect and re-centres the viewing camera. A requested height is
 * first turned into a width, so both follow the same rules. File names join a directory and a base
 * name, and movies get their suffix in a further step. Nothing is kept between calls, so the
 * record must hold the right projection before an aspect or a face name is asked for.
 */
#include "output/CmosOutputSettings.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "core/CqdPath.h"
#include "image/CqdImageSaver.h"

namespace CmosOutput {

namespace {

// One export type with the projection it renders and the multiple its output width must be. The
// step may not be 0, as SetOutputWidth takes remainders by it.
struct ExportRow {
    int32_t type;
    int32_t projection;
    int32_t widthStep;
    int32_t labelMessage;
};

const ExportRow kExports[] = {
    {kExportCylinderMovie, kProjectionCylinder, 24, 5000029},  // "Cylindrical QTVR"
    {kExportCubeMovie, kProjectionCube, 2, 5000030},           // "Cubic QTVR"
    {kExportShockwave, kProjectionCube, 2, 5000031},           // "Shockwave"
    {kExportVrml, kProjectionCube, 2, 5000032},                // "VRML"
    {kExportPlane, kProjectionPlane, 2, 5000033},              // "Planar"
    {kExportCubeFaces, kProjectionCube, 2, 5000035},           // "Cubical"
    {kExportSphere, kProjectionSphere, 4, 5000036},            // "Spherical"
    {kExportCylinder, kProjectionCylinder, 2, 5000034},        // "Cylindrical"
};

// The rows are not in type order, so they are searched and never indexed by type. Null means an
// unknown type, which the callers turn into projection 0, step 2 or label 0.
const ExportRow* FindExport(int32_t type) {
    for (const ExportRow& row : kExports)
        if (row.type == type) return &row;
    return nullptr;
}

// Indexed by format code minus 1, so the order is that of the codes.
const char* const kFormatLabels[] = {"IFF", "JPG", "PIC", "PNG", "PPM", "SGI", "TGA", "TIF"};

// Face suffixes in face-code order front, right, back, left, top, bottom.
const char* const kLetteredSuffixes[] = {"_f", "_r", "_b", "_l", "_u", "_d"};
const char* const kNumberedSuffixes[] = {"1", "2", "3", "4", "5", "6"};

// Half the slider curve's span: the curve runs from 100 to 10000 over 8^0 .. 8^1.
constexpr double kSliderScale = 1414.2857142857142;       // 9900 / 7
// The reciprocal of kSliderScale; the two must change together, or WidthToSizePercent no longer
// undoes SizePercentToWidth.
constexpr double kSliderInverse = 0.0007070707070707071;  // 7 / 9900

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// A double to int32 without undefined behaviour: out-of-range and NaN values give 0 or the
// nearer bound, which the width rules then clamp or the export refuses.
int32_t TruncateToInt(double value) {
    if (std::isnan(value)) return 0;
    // Both int32 limits are exact as doubles, so whatever passes these two tests fits the cast,
    // which drops the fraction.
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace

int32_t ExportProjection(int32_t exportType) {
    const ExportRow* row = FindExport(exportType);
    return row ? row->projection : 0;
}

int32_t WidthStep(int32_t exportType) {
    const ExportRow* row = FindExport(exportType);
    return row ? row->widthStep : 2;
}

int32_t ExportLabelMessage(int32_t exportType) {
    const ExportRow* row = FindExport(exportType);
    return row ? row->labelMessage : 0;
}

bool WritesImageFormat(int32_t exportType) {
    return exportType == kExportPlane || exportType == kExportCubeFaces || exportType == kExportSphere ||
           exportType == kExportCylinder;
}

const char* ImageFormatLabel(int32_t formatCode) {
    return formatCode >= 1 && formatCode <= 8 ? kFormatLabels[formatCode - 1] : "";
}

CqdString GetOutputDirectory(const CqdMerivaneRenderParams& settings) {
    CqdString directory = CqdReplaceChar(settings.outputDirectory, u'\\', u'/');
    // An empty directory gives a path from the root, as the settings have always meant it.
    if (directory.IsEmpty() || !IsSeparator(directory[directory.GetLength() - 1])) directory += CqdString("/");
    return directory;
}

CqdString GetOutputFileBaseName(const CqdMerivaneRenderParams& settings, int32_t kind, int32_t face) {
    if (settings.outputName.IsEmpty()) return CqdString();
    CqdString name = settings.outputName;
    // A face code outside the six gets no suffix, which FormatCameraFile uses to obtain the plain
    // image name.
    if (kind == kFileImage && settings.projection == kProjectionCube && face >= kCubeFaceFront &&
        face <= kCubeFaceBottom) {
        if (settings.faceNaming == kFacesLettered)
            name += CqdString(kLetteredSuffixes[face - kCubeFaceFront]);
        else if (settings.faceNaming == kFacesNumbered)
            name += CqdString(kNumberedSuffixes[face - kCubeFaceFront]);
    }

    // Camera files are left out here because they get ".cam" below whether or not addExtension is
    // set.
    if (settings.addExtension && (kind == kFileMain || kind == kFileImage)) {
        switch (settings.exportType) {
            case kExportCylinderMovie:
            case kExportCubeMovie:
                name += CqdString(".mov");
                break;
            case kExportShockwave:
                name += CqdString(".w3d");
                break;
            case kExportVrml:
                // The one type whose main file and images differ in extension: room.wrl stands
                // beside room_f.jpg.
                name += CqdString(kind == kFileMain ? ".wrl" : ImageFormatExtension(settings.imageFormat));
                break;
            case kExportPlane:
            case kExportCubeFaces:
            case kExportSphere:
            case kExportCylinder:
                name += CqdString(ImageFormatExtension(settings.imageFormat));
                break;
            default:
                break;
        }
    }
    if (kind == kFileCamera) name += CqdString(".cam");
    return name;
}

CqdString GetOutputFileName(const CqdMerivaneRenderParams& settings, int32_t kind, int32_t face) {
    // Without this test an empty name would yield the bare directory, and callers that check for
    // an empty path would take it for a file.
    if (settings.outputName.IsEmpty()) return CqdString();
    return GetOutputDirectory(settings) + GetOutputFileBaseName(settings, kind, face);
}

void NormalizeRenderSettings(CqdMerivaneRenderParams& settings) {
    const int32_t projection = ExportProjection(settings.exportType);
    if (projection == 0) return;
    // Has to be set before SetOutputWidth runs, which reads it through GetOutputAspect; the old
    // projection would give the wrong height.
    settings.projection = projection;
    if (settings.exportType == kExportVrml && settings.imageFormat != ImageFormatJPEG &&
        settings.imageFormat != ImageFormatPNG)
        settings.imageFormat = ImageFormatJPEG;
    // Passing the width back in fits it to the step of a newly chosen type: 1000 becomes 1008 for
    // a cylindrical movie, as its remainder by 24 is 16.
    SetOutputWidth(settings, settings.outputWidth);
}

double GetOutputAspect(const CqdMerivaneRenderParams& settings) {
    switch (settings.projection) {
        case kProjectionPlane:
            // The cast keeps the division from being an integer one, so 3000 by 2000 gives 1.5 and
            // not 1.
            return static_cast<double>(settings.referenceWidth) / settings.referenceHeight;
        case kProjectionCylinder: {
            // The full vertical angle in degrees: height 2000 at focal length 1000 gives 90, hence
            // an aspect of 4.
            const double vertical =
                2.0 * std::atan((settings.referenceHeight / 2.0) / settings.referenceFocal) * 180.0 / std::numbers::pi;
            return 360.0 / vertical;
        }
        case kProjectionCube:
            return 1.0;
        case kProjectionSphere:
            return 2.0;
        default:
            return 0.0;
    }
}

void SetOutputWidth(CqdMerivaneRenderParams& settings, int32_t width) {
    const int32_t step = WidthStep(settings.exportType);
    // A limit off the step is moved one step inwards, since the rounding below may still pass it.
    // For step 24 the limits are 124 and 999976, which round to 120 and 999984, both inside the
    // allowed range.
    const int32_t lower = kMinOutputWidth % step == 0 ? kMinOutputWidth : kMinOutputWidth + step;
    const int32_t upper = kMaxOutputWidth % step == 0 ? kMaxOutputWidth : kMaxOutputWidth - step;
    // Clamping before rounding also keeps w + step from overflowing for a huge requested width.
    int32_t w = width < lower ? lower : width > upper ? upper : width;
    const int32_t remainder = w % step;
    // With step 24, 1020 leaves 12, exactly half, and goes down to 1008.
    w = remainder > step / 2 ? w + step - remainder : w - remainder;
    settings.outputWidth = w;

    // Without a reference camera the aspect can be infinite or undefined: the height is then 0
    // and CheckOutputSize refuses the export.
    const double aspect = GetOutputAspect(settings);
    int32_t h = aspect > 0.0 && std::isfinite(aspect) ? TruncateToInt(w / aspect) : 0;
    if (h < 0) h = 0;
    // An odd height loses one row: 1000 wide at aspect 1.6 gives 625, stored as 624.
    settings.outputHeight = h - h % 2;

    // Uses the rounded sizes, so the centre matches the picture really rendered: 500 and 312 for
    // 1000 by 624. The focal length follows the width alone: 3000 at a reference width of 4000
    // becomes 750 at 1000.
    settings.viewingCamera.principalPointX = w / 2.0;
    settings.viewingCamera.principalPointY = settings.outputHeight / 2.0;
    // A project that never had a reference camera keeps its focal length until it gets one.
    if (settings.referenceWidth > 0)
        settings.viewingCamera.focal = w * settings.referenceFocal / settings.referenceWidth;
}

void SetOutputHeight(CqdMerivaneRenderParams& settings, int32_t height) {
    // The height stored may differ from the one asked for: 501 for a cube becomes width 501, which
    // steps down to 500, and so does the height. An aspect of 0 gives width 0, which is clamped up
    // to the minimum.
    SetOutputWidth(settings, TruncateToInt(GetOutputAspect(settings) * height));
}

int32_t SizePercentToWidth(double percent) {
    // The power runs from 1 to 8, so the ends give 100 and 10000. Adding 0.5 makes the truncation
    // round to the nearest width: at 50 percent about 2685.9 becomes 2686.
    return TruncateToInt(std::pow(8.0, percent * 0.01) * kSliderScale + 100.0 - kSliderScale + 0.5);
}

double WidthToSizePercent(double width) {
    // Width 100 makes the logarithm's argument 1 and gives 0; width 10000 makes it 8 and gives
    // 100.
    return 100.0 * std::log((width + kSliderScale - 100.0) * kSliderInverse) / std::log(8.0);
}

void SetReferenceCamera(CqdMerivaneRenderParams& settings, int32_t width, int32_t height,
                        const CqdCameraParameters& camera) {
    // The output size is not recomputed here. Until SetOutputWidth runs, the viewing camera is
    // still measured in reference pixels.
    settings.referenceWidth = width;
    settings.referenceHeight = height;
    settings.referenceFocal = camera.focal;
    settings.viewingCamera = camera;
}

int32_t CheckOutputSize(const CqdMerivaneRenderParams& settings) {
    // Tested before the height, because a missing reference can also leave the height at 0 and the
    // less helpful message would win. The negated comparison catches a NaN focal length as well.
    if (settings.referenceWidth <= 0 || settings.referenceHeight <= 0 || !(settings.referenceFocal > 0.0) ||
        !std::isfinite(settings.referenceFocal))
        return kMessageNoReferenceView;
    // Heights are rounded down to even, so a derived height of 1 has already become 0 and is
    // refused.
    if (settings.outputHeight < 1 || settings.outputWidth < 1) return kMessageOutputTooLow;
    return 0;
}

CqdString GetMovieFileName(const CqdString& path) {
    const std::string text = path.ToUtf8();
    // Only the file's own name counts: a folder called "x.mov" says nothing about the movie.
    const size_t nameStart = text.rfind('/') == std::string::npos ? 0 : text.rfind('/') + 1;
    // The length test keeps the indexes inside the file's own name. Setting bit 0x20 folds ASCII
    // capitals to small letters, so room.MOV is kept while room becomes room.mov.
    const bool hasSuffix = text.size() - nameStart >= 4 && text[text.size() - 4] == '.' &&
                           (text[text.size() - 3] | 0x20) == 'm' && (text[text.size() - 2] | 0x20) == 'o' &&
                           (text[text.size() - 1] | 0x20) == 'v';
    return hasSuffix ? path : path + CqdString(".mov");
}

CqdString GetWrittenFileName(const CqdMerivaneRenderParams& settings, int32_t kind, int32_t face) {
    const CqdString path = GetOutputFileName(settings, kind, face);
    const bool movie = settings.exportType == kExportCylinderMovie || settings.exportType == kExportCubeMovie;
    // An empty path stays empty; adding the suffix would make it look like a usable name.
    return movie && kind != kFileCamera && !path.IsEmpty() ? GetMovieFileName(path) : path;
}

std::vector<CqdString> GetExportOutputFiles(const CqdMerivaneRenderParams& settings) {
    std::vector<CqdString> files;
    if (settings.outputName.IsEmpty()) return files;
    const int32_t type = settings.exportType;
    // Relies on the types from cylindrical movie to VRML having consecutive codes.
    if (type >= kExportCylinderMovie && type <= kExportVrml)
        files.push_back(GetWrittenFileName(settings, kFileMain, kCubeFaceFront));
    else if (type == kExportPlane || type == kExportSphere || type == kExportCylinder)
        files.push_back(GetWrittenFileName(settings, kFileImage, kCubeFaceFront));
    // VRML passes the first test above as well, so it lists seven files, the ".wrl" before its
    // faces. Neither type here is a movie, so GetOutputFileName already gives the name written.
    if (type == kExportVrml || type == kExportCubeFaces) {
        // The faces are named under the cube projection these types render, also before the
        // settings have been normalised.
        CqdMerivaneRenderParams cube = settings;
        cube.projection = kProjectionCube;
        for (int32_t face = kCubeFaceFront; face <= kCubeFaceBottom; ++face)
            files.push_back(GetOutputFileName(cube, kFileImage, face));
    }
    return files;
}

}  // namespace CmosOutput
