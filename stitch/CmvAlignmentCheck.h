// Whether the alignment of a stitch may stand after an automatic run: every shot placed and
// joined to the others through links, the matched points of every linked pair agreeing with the
// two cameras as well as a turn of the pair alone could make them, the pictures of shots that
// overlap without a link agreeing where the cameras lay them over each other rather than
// somewhere beside (a ring left open closes with a gap there), and the shared focal length near
// the one the run started from. It reads only the result (the mosaic's stitch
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
        kMisaligned,    // the shot and `other` are linked, and their matched points lie `value` pixels apart,
                        // where the pair alone could leave them `reference` pixels apart
        kFocalOff,      // the focal length `value` is more than kMaxFocalChange from `reference`, where it started
        kDisagreeing,   // the shot and `other` overlap unlinked, their pictures correlating only `value` there
                        // and `reference` where they lie shifted
    };
    Kind kind = kNotPlaced;
    int32_t shot = 0;
    int32_t other = 0;
    double value = 0;
    double reference = 0;
};

// A linked pair is misaligned when its matched points lie further apart under the cameras than
// kLinkShare times what the best turn of the pair alone leaves them, plus kLinkFloor pixels. A
// hand-held camera that moved a few centimetres leaves near objects tens of pixels apart whatever
// the turn; only what no turn of the pair explains tells that the cameras are wrong.
inline constexpr double kLinkShare = 2.0;
inline constexpr double kLinkFloor = 2.0;
// Pictures of two shots laid over each other by their cameras are compared as means of blocks
// of this share of their longer side (and at least kOverlapBlock pixels), so that noise leaves
// them alike. Where they correlate less than kMinOverlapAgreement, the blocks are shifted by up
// to kAgreementSearch blocks each way: a pair that correlates at least kMisplacedAgreement
// kMisplacedBlocks or more blocks away, at a peak inside the search, lies misplaced. One shift
// that lays the whole overlap over itself is a camera turned wrong; near objects that a camera
// moved by a few centimetres sees shifted against the far scene line up at no single shift, and a
// best shift at the search's edge is a smooth gradient (a sky's, say) sliding over itself. Pairs
// that match nowhere (a sky, a wall, someone walking through) are not judged, nor overlaps of
// fewer blocks.
inline constexpr int kOverlapBlock = 8;
// A block takes part only with detail of its own: a variance of its pixels of at least this many
// squared grey levels.
inline constexpr double kBlockDetail = 25.0;
inline constexpr double kOverlapBlockShare = 1.0 / 128;
inline constexpr double kMinOverlapAgreement = 0.5;
inline constexpr int kAgreementSearch = 8;
inline constexpr int kMisplacedBlocks = 3;
inline constexpr double kMisplacedAgreement = 0.85;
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

// How far apart a linked pair's shared points lie under the mosaic's cameras (`solved`) and under
// the best turn of the pair alone with the same lenses (`alone`), as medians in pixels over both
// ways; false when the pair shares fewer than four points or a camera is missing.
bool LinkDisagreement(CqdMosaic& mosaic, const ShotPointMap& points, int32_t a, int32_t b, double& solved,
                      double& alone);

// The linked pair whose shared points the cameras leave furthest apart, by the 90th percentile of
// their distances (pixels, both ways); false when no linked pair shares points.
bool WorstLinkedPair(CqdMosaic& mosaic, const ShotPointMap& points, int32_t& a, int32_t& b, double& pixels);
