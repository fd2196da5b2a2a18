#include "output/CmosExportWriter.h"

#include "core/CqdPreferencesKernel.h"
#include "output/CmosExportChecks.h"
#include "output/CmosOutputFiles.h"
#include "output/CmosOutputSettings.h"
#include "output/CqtPanoramaMovieMaker.h"
#include "output/CqtPrefsKernel.h"
#include "w3d/CmosShockwaveSaver.h"

namespace CmosOutput {

CmosExportWriter::CmosExportWriter(const CqdMerivaneRenderParams& settings, const CqdPreferencesKernel* preferences,
                                   CqtPrefsKernel* quickTime)
    : m_settings(settings), m_preferences(preferences), m_quickTime(quickTime) {}

CmosExportWriter::~CmosExportWriter() {
    // A writer dropped before Finish leaves no temporary movie behind.
    if (m_movie) m_movie->Finish(true);
    if (m_shockwave) m_shockwave->MakeCubicPanoramaFinish(true);
}

int32_t CmosExportWriter::MovieResult(int32_t result) {
    const int32_t error = MovieResultToRenderError(result);
    if (error != kExportWriteOk) m_error = "The movie could not be made (error " + std::to_string(result) + ")";
    return error;
}

int32_t CmosExportWriter::ShockwaveResult(int result, const char* step) {
    if (result == 0) return kExportWriteOk;
    m_error =
        std::string("The Shockwave 3D file could not be made (") + step + ", error " + std::to_string(result) + ")";
    return kRenderFailed;
}

int32_t CmosExportWriter::Begin() {
    m_error.clear();
    if (m_settings.exportType == kExportCubeMovie) {
        if (m_preferences && m_previewFacesFromFile) {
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
        const int32_t quality =
            m_preferences ? m_preferences->GetPreferences()->GetSw3dQuality() : CqdPreferences::GetDefaultSw3dQuality();
        m_shockwave = std::make_unique<CmosShockwaveSaver>();
        const std::string path = GetOutputFileName(m_settings, kFileMain, kCubeFaceFront).ToUtf8();
        return ShockwaveResult(m_shockwave->MakeCubicPanoramaBegin(path, quality), "begin");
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
    if (m_settings.exportType == kExportShockwave) {
        if (!m_shockwave) return kRenderFailed;
        return ShockwaveResult(m_shockwave->MakeCubicPanoramaAddImage(image), "face");
    }
    return SaveRenderedImage(image, m_settings, m_preferences, m_quickTime, &m_error) ? kExportWriteOk : kRenderFailed;
}

int32_t CmosExportWriter::Finish() {
    int32_t error = kExportWriteOk;
    if (m_settings.exportType == kExportVrml && !WriteVrml(m_settings, &m_error)) error = kRenderFailed;
    if (m_settings.exportType == kExportCubeMovie && m_movie) {
        error = MovieResult(m_movie->Finish(false));
        m_movie.reset();
    }
    if (m_settings.exportType == kExportShockwave && m_shockwave) {
        error = ShockwaveResult(m_shockwave->MakeCubicPanoramaFinish(false), "write");
        // A failed finish still holds the writer's objects; Abort or the destructor drops them.
        if (error == kExportWriteOk) m_shockwave.reset();
    }
    m_settings.cubeFace = 0;
    return error;
}

void CmosExportWriter::Abort(int32_t error) {
    if (m_movie) {
        m_movie->Finish(true);
        m_movie.reset();
    }
    if (m_shockwave) {
        m_shockwave->MakeCubicPanoramaFinish(true);
        m_shockwave.reset();
    }
    DeleteExportOutputs(m_settings);
    PublishRenderError(error);
}

}  // namespace CmosOutput
