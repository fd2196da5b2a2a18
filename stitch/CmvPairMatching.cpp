#include "stitch/CmvPairMatching.h"

#include <algorithm>
#include <cmath>

#include "core/CqdParallel.h"
#include "geometry/CqdCamera.h"
#include "platform/CqdSystem.h"
#include "project/CqdMosaic.h"
#include "stitch/CmvAlignmentSupport.h"
#include "stitch/CmvShotStitching.h"
#include "stitch/CqdStitchConstants.h"

namespace {

// Levels deeper than this would reduce any picture to nothing, and 2^(L - 1) would overflow.
constexpr int32_t kMaxLevels = 30;
// Two matches of one pair are the same match when their common points lie this close (pixels).
constexpr double kSameMatchDistance = 1.0;

MatchLens LensOf(const CqdDisto1Camera& camera) {
    MatchLens lens;
    lens.intrinsics = camera.GetIntrinsics();
    lens.distortion = camera.GetDistortionCoefficient();
    return lens;
}

}  // namespace

int MatchThreadCount(int requested) { return requested > 0 ? requested : CqdGetUsableCoreCount(); }

CmvDirectedMatch MatchDirected(CqdImageAlgoMCM& matcher, const CmvShotView& shot, const CmvShotView& neighbour,
                               double overlap, int mode, bool test, int divisor, bool force, bool followLenses,
                               bool coarsePass) {
    CmvDirectedMatch result;
    result.divisor = divisor;
    if (shot.id == neighbour.id || divisor <= 0 || !shot.pyramid || !neighbour.pyramid) return result;
    if (shot.levels < 1 || shot.levels > kMaxLevels || neighbour.levels < 1 || neighbour.levels > kMaxLevels)
        return result;
    if (!shot.coarse || !shot.fine) return result;

    MatchParams params;
    params.searchRadius = std::max(shot.width, shot.height) / divisor;
    params.windowHalf = stitch::kCoarseWindowHalf;
    params.threshold = stitch::kCoarseThreshold;

    // The coarse points are in pixels of the shot's own coarsest level; shots of different sizes
    // have different level counts, so they are scaled to the level the pass starts on.
    const CoarseMatchLevels coarseLevels = ChooseCoarseMatchLevels(shot.levels, neighbour.levels, overlap, force);
    const int32_t levels = coarsePass ? coarseLevels.levels : 1;

    CqdMatrix33 h = CameraPairHomography(shot.camera, neighbour.camera);
    const double g = std::ldexp(1.0, -(levels - 1));
    h(0, 2) *= g;
    h(1, 2) *= g;
    h(2, 0) /= g;
    h(2, 1) /= g;

    // Every level is fitted by a turn of the camera through both lenses: a free homography also
    // fits a near plane, which a camera that moved a few centimetres sees shifted by tens of
    // pixels against the far scene. Until the lens is refined (`followLenses` off) its focal
    // length is only the start's, and each fit may scale it.
    const MatchLens lensA = LensOf(shot.camera), lensB = LensOf(neighbour.camera);
    MatchOptions options;
    options.lensA = &lensA;
    options.lensB = &lensB;
    options.turnOnly = true;
    options.freeFocal = !followLenses;
    CqdPointMap matched;
    if (coarsePass) {
        const CqdPointMap first = CoarsePointList(*shot.coarse, coarseLevels.scale, test);
        result.score = matcher.MatchImagePyramids(h, *shot.pyramid, *neighbour.pyramid, first, matched, &params,
                                                  CmvStitchingComputationBasic::MatchAcceptLevel, overlap, mode, false,
                                                  levels, &force, &options);
        if (test) {
            result.matched = PairMatchAccepted(result.score, true);
            return result;
        }
        if (!PairMatchAccepted(result.score, false)) return result;
    }

    // The fine points, one level, from the homography of the coarse pass. They are matched where
    // they are: the shot keeps them unrounded, so a match of their rounded place would pair each
    // with a position up to half a pixel off.
    matched.clear();
    result.score = matcher.MatchImagePyramids(h, *shot.pyramid, *neighbour.pyramid, *shot.fine, matched, nullptr,
                                              CmvStitchingComputationBasic::MatchAcceptLevel, overlap, kMatchKnownPairs,
                                              true, 1, &force, &options);
    if (!PairMatchAccepted(result.score, false)) return result;

    const MatchMapping mapping(h, options.lensA, options.lensB, 1.0);
    const int margin = stitch::kFinalScoreHalf;
    for (const auto& [id, p] : *shot.fine) {
        CqdVect2<double> m;
        if (mapping.Map(p, m) && m.x >= margin && m.y >= margin && m.x < neighbour.width - 1 - margin &&
            m.y < neighbour.height - 1 - margin)
            ++result.inside;
    }
    result.correlated = options.correlated;
    result.inliers = options.inliers;
    result.spread = options.spread;
    result.loose = options.loose;
    result.core = options.core;
    result.focalFactor = options.focalFactor;
    result.rotation = options.rotation;
    result.points = std::move(matched);
    result.matched = true;
    return result;
}

bool SameMatch(const CmvDirectedMatch& a, const CmvDirectedMatch& b) {
    std::vector<double> distances;
    for (const auto& [id, p] : a.points) {
        auto q = b.points.find(id);
        if (q != b.points.end()) distances.push_back(std::hypot(p.x - q->second.x, p.y - q->second.y));
    }
    // Most points of the smaller match must be in both and in the same places.
    const size_t smaller = std::min(a.points.size(), b.points.size());
    if (smaller == 0 || 2 * distances.size() <= smaller) return false;
    std::nth_element(distances.begin(), distances.begin() + distances.size() / 2, distances.end());
    return distances[distances.size() / 2] < kSameMatchDistance;
}

bool MatchHolds(const CmvDirectedMatch& match) {
    return match.matched && match.inliers >= kMinHoldingPoints && !match.loose;
}

bool MatchIsClose(const CmvDirectedMatch& match) {
    return MatchHolds(match) && 3 * int64_t(match.core) >= match.inliers;
}

bool MatchIsTight(const CmvDirectedMatch& match) {
    return MatchHolds(match) && 10 * int64_t(match.core) >= 9 * int64_t(match.inliers);
}

namespace {

// The match of a neighbour by a coarse search radius of the shot's longer side over `divisor`.
CmvDirectedMatch MatchAtRadius(CqdImageAlgoMCM& matcher, const CmvShotView& shot, const CmvShotView& neighbour,
                               double overlap, int divisor, bool force, bool followLenses) {
    return MatchDirected(matcher, shot, neighbour, overlap, kMatchTwice, false, divisor, force, followLenses);
}

// Whether `m` is better evidence than `best`: closer, or as close with more inliers.
bool RanksAbove(const CmvDirectedMatch& m, const CmvDirectedMatch& best) {
    auto rank = [](const CmvDirectedMatch& x) { return MatchIsClose(x) ? 2 : MatchHolds(x) ? 1 : 0; };
    return !best.matched || rank(m) > rank(best) || (rank(m) == rank(best) && m.inliers > best.inliers);
}

// The best match of a neighbour at the radii wider than the narrowest, where the pass searched.
CmvDirectedMatch MatchAtWiderRadii(CqdImageAlgoMCM& matcher, const CmvShotView& shot, const CmvShotView& neighbour,
                                   double overlap, bool force, bool followLenses) {
    CmvDirectedMatch best;
    for (int divisor : {stitch::kWideSearchDivisor, stitch::kWidestSearchDivisor}) {
        CmvDirectedMatch m = MatchAtRadius(matcher, shot, neighbour, overlap, divisor, force, followLenses);
        if (m.matched && RanksAbove(m, best)) best = std::move(m);
    }
    return best;
}

// Whether `found` should take the place of the match `before` of the same task.
bool ReplacesMatch(const CmvDirectedMatch& found, const CmvDirectedMatch& before) {
    return MatchHolds(found) && found.inliers > before.inliers && found.spread < before.spread &&
           !SameMatch(found, before);
}

}  // namespace

CmvDirectedMatch MatchByWideningSearch(CqdImageAlgoMCM& matcher, const CmvShotView& shot, const CmvShotView& neighbour,
                                       double overlap, bool force, bool followLenses, bool farther) {
    CmvDirectedMatch best;
    for (int divisor : {stitch::kNarrowSearchDivisor, stitch::kWideSearchDivisor, stitch::kWidestSearchDivisor,
                        stitch::kFartherSearchDivisor}) {
        if (divisor == stitch::kFartherSearchDivisor && (!farther || MatchHolds(best))) break;
        CmvDirectedMatch m = MatchAtRadius(matcher, shot, neighbour, overlap, divisor, force, followLenses);
        if (!m.matched) continue;
        // A match that holds most of its overlap together ends the search; one that holds only a
        // little of it may be a pattern repeating beside the true place, which a wider search
        // can find.
        if (MatchIsClose(m) && 3 * int64_t(m.inliers) >= m.inside) return m;
        if (RanksAbove(m, best)) best = std::move(m);
    }
    return best;
}

CmvPairMatchRun::CmvPairMatchRun(CmvStitchingComputationBasic& computation, CqdMosaic& mosaic,
                                 const ShotPointMap* coarse, const ShotPointMap& fine, int threads)
    : m_computation(computation), m_threads(MatchThreadCount(threads)) {
    for (CqdMosaicIterator it(mosaic); !it.IsDone(); it.Next()) {
        const int32_t id = it.GetShotId();
        CmvShotView view;
        view.id = id;
        view.levels = mosaic.GetShotLevelCount(id);
        view.width = mosaic.GetShotWidth(id);
        view.height = mosaic.GetShotHeight(id);
        if (!FirstFrameCamera(mosaic, id, view.camera)) continue;
        if (coarse) {
            auto c = coarse->find(id);
            if (c != coarse->end()) view.coarse = &c->second;
        }
        auto f = fine.find(id);
        if (f != fine.end()) view.fine = &f->second;
        m_views[id] = view;
    }
}

CmvPairMatchRun::~CmvPairMatchRun() = default;

void CmvPairMatchRun::UpdateCameras(CqdMosaic& mosaic) {
    for (auto& [id, view] : m_views) FirstFrameCamera(mosaic, id, view.camera);
}

bool CmvPairMatchRun::HasPyramid(int32_t shot) const {
    auto it = m_views.find(shot);
    return it != m_views.end() && it->second.pyramid != nullptr;
}

const CmvDirectedMatch* CmvPairMatchRun::Find(int32_t shot, int32_t neighbour) const {
    auto it = m_results.find({shot, neighbour});
    return it == m_results.end() ? nullptr : &it->second;
}

bool CmvPairMatchRun::Compute(const std::vector<CmvPairMatchTask>& tasks, bool followLenses, bool progress,
                              bool stoppable) {
    // Every pyramid a task needs, once, each on whichever thread is free.
    std::vector<int32_t> needed;
    for (const CmvPairMatchTask& t : tasks)
        for (int32_t id : {t.shot, t.neighbour})
            if (m_views.count(id) && !m_views[id].pyramid && !m_noPyramid.count(id) &&
                std::find(needed.begin(), needed.end(), id) == needed.end())
                needed.push_back(id);
    std::vector<std::unique_ptr<GreyPyramid>> built(needed.size());
    const bool pyramidsDone = CqdRunParallel(
        int64_t(needed.size()), m_threads,
        [&](int64_t i, CqdParallelContext&) {
            const CmvShotView& view = m_views.at(needed[size_t(i)]);
            if (view.levels < 1 || view.levels > kMaxLevels) return;
            auto pyramid = std::make_unique<GreyPyramid>();
            CqdImage* image = m_computation.LockShotImage(view.id, 0);
            if (!image) return;
            if (BuildGreyPyramid(*image, *pyramid, kPyramidGreyCopy, view.levels))
                built[size_t(i)] = std::move(pyramid);
            m_computation.ReleaseShotImage(image);
        },
        [&](int64_t) { return m_computation.CheckContinue() || !stoppable; });
    if (!pyramidsDone) return false;
    for (size_t i = 0; i < needed.size(); ++i) {
        if (!built[i]) {
            // A picture that could not be had is not asked for again in this run.
            m_noPyramid.insert(needed[i]);
            continue;
        }
        m_views[needed[i]].pyramid = built[i].get();
        m_pyramids[needed[i]] = std::move(built[i]);
    }

    std::vector<CmvDirectedMatch> results(tasks.size());
    const bool matchesDone = CqdRunParallel(
        int64_t(tasks.size()), m_threads,
        [&](int64_t i, CqdParallelContext& context) {
            const CmvPairMatchTask& t = tasks[size_t(i)];
            auto a = m_views.find(t.shot), b = m_views.find(t.neighbour);
            if (a == m_views.end() || b == m_views.end() || !a->second.pyramid || !b->second.pyramid) return;
            // A matcher of the task's own: the computation's reports progress, which only the
            // calling thread may do, and a match never depends on it.
            CqdImageAlgoMCM_Impl matcher;
            CmvDirectedMatch& r = results[size_t(i)];
            auto narrow = [&] {
                return MatchAtRadius(matcher, a->second, b->second, t.overlap, stitch::kNarrowSearchDivisor, t.force,
                                     followLenses);
            };
            switch (t.search) {
                case CmvPairMatchTask::Search::kWidening:
                case CmvPairMatchTask::Search::kFarther:
                    r = MatchByWideningSearch(matcher, a->second, b->second, t.overlap, t.force, followLenses,
                                              t.search == CmvPairMatchTask::Search::kFarther);
                    break;
                case CmvPairMatchTask::Search::kWiderRadii: {
                    r = MatchAtWiderRadii(matcher, a->second, b->second, t.overlap, t.force, followLenses);
                    // The results are written only once every task has ended.
                    const CmvDirectedMatch* before = Find(t.shot, t.neighbour);
                    if (before && !ReplacesMatch(r, *before)) r = *before;
                    break;
                }
                case CmvPairMatchTask::Search::kNarrow:
                    r = narrow();
                    break;
                case CmvPairMatchTask::Search::kFineOnly:
                    r = MatchDirected(matcher, a->second, b->second, t.overlap, kMatchKnownPairs, false,
                                      stitch::kNarrowSearchDivisor, t.force, followLenses, false);
                    if (!MatchIsClose(r)) r = narrow();
                    break;
            }
            context.AddProgress(1);
        },
        // Every task ended advances the bar, as the calling thread hears of it.
        [&](int64_t ended) {
            for (int64_t k = 0; progress && k < ended; ++k) {
                m_computation.NextStage(m_stage++);
                m_computation.Advance(1);
            }
            return m_computation.CheckContinue() || !stoppable;
        });
    for (size_t i = 0; i < tasks.size(); ++i) m_results[{tasks[i].shot, tasks[i].neighbour}] = std::move(results[i]);
    return matchesDone;
}
