// Refinement of the focal length and the radial distortion coefficient that the shots of a
// stitch share. Every trial value re-solves all rotations (AdjustGroup) and measures how far
// the world rays of shared points still disagree; a Levenberg-Marquardt drive over those
// residuals comes first, a grid search second. The context of one refinement travels with the
// least-squares driver's calls, so refinements on different mosaics never meet.
#pragma once

#include <cstdint>

#include "stitch/CmvStitchingComputation.h"

struct FocalDistoContext {
    ~FocalDistoContext() {}

    CmvStitchingComputationBasic* computation = nullptr;
    CqdMosaic* mosaic = nullptr;
    const ShotPointMap* points = nullptr;
    // The driver's relative tolerance on the values. The focal length and the coefficient trade
    // off along a long narrow valley of the residuals, where steps of a thousandth stop the
    // drive well short of the minimum (a ring of shots then ends a quarter of a percent off in
    // focal length and a third off in distortion).
    double tolerance = 1e-6;
    bool refineFocal = false;
    bool refineDistortion = false;
    // Whether the last evaluation's re-solve was accepted.
    bool lastSolveAccepted = false;
    // Residual evaluations so far, each a re-solve of the whole mosaic.
    int64_t evaluations = 0;
};

// What every residual of a trial whose re-solve was rejected costs: a constant, so that a
// rejected solution never looks like a good fit, whatever the trial values.
inline constexpr double kRejectedSolveResidual = 1e6;
// Accepted ranges: 10 < trunc|f| < 5800, -1 < k < 5.
inline constexpr double kMinFocal = 10.0;
inline constexpr double kMaxFocal = 5800.0;
inline constexpr double kMinDistortion = -1.0;
inline constexpr double kMaxDistortion = 5.0;

// Refines from the first shot's values: the optimiser, then (with useSearch) the grid search.
// After a failure the mosaic holds the re-solve at the starting values.
bool AutoAdjustFocalDisto(FocalDistoContext& context, bool useSearch, bool adjusted);
// One Levenberg-Marquardt drive from (focal, distortion); true when the driver converged, the
// final re-solve was accepted and the result lies in the accepted ranges. The mosaic holds the
// final values either way.
bool OptimizeFocalDisto(FocalDistoContext& context, double focal, double distortion);
// The residual callback of the driver: x holds the refined values (focal first), context is a
// FocalDistoContext.
int FocalDistoResiduals(void* context, int m, int n, const double* x, double* residuals);
// The grid search: a coarse grid (skipped once the mosaic was adjusted) and a fine grid around
// its best, scored by f times the sum of the residuals.
bool SearchFocalDisto(FocalDistoContext& context, double focal, double distortion, bool adjusted);
// The additive variant: focal steps of 20 px from 0.4 f0 below min(2 f0, 5800), coefficients
// -0.1 to 0.8 by 0.1, always; then steps of 5 px and 0.01 around the best, scored by the plain
// sum of the residuals.
bool SearchFocalDistoAdditive(FocalDistoContext& context, double focal, double distortion);
// Refines the lens on the points of each linked pair near the turn of its densest quarter, the
// far scene (not the near things, which no turn lays), and chooses those points again through the
// refined lens. The mosaic keeps the refined lens and the rotations solved on those points; true
// when it was refined.
bool RefineLensOnFarScene(CmvStitchingComputationBasic& computation, CqdMosaic& mosaic, bool refineFocal,
                          bool refineDistortion, const ShotPointMap& points);
// Whether refined values lie in the accepted ranges (unrefined values are not checked).
bool FocalDistoInRange(const FocalDistoContext& context, double focal, double distortion);
