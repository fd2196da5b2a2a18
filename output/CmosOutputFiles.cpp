/*
 * Turns a rendered panorama and its settings into files: an image or a cylindrical movie, a VRML
 * background and a camera description. The two text outputs are built whole in memory by a Format
 * function, and the matching Write function picks the path and hands the text to WriteWholeFile.
 * Pixels go through the saver created for the chosen format, or through the movie maker, which is
 * filled from the QuickTime settings first. Names come from the shared naming functions, so a text
 * that mentions an image follows the same rules as the code that writes it. Failures come back as
 * false with an optional message.
 */
#include "output/CmosOutputFiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <sstream>

#include "core/CqdPath.h"
#include "core/CqdPreferencesKernel.h"
#include "core/CxmlFormatter.h"
#include "image/CqdImageConversion.h"
#include "image/CqdImageFlip.h"
#include "image/CqdImageSaver.h"
#include "image/CqdLoaderRegistry.h"
#include "output/CmosExportChecks.h"
#include "output/CmosOutputSettings.h"
#include "output/CqtPanoramaMovieMaker.h"
#include "output/CqtPrefsKernel.h"
#include "platform/CqdAtomicFile.h"
#include "qdml/CqdmlCameraInfo.h"
#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlImagePlane.h"
#include "qdml/CqdmlProject.h"
#include "qdml/CqdmlShot.h"

namespace CmosOutput {

namespace {

// Returns false so that a failing branch can report and leave in one statement; a null error just
// drops the message.
bool OutputFilesFail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

// A VRML string body: the syntax ends a string at '"' and takes '\' as an escape.
std::string VrmlString(const CqdString& text) {
    std::string escaped;
    // Going byte by byte is enough: in UTF-8 the bytes of a multi-byte character are 0x80 or above
    // and cannot be mistaken for a quote or a backslash.
    for (const char c : std::string(text.GetMultiByte())) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace

bool LoadMoviePreview(const CqdPreferencesKernel* preferences, std::unique_ptr<CqdImage>& preview, std::string* error) {
    // Cleared first, so an early return leaves null and an older picture of the caller is not
    // taken for this one.
    preview.reset();
    if (!preferences) return true;
    const CqdPreferences& record = *preferences->GetPreferences();
    // With previews off, another source chosen or no file named, a null preview counts as success
    // and the movie is made without one.
    if (!record.GetQtMakePreview() || record.GetQtPreviewSource() != 1 || record.GetQtPreviewFile().IsEmpty())
        return true;
    const std::string path = record.GetQtPreviewFile().GetMultiByte();
    std::string why;
    preview = CqdLoaderRegistry::Instance().Load(path, &why);
    if (!preview) return OutputFilesFail(error, path + ": " + why);
    if (!ConvertImageType(preview, ImageTypeRGBA8)) {
        // Drops the unconverted picture, so that preview is null whenever the result is false.
        preview.reset();
        return OutputFilesFail(error, path + ": not enough memory");
    }
    FlipImageRows(*preview);
    return true;
}

bool MakeCylinderMovie(const CqdImage& panorama, const CqdImage* preview, const CqdString& path,
                       CqtPrefsKernel* quickTime, std::string* error) {
    CqtPanoramaMovieMaker maker;
    // Without the kernel the maker keeps the settings it was constructed with.
    if (quickTime) quickTime->FillMovieSettings(maker.Settings());
    if (maker.MakeFromImage(panorama, preview, path)) return true;
    const std::string reason = MovieFailureReason(maker.GetAbortCode());
    return OutputFilesFail(error, std::string(path.GetMultiByte()) + ": the movie could not be made" +
                                      (reason.empty() ? "" : " (" + reason + ")"));
}

bool SaveRenderedImage(const CqdImage& image, const CqdMerivaneRenderParams& settings,
                       const CqdPreferencesKernel* preferences, CqtPrefsKernel* quickTime, std::string* error,
                       const std::string& writeTo) {
    const CqdString target = GetOutputFileName(settings, kFileImage, settings.cubeFace);
    // An empty output name is refused even when writeTo gives a usable path.
    if (target.IsEmpty()) return OutputFilesFail(error, "The output has no name");
    const CqdString path = writeTo.empty() ? target : CqdString(writeTo.c_str());

    if (settings.exportType == kExportCylinderMovie) {
        std::unique_ptr<CqdImage> preview;
        // The movie is made only if the preview step succeeded, and preview owns the picture until
        // the maker has finished with it.
        return LoadMoviePreview(preferences, preview, error) &&
               MakeCylinderMovie(image, preview.get(), path, quickTime, error);
    }

    std::unique_ptr<CqdImageSaver> saver = CreateImageSaver(settings.imageFormat);
    if (!saver) return OutputFilesFail(error, "No image format is chosen for the output");
    if (preferences) saver->ApplyPreferences(*preferences->GetPreferences());
    if (saver->Save(image, path.GetMultiByte())) return true;
    // Names the real target, since a temporary passed in writeTo would mean nothing to the user.
    return OutputFilesFail(error, std::string(target.GetMultiByte()) + ": " + saver->GetErrorMessage());
}

std::string FormatVrml(const CqdMerivaneRenderParams& settings) {
    // Indexed by face code minus kCubeFaceFront, so the keys must stay in face-code order or
    // pictures land on the wrong sides.
    static const char* const kFaceKeys[] = {"frontUrl", "rightUrl", "backUrl", "leftUrl", "topUrl", "bottomUrl"};
    std::string text =
        "#VRML V2.0 utf8\n"
        "\n"
        "# Produced by Quandor Merivane(c) VRML exporter\n"
        "\n"
        "DEF Panorama Background {\n";
    for (int32_t face = kCubeFaceFront; face <= kCubeFaceBottom; ++face) {
        // The face suffix is added only under the cube projection, so the settings must be
        // normalised before this. With the name room, lettered faces and JPEG with extensions, the
        // first line reads frontUrl "room_f.jpg".
        const CqdString name = GetOutputFileBaseName(settings, kFileImage, face);
        text += "\t";
        text += kFaceKeys[face - kCubeFaceFront];
        text += " \"" + VrmlString(name) + "\"\n";
    }
    text += "}\n";
    return text;
}

bool WriteVrml(const CqdMerivaneRenderParams& settings, std::string* error, const std::string& writeTo) {
    const CqdString path = GetOutputFileName(settings, kFileMain, kCubeFaceFront);
    if (path.IsEmpty()) return OutputFilesFail(error, "The output has no name");
    return WriteWholeFile(writeTo.empty() ? std::string(path.GetMultiByte()) : writeTo, FormatVrml(settings), error);
}

std::string FormatCameraFile(const CqdMerivaneRenderParams& settings, const CqdString& application,
                             double filmBackWidth) {
    const double width = settings.outputWidth, height = settings.outputHeight;
    // The negated comparison also catches NaN, which a test for 0 or less would let through.
    if (!(filmBackWidth > 0.0)) filmBackWidth = kDefaultFilmBackWidth;

    CqdmlDocument document;
    CqdmlProject* project = document.NewProject();
    project->SetPath(
        (CqdNormalizeDirectory(GetOutputDirectory(settings), false) + GetOutputFileBaseName(settings, kFileCamera, 0))
            .GetMultiByte());
    project->SetApplication(application.GetMultiByte());

    CqdmlCameraInfo* camera = project->NewCameraInfo();
    camera->SetId(1);
    // Clamped before the cast, as a negative size would turn into a huge unsigned one.
    camera->SetImageWidth(static_cast<uint32_t>(std::max(settings.outputWidth, 0)));
    camera->SetImageHeight(static_cast<uint32_t>(std::max(settings.outputHeight, 0)));
    camera->SetFilmBackWidth(filmBackWidth);
    // Keeps the proportions of the output: 4000 by 3000 on a width of 36 gives 27. A zero width
    // gives 0 instead of a division by zero.
    camera->SetFilmBackHeight(width > 0.0 ? height * filmBackWidth / width : 0.0);
    camera->SetFovState(0);
    double fovX = 0.0;
    int projection = 0;  // the image plane's projection: plane
    switch (settings.projection) {
        case kProjectionCube:
            fovX = 90.0, projection = 1;
            break;
        case kProjectionCylinder:
            fovX = 360.0, projection = 2;
            break;
        case kProjectionSphere:
            fovX = 360.0, projection = 3;
            break;
        default:
            // Both lengths are in output pixels, because SetOutputWidth scales the focal length
            // with the width: 2000 wide at focal length 1000 gives 90 degrees.
            fovX = 2.0 * std::atan((width / 2.0) / settings.viewingCamera.focal) * 180.0 / std::numbers::pi;
            break;
    }
    camera->SetFovX(fovX);

    CqdmlShot* shot = project->NewShot();
    // Must equal the id set on the camera above, which is how the shot finds it.
    shot->SetCameraInfoId(1);
    shot->SetWidth(camera->GetImageWidth());
    shot->SetHeight(camera->GetImageHeight());
    CqdmlImagePlane* plane = shot->NewImagePlane();
    plane->SetProjection(projection);

    // The image name without a face; a cube names its whole face set by a pattern before the
    // extension.
    const CqdString image = GetOutputFileBaseName(settings, kFileImage, 0);
    CqdString title = settings.outputName;
    // For room.jpg this leaves ".jpg", and nothing when extensions are off. Cutting by length, not
    // at a dot, keeps a name such as room.v2 whole.
    const CqdString extension = image.Mid(title.GetLength());
    if (settings.projection == kProjectionCube) {
        // The brackets hold the characters GetOutputFileBaseName appends to the faces, so the two
        // must change together.
        if (settings.faceNaming == kFacesLettered)
            title += CqdString("_[flbrud]");
        else if (settings.faceNaming == kFacesNumbered)
            title += CqdString("[123456]");
    }
    plane->SetImagePath((title + extension).GetMultiByte());

    // Unlike a project file, the camera description names a document type after its declaration.
    std::ostringstream text;
    text << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
         << "<!DOCTYPE " << project->GetName() << " SYSTEM \"" << document.GetDtdName() << ".dtd\">\r\n";
    // The project is the root element, and XML validity wants its name to match the DOCTYPE above.
    CxmlFormatter(text, true).WriteElement(*project);
    return text.str();
}

bool WriteCameraFile(const CqdMerivaneRenderParams& settings, const CqdString& application, double filmBackWidth,
                     std::string* error, const std::string& writeTo) {
    const CqdString path = GetOutputFileName(settings, kFileCamera, 0);
    if (path.IsEmpty()) return OutputFilesFail(error, "The output has no name");
    return WriteWholeFile(writeTo.empty() ? std::string(path.GetMultiByte()) : writeTo,
                          FormatCameraFile(settings, application, filmBackWidth), error);
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error) {
    CqdAtomicFile target(path);
    if (!target.IsReady()) return OutputFilesFail(error, path + ": " + std::strerror(errno));
    // Binary mode keeps the bytes as built; the camera text already holds "\r\n", which text mode
    // on Windows would expand again.
    FILE* file = std::fopen(target.TempName().c_str(), "wb");
    if (!file) return OutputFilesFail(error, path + ": " + std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Kept at once, because fclose may overwrite errno.
    const int savedErrno = errno;
    // fclose comes first in the condition so that the file is closed after a short write too. It
    // also flushes buffered bytes, so a full disk may show up only here.
    if (std::fclose(file) != 0 || !written)
        return OutputFilesFail(error, path + ": " + std::strerror(written ? errno : savedErrno));
    // Only after the close, when the stream no longer buffers anything, may the temporary take the
    // target's place.
    if (!target.Commit()) return OutputFilesFail(error, path + ": the file could not be put in place");
    return true;
}

}  // namespace CmosOutput
