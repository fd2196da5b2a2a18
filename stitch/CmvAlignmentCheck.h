// Whether the alignment of a stitch may stand after an automatic run: every shot placed and
// joined to the others through links, the matched points of every linked pair agreeing with the
// two cameras to a few pixels, and the shared focal length near the one the run started from. It
// reads only the result (the mosaic's stitch indices, links and first-frame cameras, and the
// matched points), so it judges any alignment alike, whatever computed it.
//
//     std::vector<CmvAlignmentProblem> problems = CheckAlignment(mosaic, finePoints, startFocal);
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
// The largest relative change of the focal length from the start of a run: a template's or a
// camera's own focal length is rarely more than a few percent off, a collapsed solution far more.
inline constexpr double kMaxFocalChange = 0.2;

// The problems of the mosaic's alignment, none when it may stand: shots not placed, then shots not
// connected, then misaligned linked pairs (a lower id first), then the focal length. `points` holds
// the matched points (a point id under two shots is one scene point seen by both); a `startFocal`
// not above 0 leaves the focal length unjudged.
std::vector<CmvAlignmentProblem> CheckAlignment(CqdMosaic& mosaic, const ShotPointMap& points, double startFocal);

// The shots the problems name.
std::set<int32_t> ProblemShots(const std::vector<CmvAlignmentProblem>& problems);
