// The fixed numbers of the stitching engine in one place: how many corners a picture should
// give, how the corner response is tiled, how correlation matching searches and accepts, and
// how the robust fit samples and scores. They are part of what makes two runs of the engine,
// on any machine, give the same points and the same homographies, so change none of them
// lightly: stored projects hold markers that these values produced.
#pragma once

namespace stitch {

// Corners (Harris response, local maxima, suppression-radius search).
inline constexpr int kCornerTarget = 400;
inline constexpr int kCornerTolerancePercent = 20;
inline constexpr int kCornerMinimum = 200;
inline constexpr int kCornerMaximum = 1000;
// The response's k, held in single precision like the rest of the response arithmetic.
inline constexpr float kHarrisK = 0.04f;
// A response must exceed this to be a corner; the dropped tile borders and flat areas hold 0.
inline constexpr double kCornerThreshold = 1.0;
// ... and in a noisy picture the weaker of its two smoothed gradient energies must exceed this share
// of the noise variance (8-bit levels squared), twice the most that white noise reaches: a sky
// or a wall shows its noise as corners otherwise, which no other shot shares.
inline constexpr double kCornerNoiseShare = 0.03;
// The response is computed in square tiles that overlap by twice the margin, so that the
// recursive filters' start-up transients at tile edges never reach the kept part.
inline constexpr int kResponseTile = 512;
inline constexpr int kResponseTileStep = 490;
inline constexpr int kResponseTileMargin = 11;
inline constexpr int kResponseTileMinimum = 22;
// Initial suppression radius per pixel and target corner: trunc(w·h / target · this + 0.5).
inline constexpr float kRadiusPerArea = 0.01f;
inline constexpr int kRadiusSearchSteps = 10;
// Deriche's smoothing parameter of the gradient and smoothing filters.
inline constexpr double kDericheAlpha = 1.0;

// Correlation matching over pyramids.
inline constexpr int kFineSearchRadius = 5;  // below the coarsest level, and its least value
inline constexpr int kFineWindowHalf = 5;    // likewise for the correlation window
inline constexpr float kFineThreshold = 0.7f;
inline constexpr int kFinalScoreHalf = 5;
// More points than this must have a final score for a match to count.
inline constexpr int kFinalScoreMinimumPoints = 6;
// Warp-cache cell markers: not yet sampled, and mapped outside the second picture.
inline constexpr float kCellUnset = 3.4028235e38f;
inline constexpr float kCellOutside = 3e38f;
// Floors of the final score's variance and of a flat first window's spread.
inline constexpr double kVarianceFloor = 1e-10;
inline constexpr double kMatchFailed = -2.0;

// Robust fitting by least median of squares.
inline constexpr int kLmsTrials = 1000;
inline constexpr int kLmsThreshold = 9;  // squared residual in pixels² from which a pair is an outlier
inline constexpr int kLmsMedianDivisor = 2;
inline constexpr unsigned kLmsSeed = 42;
inline constexpr double kFitDegenerate = 1e-10;

// Seeded matchers.
inline constexpr double kSeedAttributeTolerance = 0.6;
inline constexpr double kSeedDistanceRatio = 1.44;
inline constexpr double kSeedScaleMin = 0.2, kSeedScaleMax = 10.0, kSeedPerspectiveMax = 0.2;
inline constexpr double kSeedAccept = 0.6, kSeedCameraAccept = 0.7;

}  // namespace stitch

namespace stitch {

// Patch matcher.
inline constexpr double kPatchLaplacianSigma = 2.0;
// The prefilter reads this far around a patch or a search region: the recursive filter's
// start-up, and what runs over from one row or column into the next, fade out within it.
inline constexpr int kPatchLaplacianMargin = 8;
// Candidate rotations and scales move the patch at most this far from the first match.
inline constexpr int kPatchRefineSearch = 2;
// The warped-patch cache is emptied before it would hold more than this.
inline constexpr int kWarpedPatchLimit = 500;

}  // namespace stitch

namespace stitch {

// Shot stitching.
// A shot is a neighbour when its field of view covers this much of the shot's area, or the
// smaller share when the user forces a stitch.
inline constexpr double kNeighbourShare = 0.15;
inline constexpr double kForcedNeighbourShare = 0.05;
// Below this overlap the coarse match starts one pyramid level finer (the smaller share when
// forced), where a narrow overlap still holds enough points.
inline constexpr double kLevelDropOverlap = 0.2;
inline constexpr double kForcedLevelDropOverlap = 0.1;
// Coarse search radius: the shot's longer side over this divisor, first narrow, then wide; the
// test mode's quick check uses its own.
inline constexpr int kNarrowSearchDivisor = 200;
inline constexpr int kWideSearchDivisor = 20;
// A last retry reaches an eighth of the longer side: a rig template or a focal length a few degrees
// off puts overlaps that far from where the cameras predict them.
inline constexpr int kWidestSearchDivisor = 8;
// A search beyond it, a quarter of the longer side, only for the shots that end a chain of links:
// a template whose angles are rounded to ten degrees, its focal length 5 % long, put a ring's two
// ends further apart than that, and the ring stayed open.
inline constexpr int kFartherSearchDivisor = 4;
inline constexpr int kTestSearchDivisor = 80;
inline constexpr int kCoarseWindowHalf = 6;
inline constexpr float kCoarseThreshold = 0.6f;
// The test mode's check passes above this score.
inline constexpr double kTestAcceptScore = 0.4;
// A level is accepted when more than this many points stayed unmatched and the matched ones
// outnumber this share of them (times the overlap); forced, when more than kForcedMatched matched.
inline constexpr int kAcceptUnmatched = 20;
inline constexpr double kAcceptMatchedShare = 0.2;
inline constexpr int kForcedMatched = 3;
// Automatic linking stitches A against B when A's image, mapped into B, covers this share of B
// (held in single precision).
inline constexpr float kLinkOverlapShare = 0.1f;

}  // namespace stitch
