// The export driver of the mosaic kernel. An export or preview runs in two halves: PrepareExport
// takes a working copy of the project's render settings, asks before overwriting, sizes the
// output, empties the image cache, allocates the one output buffer, leaves the cache the share of
// memory the output does not take and prepares the renderers; RenderAndExport renders the single
// image or the six cube faces tile by tile on every core and hands each to the export writer as
// its rows are completed (or, for a preview, the whole image to the user interface through
// notifiers), and cleans up whatever happened. A refused, failed or cancelled export leaves the
// projection of the working copy at 0 and the files of the outputs' names as they were: the writer
// puts the new outputs in place only once they are all complete and a last check of the progress
// has not been cancelled, the ".cam" camera description among them (a preview writes it before the
// render).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>

#include "core/CqdCacheManager.h"
#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdMessageServer.h"
#include "core/CqdPath.h"
#include "core/CqdPreferencesKernel.h"
#include "core/CqdStatusNotifier.h"
#include "geometry/CqdMatrix33.h"
#include "kernels/CmosKernel.h"
#include "kernels/CmosKernelNotifiers.h"
#include "output/CmosExportWriter.h"
#include "output/CmosOutputFiles.h"
#include "output/CmosOutputSettings.h"
#include "platform/CqdSystem.h"
#include "project/CqdDatabase.h"
#include "project/CqdMosaic.h"

namespace {

using namespace CmosOutput;

constexpr int kTileSize = 512;
// The least cost a cube face is given in the progress display.
constexpr int64_t kMinimumFaceCost = 1000;

enum StatusText : int32_t {
    kPreparing = 5000052,
    kRenderingImage = 5000023,
    kRenderingCube = 5000024,
    kWritingQuickTime = 5000025,
    kWritingShockwave = 5000026,
    kCleaningUp = 5000056,
};

constexpr int32_t kMessageNotPrepared = 5000058;  // "The panorama could not be prepared for rendering."

// The face texts by face code 2 to 7: front, right, back, left, top, bottom.
constexpr int32_t kFaceTexts[] = {5000017, 5000020, 5000018, 5000019, 5000021, 5000022};

CqdString KernelExportMessage(int32_t id) { return CqdMessageServer::GetInstance().GetMessage(id); }

void PublishStatus(int32_t first, int32_t second = 0, bool lastStep = false) {
    CqdStatusNotifier status;
    status.SetStatus1(KernelExportMessage(first));
    if (second)
        status.SetStatus2(KernelExportMessage(second));
    else
        status.ClearStatus2();
    if (lastStep) status.SetCancelDisabled(true);
    CqdPublisher::Publish(status);
}

// Thrown inside RenderAndExport and caught there.
struct RenderFailure {
    int32_t error;
};

// The cache's share of memory while `output` is held beside it: `percentage` less the output's own share,
// rounded up.
int CacheShareBeside(int percentage, const CqdImage& output) {
    const __int128 memory = CqdGetPhysicalMemory();
    if (memory <= 0) return 0;
    const __int128 outputShare = (__int128(output.GetMemorySize()) * 100 + memory - 1) / memory;
    return int(std::max<__int128>(percentage - outputShare, 0));
}

}  // namespace

void CmosKernel::EndPreparation() {
    m_exportSettings.projection = 0;
    m_busy = false;
}

void CmosKernel::ResolveOutputDirectory(CqdMerivaneRenderParams& settings) {
    // Never the root of the file system.
    if (!settings.outputDirectory.IsEmpty()) return;
    if (CqdDatabase* database = GetDatabase()) settings.outputDirectory = CqdGetDirectory(database->GetName());
    if (settings.outputDirectory.IsEmpty()) CqdGetFullPath(CqdString("."), settings.outputDirectory);
}

void CmosKernel::PrepareExport(bool preview) {
    CqdStitch* stitch = GetSelectedStitch();
    if (!stitch) return;
    CqdDatabase& database = *GetDatabase();
    m_busy = true;
    PublishStatus(kPreparing);

    CqdMerivaneRenderParams& s = m_exportSettings;
    s = database.GetRenderParams();
    ResolveOutputDirectory(s);
    // The settings describe the whole export; the face of a cube is given to each render.
    s.cubeFace = 0;
    const CqdPreferencesKernel* preferences = GetPreferencesKernel();
    const int32_t method = preferences ? preferences->GetPreferences()->GetRenderMethod() : 0;
    s.renderMethod = method == 0 || method == 1 ? method : 0;
    s.channelCount = 3;
    s.bitsPerChannel = !preview && Is16BitAllowed() ? 16 : 8;
    if (s.outputName.IsEmpty() && !preview) return EndPreparation();

    // What is rendered: a preview shows a movie's panorama as a plain cylinder or cube faces.
    if (preview) {
        if (s.exportType == kExportCylinderMovie) {
            s.exportType = kExportCylinder;
        } else if (s.exportType == kExportCubeMovie || s.exportType == kExportSphere) {
            s.exportType = kExportCubeFaces;
            s.projection = kProjectionCube;
        }
    } else if (s.exportType == kExportCylinderMovie || s.exportType == kExportCubeMovie) {
        s.channelCount = 4;
    }
    // Movie tiles are stored bottom row first.
    s.outputOrientation = s.exportType == kExportCylinderMovie || s.exportType == kExportCubeMovie ? 5 : 0;
    if (s.exportType == kExportCylinderMovie) {
        // The movie's panorama starts behind the viewer: a half turn about the vertical axis.
        for (int column = 0; column < 3; ++column) {
            s.viewingCamera.rotation.m[0][column] = -s.viewingCamera.rotation.m[0][column];
            s.viewingCamera.rotation.m[2][column] = -s.viewingCamera.rotation.m[2][column];
        }
    }
    NormalizeRenderSettings(s);

    // Refused before anything is asked: an output the settings cannot size.
    if (const int32_t refusal = CheckOutputSize(s)) {
        PublishPrompt(refusal, CqdMessagePromptNotifier::IconInformation);
        return EndPreparation();
    }
    if (!preview) {
        CqdString refusal;
        if (!ConfirmExportOutputs(s, &refusal)) {
            if (!refusal.IsEmpty()) SetLastError(refusal);
            return EndPreparation();
        }
    }

    CqdCacheManager& cache = CqdCacheManager::GetInstance();
    // A preparation run again before its render keeps the percentage of the first.
    if (m_savedCachePercentage < 0) m_savedCachePercentage = cache.GetMemoryPercentage();
    cache.SetMemoryPercentage(0);
    cache.Flush();

    bool allocated = false;
    try {
        allocated = m_workingSet.Reset(s);
    } catch (const std::bad_alloc&) {
    }
    if (!allocated) {
        SetLastError(PublishRenderError(kRenderOutOfMemory, s.exportType));
    } else if (!PrepareRenderer(stitch, s, m_workingSet)) {
        PublishPrompt(kMessageNotPrepared, CqdMessagePromptNotifier::IconInformation);
    } else {
        // The render locks each tile's pictures and releases them after the tile; kept in the cache, they serve
        // the next tiles until the budget evicts them. With nothing kept, every tile would decode again every
        // picture it touches.
        cache.SetMemoryPercentage(CacheShareBeside(m_savedCachePercentage, *m_workingSet.outputImage));
        return;
    }
    ClearWorkingSet();
    cache.SetMemoryPercentage(m_savedCachePercentage);
    m_savedCachePercentage = -1;
    EndPreparation();
}

bool CmosKernel::PrepareRenderer(CqdStitch* stitch, CqdMerivaneRenderParams& settings, RenderWorkingSet& work) {
    if (!stitch) return false;
    ShotPointMap points;
    GetStitchPoints(kFineMarkerSet, points);
    const bool prepared =
        RunOnMosaic(stitch, {}, [&](CqdMosaic& mosaic) { return PrepareRender(mosaic, settings, work, points); });
    PublishStitchChanged();
    return prepared;
}

bool CmosKernel::RenderStitch(CqdStitch* stitch, CqdMerivaneRenderParams& settings, RenderWorkingSet& work,
                              int64_t* cost) {
    if (!stitch) return false;
    return RunOnMosaic(stitch, {}, [&](CqdMosaic& mosaic) { return Render(mosaic, settings, work, cost); });
}

void CmosKernel::ComputeRenderCosts(std::vector<int64_t>& costs) {
    CqdStitch* stitch = GetSelectedStitch();
    if (!stitch) return;
    costs.clear();
    RunOnMosaic(stitch, {}, [&](CqdMosaic& mosaic) {
        auto estimate = [&](int32_t face) {
            CqdMerivaneRenderParams settings = FaceSettings(face);
            int64_t cost = 0;
            RenderTiled(mosaic, settings, m_workingSet, kTileSize, kTileSize, &cost, true);
            return cost;
        };
        if (m_exportSettings.projection == kProjectionCube) {
            for (int32_t face = kCubeFaceFront; face <= kCubeFaceBottom; ++face)
                costs.push_back(std::max(estimate(face), kMinimumFaceCost));
        } else {
            costs.push_back(estimate(0));
        }
        return true;
    });
}

void CmosKernel::ClearWorkingSet() { m_workingSet.Clear(); }

bool CmosKernel::ConfirmOverwrite(const CqdString& path, bool& asked) {
    return CmosOutput::ConfirmOverwrite(path, asked);
}

bool CmosKernel::SaveRenderedImage() {
    if (!m_workingSet.outputImage) return false;
    return CmosOutput::SaveRenderedImage(*m_workingSet.outputImage, m_exportSettings, GetPreferencesKernel(),
                                         m_qtPrefsKernel);
}

bool CmosKernel::WriteVrml() { return CmosOutput::WriteVrml(m_exportSettings); }

double CmosKernel::CameraFilmBack() {
    // The film back of the camera that took the stitch's first shot.
    if (CqdStitch* stitch = GetSelectedStitch(); stitch && !stitch->GetMembers().empty()) {
        const CqdShot* first = stitch->GetMembers().begin()->second;
        if (const CqdCameraDevice* device = GetDatabase()->FindCameraDevice(first->GetCamera().GetDeviceId()))
            return device->GetFilmBackWidth();
    }
    return kDefaultFilmBackWidth;
}

CqdMerivaneRenderParams CmosKernel::FaceSettings(int32_t face) const {
    CqdMerivaneRenderParams settings = m_exportSettings;
    settings.cubeFace = face;
    return settings;
}

void CmosKernel::RenderImage(CqdStitch* stitch, CmosExportWriter* writer, int32_t face) {
    CqdMerivaneRenderParams settings = FaceSettings(face);
    // The whole image in one render on every core; the writer takes its rows on this thread as
    // they are completed, so that writing the file overlaps the rendering of the rows below.
    int32_t written = kExportWriteOk;
    const CmvRowConsumer write = [&](const CqdRowsReady& rows) {
        written = writer->Write(*m_workingSet.outputImage, face, rows);
        return written == kExportWriteOk;
    };
    const bool rendered = RunOnMosaic(stitch, {}, [&](CqdMosaic& mosaic) -> bool {
        return RenderWhole(mosaic, settings, m_workingSet, writer ? &write : nullptr);
    });
    // A write that stopped because the render did (kRenderCancelled) is the render's failure.
    if (written != kExportWriteOk && written != kRenderCancelled) throw RenderFailure{written};
    if (!rendered) throw RenderFailure{kRenderCancelled};
}

void CmosKernel::RenderOutputs(CqdStitch* stitch, bool preview) {
    CqdMerivaneRenderParams& s = m_exportSettings;
    std::unique_ptr<CmosExportWriter> writer;
    if (!preview) writer = std::make_unique<CmosExportWriter>(s, GetPreferencesKernel(), m_qtPrefsKernel);
    auto check = [&](int32_t result) {
        if (result != kExportWriteOk) throw RenderFailure{result};
    };
    try {
        if (writer) check(writer->Begin());
        // Put in place with the outputs it describes: a render that does not finish leaves the
        // description of the panorama that is there.
        if (writer && s.writeCameraFile)
            check(writer->StageCameraFile(GetDatabase()->GetWriterText(), CameraFilmBack()));
        if (s.projection != kProjectionCube) {
            PublishStatus(kRenderingImage);
            NextStage(1);
            RenderImage(stitch, writer.get(), 0);
            if (preview) {
                CmosImageRenderedNotifier rendered(m_workingSet.outputImage.get());
                Publish(rendered);
            }
            EndStage();
        } else {
            for (int32_t face = kCubeFaceFront; face <= kCubeFaceBottom; ++face) {
                NextStage(face - 1);
                PublishStatus(kRenderingCube, kFaceTexts[face - kCubeFaceFront]);
                RenderImage(stitch, writer.get(), face);
                if (preview) {
                    CmosCubeSideRenderedNotifier rendered(0, face, m_workingSet.outputImage.get());
                    Publish(rendered);
                }
                EndStage();
            }
        }
        if (writer) {
            if (s.exportType == kExportCubeMovie) PublishStatus(kWritingQuickTime);
            if (s.exportType == kExportShockwave) PublishStatus(kWritingShockwave);
            // A cancel that came after the last render still stops the export, up to the moment
            // its outputs are put in place.
            if (!CheckContinue()) throw RenderFailure{kRenderCancelled};
            check(writer->Finish());
            if (!CheckContinue()) throw RenderFailure{kRenderCancelled};
            check(writer->Commit());
        }
    } catch (const RenderFailure& failure) {
        // The writer stops an unfinished movie or scene, drops the outputs it has not put in
        // place and shows the error's message (none for a cancel).
        if (writer) SetLastError(writer->Abort(failure.error));
        throw;
    } catch (const std::bad_alloc&) {
        if (writer) SetLastError(writer->Abort(kRenderOutOfMemory));
        throw RenderFailure{kRenderOutOfMemory};
    }
}

void CmosKernel::RenderAndExport(bool preview) {
    CqdStitch* stitch = GetSelectedStitch();
    if (!stitch) {
        m_busy = false;
        return;
    }
    // Nothing was prepared (refused, failed, or never asked for): nothing to render.
    const bool prepared = m_exportSettings.projection != 0 && m_workingSet.outputImage;
    // A preview writes no outputs to put it in place with.
    if (prepared && preview && m_exportSettings.writeCameraFile)
        CmosOutput::WriteCameraFile(m_exportSettings, GetDatabase()->GetWriterText(), CameraFilmBack());

    if (prepared) {
        try {
            RenderOutputs(stitch, preview);
        } catch (const RenderFailure&) {
            if (preview) {
                CmosCubeSideRenderedNotifier aborted(1, 0, nullptr);
                Publish(aborted);
            }
            m_exportSettings.projection = 0;
        } catch (const std::exception&) {
            m_exportSettings.projection = 0;
        }
    }

    PublishStatus(kCleaningUp, 0, true);
    ClearWorkingSet();
    m_busy = false;
    if (m_savedCachePercentage >= 0) {
        CqdCacheManager::GetInstance().SetMemoryPercentage(m_savedCachePercentage);
        m_savedCachePercentage = -1;
    }
}
