#include "batch/CmvBatchEngine.h"

#include <vector>

#include "core/CqdParallel.h"
#include "core/CqdPath.h"
#include "core/CqdStatusNotifier.h"
#include "output/CmosOutputSettings.h"
#include "project/CqdDatabase.h"
#include "project/CqdMosaic.h"
#include "project/CqdStitch.h"

CmvBatchEngine::CmvBatchEngine(CqdPreferencesKernel* preferences, const CmvBatchConsole& console)
    : CmvkKernel(preferences), m_console(console) {
    Subscribe(CqdStatusNotifier::kTypeId, CqdStatusNotifier::kSubId);
}

CmvBatchEngine::~CmvBatchEngine() { UnsubscribeAll(); }

CqdMerivaneRenderParams& CmvBatchEngine::GetRenderParams() { return GetDatabase()->GetRenderParams(); }

void CmvBatchEngine::SetExportType(int type) { GetRenderParams().exportType = type; }

void CmvBatchEngine::SetImageFormat(int format) { GetRenderParams().imageFormat = format; }

void CmvBatchEngine::SetOutput(const CqdString& path) {
    CqdMerivaneRenderParams& settings = GetRenderParams();
    settings.outputDirectory = CqdGetDirectory(path);
    settings.outputName = CqdGetFileName(path);
}

void CmvBatchEngine::SetFaceNaming(int naming) { GetRenderParams().faceNaming = naming; }

void CmvBatchEngine::SetAddExtension(bool add) { GetRenderParams().addExtension = add; }

void CmvBatchEngine::SetWidth(int width) {
    GetRenderParams().outputWidth = width;
    m_referenceWidth = width;
    m_widthGiven = true;
}

void CmvBatchEngine::SetHeight(int height) {
    m_referenceHeight = height;
    m_heightGiven = true;
}

void CmvBatchEngine::SetPriority(int level) {
    static constexpr int kPriorities[] = {kLowestPriority, kNormalPriority, kHighestPriority};
    if (level >= 0 && level <= 2) m_priority = kPriorities[level];
}

CqdStitch* CmvBatchEngine::GetBatchStitch() { return CmvkMerivaneKernel::GetSelectedStitch(); }

bool CmvBatchEngine::PrepareAndAutoStitch() {
    m_console.Write("Preparing shots...");
    if (!PrepareShots()) {
        m_console.WriteLine();
        return false;
    }
    m_console.WriteLine("done!");
    m_console.Write("Auto-Stitching shots...");
    CqdStitch* stitch = GetBatchStitch();
    const int32_t result = stitch ? AutoStitch(stitch) : 0;
    m_console.WriteLine("done!");
    return result == 1;
}

void CmvBatchEngine::Equalize() {
    std::vector<int32_t> shots;
    for (auto it = GetDatabase()->GetShotIterator(); !it.IsDone(); it.Next()) shots.push_back(it.GetKey());
    m_console.Write("Equalizing...");
    if (CqdStitch* stitch = GetBatchStitch()) {
        CqdMosaic mosaic;
        FillMosaic(stitch, mosaic);
        // The first failure of a shot ends the run and is thrown again here, after every shot
        // still running has ended.
        CqdRunParallel(int64_t(shots.size()), GetProcessorCount(),
                       [&](int64_t i, CqdParallelContext&) { EqualizeWorkerShot(mosaic, shots[size_t(i)]); });
        ReadBackEqualization(stitch, mosaic);
    }
    // What comes next starts on a line of its own.
    m_console.WriteLine();
}

void CmvBatchEngine::EqualizeWorkerShot(CqdMosaic& mosaic, int32_t shotId) { EqualizeShot(mosaic, shotId, -1, 0, 0); }

void CmvBatchEngine::ReadBackEqualization(CqdStitch* stitch, CqdMosaic& mosaic) { ReadBackMosaic(stitch, mosaic); }

int CmvBatchEngine::Render() {
    CqdMerivaneRenderParams& settings = GetRenderParams();
    const int type = settings.exportType;
    // These projections take their aspect from the reference camera, so both sizes are needed.
    const bool freeAspect = type == CmosOutput::kExportCylinderMovie || type == CmosOutput::kExportPlane ||
                            type == CmosOutput::kExportCylinder;
    if (freeAspect && (!m_widthGiven || !m_heightGiven)) return kSizeMissing;
    // Without a folder the export would choose one; the batch program writes only where it is told.
    if (settings.outputDirectory.IsEmpty() ||
        GetOutputFileName(settings, CmosOutput::kFileImage, kCubeFaceFront).IsEmpty())
        return kOutputMissing;
    CqdStitch* stitch = GetBatchStitch();
    if (!stitch) return kNotExported;
    SetReferenceCamera(m_referenceWidth, m_referenceHeight, stitch->GetViewingCamera());
    PrepareExport(false);
    if (GetRenderProjection() == 0) return kNotExported;
    RenderAndExport(false);
    // A failed export has reported itself and removed its files; it must not count as done.
    const bool exported = GetRenderProjection() != 0;
    ClearWorkingSet();
    return exported ? kRendered : kNotExported;
}

void CmvBatchEngine::OnNotify(CqdNotifier& notifier) {
    if (auto* status = dynamic_cast<CqdStatusNotifier*>(&notifier)) m_console.WriteStatus(*status);
}
