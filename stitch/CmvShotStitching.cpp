// Shot stitching: feature points of a shot, its neighbours by field-of-view overlap, pair
// matching over grey pyramids, group merge, and the automatic linking of a whole stitch.
#include "geometry/CqdCamera.h"
#include "image/CqdImage.h"
#include "project/CqdMosaic.h"
#include "stitch/CmvStitchingComputation.h"
#include "stitch/CqdImageAlgoMCM.h"
#include "stitch/GreyPyramid.h"

bool CmvStitchingComputationBasic::ComputeShotFeatures(const CqdImage*, int32_t, int32_t, ShotPointMap&,
                                                       ShotPointMap&) {
    return false;
}

double CmvStitchingComputationBasic::ComputeShotOverlap(CqdCamera&, const CqdVect2<double>&, CqdCamera&,
                                                        const CqdVect2<double>&) {
    return 0.0;
}

int32_t CmvStitchingComputationBasic::FindNeighbourShots(CqdMosaic&, int32_t, bool, bool, ShotNeighbourTable&) {
    return -1;
}

bool CmvStitchingComputationBasic::MatchShotPair(CqdMosaic&, int32_t, int32_t, const GreyPyramid&, const GreyPyramid&,
                                                 double, int, bool, int, const ShotPointMap*, ShotPointMap*, bool) {
    return false;
}

bool CmvStitchingComputationBasic::MatchAcceptLevel(const MatchStats&, double, void*) { return false; }

bool CmvStitchingComputationBasic::StitchShot(CqdMosaic&, int32_t, bool, bool, bool, const ShotPointMap*,
                                              ShotPointMap*) {
    return false;
}

int CmvStitchingComputationBasic::LinkOverlappingShots(CqdMosaic&, const ShotPointMap*, ShotPointMap*, bool, int64_t*) {
    return 0;
}

bool CmvStitchingComputationManual::StitchShotWithRotation(CqdMosaic&, int32_t, CqdMatrix33) { return false; }
