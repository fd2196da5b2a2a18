// The writing side of one export: what happens to each rendered image once the renderer has
// filled the output buffer. The export driver makes a writer after its preparation, calls Begin,
// then Write for the single image or for each cube face in face order 2 to 7, then Finish, which
// completes every output, and Commit, which puts them in place; any result other than
// kExportWriteOk (a CmosOutput::EqdRenderError), or a failed or cancelled render, ends the export
// with Abort(error), which stops an unfinished movie, drops what the export wrote and shows the
// error's message.
//
//     CmosExportWriter writer(settings, preferences, quickTime);
//     int32_t error = writer.Begin();
//     if (error < 0 && settings.writeCameraFile) error = writer.StageCameraFile(application, filmBack);
//     for (face ...) { render; if (error < 0) error = writer.Write(output, face); }
//     if (error < 0) error = writer.Finish();
//     if (error < 0) error = writer.Commit();
//     if (error >= 0) writer.Abort(error);
//
// Every output is written into a temporary file beside its place and only Commit renames the
// temporaries over the files of those names: until then, and whatever ends the export before,
// the files that were there (an earlier export's) stay as they were, and no half-written output
// ever bears an output's name. Every writer's result counts: an image, the VRML background and the
// movie's last step failing all end the export as a failed save.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/CqdMerivaneRenderParams.h"
#include "image/CqdImage.h"
#include "output/CmosCubeFaceFiles.h"
#include "output/CmosExportChecks.h"

class CqdAtomicFile;
class CqdPreferencesKernel;
class CmosShockwaveSaver;
class CqtPanoramaMovieMaker;
class CqtPrefsKernel;

namespace CmosOutput {

class CmosExportWriter {
public:
    // The settings are the export's normalised working copy; the kernels may be null (no saved
    // options, movie defaults).
    CmosExportWriter(const CqdMerivaneRenderParams& settings, const CqdPreferencesKernel* preferences,
                     CqtPrefsKernel* quickTime);
    ~CmosExportWriter();
    CmosExportWriter(const CmosExportWriter&) = delete;
    CmosExportWriter& operator=(const CmosExportWriter&) = delete;

    // Starts what spans the six faces: a cubic movie (with the preview faces that the preferences
    // may name as a face set or spherical image); a Shockwave 3D scene. Reads the preview picture
    // the preferences name for a cylindrical movie, so that a preview that cannot be read fails the
    // export before anything is rendered, for both kinds of movie alike.
    int32_t Begin();
    // Writes the ".cam" camera description of the export (see WriteCameraFile), put in place with
    // the other outputs.
    int32_t StageCameraFile(const CqdString& application, double filmBackWidth);
    // Writes one rendered image; `face` is its cube face, 0 for a single image. A movie takes
    // images of 8 or 16 bits per channel.
    int32_t Write(const CqdImage& image, int32_t face);
    // Completes the outputs: the VRML background after its faces, the cubic movie from its faces,
    // the Shockwave scene.
    int32_t Finish();
    // Puts every completed output in place of the file of its name.
    int32_t Commit();
    // Ends a failed export: the outputs not yet committed are dropped; the error's message is shown
    // and answered (a cancel, kRenderCancelled, shows none and answers the empty text).
    CqdString Abort(int32_t error);

    // Whether a cubic movie takes its preview faces from the file the preferences may name (the
    // default). A conversion's cube has none: the preview then comes from the faces or nowhere.
    void SetPreviewFacesFromFile(bool fromFile) { m_previewFacesFromFile = fromFile; }

    // Why the last step failed, for a log.
    const std::string& GetError() const { return m_error; }

private:
    int32_t MovieResult(int32_t result);
    int32_t ShockwaveResult(int result, const char* step);
    // A new temporary beside `target`, ending in `suffix`, that Commit renames over the target;
    // null (with the reason in m_error) when none can be made.
    const std::string* Stage(const CqdString& target, const char* suffix = "");
    // The preview picture the preferences name could not be read: the failure's own message.
    int32_t PreviewFailure(const std::string& why);

    CqdMerivaneRenderParams m_settings;
    const CqdPreferencesKernel* m_preferences;
    CqtPrefsKernel* m_quickTime;
    std::unique_ptr<CqtPanoramaMovieMaker> m_movie;
    std::unique_ptr<CmosShockwaveSaver> m_shockwave;
    CubeFaceSlots m_previewFaces;
    std::unique_ptr<CqdImage> m_cylinderPreview;
    bool m_previewFacesFromFile = true;
    // The outputs written so far, each in its temporary, in the order they are put in place.
    std::vector<std::unique_ptr<CqdAtomicFile>> m_staged;
    std::string m_error;
    // What the user is told of a failure when more is known than "the save failed".
    CqdString m_message;
};

}  // namespace CmosOutput
