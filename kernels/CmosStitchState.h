// What the stitching operations change in a project, held as a value so that an undoable action
// can put it back exactly: the first-frame camera records of shots, and for a stitch the grouping
// as a whole (every member's stitch index and camera, the index set, the link map, the shared
// focal length and distortion) together with the marker database, whose matched points belong to
// the links. The mosaic kernel also takes the cameras before a computation and gives them back
// when it fails, since the mosaic model works on the shots' own cameras.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "geometry/CqdCameraParameters.h"
#include "project/CqdMarkerDatabase.h"
#include "project/CqdStitch.h"

class CqdDatabase;
class CmosKernel;

// Shot id -> first-frame camera record.
using CmosCameraMap = std::map<int32_t, CqdCameraParameters>;

CmosCameraMap CaptureMemberCameras(const CqdStitch& stitch);
CmosCameraMap CaptureProjectCameras(const CqdDatabase& database);
// Gives every shot of the map that the database holds its record on its first frame.
void RestoreCameras(CqdDatabase& database, const CmosCameraMap& cameras);

struct CmosStitchState {
    // The stitch and the one shot (its camera at `frame`, which need not be the first).
    void Capture(CqdDatabase& database, CqdStitch& stitch, int32_t shotId, int32_t frame);
    // Puts everything back through the kernel, which owns the marker database's lock.
    void Restore(CmosKernel& kernel, CqdDatabase& database, CqdStitch& stitch, int32_t shotId, int32_t frame) const;

    bool hasShotCamera = false;
    CqdCameraParameters shotCamera;
    int32_t shotIndex = 0;
    CmosCameraMap memberCameras;
    std::map<int32_t, int32_t> memberIndices;
    std::set<int32_t> indexSet;
    CqdStitch::Links links;
    double focal = 0.0;
    double distortion = 0.0;
    CqdMarkerDatabase markers;
};
