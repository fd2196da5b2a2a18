// The writing side of one export: what happens to each rendered image once the renderer has
// filled the output buffer. The export driver makes a writer after its preparation, calls Begin,
// then Write for the single image or for each cube face in face order 2 to 7, then Finish; any
// result other than kExportWriteOk (a CmosOutput::EqdRenderError), or a failed or cancelled
// render, ends the export with Abort(error), which stops an unfinished movie, deletes every output
// of the export (the camera description stays) and shows the error's message.
//
//     CmosExportWriter writer(settings, preferences, quickTime);
//     int32_t error = writer.Begin();
//     for (face ...) { render; if (error < 0) error = writer.Write(output, face); }
//     if (error < 0) error = writer.Finish();
//     if (error >= 0) writer.Abort(error);
//
// Every writer's result counts: an image, the VRML background and the movie's last step failing
// all end the export as a failed save.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "geometry/CqdMerivaneRenderParams.h"
#include "image/CqdImage.h"
#include "output/CmosCubeFaceFiles.h"
#include "output/CmosExportChecks.h"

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
    // may name as a face set or spherical image); a Shockwave 3D scene.
    int32_t Begin();
    // Writes one rendered image; `face` is its cube face, 0 for a single image.
    int32_t Write(const CqdImage& image, int32_t face);
    // Completes the export: the VRML background after its faces, the cubic movie from its faces.
    int32_t Finish();
    // Ends a failed export; a cancel (kRenderCancelled) shows no message.
    void Abort(int32_t error);

    // Whether a cubic movie takes its preview faces from the file the preferences may name (the
    // default). A conversion's cube has none: the preview then comes from the faces or nowhere.
    void SetPreviewFacesFromFile(bool fromFile) { m_previewFacesFromFile = fromFile; }

    // Why the last step failed, for a log.
    const std::string& GetError() const { return m_error; }

private:
    int32_t MovieResult(int32_t result);
    int32_t ShockwaveResult(int result, const char* step);

    CqdMerivaneRenderParams m_settings;
    const CqdPreferencesKernel* m_preferences;
    CqtPrefsKernel* m_quickTime;
    std::unique_ptr<CqtPanoramaMovieMaker> m_movie;
    std::unique_ptr<CmosShockwaveSaver> m_shockwave;
    CubeFaceSlots m_previewFaces;
    bool m_previewFacesFromFile = true;
    std::string m_error;
};

}  // namespace CmosOutput
