#include "stitch/CqdImageEqualizer.h"

#include "project/CqdMosaic.h"
#include "stitch/CmvStitchingComputation.h"

bool CqdImageEqualizer<CqdColor>::ComputeFunction(const CqdImage&, const CqdImage&, const CqdMatrix33&,
                                                  CqdEqualizationFunction&, int, int, int, int64_t*) {
    return false;
}

bool CmvStitchingComputationBasic::EqualizeShot(CqdMosaic&, int32_t, int, int, int) { return false; }

bool ApplyEqualizationGray8(const CqdImage&, CqdImage&, const CqdEqualizationFunction*, double) { return false; }
bool ApplyEqualizationGray16(const CqdImage&, CqdImage&, const CqdEqualizationFunction*, double) { return false; }
bool ApplyEqualizationRGB24(const CqdImage&, CqdImage&, const CqdEqualizationFunction*, double) { return false; }
bool ApplyEqualizationRGB48(const CqdImage&, CqdImage&, const CqdEqualizationFunction*, double) { return false; }
