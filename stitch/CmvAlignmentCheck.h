// Whether the alignment of a stitch may stand after an automatic run: every shot placed and
// joined to the others through links, the matched points of every linked pair agreeing with the
// two cameras to a few pixels, the pictures of shots that overlap without a link agreeing where
// the cameras lay them over each other (a ring left open closes with a gap there), and the shared
// focal length near the one the run started from. It reads only the result (the mosaic's stitch
// indices, links and first-frame cameras, the matched points and the shots' pictures), so it
// judges any alignment alike, whatever computed it.
//
//     std::vector<CmvAlignmentProblem> problems = CheckAlignment(mosaic, finePoints, startFocal, &images);
//     if (!problems.empty()) ... put the cameras back, tell the user which shots failed and why
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "stitch/CmvStitchingComputation.h"

class CqdMosaic;

struct CmvAlignmentProblem {
    enum Kind {
        kNotPlaced,     // the shot has no stitch index: nothing matched it
        kNotConnected,  // placed, but no chain of links joins it to the largest group of shots
        kMisaligned,    // the shot and `other` are linked, and their matched points lie `value` pixels apart
        kFocalOff,      // the focal length `value` is more than kMaxFocalChange from `reference`, where it started
        kDisagreeing,   // the shot and `other` overlap unlinked, their pictures correlating only `value` there
    };
    Kind kind = kNotPlaced;
    int32_t shot = 0;
    int32_t other = 0;
    double value = 0;
    double reference = 0;
};

// The median distance, in pixels, between a linked pair's matched points and where the cameras take
// their partners, above which the pair is misaligned: well-aligned shots agree to a fraction of a
// pixel, a lost one by tens of pixels, and a lens whose distortion a user fixed at a wrong value
// leaves a few.
inline constexpr double kMaxLinkedPairError = 5.0;
// Pictures of two shots laid over each other by their cameras are compared as means of blocks of
// this many pixels a side, so that noise and a misalignment of a few pixels leave them alike and
// one of tens of pixels does not (on the test photograph's shore the blocks correlate 0.98 in
// place, 0.8 at 8 pixels off, 0.57 at 13 and 0.24 at 20); below this correlation they disagree.
// Overlaps of fewer blocks, or too smooth to tell (sky), are not judged.
inline constexpr int kOverlapBlock = 8;
inline constexpr double kMinOverlapAgreement = 0.5;
// The largest relative change of the focal length from the start of a run: a template's or a
// camera's own focal length is rarely more than a few percent off, a collapsed solution far more.
inline constexpr double kMaxFocalChange = 0.2;

// The problems of the mosaic's alignment, none when it may stand: shots not placed, then shots not
// connected, then misaligned linked pairs (a lower id first), then disagreeing unlinked pairs, then
// the focal length. `points` holds the matched points (a point id under two shots is one scene
// point seen by both); a `startFocal` not above 0 leaves the focal length unjudged, and without
// `images` (or for a shot whose picture cannot be had) unlinked pairs are not judged.
std::vector<CmvAlignmentProblem> CheckAlignment(CqdMosaic& mosaic, const ShotPointMap& points, double startFocal,
                                                CqdComputationImage_Itf* images = nullptr);

// The shots the problems name.
std::set<int32_t> ProblemShots(const std::vector<CmvAlignmentProblem>& problems);
