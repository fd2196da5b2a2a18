// The mosaic kernel's operations that run the stitching engine's matching and equalisation on a
// model of the stitch: feature preparation, stitching one shot, automatic stitching of a whole
// stitch, and equalisation.
#include "kernels/CmosKernel.h"

void CmosKernel::PrepareShot(int32_t) {}
bool CmosKernel::PrepareShots() { return true; }
bool CmosKernel::ComputeStitchShot(CqdStitch*, int32_t) { return false; }
bool CmosKernel::TestStitchShot(CqdStitch*, int32_t) { return false; }
int32_t CmosKernel::ComputeAutoStitch(CqdStitch*, bool) { return 0; }
int32_t CmosKernel::AutoStitch(CqdStitch*) { return 0; }
int64_t CmosKernel::CountAutoStitchSteps(CqdStitch*, bool) { return 0; }
bool CmosKernel::ComputeEqualization(CqdStitch*) { return false; }
double CmosKernel::GetShotOverlap(int32_t, int32_t) { return 0.0; }
