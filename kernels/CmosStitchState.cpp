/*
 * Copies a stitch's grouping, lens values, cameras and markers by value, and later writes them
 * back over the live project. Capture and RestoreCameras use the same frame argument, -1, for the
 * member cameras. Restore must be given the shotId and frame that Capture got, because the state
 * stores neither.
 */
#include "kernels/CmosStitchState.h"

#include "kernels/CmosKernel.h"
#include "project/CqdDatabase.h"

namespace {

CqdCameraParameters FirstFrame(CqdCamera& camera) {
    CqdCameraParameters record;
    camera.GetParameters(record, -1);
    return record;
}

}  // namespace

CmosCameraMap CaptureMemberCameras(const CqdStitch& stitch) {
    CmosCameraMap cameras;
    for (const auto& [id, shot] : stitch.GetMembers()) cameras[id] = FirstFrame(shot->GetCamera());
    return cameras;
}

CmosCameraMap CaptureProjectCameras(const CqdDatabase& database) {
    CmosCameraMap cameras;
    for (auto it = database.GetShotIterator(); !it.IsDone(); it.Next())
        cameras[it.GetKey()] = FirstFrame(it.GetValue()->GetCamera());
    return cameras;
}

// A shot deleted since the capture is skipped; one added since keeps its camera.
void RestoreCameras(CqdDatabase& database, const CmosCameraMap& cameras) {
    for (const auto& [id, record] : cameras)
        if (CqdShot* shot = database.FindShot(id)) shot->GetCamera().SetParameters(record, -1);
}

void CmosStitchState::Capture(CqdDatabase& database, CqdStitch& stitch, int32_t shotId, int32_t frame) {
    CqdShot* shot = database.FindShot(shotId);
    // False for a missing shot or a failed read, so Restore then leaves this camera alone.
    hasShotCamera = shot && shot->GetCamera().GetParameters(shotCamera, frame);
    shotIndex = shot ? shot->GetStitchIndex() : 0;
    memberCameras = CaptureMemberCameras(stitch);
    // Without this, ids from an earlier Capture would linger beside the new ones.
    memberIndices.clear();
    for (const auto& [id, member] : stitch.GetMembers()) memberIndices[id] = member->GetStitchIndex();
    indexSet = stitch.GetIndexSet();
    links = stitch.GetLinks();
    focal = stitch.GetFocal();
    distortion = stitch.GetDistortion();
    markers = database.GetMarkerDatabase();
}

void CmosStitchState::Restore(CmosKernel& kernel, CqdDatabase& database, CqdStitch& stitch, int32_t shotId,
                              int32_t frame) const {
    RestoreCameras(database, memberCameras);
    for (const auto& [id, index] : memberIndices)
        if (CqdShot* member = database.FindShot(id)) member->SetStitchIndex(index);
    // The shot need not be a member, so its camera and index are held apart from the maps; for a
    // member at frame -1 this rewrites the same values.
    if (CqdShot* shot = database.FindShot(shotId)) {
        if (hasShotCamera) shot->GetCamera().SetParameters(shotCamera, frame);
        shot->SetStitchIndex(shotIndex);
    }
    stitch.GetIndexSet() = indexSet;
    stitch.GetLinks() = links;
    stitch.GetFocal() = focal;
    stitch.GetDistortion() = distortion;
    kernel.ReplaceMarkerDatabase(markers);
}
