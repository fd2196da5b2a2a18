// The rules an export applies to a project's render settings before and while it runs: which
// projection an export type renders, how the output width is stepped and clamped and the height
// follows from the projection's aspect, how the size slider maps to a width, how the reference
// camera enters the settings, and how every output file is named. The mosaic kernel's members of
// the same names forward here; everything works on the settings record it is given, so the
// dialog's copy and an export's working copy follow the same rules.
//
//     CmosOutput::NormalizeRenderSettings(settings);  // projection, format, size, camera
//     CqdString face = CmosOutput::GetOutputFileName(settings, CmosOutput::kFileImage, kCubeFaceBack);
#pragma once

#include <cstdint>
#include <vector>

#include "core/CqdString.h"
#include "geometry/CqdMerivaneRenderParams.h"

namespace CmosOutput {

// Export types of the render settings (`ExportType`); 0 means none chosen.
enum ExportType : int32_t {
    kExportCylinderMovie = 1,
    kExportCubeMovie = 2,
    kExportShockwave = 3,
    kExportVrml = 4,
    kExportPlane = 5,
    kExportCubeFaces = 6,
    kExportSphere = 7,
    kExportCylinder = 8,
};

// Which file of an export a path names (`OutputFileKind`).
enum OutputFileKind : int32_t {
    kFileMain = 0,    // the movie, ".w3d", ".wrl", or the image of a one-image export
    kFileImage = 1,   // the single image, or one cube face under the cube projection
    kFileCamera = 2,  // the ".cam" camera description
};

// How the six face files of a cube are told apart (`FaceNaming`).
enum FaceNaming : int32_t {
    kFacesLettered = 0,  // "_f" "_r" "_b" "_l" "_u" "_d"
    kFacesNumbered = 1,  // "1" to "6"
};

// Widths every export type can reach.
constexpr int32_t kMinOutputWidth = 100;
constexpr int32_t kMaxOutputWidth = 1000000;

// The projection an export type renders (0 for no type), its width step, and the message id of
// its label in the export-type list (0 for no type).
int32_t ExportProjection(int32_t exportType);
int32_t WidthStep(int32_t exportType);
int32_t ExportLabelMessage(int32_t exportType);
// Whether an export type writes its panorama in the settings' image format: the planar, cube,
// spherical and cylindrical pictures. The movies and the Shockwave scene have formats of their
// own, and VRML's faces are JPEG unless PNG is chosen.
bool WritesImageFormat(int32_t exportType);
// The list label of an image format code ("JPG"), or "" outside 1 to 8.
const char* ImageFormatLabel(int32_t formatCode);

// The path of one output file; the face matters only for image files of the cube projection.
// An empty output name gives the empty path. The directory may end in "/" or "\" (a project
// written on Windows); every "\" becomes "/".
CqdString GetOutputFileName(const CqdMerivaneRenderParams& settings, int32_t kind, int32_t face);
// The two parts of that path: the directory with a final "/", and the file's own name. The name
// is never split again, so an output name holding "\" or "." names exactly the file written.
CqdString GetOutputDirectory(const CqdMerivaneRenderParams& settings);
CqdString GetOutputFileBaseName(const CqdMerivaneRenderParams& settings, int32_t kind, int32_t face);

// The file a QuickTime VR movie named `path` is written to: the path itself when its file name
// ends in ".mov" (in any case), otherwise the path with ".mov" appended.
CqdString GetMovieFileName(const CqdString& path);
// The file an export writes for GetOutputFileName: the same path, except that a movie (export
// types 1 and 2) is written to its GetMovieFileName, also without the add-extension flag. The
// overwrite checks, the resulting file name shown and the writing itself all use this name.
CqdString GetWrittenFileName(const CqdMerivaneRenderParams& settings, int32_t kind, int32_t face);

// Projection from the export type, the format a VRML background can name (JPEG or PNG), then the
// width rules again. Settings without an export type 1 to 8 are left alone.
void NormalizeRenderSettings(CqdMerivaneRenderParams& settings);

// Width-to-height ratio of the output by projection: plane the reference image's, cylinder 360
// degrees over the reference camera's vertical field of view, cube 1, sphere 2; 0 otherwise.
double GetOutputAspect(const CqdMerivaneRenderParams& settings);

// Clamps the width into 100 .. 1000000 on the type's step (24 for a cylindrical movie, 4 for a
// sphere, 2 otherwise; a remainder of half a step rounds down), derives the even height from the
// aspect and places the viewing camera's principal point at the centre with the focal length
// scaled from the reference camera. A height that cannot be derived (no aspect) becomes 0.
void SetOutputWidth(CqdMerivaneRenderParams& settings, int32_t width);
void SetOutputHeight(CqdMerivaneRenderParams& settings, int32_t height);

// The size slider: 0 gives 100, 50 gives 2686, 100 gives 10000, on an exponential curve.
// WidthToSizePercent is not clamped: widths above 10000 give more than 100.
int32_t SizePercentToWidth(double percent);
double WidthToSizePercent(double width);

// The reference image size and camera the output is measured against: the reference focal
// length is the camera's, and the viewing camera becomes a copy of it.
void SetReferenceCamera(CqdMerivaneRenderParams& settings, int32_t width, int32_t height,
                        const CqdCameraParameters& camera);

// Why an export of these (normalised) settings cannot produce an image, as the id of the message
// that says so: no reference camera (width, height or focal length 0), or an output height below
// 1. 0 when it can.
constexpr int32_t kMessageNoReferenceView = 5000059;
constexpr int32_t kMessageOutputTooLow = 5000060;
int32_t CheckOutputSize(const CqdMerivaneRenderParams& settings);

// Every file an export of these settings writes (GetWrittenFileName), in the order its overwrite
// checks run: the main file for types 1 to 4, the image for types 5, 7 and 8, then the six faces
// for types 4 and 6.
// Empty for an empty output name or no export type. The camera description is not among them: it
// outlives a failed export.
std::vector<CqdString> GetExportOutputFiles(const CqdMerivaneRenderParams& settings);

}  // namespace CmosOutput
