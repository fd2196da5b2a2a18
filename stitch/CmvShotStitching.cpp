// Shot stitching: feature points of a shot, its neighbours by field-of-view overlap, pair
// matching over grey pyramids, group merge, and the automatic linking of a whole stitch.
//
// Images are held only while their pyramids are built: every image locked here is released
// before the matching that uses its pyramid starts.
#include "stitch/CmvShotStitching.h"

#include <cmath>
#include <cstdlib>
#include <set>

#include "geometry/CqdCamera.h"
#include "geometry/CqdCameraEstimation.h"
#include "image/CqdImage.h"
#include "project/CqdMosaic.h"
#include "stitch/CmvStitchingComputation.h"
#include "stitch/CornerDetector.h"
#include "stitch/CqdImageAlgoMCM.h"
#include "stitch/CqdStitchConstants.h"
#include "stitch/GreyPyramid.h"

namespace {

// trunc(v + 0.5): how point positions become the whole pixels the matcher starts from.
double RoundHalfUp(double v) { return std::trunc(v + 0.5); }

// Levels deeper than this would reduce any picture to nothing, and 2^(L - 1) would overflow.
constexpr int32_t kMaxLevels = 30;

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
        const bool built =
            levels >= 1 && levels <= kMaxLevels && BuildGreyPyramid(*image, m_pyramid, kPyramidGreyCopy, levels);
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
    if (!image || levelCount < 1 || levelCount > kMaxLevels) return false;
    const int64_t e = int64_t{1} << (levelCount - 1);
    const int reducedWidth = int(image->width / e), reducedHeight = int(image->height / e);
    if (reducedWidth < 1 || reducedHeight < 1) return false;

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
                      stitch::kCornerMaximum, radius, corners, nextId, false);
    }
    const bool coarseFound = int(corners.size()) >= stitch::kCornerMinimum;
    if (coarseFound) {
        std::map<int32_t, CqdVect2<double>>& out = coarse[shotId];
        for (const auto& [id, c] : corners) out[id] = {c.x, c.y};
    }
    Advance(1);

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
                      stitch::kCornerMaximum, fineRadius, corners, nextId, false);
    }
    const double toFull = half ? 2.0 : 1.0;
    std::map<int32_t, CqdVect2<double>>& fineOut = fine[shotId];
    for (const auto& [id, c] : corners) {
        const CqdVect2<double> p(c.x * toFull, c.y * toFull);
        fineOut[id] = p;
        // Too few coarse corners: the fine points stand in for them at the coarsest level.
        if (!coarseFound) coarse[shotId][id] = p.Scaled(1.0 / double(e));
    }
    Advance(1);
    Advance(1);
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

bool CmvStitchingComputationBasic::MatchShotPair(CqdMosaic& mosaic, int32_t shotId, int32_t neighbourId,
                                                 const GreyPyramid& shotPyramid, const GreyPyramid& neighbourPyramid,
                                                 double overlap, int mode, bool test, int divisor,
                                                 const ShotPointMap* coarse, ShotPointMap* fine, bool force) {
    if (shotId == neighbourId) return false;
    CqdCamera* camera = CameraOf(mosaic, shotId);
    CqdCamera* neighbourCamera = CameraOf(mosaic, neighbourId);
    if (!camera || !neighbourCamera || divisor <= 0) return false;

    MatchParams params;
    params.searchRadius = std::max(mosaic.GetShotWidth(shotId), mosaic.GetShotHeight(shotId)) / divisor;
    params.windowHalf = stitch::kCoarseWindowHalf;
    params.threshold = stitch::kCoarseThreshold;

    // The coarse points are in pixels of the shot's own coarsest level; shots of different sizes
    // have different level counts, so they are scaled to the level the pass starts on.
    const int32_t shotLevels = mosaic.GetShotLevelCount(shotId),
                  neighbourLevels = mosaic.GetShotLevelCount(neighbourId);
    if (shotLevels < 1 || shotLevels > kMaxLevels || neighbourLevels < 1 || neighbourLevels > kMaxLevels) return false;
    const CoarseMatchLevels coarseLevels = ChooseCoarseMatchLevels(shotLevels, neighbourLevels, overlap, force);
    const int32_t levels = coarseLevels.levels;

    CqdMatrix33 h = CameraPairHomographyFirstFrame(*camera, *neighbourCamera);
    const double g = std::ldexp(1.0, -(levels - 1));
    h(0, 2) *= g;
    h(1, 2) *= g;
    h(2, 0) /= g;
    h(2, 1) /= g;

    if (!coarse || !fine) return false;
    auto coarsePoints = coarse->find(shotId);
    auto finePoints = fine->find(shotId);
    if (coarsePoints == coarse->end() || finePoints == fine->end()) return false;

    const CqdPointMap first = CoarsePointList(coarsePoints->second, coarseLevels.scale, test);
    CqdPointMap matched;
    CqdImageAlgoMCM& matcher = Matcher();
    const double score = matcher.MatchImagePyramids(h, shotPyramid, neighbourPyramid, first, matched, &params,
                                                    MatchAcceptLevel, overlap, mode, false, levels, &force);
    CheckContinue();
    if (test || !PairMatchAccepted(score, false)) return PairMatchAccepted(score, test);

    // The fine points, one level, from the homography of the coarse pass.
    CqdPointMap refined;
    for (const auto& [id, p] : finePoints->second) refined[id] = {RoundHalfUp(p.x), RoundHalfUp(p.y)};
    matched.clear();
    const double fineScore = matcher.MatchImagePyramids(h, shotPyramid, neighbourPyramid, refined, matched, nullptr,
                                                        MatchAcceptLevel, overlap, kMatchKnownPairs, true, 1, &force);
    CheckContinue();
    if (!PairMatchAccepted(fineScore, false)) return false;

    std::map<int32_t, CqdVect2<double>>& neighbourPoints = (*fine)[neighbourId];
    for (const auto& [id, p] : matched) neighbourPoints[id] = p;
    mosaic.LinkShots(shotId, neighbourId);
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

    ShotPyramid shotPyramid;
    std::set<int32_t> indices;
    bool matchedAny = false;
    {
        ShotPyramid bestPyramid;
        if (!shotPyramid.Build(*this, shotId, mosaic.GetShotLevelCount(shotId)) ||
            !bestPyramid.Build(*this, best, mosaic.GetShotLevelCount(best)))
            return false;
        if (test)
            return MatchShotPair(mosaic, shotId, best, shotPyramid.Get(), bestPyramid.Get(), neighbours[best],
                                 kMatchTwiceCoarsest, true, stitch::kTestSearchDivisor, coarse, fine, false);
        for (int divisor : {stitch::kNarrowSearchDivisor, stitch::kWideSearchDivisor}) {
            if (MatchShotPair(mosaic, shotId, best, shotPyramid.Get(), bestPyramid.Get(), neighbours[best], kMatchTwice,
                              false, divisor, coarse, fine, force)) {
                matchedAny = true;
                break;
            }
        }
    }
    if (matchedAny && mosaic.GetShotStitchIndex(best) != 0) indices.insert(mosaic.GetShotStitchIndex(best));
    CheckContinue();

    for (const auto& [other, share] : neighbours) {
        if (other == best) continue;
        ShotPyramid pyramid;
        if (!pyramid.Build(*this, other, mosaic.GetShotLevelCount(other))) continue;
        bool matched = false;
        for (int divisor : {stitch::kNarrowSearchDivisor, stitch::kWideSearchDivisor}) {
            if (MatchShotPair(mosaic, shotId, other, shotPyramid.Get(), pyramid.Get(), share, kMatchTwice, false,
                              divisor, coarse, fine, false)) {
                matched = true;
                break;
            }
        }
        if (matched) {
            matchedAny = true;
            if (mosaic.GetShotStitchIndex(other) != 0) indices.insert(mosaic.GetShotStitchIndex(other));
        }
        CheckContinue();
    }
    if (!matchedAny) return false;

    // The shot joins every group it matched into, and they become one.
    const int32_t index = indices.empty() ? 1 : *indices.begin();
    mosaic.SetShotStitchIndex(shotId, index);
    for (int32_t other : indices)
        if (other != index) mosaic.ReplaceStitchIndex(other, index);
    if (onlyStitched) EstimateRotations(mosaic, shotId, *fine);
    camera->SetPrincipalPoint(centre.x, centre.y, -1);
    return true;
}

int CmvStitchingComputationBasic::LinkOverlappingShots(CqdMosaic& mosaic, const ShotPointMap* coarse,
                                                       ShotPointMap* fine, bool onlyStitched, int64_t* counter) {
    int64_t stage = 0;
    for (CqdMosaicIterator a(mosaic); !a.IsDone(); a.Next()) {
        const int32_t shotA = a.GetShotId();
        for (CqdMosaicIterator b(mosaic); !b.IsDone(); b.Next()) {
            if (!CheckContinue()) return -1;
            const int32_t shotB = b.GetShotId();
            if (shotB == shotA) continue;
            if (mosaic.AreShotsLinked(shotA, shotB)) {
                mosaic.SetShotStitchIndex(shotA, mosaic.GetShotStitchIndex(shotB));
                continue;
            }
            CqdCamera* cameraA = mosaic.FindShotCamera(shotA);
            CqdCamera* cameraB = mosaic.FindShotCamera(shotB);
            if (!cameraA || !cameraB) continue;
            const CqdVect2<double> sizeA = mosaic.GetShotSize(shotA), sizeB = mosaic.GetShotSize(shotB);
            double area = 0.0;
            HomographyRectOverlap(sizeB.x, sizeB.y, 0, 0, sizeA.x, sizeA.y,
                                  CameraPairHomographyFirstFrame(*cameraA, *cameraB), false, area);
            if (!(area >= double(stitch::kLinkOverlapShare) * sizeB.x * sizeB.y)) continue;
            if (counter) {
                ++*counter;
            } else {
                NextStage(stage++);
                const bool stitched = StitchShot(mosaic, shotA, false, onlyStitched, false, coarse, fine);
                Advance(1);
                if (!stitched) return 0;
            }
            break;
        }
    }
    if (onlyStitched) return 1;
    if (counter) {
        ++*counter;
        return 1;
    }
    CqdMosaicIterator first(mosaic);
    if (!first.IsDone()) {
        CqdCamera* camera = mosaic.FindShotCamera(first.GetShotId());
        if (camera && fine)
            RestitchWithFocalDisto(mosaic, true, camera->GetFirstFocal(), true, camera->GetFirstDistortion(), *fine);
        Advance(1);
    }
    return 1;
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
