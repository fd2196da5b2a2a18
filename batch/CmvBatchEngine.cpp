#include "batch/CmvBatchEngine.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "batch/CmvBatchMessages.h"
#include "core/CqdMessageTable.h"
#include "core/CqdParallel.h"
#include "core/CqdPath.h"
#include "core/CqdProgressKernel.h"
#include "core/CqdStatusNotifier.h"
#include "image/CqdImageSaver.h"
#include "output/CmosOutputSettings.h"
#include "project/CqdDatabase.h"
#include "project/CqdMosaic.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"

CmvBatchEngine::CmvBatchEngine(CqdPreferencesKernel* preferences, const CmvBatchConsole& console)
    : CmvkKernel(preferences), m_console(console) {
    Subscribe(CqdStatusNotifier::kTypeId, CqdStatusNotifier::kSubId);
    Subscribe(CqdProgressNotifier::kTypeId, CqdProgressNotifier::kSubId);
}

CmvBatchEngine::~CmvBatchEngine() { UnsubscribeAll(); }

CqdMerivaneRenderParams& CmvBatchEngine::GetRenderParams() { return GetDatabase()->GetRenderParams(); }

void CmvBatchEngine::SetExportType(int type) { GetRenderParams().exportType = type; }

void CmvBatchEngine::SetImageFormat(int format) { GetRenderParams().imageFormat = format; }

void CmvBatchEngine::SetOutput(const CqdString& path) {
    CqdMerivaneRenderParams& settings = GetRenderParams();
    settings.outputDirectory = CqdGetDirectory(path);
    settings.outputName = CqdGetFileName(path);
    m_outputGiven = true;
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

bool CmvBatchEngine::UsesHeight() {
    const int type = GetRenderParams().exportType;
    return type == CmosOutput::kExportCylinderMovie || type == CmosOutput::kExportPlane ||
           type == CmosOutput::kExportCylinder;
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
    // The stitch's own steps, the shots being prepared by now. A stitch of minutes is not a silent
    // one.
    int32_t result = 0;
    if (stitch) {
        Begin(1, std::max<int64_t>(CountAutoLinkSteps(stitch), 1), true);
        m_stitchTensShown = 0;
        struct Shown {
            int& tens;
            ~Shown() { tens = -1; }
        } shown{m_stitchTensShown};
        result = AutoStitch(stitch);
    }
    // A stitch that failed is not done: the line ends, and the run says why.
    m_console.WriteLine(result == 1 ? "done!" : "");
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

namespace {

// The extension the export adds to an output name under these settings ("" when it adds none):
// what the main file's name has beyond the name itself.
std::string AddedExtension(const CqdMerivaneRenderParams& settings) {
    CqdMerivaneRenderParams named = settings;
    named.outputName = CqdString("x");
    const std::string name = CmosOutput::GetOutputFileBaseName(named, CmosOutput::kFileMain, 0).ToUtf8();
    return name.size() > 1 ? name.substr(1) : std::string();
}

// Whether `name` ends in `extension`, in any letter case, and has more before it.
bool EndsInExtension(const std::string& name, const std::string& extension) {
    if (extension.empty() || name.size() <= extension.size()) return false;
    return std::equal(
        extension.begin(), extension.end(), name.end() - std::ptrdiff_t(extension.size()), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
}

}  // namespace

int CmvBatchEngine::Render() {
    m_writtenFiles.clear();
    CqdMerivaneRenderParams& settings = GetRenderParams();
    // These projections take their aspect from the reference camera, so both sizes are needed.
    if (UsesHeight() && (!m_widthGiven || !m_heightGiven)) return kSizeMissing;
    // Only the name given on the command line, and only by the extension the export would add
    // again: a project's own name stays as the interactive program would use it.
    if (m_outputGiven) {
        const std::string name = settings.outputName.ToUtf8();
        const std::string extension = AddedExtension(settings);
        if (EndsInExtension(name, extension))
            settings.outputName = CqdString(name.substr(0, name.size() - extension.size()));
    }
    // Without a folder the export would choose one; the batch program writes only where it is told.
    if (settings.outputDirectory.IsEmpty() ||
        GetOutputFileName(settings, CmosOutput::kFileImage, kCubeFaceFront).IsEmpty())
        return kOutputMissing;
    // A project made from a template holds no image format. The export would find that out only
    // when it saves, and report a failed save that may be a full disk.
    if (CmosOutput::WritesImageFormat(settings.exportType) && !CreateImageSaver(settings.imageFormat)) {
        CqdKernel::SetLastError(CqdString("no image format is chosen for the output: give one with --format"));
        return kNotExported;
    }
    CqdStitch* stitch = GetBatchStitch();
    if (!stitch) return kNotExported;
    // A panorama of no shot at all is black from edge to edge: it is no render of the project,
    // and must not take the place of an earlier one. The search ends at the first picture that
    // can be had, which the render then finds in the cache.
    bool anyPicture = false;
    for (const auto& [id, shot] : stitch->GetMembers()) {
        if (CqdImage* image = LockShotImage(id, 0)) {
            ReleaseShotImage(image);
            anyPicture = true;
            break;
        }
    }
    if (!anyPicture) {
        CqdKernel::SetLastError(CqdString("no shot of the stitch has a picture that can be read"));
        return kNotExported;
    }
    // A project that holds no output width (one made from a template, or never exported) would
    // come out at the smallest width the export allows, a sphere of 100 x 50 pixels: it gets the
    // reference width, as the export dialog offers a project never exported.
    if (!m_widthGiven && settings.outputWidth <= 0) settings.outputWidth = m_referenceWidth;
    SetReferenceCamera(m_referenceWidth, m_referenceHeight, stitch->GetViewingCamera());
    PrepareExport(false);
    if (GetRenderProjection() == 0) return kNotExported;
    // The batch program replaces a file of an output's name without asking: a picture of the
    // project's own shots must not be one of them, or the photograph is lost and the project
    // shows the panorama as its shot from then on.
    for (const CqdString& output : CmosOutput::GetExportOutputFiles(GetExportSettings())) {
        for (auto it = GetDatabase()->GetShotIterator(); !it.IsDone(); it.Next()) {
            std::error_code error;
            if (!std::filesystem::equivalent(output.ToUtf8(), it.GetValue()->GetPattern().ToUtf8(), error)) continue;
            ClearWorkingSet();
            CqdKernel::SetLastError(output +
                                    CqdString(": the panorama would be written over a picture of the project"));
            return kNotExported;
        }
    }
    RenderAndExport(false);
    // A failed export has reported itself and removed its files; it must not count as done.
    const bool exported = GetRenderProjection() != 0;
    ClearWorkingSet();
    if (!exported) return kNotExported;
    const CqdMerivaneRenderParams& written = GetExportSettings();
    m_writtenFiles = CmosOutput::GetExportOutputFiles(written);
    if (written.writeCameraFile) {
        const CqdString camera = CmosOutput::GetOutputFileName(written, CmosOutput::kFileCamera, 0);
        std::error_code error;
        if (std::filesystem::is_regular_file(camera.ToUtf8(), error)) m_writtenFiles.push_back(camera);
    }
    return kRendered;
}

std::vector<CqdString> CmvBatchEngine::DescribeNewUnreadableShots() {
    std::vector<CqdString> texts;
    for (const auto& [id, reason] : GetUnreadableShots()) {
        if (!m_toldUnreadableShots.insert(id).second) continue;
        const CqdShot* shot = GetDatabase()->FindShot(id);
        CqdString name = shot ? shot->GetDisplayName() : CqdString();
        if (name.IsEmpty() && shot) name = shot->GetName();
        if (name.IsEmpty()) name = CqdString(std::to_string(id));
        CqdString text;
        text.Format(CqdGetMessageFormat(kBatchShotLeftOut, "%s%s").GetMultiByte(), name.GetMultiByte(), reason.c_str());
        texts.push_back(text);
    }
    return texts;
}

void CmvBatchEngine::OnNotify(CqdNotifier& notifier) {
    if (auto* status = dynamic_cast<CqdStatusNotifier*>(&notifier)) {
        m_console.WriteStatus(*status);
    } else if (dynamic_cast<CqdProgressNotifier*>(&notifier) && m_stitchTensShown >= 0) {
        // From the steps themselves: the kernel's percentage moves a per cent every hundredth of the
        // steps rounded down, and runs ahead of them. Every ten passed is shown, however many steps
        // ended between two checks, so that a run prints the same line on a busy machine. A stitch
        // that ends early (its lens settled) says "done!" rather than a hundred.
        const int64_t count = GetTotalStepCount();
        const int tens = count > 0 ? int(std::min<int64_t>(GetTotalStepsDone() * 10 / count, 9)) : 0;
        std::string passed;
        while (m_stitchTensShown < tens) passed += std::to_string(++m_stitchTensShown * 10) + "%...";
        if (!passed.empty()) m_console.Write(CqdString(passed));
    }
}
