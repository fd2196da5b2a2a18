#include "output/CmosExportWriter.h"

#include "core/CqdPreferencesKernel.h"
#include "output/CmosExportChecks.h"
#include "output/CmosOutputFiles.h"
#include "output/CmosOutputSettings.h"
#include "output/CqtPanoramaMovieMaker.h"
#include "output/CqtPrefsKernel.h"

namespace CmosOutput {

CmosExportWriter::CmosExportWriter(const CqdMerivaneRenderParams& settings, const CqdPreferencesKernel* preferences,
                                   CqtPrefsKernel* quickTime)
    : m_settings(settings), m_preferences(preferences), m_quickTime(quickTime) {}

CmosExportWriter::~CmosExportWriter() {
    // A writer dropped before Finish leaves no temporary movie behind.
    if (m_movie) m_movie->Finish(true);
}

int32_t CmosExportWriter::MovieResult(int32_t result) {
    const int32_t error = MovieResultToRenderError(result);
    if (error != kExportWriteOk) m_error = "The movie could not be made (error " + std::to_string(result) + ")";
    return error;
}

int32_t CmosExportWriter::Begin() {
    m_error.clear();
    if (m_settings.exportType == kExportCubeMovie) {
        if (m_preferences) {
            const CqdPreferences& record = *m_preferences->GetPreferences();
            if (record.GetQtMakePreview() && record.GetQtPreviewSource() == 1 &&
                !LoadCubeFaces(record.GetQtPreviewFile(), m_previewFaces, nullptr, true, &m_error))
                return kRenderFailed;
        }
        m_movie = std::make_unique<CqtPanoramaMovieMaker>();
        if (m_quickTime) m_quickTime->FillMovieSettings(m_movie->Settings());
        const int32_t previewSize = m_previewFaces[0] ? m_previewFaces[0]->width : 0;
        return MovieResult(m_movie->Begin(GetOutputFileName(m_settings, kFileMain, kCubeFaceFront),
                                          m_settings.outputWidth, previewSize));
    }
    if (m_settings.exportType == kExportShockwave) {
        m_error = "This build writes no Shockwave 3D files";
        return kRenderFailed;
    }
    return kExportWriteOk;
}

int32_t CmosExportWriter::Write(const CqdImage& image, int32_t face) {
    m_settings.cubeFace = face;
    if (m_settings.exportType == kExportCubeMovie) {
        if (!m_movie) return kRenderFailed;
        const CqdImage* preview =
            face >= kCubeFaceFront && face <= kCubeFaceBottom ? m_previewFaces[face - kCubeFaceFront].get() : nullptr;
        return MovieResult(m_movie->AddImage(image, preview));
    }
    if (m_settings.exportType == kExportShockwave) return kRenderFailed;
    return SaveRenderedImage(image, m_settings, m_preferences, m_quickTime, &m_error) ? kExportWriteOk : kRenderFailed;
}

int32_t CmosExportWriter::Finish() {
    int32_t error = kExportWriteOk;
    if (m_settings.exportType == kExportVrml && !WriteVrml(m_settings, &m_error)) error = kRenderFailed;
    if (m_settings.exportType == kExportCubeMovie && m_movie) {
        error = MovieResult(m_movie->Finish(false));
        m_movie.reset();
    }
    m_settings.cubeFace = 0;
    return error;
}

void CmosExportWriter::Abort(int32_t error) {
    if (m_movie) {
        m_movie->Finish(true);
        m_movie.reset();
    }
    DeleteExportOutputs(m_settings);
    PublishRenderError(error);
}

}  // namespace CmosOutput
