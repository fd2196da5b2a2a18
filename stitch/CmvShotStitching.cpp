// Shot stitching: feature points of a shot, its neighbours by field-of-view overlap, pair
// matching over grey pyramids, group merge, and the automatic linking of a whole stitch.
//
// Images are held only while their pyramids are built: every image locked here is released
// before the matching that uses its pyramid starts.
#include "stitch/CmvShotStitching.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "geometry/CqdCamera.h"
#include "geometry/CqdCameraEstimation.h"
#include "geometry/CqdRotation.h"
#include "image/CqdImage.h"
#include "project/CqdMosaic.h"
#include "stitch/CmvAlignmentSupport.h"
#include "stitch/CmvPairMatching.h"
#include "stitch/CmvStitchingComputation.h"
#include "stitch/CornerDetector.h"
#include "stitch/CqdImageAlgoMCM.h"
#include "stitch/CqdStitchConstants.h"
#include "stitch/GreyPyramid.h"

namespace {

// trunc(v + 0.5): how point positions become the whole pixels the matcher starts from.
double RoundHalfUp(double v) { return std::trunc(v + 0.5); }

// Levels deeper than this would reduce any picture to nothing, and 2^(L - 1) would overflow.
constexpr int32_t kShotStitchingMaxLevels = 30;

// The camera of a shot, or null when the shot has none.
CqdCamera* CameraOf(CqdMosaic& mosaic, int32_t shotId) {
    return mosaic.HasShot(shotId) ? mosaic.FindShotCamera(shotId) : nullptr;
}

// A shot's image and grey pyramid for the span of one match: the image is released as soon as
// the pyramid is built, and the pyramid freed with the holder.
class ShotPyramid {
public:
    // Locks the shot's image, builds its pyramid and releases the image; false when there is no
    // image or the pyramid cannot be built.
    bool Build(CqdComputationImage_Itf& images, int32_t shotId, int32_t levels) {
        CqdImage* image = images.LockShotImage(shotId, 0);
        if (!image) return false;
        const bool built = levels >= 1 && levels <= kShotStitchingMaxLevels &&
                           BuildGreyPyramid(*image, m_pyramid, kPyramidGreyCopy, levels);
        images.ReleaseShotImage(image);
        return built;
    }
    const GreyPyramid& Get() const { return m_pyramid; }
    ~ShotPyramid() { FreeGreyPyramid(m_pyramid); }

private:
    GreyPyramid m_pyramid;
};

}  // namespace

CoarseMatchLevels ChooseCoarseMatchLevels(int32_t shotLevels, int32_t neighbourLevels, double overlap, bool force) {
    CoarseMatchLevels out;
    out.levels = std::min(shotLevels, neighbourLevels);
    if (out.levels > 1 && overlap < (force ? stitch::kForcedLevelDropOverlap : stitch::kLevelDropOverlap)) --out.levels;
    out.scale = std::ldexp(1.0, shotLevels - out.levels);
    return out;
}

CqdPointMap CoarsePointList(const std::map<int32_t, CqdVect2<double>>& points, double scale, bool test) {
    CqdPointMap list;
    if (!test) {
        for (const auto& [id, p] : points) list[id] = {RoundHalfUp(p.x) * scale, RoundHalfUp(p.y) * scale};
        return list;
    }
    // The points come in detection order, row by row; rows and points within a taken row
    // alternate.
    bool takeRow = true, takePoint = true;
    double previousY = points.empty() ? 0.0 : std::trunc(points.begin()->second.y);
    for (const auto& [id, p] : points) {
        const double y = RoundHalfUp(p.y);
        if (y != previousY) takeRow = !takeRow;
        previousY = y;
        if (!takeRow) {
            takePoint = true;
            continue;
        }
        if (takePoint) list[id] = {RoundHalfUp(p.x) * scale, y * scale};
        takePoint = !takePoint;
    }
    return list;
}

bool PairMatchAccepted(double score, bool test) {
    return test ? score > stitch::kTestAcceptScore : score != stitch::kMatchFailed;
}

bool CmvStitchingComputationBasic::ComputeShotFeatures(const CqdImage* image, int32_t shotId, int32_t levelCount,
                                                       ShotPointMap& coarse, ShotPointMap& fine) {
    if (!FindShotFeatures(image, shotId, levelCount, coarse, fine)) return false;
    Advance(1);
    Advance(1);
    Advance(1);
    return true;
}

bool CmvStitchingComputationBasic::FindShotFeatures(const CqdImage* image, int32_t shotId, int32_t levelCount,
                                                    ShotPointMap& coarse, ShotPointMap& fine) {
    if (!image || levelCount < 1 || levelCount > kShotStitchingMaxLevels) return false;
    const int64_t e = int64_t{1} << (levelCount - 1);
    const int reducedWidth = int(image->width / e), reducedHeight = int(image->height / e);
    if (reducedWidth < 1 || reducedHeight < 1) return false;

    // The reduced pictures below sample this one without averaging and keep its noise, which
    // sets the corner threshold of both levels.
    const double noise = PictureNoise(*image);
    // Coarse points on the picture reduced to the shot's coarsest level.
    int radius = 0;
    CornerMap corners;
    int nextId = 0;
    {
        std::unique_ptr<CqdImage> reduced;
        const CqdImage* level = image;
        if (e > 1) {
            reduced = image->Resample(reducedWidth, reducedHeight, nullptr);
            if (!reduced) return false;
            level = reduced.get();
        }
        DetectCorners(*level, stitch::kCornerTarget, stitch::kCornerTolerancePercent, stitch::kCornerMinimum,
                      stitch::kCornerMaximum, radius, corners, nextId, false, noise);
    }
    const bool coarseFound = int(corners.size()) >= stitch::kCornerMinimum;
    if (coarseFound) {
        std::map<int32_t, CqdVect2<double>>& out = coarse[shotId];
        for (const auto& [id, c] : corners) out[id] = {c.x, c.y};
    }

    // Fine points on the full picture, or on its half when the shot has more than three levels.
    const bool half = levelCount > 3;
    std::unique_ptr<CqdImage> halfImage;
    const CqdImage* searched = image;
    if (half) {
        halfImage = image->Resample(image->width / 2, image->height / 2, nullptr);
        searched = halfImage.get();
    }
    corners.clear();
    nextId = 0;
    if (searched) {
        // The coarse radius grows with the scale; a radius that would not fit an int is no
        // useful start either, and the search moves on from the largest.
        const int64_t start = (int64_t{1} << (half ? levelCount - 1 : levelCount)) * radius;
        int fineRadius = int(std::min<int64_t>(start, 1 << 20));
        DetectCorners(*searched, stitch::kCornerTarget, stitch::kCornerTolerancePercent, stitch::kCornerMinimum,
                      stitch::kCornerMaximum, fineRadius, corners, nextId, false, noise);
    }
    const double toFull = half ? 2.0 : 1.0;
    std::map<int32_t, CqdVect2<double>>& fineOut = fine[shotId];
    for (const auto& [id, c] : corners) {
        const CqdVect2<double> p(c.x * toFull, c.y * toFull);
        fineOut[id] = p;
        // Too few coarse corners: the fine points stand in for them at the coarsest level.
        if (!coarseFound) coarse[shotId][id] = p.Scaled(1.0 / double(e));
    }
    return true;
}

double CmvStitchingComputationBasic::ComputeShotOverlap(CqdCamera& cameraA, const CqdVect2<double>& sizeA,
                                                        CqdCamera& cameraB, const CqdVect2<double>& sizeB) {
    double area = 0.0;
    ShotOverlapArea(cameraA, sizeA, cameraB, sizeB, false, area);
    return area;
}

int32_t CmvStitchingComputationBasic::FindNeighbourShots(CqdMosaic& mosaic, int32_t shotId, bool onlyStitched,
                                                         bool force, ShotNeighbourTable& neighbours) {
    CqdCamera* camera = CameraOf(mosaic, shotId);
    if (!camera) return -1;
    // 64 bits: two sides above 46340 pixels overflow an int's product.
    const int64_t area = int64_t(mosaic.GetShotWidth(shotId)) * mosaic.GetShotHeight(shotId);
    if (area <= 0) return -1;
    const double limit = (force ? stitch::kForcedNeighbourShare : stitch::kNeighbourShare) * double(area);
    const CqdVect2<double> size = mosaic.GetShotSize(shotId);
    int32_t best = -1;
    int64_t bestArea = 0;  // whole square pixels: a later neighbour wins by a fraction of one
    for (CqdMosaicIterator it(mosaic); !it.IsDone(); it.Next()) {
        const int32_t other = it.GetShotId();
        if (other == shotId || (onlyStitched && !mosaic.IsShotIndexed(other))) continue;
        CqdCamera* otherCamera = mosaic.FindShotCamera(other);
        if (!otherCamera) continue;
        const double a = ComputeShotOverlap(*camera, size, *otherCamera, mosaic.GetShotSize(other));
        if (!(a >= limit)) continue;
        neighbours[other] = a / double(area);
        if (a > double(bestArea)) {
            best = other;
            bestArea = int64_t(a);
        }
    }
    return best;
}

bool CmvStitchingComputationBasic::MatchAcceptLevel(const MatchStats& stats, double overlap, void* user) {
    const bool force = user && *static_cast<const bool*>(user);
    if (force) return stats.matched > stitch::kForcedMatched;
    return stats.unmatched > stitch::kAcceptUnmatched &&
           stats.matched > stitch::kAcceptMatchedShare * overlap * stats.unmatched;
}

namespace {

// A shot as a pair match reads it, with the pyramid given; false for a shot without a camera.
bool ViewOf(CqdMosaic& mosaic, int32_t shotId, const GreyPyramid* pyramid, const ShotPointMap* coarse,
            const ShotPointMap* fine, CmvShotView& view) {
    view.id = shotId;
    view.levels = mosaic.GetShotLevelCount(shotId);
    view.width = mosaic.GetShotWidth(shotId);
    view.height = mosaic.GetShotHeight(shotId);
    view.pyramid = pyramid;
    if (coarse) {
        auto it = coarse->find(shotId);
        view.coarse = it == coarse->end() ? nullptr : &it->second;
    }
    if (fine) {
        auto it = fine->find(shotId);
        view.fine = it == fine->end() ? nullptr : &it->second;
    }
    return mosaic.HasShot(shotId) && FirstFrameCamera(mosaic, shotId, view.camera);
}

// Writes a match into the neighbour's points and links the pair. A point the neighbour already
// has keeps its place: the neighbour's own corners are where they were found, and a point that
// comes back to its shot through a round trip of matches must not move the corner it started from.
void ApplyMatch(CqdMosaic& mosaic, ShotPointMap& fine, int32_t shot, int32_t neighbour, const CmvDirectedMatch& match) {
    std::map<int32_t, CqdVect2<double>>& points = fine[neighbour];
    for (const auto& [id, p] : match.points) points.emplace(id, p);
    mosaic.LinkShots(shot, neighbour);
}

}  // namespace

bool CmvStitchingComputationBasic::MatchShotPair(CqdMosaic& mosaic, int32_t shotId, int32_t neighbourId,
                                                 const GreyPyramid& shotPyramid, const GreyPyramid& neighbourPyramid,
                                                 double overlap, int mode, bool test, int divisor,
                                                 const ShotPointMap* coarse, ShotPointMap* fine, bool force) {
    if (shotId == neighbourId || !coarse || !fine) return false;
    CmvShotView shot, neighbour;
    if (!ViewOf(mosaic, shotId, &shotPyramid, coarse, fine, shot) ||
        !ViewOf(mosaic, neighbourId, &neighbourPyramid, coarse, fine, neighbour))
        return false;
    const CmvDirectedMatch match =
        MatchDirected(Matcher(), shot, neighbour, overlap, mode, test, divisor, force, false);
    CheckContinue();
    if (test || !match.matched) return match.matched;
    ApplyMatch(mosaic, *fine, shotId, neighbourId, match);
    return true;
}

bool CmvStitchingComputationBasic::StitchShot(CqdMosaic& mosaic, int32_t shotId, bool test, bool onlyStitched,
                                              bool force, const ShotPointMap* coarse, ShotPointMap* fine) {
    if (!coarse || (!fine && !test)) return false;
    CqdCamera* camera = CameraOf(mosaic, shotId);
    if (!camera) return false;
    const CqdVect2<double> centre = mosaic.GetShotSize(shotId).Scaled(0.5);

    if (onlyStitched && !test && mosaic.CountIndexedShots() == 0) {
        camera->SetPosition({0, 0, 0}, -1);
        camera->SetPrincipalPoint(centre.x, centre.y, -1);
        mosaic.SetShotStitchIndex(shotId, 1);
        return true;
    }

    ShotNeighbourTable neighbours;
    const int32_t best = FindNeighbourShots(mosaic, shotId, onlyStitched, force, neighbours);
    if (best == -1 || neighbours.empty()) return false;

    if (test) {
        ShotPyramid shotPyramid, bestPyramid;
        if (!shotPyramid.Build(*this, shotId, mosaic.GetShotLevelCount(shotId)) ||
            !bestPyramid.Build(*this, best, mosaic.GetShotLevelCount(best)))
            return false;
        return MatchShotPair(mosaic, shotId, best, shotPyramid.Get(), bestPyramid.Get(), neighbours[best],
                             kMatchTwiceCoarsest, true, stitch::kTestSearchDivisor, coarse, fine, false);
    }

    // The best neighbour first (forced when the stitch is), then the others in id order, each by
    // a widening search; the matches are computed together and applied in that order.
    std::vector<CmvPairMatchTask> tasks{{shotId, best, neighbours[best], force}};
    for (const auto& [other, share] : neighbours)
        if (other != best) tasks.push_back({shotId, other, share, false});
    CmvPairMatchRun run(*this, mosaic, coarse, *fine, m_matchThreads);
    run.Compute(tasks, false, false, false);
    if (!run.HasPyramid(shotId) || !run.HasPyramid(best)) return false;

    std::set<int32_t> indices;
    bool matchedAny = false;
    for (const CmvPairMatchTask& task : tasks) {
        const CmvDirectedMatch* match = run.Find(shotId, task.neighbour);
        CheckContinue();
        if (!match || !match->matched) continue;
        ApplyMatch(mosaic, *fine, shotId, task.neighbour, *match);
        matchedAny = true;
        if (mosaic.GetShotStitchIndex(task.neighbour) != 0) indices.insert(mosaic.GetShotStitchIndex(task.neighbour));
    }
    if (!matchedAny) return false;

    // The shot joins every group it matched into, and they become one; a shot that matched only
    // shots of no group starts a group of its own rather than joining an unrelated group.
    std::set<int32_t> used;
    const int32_t index = indices.empty() ? mosaic.CollectStitchIndices(used) : *indices.begin();
    mosaic.SetShotStitchIndex(shotId, index);
    for (int32_t other : indices)
        if (other != index) mosaic.ReplaceStitchIndex(other, index);
    if (onlyStitched) EstimateRotations(mosaic, shotId, *fine);
    camera->SetPrincipalPoint(centre.x, centre.y, -1);
    return true;
}

void AssignLinkedGroups(CqdMosaic& mosaic) {
    std::vector<int32_t> ids;
    for (CqdMosaicIterator it(mosaic); !it.IsDone(); it.Next()) ids.push_back(it.GetShotId());
    const size_t n = ids.size();
    std::vector<size_t> parent(n);
    for (size_t i = 0; i < n; ++i) parent[i] = i;
    auto root = [&parent](size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    std::vector<char> linked(n, 0);
    for (size_t i = 0; i < n; ++i)
        for (size_t k = i + 1; k < n; ++k)
            if (mosaic.AreShotsLinked(ids[i], ids[k])) {
                linked[i] = linked[k] = 1;
                parent[root(k)] = root(i);
            }
    // Groups numbered from 1 in the order of their smallest shot id; a shot of no link keeps no
    // index, unless it had one (a shot placed on its own), and then it is a group of its own.
    std::map<size_t, int32_t> numbers;
    for (size_t i = 0; i < n; ++i) {
        if (!linked[i] && !mosaic.IsShotIndexed(ids[i])) {
            mosaic.SetShotStitchIndex(ids[i], 0);
            continue;
        }
        auto [it, added] = numbers.emplace(root(i), int32_t(numbers.size()) + 1);
        mosaic.SetShotStitchIndex(ids[i], it->second);
    }
}

int CmvStitchingComputationBasic::LinkOverlappingShots(CqdMosaic& mosaic, const ShotPointMap* coarse,
                                                       ShotPointMap* fine, bool onlyStitched, int64_t* counter) {
    if (counter) return CountLinkSteps(mosaic, counter);
    if (!fine) return 0;
    // What an earlier run reported of its pairs and shots does not speak for this one.
    m_linkDisagreements.clear();
    m_refusedMatches.clear();
    if (!onlyStitched) return LinkAllShots(mosaic, coarse, *fine);
    // Each shot's neighbours are the shots stitched before it: one shot after the other, and one
    // that does not stitch is passed over.
    int result = 1;
    int64_t stage = 0;
    for (CqdMosaicIterator a(mosaic); !a.IsDone(); a.Next()) {
        if (!CheckContinue()) return -1;
        const int32_t shotA = a.GetShotId();
        if (mosaic.IsShotIndexed(shotA)) continue;
        NextStage(stage++);
        if (!StitchShot(mosaic, shotA, false, true, false, coarse, fine)) result = 0;
        Advance(1);
    }
    return result;
}

bool CmvStitchingComputationManual::StitchShotWithRotation(CqdMosaic& mosaic, int32_t shotId, CqdMatrix33 rotation) {
    CqdCamera* camera = mosaic.HasShot(shotId) ? mosaic.FindShotCamera(shotId) : nullptr;
    if (!camera) return false;
    const CqdMatrix33 saved = camera->GetFirstRotation();
    camera->SetRotation(rotation, -1);
    ShotPointMap coarse, fine;
    const bool stitched = StitchShot(mosaic, shotId, false, true, false, &coarse, &fine);
    if (!stitched) camera->SetRotation(saved, -1);
    return stitched;
}
