// The mosaic kernel's operations on the placement of shots: the submitters of its undoable
// actions, the bodies those actions run, the mosaic model's fill and read-back, the point sets,
// and the bookkeeping of matched points in the marker database. The operations that run the
// stitching engine's matching and equalisation are in CmosKernelStitching.cpp.
#include <climits>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

#include "core/CqdDataControl.h"
#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdMessageServer.h"
#include "kernels/CmosKernel.h"
#include "kernels/CmosKernelActions.h"
#include "kernels/CmosKernelNotifiers.h"
#include "project/CqdDatabase.h"
#include "project/CqdMosaic.h"

namespace {

// The shot kernel's focal length and distortion of the selected shot, shown again when a shot
// joins a stitch and takes the stitch's.
constexpr int32_t kShotFocalId = 4000031;
constexpr int32_t kShotDistortionId = 4000033;

constexpr int32_t kFocalOffRange = 5000004;    // "Focal off range for a closed cylinder, could not set it."
constexpr int32_t kFocalFailed = 5000003;      // "Failed to compute the focal. Close Panorama mode will be cancelled."
constexpr int32_t kNoFocalAndDisto = 5000005;  // "Unable to find focal and distortion."
constexpr int32_t kStitchFailedClosing = 5000002;  // "Stitch Failed, Exiting Close Panorama mode."
constexpr int32_t kCloseGroupName = 5000016;       // "Close Panorama"

// A marker coordinate truncated toward zero for the diagnostic dump; a position no image can
// have (from a damaged project) is written at the nearest bound instead of overflowing.
int Truncated(double value) {
    if (!(value > INT_MIN)) return value != value ? 0 : INT_MIN;
    return value < INT_MAX ? int(value) : INT_MAX;
}

}  // namespace

void CmosKernel::PublishPrompt(int32_t messageId, int icon) {
    PublishPromptText(CqdMessageServer::GetInstance().GetMessage(messageId), icon);
}

void CmosKernel::PublishPromptText(const CqdString& text, int icon) {
    // Every prompt of this kernel tells why an operation failed.
    SetLastError(text);
    CqdMessagePromptNotifier prompt;
    prompt.SetText(text);
    prompt.SetIcon(icon);
    prompt.SetButtons(CqdMessagePromptNotifier::ButtonsOk);
    prompt.SetAnswer(CqdMessagePromptNotifier::AnswerOk);
    Publish(prompt);
}

// ---- submitters ------------------------------------------------------------------------------

void CmosKernel::AddShotToStitch(CqdStitch* stitch, int32_t shotId) {
    DoAction(new CmosAddShotToStitchAction(stitch, shotId), false);
}

void CmosKernel::RemoveShotFromStitch(CqdStitch* stitch, int32_t shotId) {
    DoAction(new CmosRemoveShotFromStitchAction(stitch, shotId), false);
}

void CmosKernel::PrepareShotDeletion(CqdStitch* stitch, int32_t shotId) {
    DoAction(new CmosDeleteShotMarkersAction(stitch, shotId), false);
}

void CmosKernel::StitchShot(CqdStitch* stitch, int32_t shotId) {
    CqdDatabase* database = GetDatabase();
    const int32_t frame = database ? database->GetCurrentFrame() : 0;
    DoAction(new CmosStitchShotAction(stitch, shotId, frame), false);
}

void CmosKernel::UnstitchShot(CqdStitch* stitch, int32_t shotId, bool force) {
    CqdDatabase* database = GetDatabase();
    const int32_t frame = database ? database->GetCurrentFrame() : 0;
    DoAction(new CmosUnstitchShotAction(stitch, shotId, frame, force), false);
}

void CmosKernel::ChangeFocalDisto(CqdStitch* stitch, const ShotValueMap& focals, const ShotValueMap& distortions) {
    if (focals.empty() && distortions.empty()) return;
    DoAction(new CmosChangeFocalDistoAction(stitch, focals, distortions), false);
}

void CmosKernel::AutoAdjust(CqdStitch* stitch) { DoAction(new CmosAutoAdjustAction(stitch), false); }

void CmosKernel::ClosePanorama(CqdStitch* stitch) {
    BeginActionGroup(CqdMessageServer::GetInstance().GetMessage(kCloseGroupName));
    const std::vector<int32_t> selection = SelectedShots();
    DoAction(new CmosClosePanoramaAction(stitch, selection.empty() ? -1 : selection.front()), false);
}

void CmosKernel::EqualizeStitch(CqdStitch* stitch) { DoAction(new CmosEqualizeStitchAction(stitch, false), false); }

void CmosKernel::ResetStitchEqualization(CqdStitch* stitch) {
    DoAction(new CmosEqualizeStitchAction(stitch, true), false);
}

// ---- the mosaic model ------------------------------------------------------------------------

void CmosKernel::FillMosaic(CqdStitch* stitch, CqdMosaic& mosaic) {
    if (!stitch) return;
    for (const auto& [id, shot] : stitch->GetMembers()) {
        const CqdEqualizationFunction* table = shot->GetEqualizationFunction();
        mosaic.AddShot(double(shot->GetWidth()), double(shot->GetHeight()), id, shot->GetMaskMode(),
                       shot->GetStitchIndex(), table ? std::make_unique<CqdEqualizationFunction>(*table) : nullptr,
                       shot->GetCoefficient(), shot->GetLevelCount(), &shot->GetCamera());
    }
    for (const auto& [a, row] : stitch->GetLinks())
        for (const auto& [b, linked] : row) {
            if (linked)
                mosaic.LinkShots(a, b);
            else
                mosaic.UnlinkShots(a, b);
        }
}

bool CmosKernel::RunOnMosaic(CqdStitch* stitch, MosaicRun how, const std::function<MosaicRunEnd(CqdMosaic&)>& run) {
    CqdDatabase* database = GetDatabase();
    CmosCameraMap cameras;
    if (how.restore == MosaicCameras::kMembers && stitch)
        cameras = CaptureMemberCameras(*stitch);
    else if (how.restore == MosaicCameras::kProject && database)
        cameras = CaptureProjectCameras(*database);
    for (;;) {
        CqdMosaic mosaic;
        FillMosaic(stitch, mosaic);
        const MosaicRunEnd end = run(mosaic);
        if (end == MosaicRunEnd::kSucceeded) {
            if (how.readBack) ReadBackMosaic(stitch, mosaic);
            return true;
        }
        if (database) RestoreCameras(*database, cameras);
        if (end == MosaicRunEnd::kFailed) return false;
    }
}

bool CmosKernel::RunOnMosaic(CqdStitch* stitch, MosaicRun how, const std::function<bool(CqdMosaic&)>& run) {
    return RunOnMosaic(stitch, how, [&run](CqdMosaic& mosaic) {
        return run(mosaic) ? MosaicRunEnd::kSucceeded : MosaicRunEnd::kFailed;
    });
}

void CmosKernel::ReadBackMosaic(CqdStitch* stitch, CqdMosaic& mosaic) {
    if (!stitch) return;
    for (const auto& [id, shot] : stitch->GetMembers()) {
        const CqdEqualizationFunction* table = mosaic.GetEqualizationFunction(id);
        shot->SetEqualizationFunction(table ? std::make_unique<CqdEqualizationFunction>(*table) : nullptr);
        shot->SetCoefficient(float(mosaic.GetShotCoefficient(id)));
        shot->SetStitchIndex(mosaic.GetShotStitchIndex(id));
    }
    stitch->GetIndexSet().clear();
    mosaic.CollectStitchIndices(stitch->GetIndexSet());
    // The flags of the pairs that either side holds one for; the others read as not linked already.
    // (A flag for every pair of members would need memory in the square of their number.)
    const CqdStitch::Members& members = stitch->GetMembers();
    for (auto& [a, row] : stitch->GetLinks())
        if (members.count(a))
            for (auto& [b, flag] : row)
                if (members.count(b)) flag = mosaic.AreShotsLinked(a, b);
    for (const auto& [a, row] : mosaic.GetLinks())
        if (members.count(a))
            for (const auto& [b, flag] : row)
                if (flag && members.count(b)) stitch->SetLink(a, b, true);

    // The first placed member gives the stitch its shared focal length and distortion, which
    // every member that is not an overlay then takes.
    CqdShot* first = nullptr;
    for (const auto& [id, shot] : stitch->GetMembers())
        if (shot->GetStitchIndex() != 0) {
            first = shot;
            break;
        }
    if (!first) return;
    stitch->GetFocal() = first->GetCamera().GetFirstFocal();
    stitch->GetDistortion() = first->GetCamera().GetFirstDistortion();
    for (const auto& [id, shot] : stitch->GetMembers()) {
        if (shot->GetMaskMode() == kMaskOverlay1 || shot->GetMaskMode() == kMaskOverlay2) continue;
        shot->GetCamera().SetFocal(stitch->GetFocal(), -1);
        shot->GetCamera().SetDistortion(stitch->GetDistortion(), -1);
    }
}

// ---- point sets ------------------------------------------------------------------------------

void CmosKernel::GetShotPoints(int32_t set, int32_t shotId, ShotPointMap& points) {
    if (!GetSelectedStitch()) return;
    CqdMarkerDatabase& markers = GetDatabase()->GetMarkerDatabase();
    for (int pass = 0; pass < 2; ++pass) {
        bool found = false;
        for (CqdMarkerCursor c = markers.GetCursor(set, 0, shotId, INT32_MIN); c.IsValid(); c.Next()) {
            points[shotId][c.GetKey(kMarkerIdKey)] = CqdVect2<double>(c.GetValue().x, c.GetValue().y);
            found = true;
        }
        if (found || pass == 1) return;
        PrepareShot(shotId);
    }
}

void CmosKernel::GetStitchPoints(int32_t set, ShotPointMap& points) {
    CqdStitch* stitch = GetSelectedStitch();
    if (!stitch) return;
    CqdMarkerDatabase& markers = GetDatabase()->GetMarkerDatabase();
    for (const auto& [id, shot] : stitch->GetMembers())
        for (CqdMarkerCursor c = markers.GetCursor(set, 0, id, INT32_MIN); c.IsValid(); c.Next())
            points[id][c.GetKey(kMarkerIdKey)] = CqdVect2<double>(c.GetValue().x, c.GetValue().y);
}

void CmosKernel::StoreFinePoints(const ShotPointMap& fine) {
    CqdMarkerDatabase& markers = GetDatabase()->GetMarkerDatabase();
    std::lock_guard<std::mutex> lock(m_markerMutex);
    // Points already stored are overwritten in place; new ones are appended and sorted in once,
    // which gives the same array as inserting each at its place (the map holds every key once)
    // without moving the whole store for every point. The lookups all come first: one after an
    // append would sort the store again.
    struct NewPoint {
        int32_t shotId, pointId;
        CqdMarker marker;
    };
    std::vector<NewPoint> added;
    for (const auto& [shotId, points] : fine)
        for (const auto& [pointId, position] : points) {
            const int32_t keys[4] = {kFineMarkerSet, 0, shotId, pointId};
            const CqdMarker marker(position.x, position.y);
            if (CqdMarker* stored = markers.FindValue(keys))
                *stored = marker;
            else
                added.push_back({shotId, pointId, marker});
        }
    for (const NewPoint& point : added) {
        const int32_t keys[4] = {kFineMarkerSet, 0, point.shotId, point.pointId};
        if (!markers.Add(point.marker, keys)) throw std::bad_alloc();
    }
    if (!added.empty()) markers.Sort();
}

void CmosKernel::RemoveFineMarkers(int32_t shotId, int32_t low, int32_t high) {
    if (low > high) return;
    const int32_t keys[4] = {kFineMarkerSet, 0, shotId, low};
    GetDatabase()->GetMarkerDatabase().RemoveRange(kMarkerIdKey, keys, high);
}

void CmosKernel::ShrinkMarkerDatabase() {
    CqdMarkerDatabase& markers = GetDatabase()->GetMarkerDatabase();
    const int32_t step = markers.GetGrowthStep();
    if (step <= 0) return;
    const int32_t floor = std::max(markers.GetCount(), 1);
    const int32_t spare = (markers.GetCapacity() - floor) / step;
    if (spare > 0) markers.Resize(markers.GetCapacity() - spare * step);
}

void CmosKernel::ReplaceMarkerDatabase(const CqdMarkerDatabase& markers) {
    CqdDatabase* database = GetDatabase();
    if (!database) return;
    std::lock_guard<std::mutex> lock(m_markerMutex);
    database->GetMarkerDatabase() = markers;
}

// ---- stitch bodies that need no matching -----------------------------------------------------

bool CmosKernel::ComputeUnstitchShot(CqdStitch* stitch, int32_t shotId, bool force) {
    if (!stitch || (stitch->GetIndexedShotCount() < 2 && !force)) return false;
    CqdDatabase& database = *GetDatabase();
    const bool done = RunOnMosaic(stitch, {MosaicCameras::kMembers, true},
                                  [&](CqdMosaic& mosaic) { return RegroupStitch(mosaic, shotId); });
    if (done) {
        // The points the shot matched on its neighbours go, and so do the neighbours' points it
        // carries; its own feature points stay, or it could never be stitched again.
        CqdMarkerDatabase& markers = database.GetMarkerDatabase();
        std::lock_guard<std::mutex> lock(m_markerMutex);
        int32_t first = 0, last = 0;
        if (markers.GetShotIdRange(shotId, first, last)) {
            for (const auto& [id, member] : stitch->GetMembers())
                if (id != shotId) RemoveFineMarkers(id, first, last);
            if (first > 0) RemoveFineMarkers(shotId, 0, first - 1);
            if (last < INT32_MAX) RemoveFineMarkers(shotId, last + 1, INT32_MAX);
        } else {
            RemoveFineMarkers(shotId, 0, INT32_MAX);
        }
        ShrinkMarkerDatabase();
        database.SetModified(true);
    }
    PublishStitchChanged();
    return done;
}

bool CmosKernel::ComputeFocalDisto(CqdStitch* stitch, const ShotValueMap& focals, const ShotValueMap& distortions) {
    if (!stitch) return false;
    CqdDatabase& database = *GetDatabase();
    ShotPointMap fine;
    GetStitchPoints(kFineMarkerSet, fine);
    bool done = false;
    // An empty stitch takes what the model says all the same. The model worked on the shots' own
    // cameras: whatever a refused solution moved goes back, rotations included.
    const bool taken = RunOnMosaic(stitch, {MosaicCameras::kProject, true}, [&](CqdMosaic& mosaic) {
        done = AdjustGroup(mosaic, focals, distortions, fine);
        return done || stitch->GetShotCount() == 0;
    });
    if (taken)
        database.SetModified(true);
    else
        PublishPrompt(kFocalOffRange, CqdMessagePromptNotifier::IconInformation);
    PublishStitchChanged();
    RefreshFocalData();
    return done;
}

bool CmosKernel::ComputeAutoAdjust(CqdStitch* stitch) {
    if (!stitch) return false;
    CqdDatabase& database = *GetDatabase();
    ShotPointMap fine;
    GetStitchPoints(kFineMarkerSet, fine);
    if (stitch->GetFocalState() == 1 && stitch->GetDistortionState() == 1) return false;
    const CmosCameraMap camerasBefore = CaptureProjectCameras(database);
    const double focalBefore = stitch->GetFocal(), distortionBefore = stitch->GetDistortion();
    const bool done = RunOnMosaic(stitch, {MosaicCameras::kProject, true}, [&](CqdMosaic& mosaic) {
        return CmvStitchingComputationBasic::AutoAdjust(mosaic, stitch->GetFocalState() == 0,
                                                        stitch->GetDistortionState() == 0, fine, m_refined);
    });
    if (done) {
        m_refined = true;
    } else {
        PublishPrompt(m_closePanorama ? kFocalFailed : kNoFocalAndDisto, CqdMessagePromptNotifier::IconInformation);
    }
    // A lens confirmed as it was, or a refusal, leaves every camera exactly as it found it: the
    // project is no different for it.
    if (CaptureProjectCameras(database) != camerasBefore || stitch->GetFocal() != focalBefore ||
        stitch->GetDistortion() != distortionBefore)
        database.SetModified(true);
    PublishStitchChanged();
    return done;
}

void CmosKernel::StitchSelectedShots(CqdStitch* stitch) {
    const std::vector<int32_t> selection = SelectedShots();
    if (selection.empty()) return;
    bool any = false;
    for (int32_t id : selection) any = ComputeStitchShot(stitch, id) || any;
    m_closePanorama = false;
    if (!any) {
        CancelActionGroup();
    } else if (ComputeAutoAdjust(stitch)) {
        EndActionGroup();
    } else {
        PublishPrompt(kStitchFailedClosing, CqdMessagePromptNotifier::IconInformation);
        CancelActionGroup();
    }
    CmosClosePanoramaNotifier notifier(false);
    Publish(notifier);
}

bool CmosKernel::UnlinkShots(int32_t a, int32_t b) {
    CqdStitch* stitch = GetSelectedStitch();
    if (!stitch) return false;
    stitch->SetLink(b, a, false);
    stitch->SetLink(a, b, false);
    CqdMarkerDatabase& markers = GetDatabase()->GetMarkerDatabase();
    std::lock_guard<std::mutex> lock(m_markerMutex);
    int32_t first = 0, last = 0;
    if (markers.GetShotIdRange(a, first, last)) RemoveFineMarkers(b, first, last);
    if (markers.GetShotIdRange(b, first, last)) RemoveFineMarkers(a, first, last);
    ShrinkMarkerDatabase();
    return true;
}

// ---- adding and removing ---------------------------------------------------------------------

bool CmosKernel::ApplyAddShotToStitch(CqdStitch* stitch, CqdShot* shot, int32_t shotId) {
    if (!stitch || !shot) return false;
    shot->GetCamera().SetFocal(stitch->GetFocal(), -1);
    shot->GetCamera().SetDistortion(stitch->GetDistortion(), -1);
    RefreshData(kShotFocalId, kRefreshStandard);
    RefreshData(kShotDistortionId, kRefreshStandard);
    if (stitch->GetMembers().count(shotId)) return false;
    stitch->GetMembers()[shotId] = shot;
    SetModified();
    PublishStitchChanged();
    return true;
}

bool CmosKernel::ApplyRemoveShotFromStitch(CqdStitch* stitch, int32_t shotId) {
    if (!stitch) return false;
    CqdShot* shot = GetDatabase()->FindShot(shotId);
    if (!shot || shot->GetStitchIndex() != 0 || !stitch->GetMembers().count(shotId)) return false;
    stitch->GetMembers().erase(shotId);
    SetModified();
    PublishStitchChanged();
    return true;
}

void CmosKernel::ApplyPrepareShotDeletion(int32_t shotId) {
    CqdDatabase* database = GetDatabase();
    if (!database) return;
    CqdMarkerDatabase& markers = database->GetMarkerDatabase();
    std::lock_guard<std::mutex> lock(m_markerMutex);
    for (int32_t set : {kFineMarkerSet, kCoarseMarkerSet}) {
        const int32_t keys[4] = {set, 0, shotId, 0};
        markers.RemoveAll(kMarkerIdKey, keys);
    }
    markers.RemoveShotIdRange(shotId);
}

// ---- equalisation tables ---------------------------------------------------------------------

bool CmosKernel::ComputeResetEqualization(CqdStitch* stitch) {
    if (!stitch) return true;
    for (const auto& [id, shot] : stitch->GetMembers())
        if (shot->GetEqualizationFunction()) SetShotEqualization(shot, nullptr);
    return true;
}

void CmosKernel::SetShotEqualization(CqdShot* shot, std::unique_ptr<CqdEqualizationFunction> table) {
    if (!shot) return;
    shot->SetEqualizationFunction(std::move(table));
    SetModified();
    CmosShotEqualizedNotifier notifier(shot->GetElementId());
    Publish(notifier);
}

// ---- diagnostics -----------------------------------------------------------------------------

int32_t CmosKernel::DumpMarkerMatches(int32_t a, int32_t b, const CqdString& firstPath, const CqdString& secondPath) {
    CqdDatabase* database = GetDatabase();
    if (!database) return 0;
    FILE* first = std::fopen(firstPath.GetMultiByte(), "wb");
    if (!first) return 0;
    FILE* second = std::fopen(secondPath.GetMultiByte(), "wb");
    if (!second) {
        std::fclose(first);
        return 0;
    }
    CqdMarkerDatabase& markers = database->GetMarkerDatabase();
    for (CqdMarkerCursor c = markers.GetCursor(kFineMarkerSet, 0, a, INT32_MIN); c.IsValid(); c.Next()) {
        const int32_t id = c.GetKey(kMarkerIdKey);
        const int32_t keys[4] = {kFineMarkerSet, 0, b, id};
        const CqdMarker* other = markers.FindValue(keys);
        if (!other) continue;
        const CqdMarker& mine = c.GetValue();
        std::fprintf(first, "pointTrack\t\"Helper %d\"\trgb( 0 0 0 )\n{\n", id);
        std::fprintf(first, "\t0\t%d\t%d\n}\n", Truncated(mine.x), Truncated(mine.y));
        std::fprintf(second, "pointTrack\t\"Helper %d\"\trgb( 0 0 0 )\n{\n", id);
        std::fprintf(second, "\t0\t%d\t%d\n}\n", Truncated(other->x), Truncated(other->y));
    }
    std::fclose(first);
    std::fclose(second);
    return 0;
}
