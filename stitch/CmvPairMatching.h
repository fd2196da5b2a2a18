// Pair matches of shot stitching as values: the points of one shot found in a neighbour, computed
// from a copy of what the match reads (the two cameras, sizes, level counts, point lists and grey
// pyramids), so that the matches of a whole stitch can run on worker threads and be applied
// afterwards in the order one thread would have made them. Nothing here changes a mosaic or a
// point set; CmvShotStitching.cpp applies the results.
//
//     CmvPairMatchRun run(computation, mosaic, &coarse, fine, 0);
//     if (!run.Compute(tasks, false)) return -1;  // cancelled
//     const CmvDirectedMatch* m = run.Find(shot, neighbour);
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "geometry/CqdDisto1Camera.h"
#include "stitch/CmvStitchingComputation.h"
#include "stitch/CqdImageAlgoMCM.h"
#include "stitch/GreyPyramid.h"

// One shot as a pair match reads it.
struct CmvShotView {
    int32_t id = 0;
    int32_t levels = 0;
    int width = 0;
    int height = 0;
    CqdDisto1Camera camera;  // first frame
    const std::map<int32_t, CqdVect2<double>>* coarse = nullptr;
    const std::map<int32_t, CqdVect2<double>>* fine = nullptr;
    const GreyPyramid* pyramid = nullptr;
};

// The points of one shot found in a neighbour.
struct CmvDirectedMatch {
    bool matched = false;
    double score = -2.0;
    // Fine points of the shot that the final mapping puts inside the neighbour (with room for a
    // correlation window), how many of them correlated, and how many the final fit explains.
    int inside = 0;
    int correlated = 0;
    int inliers = 0;
    // The distance (pixels) beyond which the final fit called a point an outlier, whether that is
    // the largest it allows, the factor it put on the focal length, and the turn it found (the
    // shot's camera frame onto the neighbour's).
    double spread = 0;
    bool loose = false;
    int core = 0;  // points within the core distance of that turn (kCoreShare)
    double focalFactor = 1;
    CqdMatrix33 rotation;
    int divisor = 0;     // the coarse search radius that found it: the shot's longer side over this
    CqdPointMap points;  // point id -> position in the neighbour, full-resolution pixels
};

// Matches the shot's points in the neighbour as MatchShotPair specifies: a coarse pass over the
// pyramids from the cameras' homography with a search radius of the longer side over `divisor`,
// then the fine points on level 0. With `followLenses` the homography relates the undistorted
// pictures and the matcher follows both cameras' distortion.
// Without `coarsePass` the fine points are matched straight away from the cameras' homography,
// for cameras already within a few pixels.
CmvDirectedMatch MatchDirected(CqdImageAlgoMCM& matcher, const CmvShotView& shot, const CmvShotView& neighbour,
                               double overlap, int mode, bool test, int divisor, bool force, bool followLenses,
                               bool coarsePass = true);

// Whether a match is evidence of its pair's turn: enough points fit it, and its fit did not have
// to take every correlated point up to the largest outlier distance it allows (a turn that
// explains a correlated set only that loosely is not the turn of the pictures).
bool MatchHolds(const CmvDirectedMatch& match);
// Whether it is close evidence too: a third of the points it keeps lie within the core distance of
// its turn. Near objects and people leave matches pixels off the turn, but the far scene of a
// right match lies on it to the matcher's precision. A shot looking down at the ground a camera
// moved over has no far scene, and its matches hold only loosely; such a match is not trusted on
// its own (see the linking's leaf rule).
bool MatchIsClose(const CmvDirectedMatch& match);
// Whether it is tight: nearly every point it keeps lies within the core distance of its turn, as
// where it matched one rigid thing seen from one place. A pattern repeating beside the true place
// (a row of windows like the next house's) lines up only its likest parts.
bool MatchIsTight(const CmvDirectedMatch& match);
// A match holds with at least this many points.
inline constexpr int kMinHoldingPoints = 8;

// Whether two matches of one pair found the same thing: most points of the smaller one are in
// both, their median distance under a pixel.
bool SameMatch(const CmvDirectedMatch& a, const CmvDirectedMatch& b);

// The match of a neighbour by the three coarse search radii in turn, from the narrowest: the first
// close one that explains a third of its overlap, or else the best of them: the closest evidence,
// and of those the one with the most inliers (unmatched when none matched). With `farther`, a
// fourth radius (kFartherSearchDivisor) when none of the three found one that holds.
CmvDirectedMatch MatchByWideningSearch(CqdImageAlgoMCM& matcher, const CmvShotView& shot, const CmvShotView& neighbour,
                                       double overlap, bool force, bool followLenses, bool farther = false);

// One directed match to compute: the shot's points in the neighbour, with their overlap fraction.
struct CmvPairMatchTask {
    int32_t shot = 0;
    int32_t neighbour = 0;
    double overlap = 0;
    bool force = false;
    // How far the match searches: by widening radii, once at the narrowest (cameras a little
    // off), or only around where the cameras put the fine points (cameras within a few pixels,
    // falling back to the narrowest search when that leaves most of the overlap unexplained).
    // kFarther widens once more, to kFartherSearchDivisor, when the three radii found nothing that holds.
    // kWiderRadii searches at the two radii wider than the narrowest, where the pass searched and
    // may have found a pattern beside the true place close enough to end a widening search, and
    // takes the best match of them; the match the run computed before for the task stays unless
    // that one is another match holding more points, more tightly.
    enum class Search { kWidening, kNarrow, kFineOnly, kFarther, kWiderRadii } search = Search::kWidening;
};

// The matches of one pass over a mosaic. The points read are those of the sets given at
// construction, which the caller must keep unchanged while the run lives.
class CmvPairMatchRun {
public:
    CmvPairMatchRun(CmvStitchingComputationBasic& computation, CqdMosaic& mosaic, const ShotPointMap* coarse,
                    const ShotPointMap& fine, int threads);
    ~CmvPairMatchRun();

    // Builds the pyramids the tasks need (once per run) and computes every task, with
    // `followLenses` through the cameras' lenses, on up to the run's number of threads. The
    // progress interface is polled on the calling thread only. With `progress` each task done opens
    // a stage of its own and advances it one step, the stages numbered on from the run's earlier
    // computations: the programs count an automatic stitch in stages of one step, and a stage
    // counts no more steps than it has. False when it asked to stop, the tasks not started then left
    // unmatched. Without `stoppable` it is polled and its answer not heeded: a single shot's
    // stitch runs to its end, whatever a cancelled run before it left in the interface. A task
    // computed before is computed again.
    bool Compute(const std::vector<CmvPairMatchTask>& tasks, bool followLenses, bool progress = false,
                 bool stoppable = true);
    // Takes the mosaic's cameras as they are now for the computations that follow.
    void UpdateCameras(CqdMosaic& mosaic);
    // The result of a computed task, or null.
    const CmvDirectedMatch* Find(int32_t shot, int32_t neighbour) const;
    // Shots whose image or pyramid could not be had.
    bool HasPyramid(int32_t shot) const;

private:
    CmvStitchingComputationBasic& m_computation;
    std::map<int32_t, CmvShotView> m_views;
    std::map<int32_t, std::unique_ptr<GreyPyramid>> m_pyramids;
    std::set<int32_t> m_noPyramid;
    std::map<std::pair<int32_t, int32_t>, CmvDirectedMatch> m_results;
    int m_threads;
    // The next progress stage the run opens.
    int64_t m_stage = 0;
};

// The number of worker threads a run uses when asked for `requested` (0: one per core the process
// may run on).
int MatchThreadCount(int requested);
