// The files an export writes besides the movies and the Shockwave scene: the rendered image (a
// single image or one cube face) through the image saver of the chosen format with the user's
// saved-file options, or for a cylindrical movie through the panorama movie maker; the VRML 2.0
// background that names the six face images; and the ".cam" camera description, a small project
// document describing the rendered panorama as one camera with one image plane. Each takes the
// export's working copy of the render settings and names its file with GetOutputFileName.
//
// Every writer builds its file beside the target and renames it into place only once it is
// complete, so a failure never leaves a half-written file or destroys an older one.
#pragma once

#include <memory>
#include <string>

#include "core/CqdString.h"
#include "geometry/CqdMerivaneRenderParams.h"
#include "image/CqdImage.h"

class CqdPreferencesKernel;
class CqtPrefsKernel;

namespace CmosOutput {

// Film-back width of a camera description whose stitch has no first shot or no camera device.
constexpr double kDefaultFilmBackWidth = 36.0;

// Writes the rendered image to the image path of the settings' current cube face, or to
// `writeTo` when given (a temporary that takes the output's place later). The saver of the image
// format starts from its own defaults and takes the saved-file options of the preferences (when
// given). A cylindrical movie export instead makes the movie from the image (MakeCylinderMovie),
// with the preview image file the preferences may name. False when the format has no saver, the
// save or the movie fails, or the preview named cannot be read; `error` (when given) then says
// why.
bool SaveRenderedImage(const CqdImage& image, const CqdMerivaneRenderParams& settings,
                       const CqdPreferencesKernel* preferences, CqtPrefsKernel* quickTime, std::string* error = nullptr,
                       const std::string& writeTo = std::string());

// The preview picture a cylindrical movie takes from the file the preferences name, ready for the
// movie maker (RGBA8, rows reversed), in `preview`; null when the preferences ask for none. False
// when one is asked for and cannot be read, with `error` (when given) naming the file and why.
bool LoadMoviePreview(const CqdPreferencesKernel* preferences, std::unique_ptr<CqdImage>& preview,
                      std::string* error = nullptr);
// Makes the cylindrical movie of the panorama at `path` (the maker's naming: ".mov" is added when
// the path does not end in it) through a panorama movie maker filled by the QuickTime settings
// kernel (when given), with the preview picture (or none). False, with `error`, when it fails.
bool MakeCylinderMovie(const CqdImage& panorama, const CqdImage* preview, const CqdString& path,
                       CqtPrefsKernel* quickTime, std::string* error = nullptr);

// The text of the VRML background: the six face images by file name, without directory. Names
// are UTF-8 as the header declares, with '"' and '\' escaped as the VRML string syntax asks.
std::string FormatVrml(const CqdMerivaneRenderParams& settings);
// Writes FormatVrml to the main file of the settings (the ".wrl" file), or to `writeTo` when
// given. False when the path is empty or the file cannot be written; an older file then stays as
// it was.
bool WriteVrml(const CqdMerivaneRenderParams& settings, std::string* error = nullptr,
               const std::string& writeTo = std::string());

// The text of the camera description: the output size and field of view, the projection and the
// image name (for a cube the face set's pattern, "room_[flbrud].jpg" or "room[123456].jpg").
// `application` is the project's writer text; a film-back width of 0 or less (no device known)
// stands for kDefaultFilmBackWidth.
std::string FormatCameraFile(const CqdMerivaneRenderParams& settings, const CqdString& application,
                             double filmBackWidth);
// Writes FormatCameraFile to the camera path of the settings, or to `writeTo` when given. False
// when the path is empty or the file cannot be written.
bool WriteCameraFile(const CqdMerivaneRenderParams& settings, const CqdString& application, double filmBackWidth,
                     std::string* error = nullptr, const std::string& writeTo = std::string());

// Writes bytes to path through a temporary beside it: the file appears only complete. False,
// with `error` (when given) saying why, when any step fails.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error = nullptr);

}  // namespace CmosOutput
