// Whether the alignment of a stitch may stand after an automatic run: every shot placed and
// joined to the others through links, the matched points of every linked pair agreeing with the
// two cameras as well as a turn of the pair alone could make them, no unlinked pair whose close
// match the cameras contradict (a ring left open closes with a gap there, where the match of the
// closing pair finds its points beside where the cameras lay them), and the shared focal length
// near the one the run started from. It reads only the result (the mosaic's stitch indices, links
// and first-frame cameras, the matched points) and the contradicted pairs the linking reported, so
// it judges any alignment alike, whatever computed it.
//
//     std::vector<CmvAlignmentProblem> problems =
//         CheckAlignment(mosaic, finePoints, startFocal, &computation.GetLinkDisagreements());
//     if (!problems.empty()) ... put the cameras back, tell the user which shots failed and why
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "geometry/CqdDisto1Camera.h"
#include "stitch/CmvStitchingComputation.h"

class CqdMosaic;

struct CmvAlignmentProblem {
    enum Kind {
        kNotPlaced,     // the shot has no stitch index: nothing linked it...
        kNotConnected,  // ... or placed, but no chain of links joins it to the largest group of shots;
                        // for both, `other` is the shot a refused match of it found (0: none held)
        kMisaligned,    // the shot and `other` are linked, and their matched points lie `value` pixels apart,
                        // where the pair alone could leave them `reference` pixels apart
        kFocalOff,      // the focal length `value` is more than kMaxFocalChange from `reference`, where it started
        kDisagreeing,   // the shot and `other` overlap unlinked, and a close match of theirs lies `value`
                        // pixels from where the cameras lay its points
    };
    Kind kind = kNotPlaced;
    int32_t shot = 0;
    int32_t other = 0;
    double value = 0;
    double reference = 0;

    // Whether the shot is left out of the panorama (not placed, or not connected).
    bool LeavesShotOut() const { return kind == kNotPlaced || kind == kNotConnected; }
};

// A linked pair is misaligned when its matched points lie further apart under the cameras than
// kLinkShare times what the best turn of the pair alone leaves them, plus kLinkFloor pixels, when
// that excess stands out from the other links' (beyond their median by kLinkSpreads times their
// spread), and when it is a visible share of the pictures (kLinkPictureShare). A hand-held camera that moved a few
// centimetres leaves near objects tens of pixels apart whatever the turn, and one that moved between rows leaves every
// pair across them a few pixels from any one solution; only what stands out from what every link shows tells that the
// link or the cameras are wrong.
inline constexpr double kLinkShare = 2.0;
inline constexpr double kLinkFloor = 2.0;
inline constexpr double kLinkSpreads = 5.0;
// ... and by more than this share of the pictures' longer side: near objects shift by a share of
// the picture whatever its size, and a misplaced shot lies further off than they do.
inline constexpr double kLinkPictureShare = 0.02;
// The largest relative change of the focal length from the start of a run: a template's or a
// camera's own focal length is rarely more than a few percent off, a collapsed solution far more.
inline constexpr double kMaxFocalChange = 0.2;

// The problems of the mosaic's alignment, none when it may stand: shots not placed, then shots not
// connected, then misaligned linked pairs (a lower id first), then contradicted unlinked pairs (of
// `disagreeing`, where both shots are placed in the panorama), then the focal length. A shot not
// placed or not connected names the shot its refused match found, when `refused` holds it. `points`
// holds the matched points (a point id under two shots is one scene point seen by both); a
// `startFocal` not above 0 leaves the focal length unjudged.
std::vector<CmvAlignmentProblem> CheckAlignment(CqdMosaic& mosaic, const ShotPointMap& points, double startFocal,
                                                const CmvPairDisagreements* disagreeing = nullptr,
                                                const CmvRefusedMatches* refused = nullptr);

// The shots the problems name.
std::set<int32_t> ProblemShots(const std::vector<CmvAlignmentProblem>& problems);

// A linked pair as the cameras leave it: how far apart its shared points lie (`solved`), how far
// the pair alone could leave them (`alone`), and whether that is misaligned (see kLinkShare).
struct CmvLinkJudgement {
    int32_t a = 0, b = 0;
    double solved = 0, alone = 0;
    bool misaligned = false;
};
// Every linked pair of placed shots (a lower id first) that shares points, judged, and what the
// links show of the cameras: the median excess of a link's disagreement over its pair's own, and
// the spread of those excesses.
struct CmvLinkJudgements {
    std::vector<CmvLinkJudgement> links;
    double typicalExcess = 0;
    double excessSpread = 0;
    // Whether a pair of pictures `longerSide` pixels long that disagrees by `solved` pixels where
    // it could by `alone` stands out from the links (see kLinkShare).
    bool StandsOut(double solved, double alone, double longerSide) const;
    // The same, whatever share of the pictures it is: for a pair whose `alone` is the best turn of
    // its own points, which already shows what its near things leave apart.
    bool StandsOutOfItsOwnTurn(double solved, double alone) const;
};
CmvLinkJudgements JudgeLinks(CqdMosaic& mosaic, const ShotPointMap& points);

// How far apart a linked pair's shared points lie under the mosaic's cameras (`solved`) and under
// the best turn of the pair alone with the same lenses (`alone`), as medians in pixels over both
// ways; false when the pair shares fewer than four points or a camera is missing. With `core`, also
// how closely the best quarter of the points lies on the turn of the better half (pixels): a link of
// far things keeps such a core at the matcher's noise, even with a minority of near things among
// its points; one of near ground only, which the camera's few centimetres shift by each point's
// depth, keeps none.
bool LinkDisagreement(CqdMosaic& mosaic, const ShotPointMap& points, int32_t a, int32_t b, double& solved,
                      double& alone, double* core = nullptr);

// The turn on which the densest quarter of a linked pair's points lies: how closely that quarter
// lies on it (`core`, pixels both ways, as LinkDisagreement's), and the points further than
// `pixels` from it either way (`off`). Near things shifted one way by the camera's few centimetres
// draw the better half of the points off the far scene when they are nearly as many; the far
// scene's points, a quarter of them or more, stay the densest. False when the pair shares fewer
// than eight points or a camera is missing.
bool DensestCore(CqdMosaic& mosaic, const ShotPointMap& points, int32_t a, int32_t b, double pixels, double& core,
                 std::set<int32_t>& off);
// The same turn: how closely the densest quarter lies on it (`core`), and how far from it each
// point lies (pixels, the larger of the two ways).
bool DensestTurnDistances(CqdMosaic& mosaic, const ShotPointMap& points, int32_t a, int32_t b, double& core,
                          std::map<int32_t, double>& distances);

// The median distance (pixels, both ways) between the points two shots share, each taken across
// by the other camera; -1 when they share none.
double MedianSharedPointDistance(const CqdDisto1Camera& cameraA, const std::map<int32_t, CqdVect2<double>>& pointsA,
                                 const CqdDisto1Camera& cameraB, const std::map<int32_t, CqdVect2<double>>& pointsB);

// The linked pair whose shared points the cameras leave furthest apart, by the 90th percentile of
// their distances (pixels, both ways); false when no linked pair shares points.
bool WorstLinkedPair(CqdMosaic& mosaic, const ShotPointMap& points, int32_t& a, int32_t& b, double& pixels);
