/*
 * Carries one export from rendered images to finished files, holding the outputs in temporaries
 * until the end. Begin opens what spans several images (a cubic movie or a Shockwave scene) or
 * reads a preview picture, Write adds or saves one image, Finish closes the spanning outputs, and
 * Commit renames the temporaries in the order they were staged. Stage makes each temporary and
 * records it in m_staged, which a completed Commit or an Abort empties. Steps answer
 * kExportWriteOk (-1) or a render error of 0 or more, usually with the reason in m_error for Abort
 * to show.
 */
#include "output/CmosExportWriter.h"

#include <filesystem>
#include <system_error>

#include "core/CqdMessageServer.h"
#include "core/CqdMessageTable.h"
#include "core/CqdPreferencesKernel.h"
#include "output/CmosExportChecks.h"
#include "output/CmosOutputFiles.h"
#include "output/CmosOutputSettings.h"
#include "output/CqtPanoramaMovieMaker.h"
#include "output/CqtPrefsKernel.h"
#include "platform/CqdAtomicFile.h"
#include "w3d/CmosShockwaveSaver.h"

namespace CmosOutput {

namespace {

constexpr int32_t kMessagePreviewUnreadable = 5000074;  // "The QuickTime preview could not be read: %s"

}  // namespace

// The settings are copied because Write and Finish change cubeFace in them; the two kernels are
// only pointed to, so they must outlive the writer.
CmosExportWriter::CmosExportWriter(const CqdMerivaneRenderParams& settings, const CqdPreferencesKernel* preferences,
                                   CqtPrefsKernel* quickTime)
    : m_settings(settings), m_preferences(preferences), m_quickTime(quickTime) {}

// m_staged is declared after m_movie and m_shockwave and is therefore destroyed before them.
// Finishing both in the body means they stop while the temporaries they were given still have
// their owners.
CmosExportWriter::~CmosExportWriter() {
    // A writer dropped before Finish leaves no temporary movie behind; the staged outputs go with
    // their temporaries.
    if (m_movie) m_movie->Finish(true);
    if (m_shockwave) m_shockwave->MakeCubicPanoramaFinish(true);
}

int32_t CmosExportWriter::MovieResult(int32_t result) {
    // Success changes from 0 to -1 here. A result of -108, for example, leaves "The movie could
    // not be made (error -108)" in m_error and answers kRenderOutOfMemory (2).
    const int32_t error = MovieResultToRenderError(result);
    if (error == kExportWriteOk) return error;
    const std::string reason = MovieFailureReason(result);
    m_error =
        "The movie could not be made (error " + std::to_string(result) + (reason.empty() ? "" : ": " + reason) + ")";
    return error;
}

int32_t CmosExportWriter::ShockwaveResult(int result, const char* step) {
    // Any code but 0 becomes kRenderFailed, so a Shockwave step never ends as a cancel or as out
    // of memory. Code 3 in the step "face" gives a text ending in "(face, error 3)".
    if (result == 0) return kExportWriteOk;
    m_error =
        std::string("The Shockwave 3D file could not be made (") + step + ", error " + std::to_string(result) + ")";
    return kRenderFailed;
}

const std::string* CmosExportWriter::Stage(const CqdString& target, const char* suffix) {
    auto file = std::make_unique<CqdAtomicFile>(target.ToUtf8(), suffix);
    if (!file->IsReady()) {
        m_error = file->GetErrorMessage();
        return nullptr;
    }
    m_staged.push_back(std::move(file));
    // The CqdAtomicFile stays where it is on the heap when the vector grows, so later Stage calls
    // do not disturb this pointer; it must not be used once m_staged is cleared.
    return &m_staged.back()->TempName();
}

int32_t CmosExportWriter::PreviewFailure(const std::string& why) {
    // Begin passes m_error itself as the reason, so this may assign the string to itself, which
    // leaves it unchanged. The text in m_message is the one Abort prefers.
    m_error = why;
    m_message.Format(CqdGetMessageFormat(kMessagePreviewUnreadable, "%s").GetMultiByte(), why.c_str());
    return kRenderFailed;
}

int32_t CmosExportWriter::Begin() {
    m_error.clear();
    m_message.Empty();
    if (m_settings.exportType == kExportCylinderMovie) {
        if (!LoadMoviePreview(m_preferences, m_cylinderPreview, &m_error)) return PreviewFailure(m_error);
        return kExportWriteOk;
    }
    if (m_settings.exportType == kExportCubeMovie) {
        if (m_preferences && m_previewFacesFromFile) {
            const CqdPreferences& record = *m_preferences->GetPreferences();
            // The load is the last operand, so it runs only when a preview is wanted and its
            // source is 1; otherwise the slots stay empty and the movie gets no separate preview.
            if (record.GetQtMakePreview() && record.GetQtPreviewSource() == 1 &&
                !LoadCubeFaces(record.GetQtPreviewFile(), m_previewFaces, nullptr, true, &m_error))
                return PreviewFailure(m_error);
        }
        const std::string* movie = Stage(GetWrittenFileName(m_settings, kFileMain, kCubeFaceFront), ".mov");
        if (!movie) return kRenderFailed;
        m_movie = std::make_unique<CqtPanoramaMovieMaker>();
        if (m_quickTime) m_quickTime->FillMovieSettings(m_movie->Settings());
        // Without loaded faces the size is 0, and Write then passes a null preview with each
        // image.
        const int32_t previewSize = m_previewFaces[0] ? m_previewFaces[0]->width : 0;
        return MovieResult(m_movie->Begin(CqdString(movie->c_str()), m_settings.outputWidth, previewSize));
    }
    if (m_settings.exportType == kExportShockwave) {
        const int32_t quality =
            m_preferences ? m_preferences->GetPreferences()->GetSw3dQuality() : CqdPreferences::GetDefaultSw3dQuality();
        const std::string* scene = Stage(GetOutputFileName(m_settings, kFileMain, kCubeFaceFront));
        if (!scene) return kRenderFailed;
        m_shockwave = std::make_unique<CmosShockwaveSaver>();
        return ShockwaveResult(m_shockwave->MakeCubicPanoramaBegin(*scene, quality), "begin");
    }
    return kExportWriteOk;
}

int32_t CmosExportWriter::StageCameraFile(const CqdString& application, double filmBackWidth) {
    // A null from Stage stops the && before the pointer is dereferenced; Stage has then already
    // put the reason in m_error.
    const std::string* camera = Stage(GetOutputFileName(m_settings, kFileCamera, 0));
    return camera && WriteCameraFile(m_settings, application, filmBackWidth, &m_error, *camera) ? kExportWriteOk
                                                                                                : kRenderFailed;
}

int32_t CmosExportWriter::Write(const CqdImage& image, int32_t face, const CqdRowsReady& rowsReady) {
    m_settings.cubeFace = face;
    const bool imageFile = m_settings.exportType != kExportCubeMovie && m_settings.exportType != kExportShockwave &&
                           m_settings.exportType != kExportCylinderMovie;
    // Movies and Shockwave take the image as a whole, so the callback is asked once for all rows
    // before any are read. Image files pass it on to the saver further down instead.
    if (rowsReady && !imageFile && !rowsReady(image.height)) return kRenderCancelled;
    if (m_settings.exportType == kExportCubeMovie) {
        if (!m_movie) return kRenderFailed;
        // Face codes 2 to 7 map to slots 0 to 5, so the back face, code 4, takes slot 2. A code
        // outside that range gets no preview instead of an index outside the array.
        const CqdImage* preview =
            face >= kCubeFaceFront && face <= kCubeFaceBottom ? m_previewFaces[face - kCubeFaceFront].get() : nullptr;
        return MovieResult(m_movie->AddImage(image, preview));
    }
    if (m_settings.exportType == kExportShockwave) {
        if (!m_shockwave) return kRenderFailed;
        return ShockwaveResult(m_shockwave->MakeCubicPanoramaAddImage(image), "face");
    }
    const CqdString target = GetWrittenFileName(m_settings, kFileImage, face);
    if (target.IsEmpty()) {
        m_error = "The output has no name";
        return kRenderFailed;
    }
    if (m_settings.exportType == kExportCylinderMovie) {
        const std::string* movie = Stage(target, ".mov");
        return movie && MakeCylinderMovie(image, m_cylinderPreview.get(), CqdString(movie->c_str()), m_quickTime,
                                          &m_error)
                   ? kExportWriteOk
                   : kRenderFailed;
    }
    const std::string* file = Stage(target);
    if (!file) return kRenderFailed;
    // Remembers that the callback refused, since the saver's false alone cannot tell a cancel from
    // a failed write. After the first refusal the callback is not asked again.
    bool stopped = false;
    CqdRowsReady rows;
    if (rowsReady)
        rows = [&](int n) {
            stopped = stopped || !rowsReady(n);
            return !stopped;
        };
    if (SaveRenderedImage(image, m_settings, m_preferences, m_quickTime, &m_error, *file, rows)) return kExportWriteOk;
    return stopped ? kRenderCancelled : kRenderFailed;
}

int32_t CmosExportWriter::Finish() {
    int32_t error = kExportWriteOk;
    if (m_settings.exportType == kExportVrml) {
        const std::string* background = Stage(GetOutputFileName(m_settings, kFileMain, kCubeFaceFront));
        if (!background || !WriteVrml(m_settings, &m_error, *background)) error = kRenderFailed;
    }
    if (m_settings.exportType == kExportCubeMovie && m_movie) {
        error = MovieResult(m_movie->Finish(false));
        // Dropped whatever the result, so that Abort or the destructor does not finish the same
        // movie a second time.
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

int32_t CmosExportWriter::Commit() {
    // A folder of an output's name is the one place a rename cannot take: found before anything
    // is renamed, it leaves every output as it was.
    for (const std::unique_ptr<CqdAtomicFile>& file : m_staged) {
        // With an error code is_directory does not throw; a path that cannot be examined counts as
        // no folder, and the rename below decides.
        std::error_code error;
        if (std::filesystem::is_directory(file->Target(), error)) {
            m_error = file->Target() + " is a folder, not a file";
            return kRenderFailed;
        }
    }
    for (const std::unique_ptr<CqdAtomicFile>& file : m_staged) {
        if (!file->Commit()) {
            m_error = file->GetErrorMessage();
            return kRenderFailed;
        }
    }
    m_staged.clear();
    return kExportWriteOk;
}

CqdString CmosExportWriter::Abort(int32_t error) {
    // The movie and the scene are stopped before m_staged is cleared, because they were given the
    // temporaries' names to write to.
    if (m_movie) {
        m_movie->Finish(true);
        m_movie.reset();
    }
    if (m_shockwave) {
        m_shockwave->MakeCubicPanoramaFinish(true);
        m_shockwave.reset();
    }
    // The save failure's own text names neither the file nor the cause; the reason the writer
    // kept follows it on a line of its own, naming each output as the user knows it rather than
    // by the hidden temporary that is about to go.
    std::string reason = m_error;
    for (const std::unique_ptr<CqdAtomicFile>& file : m_staged) {
        const std::string& temporary = file->TempName();
        // The search resumes behind the inserted target name, so a target that itself contained
        // the temporary's name could not make the loop run forever.
        for (size_t at = reason.find(temporary); at != std::string::npos;
             at = reason.find(temporary, at + file->Target().size()))
            reason.replace(at, temporary.size(), file->Target());
    }
    // Dropping the uncommitted temporaries is all it takes: no file of an output's name was
    // touched yet.
    m_staged.clear();
    // A preview failure has its own message, which wins over the general save text. For a cancel
    // or exhausted memory no reason is added, and PublishRenderError chooses what to show from the
    // error alone.
    CqdString text = m_message;
    if (text.IsEmpty() && error == kRenderFailed && !reason.empty())
        text = CqdMessageServer::GetInstance().GetMessage(kMessageSaveFailed) + CqdString("\n" + reason);
    return PublishRenderError(error, m_settings.exportType, text);
}

}  // namespace CmosOutput
