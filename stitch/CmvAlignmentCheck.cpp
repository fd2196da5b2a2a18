#include "stitch/CmvAlignmentCheck.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "geometry/CqdCamera.h"
#include "geometry/CqdCameraParameters.h"
#include "geometry/CqdDisto1Camera.h"
#include "geometry/CqdRotation.h"
#include "project/CqdMosaic.h"
#include "stitch/CmvAlignmentSupport.h"

namespace {

// The pixel distances between the points two shots share, each taken across by the other camera
// (both ways, so that neither shot's lens is favoured). Infinity for a point a camera cannot take
// across (or a camera whose record is not a number).
std::vector<double> SharedPointDistances(const CqdDisto1Camera& cameraA,
                                         const std::map<int32_t, CqdVect2<double>>& pointsA,
                                         const CqdDisto1Camera& cameraB,
                                         const std::map<int32_t, CqdVect2<double>>& pointsB) {
    std::vector<double> distances;
    auto across = [&distances](const CqdDisto1Camera& from, const CqdVect2<double>& p, const CqdDisto1Camera& to,
                               const CqdVect2<double>& q) {
        CqdVect2<double> mapped;
        double distance = std::numeric_limits<double>::infinity();
        if (ShotPixelOfDirection(to, CameraPixelToWorldRay(from, p), mapped)) {
            const double d = std::hypot(mapped.x - q.x, mapped.y - q.y);
            if (std::isfinite(d)) distance = d;
        }
        distances.push_back(distance);
    };
    ForEachSharedPoint(pointsA, pointsB, [&](const CqdVect2<double>& p, const CqdVect2<double>& q) {
        across(cameraA, p, cameraB, q);
        across(cameraB, q, cameraA, p);
    });
    return distances;
}

const std::map<int32_t, CqdVect2<double>>& SharedPointsOf(const ShotPointMap& points, int32_t id) {
    static const std::map<int32_t, CqdVect2<double>> kNone;
    auto found = points.find(id);
    return found == points.end() ? kNone : found->second;
}

int32_t Root(std::map<int32_t, int32_t>& parent, int32_t id) {
    while (parent[id] != id) id = parent[id] = parent[parent[id]];
    return id;
}

// A pair's shared points as rays of the two shots' cameras, in ascending id order, and their
// distances under turns of the pair alone.
struct LinkRays {
    CqdDisto1Camera ca, cb;
    const std::map<int32_t, CqdVect2<double>>* pa = nullptr;
    const std::map<int32_t, CqdVect2<double>>* pb = nullptr;
    std::vector<int32_t> ids;
    std::vector<CqdVect3<double>> raysA, raysB;

    // False when a shot has no camera.
    bool Read(CqdMosaic& mosaic, const ShotPointMap& points, int32_t a, int32_t b) {
        if (!FirstFrameCamera(mosaic, a, ca) || !FirstFrameCamera(mosaic, b, cb)) return false;
        pa = &SharedPointsOf(points, a);
        pb = &SharedPointsOf(points, b);
        for (const auto& [id, p] : *pa) {
            const auto q = pb->find(id);
            if (q == pb->end()) continue;
            ids.push_back(id);
            raysA.push_back(CameraPixelToCameraRay(ca, p));
            raysB.push_back(CameraPixelToCameraRay(cb, q->second));
        }
        return true;
    }
    // The distances of the points (both ways, as SharedPointDistances) with b's camera turned so
    // that it sees them where the turn `t` from a puts them.
    std::vector<double> DistancesTurnedBy(const CqdMatrix33& t) const {
        CqdDisto1Camera turned = cb;
        turned.SetParameters(std::nullopt, Matrix33Multiply(t, CqdMatrix33::FromPose(ca.GetPose())), std::nullopt,
                             std::nullopt, std::nullopt, std::nullopt);
        return SharedPointDistances(ca, *pa, turned, *pb);
    }
};

// Turns through pairs of points tried in search of the densest quarter: for points a quarter of
// which lie on the turn, two drawn at random both do once in sixteen draws, and all of these miss
// them with a chance below one in a million.
constexpr size_t kDensestQuarterDraws = 240;

// The turn of the unit rays a onto b on which the quarter of the points closest to it lie
// closest: of the turns through two points, the one whose quarter-quantile distance is least,
// refitted to that quarter. Pairs of points are drawn by a fixed sequence (every pair of a few
// points), so the same points always give the same turn. False for fewer than eight points.
bool DensestQuarterTurn(const std::vector<CqdVect3<double>>& a, const std::vector<CqdVect3<double>>& b,
                        CqdMatrix33& turn) {
    const size_t n = a.size();
    if (n < 8 || b.size() != n) return false;
    std::vector<std::pair<size_t, size_t>> draws;
    if (n * (n - 1) / 2 <= kDensestQuarterDraws) {
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j) draws.emplace_back(i, j);
    } else {
        std::minstd_rand draw{uint32_t(n)};
        while (draws.size() < kDensestQuarterDraws) {
            const size_t i = draw() % n, j = draw() % n;
            if (i != j) draws.emplace_back(i, j);
        }
    }
    const size_t quarter = n / 4;
    std::vector<double> squares(n), sorted(n);
    const auto measure = [&](const CqdMatrix33& t) {
        for (size_t k = 0; k < n; ++k) {
            const CqdVect3<double> m = t.MultiplyVector(a[k]);
            const double dx = m.x - b[k].x, dy = m.y - b[k].y, dz = m.z - b[k].z;
            squares[k] = dx * dx + dy * dy + dz * dz;
        }
        sorted = squares;
        std::nth_element(sorted.begin(), sorted.begin() + long(quarter), sorted.end());
        return sorted[quarter];
    };
    double least = std::numeric_limits<double>::infinity();
    CqdMatrix33 best;
    for (const auto& [i, j] : draws) {
        // a[i] onto b[i], and the plane of a[i] and a[j] onto that of b[i] and b[j].
        const CqdMatrix33 t = RotationFromFrames(b[i], b[j], a[i], a[j]);
        const double score = measure(t);
        if (score < least) {
            least = score;
            best = t;
        }
    }
    if (!std::isfinite(least)) return false;
    measure(best);
    std::vector<CqdVect3<double>> closeA, closeB;
    for (size_t k = 0; k < n; ++k)
        if (squares[k] <= least) {
            closeA.push_back(a[k]);
            closeB.push_back(b[k]);
        }
    if (!AlignRaysByQuaternion(closeA, closeB, turn)) turn = best;
    return true;
}

}  // namespace

std::vector<CmvAlignmentProblem> CheckAlignment(CqdMosaic& mosaic, const ShotPointMap& points, double startFocal,
                                                const CmvPairDisagreements* disagreeing,
                                                const CmvRefusedMatches* refused) {
    std::vector<CmvAlignmentProblem> problems;
    const auto matched = [refused](int32_t id) {
        if (!refused) return int32_t(0);
        auto it = refused->find(id);
        return it == refused->end() ? int32_t(0) : it->second;
    };
    std::vector<int32_t> placed;
    for (CqdMosaicIterator it(mosaic); !it.IsDone(); it.Next()) {
        const int32_t id = it.GetShotId();
        if (mosaic.GetShotStitchIndex(id) != 0 && mosaic.FindShotCamera(id))
            placed.push_back(id);
        else
            problems.push_back({CmvAlignmentProblem::kNotPlaced, id, matched(id)});
    }

    // The groups that links make of the placed shots; the largest one (of the lowest id among
    // equals) is the panorama, any other lies wherever its start put it relative to it.
    std::map<int32_t, int32_t> parent;
    for (int32_t id : placed) parent[id] = id;
    std::vector<std::pair<int32_t, int32_t>> linked;
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j) {
            const int32_t a = placed[i], b = placed[j];
            if (!mosaic.AreShotsLinked(a, b) && !mosaic.AreShotsLinked(b, a)) continue;
            linked.emplace_back(a, b);
            parent[Root(parent, a)] = Root(parent, b);
        }
    std::map<int32_t, int> sizes;
    for (int32_t id : placed) ++sizes[Root(parent, id)];
    int32_t panorama = 0;
    int largest = 0;
    for (int32_t id : placed)
        if (sizes[Root(parent, id)] > largest) {
            largest = sizes[Root(parent, id)];
            panorama = Root(parent, id);
        }
    for (int32_t id : placed)
        if (Root(parent, id) != panorama) problems.push_back({CmvAlignmentProblem::kNotConnected, id, matched(id)});

    std::map<int32_t, CqdDisto1Camera> cameras;
    for (int32_t id : placed) {
        CqdCameraParameters record;
        mosaic.FindShotCamera(id)->GetParameters(record, -1);
        cameras[id] = record.ToDisto1Camera();
    }
    for (const CmvLinkJudgement& link : JudgeLinks(mosaic, points).links)
        if (link.misaligned && Root(parent, link.a) == panorama)
            problems.push_back({CmvAlignmentProblem::kMisaligned, link.a, link.b, link.solved, link.alone});

    // Pairs of the panorama that the linking left unlinked although a close match of theirs says
    // the cameras lay them apart.
    if (disagreeing)
        for (const auto& [pair, pixels] : *disagreeing) {
            if (!parent.count(pair.first) || !parent.count(pair.second)) continue;
            if (Root(parent, pair.first) != panorama || Root(parent, pair.second) != panorama) continue;
            if (mosaic.AreShotsLinked(pair.first, pair.second) || mosaic.AreShotsLinked(pair.second, pair.first))
                continue;
            problems.push_back({CmvAlignmentProblem::kDisagreeing, pair.first, pair.second, pixels});
        }

    if (!placed.empty() && startFocal > 0) {
        const double focal = mosaic.FindShotCamera(placed.front())->GetFirstFocal();
        if (!(std::fabs(focal / startFocal - 1) <= kMaxFocalChange))
            problems.push_back({CmvAlignmentProblem::kFocalOff, 0, 0, focal, startFocal});
    }
    return problems;
}

std::set<int32_t> ProblemShots(const std::vector<CmvAlignmentProblem>& problems) {
    std::set<int32_t> shots;
    for (const CmvAlignmentProblem& p : problems) {
        if (p.shot) shots.insert(p.shot);
        if (p.other) shots.insert(p.other);
    }
    return shots;
}

bool LinkDisagreement(CqdMosaic& mosaic, const ShotPointMap& points, int32_t a, int32_t b, double& solved,
                      double& alone, double* core) {
    LinkRays pair;
    CqdMatrix33 turn;
    if (!pair.Read(mosaic, points, a, b) || pair.raysA.size() < 4 ||
        !AlignRaysByQuaternion(pair.raysA, pair.raysB, turn))
        return false;
    solved = Quantile(SharedPointDistances(pair.ca, *pair.pa, pair.cb, *pair.pb), 0.5);
    std::vector<double> d = pair.DistancesTurnedBy(turn);
    alone = Quantile(d, 0.5);
    if (!std::isfinite(solved) || !std::isfinite(alone)) return false;
    if (!core) return true;
    // The core: the turn fitted again to the better half of the points, each judged by its worse
    // way, three times over; then how closely the best quarter of all the points lies on it.
    for (int round = 0; round < 3; ++round) {
        std::vector<double> worse(pair.raysA.size());
        for (size_t i = 0; i < pair.raysA.size(); ++i) worse[i] = std::max(d[2 * i], d[2 * i + 1]);
        const double cut = Quantile(worse, 0.5);
        std::vector<CqdVect3<double>> betterA, betterB;
        for (size_t i = 0; i < pair.raysA.size(); ++i)
            if (worse[i] <= cut) {
                betterA.push_back(pair.raysA[i]);
                betterB.push_back(pair.raysB[i]);
            }
        if (betterA.size() < 4 || !AlignRaysByQuaternion(betterA, betterB, turn)) break;
        d = pair.DistancesTurnedBy(turn);
    }
    *core = Quantile(d, 0.25);
    return std::isfinite(*core);
}

bool DensestTurnDistances(CqdMosaic& mosaic, const ShotPointMap& points, int32_t a, int32_t b, double& core,
                          std::map<int32_t, double>& distances) {
    LinkRays pair;
    CqdMatrix33 densest;
    if (!pair.Read(mosaic, points, a, b) || !DensestQuarterTurn(pair.raysA, pair.raysB, densest)) return false;
    const std::vector<double> d = pair.DistancesTurnedBy(densest);
    core = Quantile(d, 0.25);
    distances.clear();
    for (size_t i = 0; i < pair.ids.size(); ++i) distances[pair.ids[i]] = std::max(d[2 * i], d[2 * i + 1]);
    return std::isfinite(core);
}

bool DensestCore(CqdMosaic& mosaic, const ShotPointMap& points, int32_t a, int32_t b, double pixels, double& core,
                 std::set<int32_t>& off) {
    std::map<int32_t, double> distances;
    if (!DensestTurnDistances(mosaic, points, a, b, core, distances)) return false;
    off.clear();
    for (const auto& [id, distance] : distances)
        if (!(distance <= pixels)) off.insert(id);
    return true;
}

bool WorstLinkedPair(CqdMosaic& mosaic, const ShotPointMap& points, int32_t& a, int32_t& b, double& pixels) {
    bool found = false;
    std::vector<int32_t> ids;
    for (CqdMosaicIterator it(mosaic); !it.IsDone(); it.Next()) ids.push_back(it.GetShotId());
    for (size_t i = 0; i < ids.size(); ++i)
        for (size_t j = i + 1; j < ids.size(); ++j) {
            CqdDisto1Camera ca, cb;
            if (!mosaic.AreShotsLinked(ids[i], ids[j]) || !FirstFrameCamera(mosaic, ids[i], ca) ||
                !FirstFrameCamera(mosaic, ids[j], cb))
                continue;
            const double p90 = Quantile(
                SharedPointDistances(ca, SharedPointsOf(points, ids[i]), cb, SharedPointsOf(points, ids[j])), 0.9);
            if (p90 < 0 || !std::isfinite(p90) || (found && p90 <= pixels)) continue;
            found = true;
            a = ids[i];
            b = ids[j];
            pixels = p90;
        }
    return found;
}

bool CmvLinkJudgements::StandsOut(double solved, double alone, double longerSide) const {
    return StandsOutOfItsOwnTurn(solved, alone) && !(solved <= kLinkPictureShare * longerSide);
}

bool CmvLinkJudgements::StandsOutOfItsOwnTurn(double solved, double alone) const {
    return !(solved <= kLinkShare * alone + kLinkFloor) &&
           !(solved - alone <= typicalExcess + kLinkSpreads * excessSpread);
}

CmvLinkJudgements JudgeLinks(CqdMosaic& mosaic, const ShotPointMap& points) {
    std::vector<int32_t> ids;
    for (CqdMosaicIterator it(mosaic); !it.IsDone(); it.Next())
        if (mosaic.GetShotStitchIndex(it.GetShotId()) != 0) ids.push_back(it.GetShotId());
    std::vector<CmvLinkJudgement> links;
    for (size_t i = 0; i < ids.size(); ++i)
        for (size_t j = i + 1; j < ids.size(); ++j) {
            const int32_t a = ids[i], b = ids[j];
            CqdDisto1Camera ca, cb;
            if ((!mosaic.AreShotsLinked(a, b) && !mosaic.AreShotsLinked(b, a)) || !FirstFrameCamera(mosaic, a, ca) ||
                !FirstFrameCamera(mosaic, b, cb))
                continue;
            // A pair without shared points has nothing to judge it by; a NaN error fails.
            const std::vector<double> distances =
                SharedPointDistances(ca, SharedPointsOf(points, a), cb, SharedPointsOf(points, b));
            if (distances.empty()) continue;
            CmvLinkJudgement link;
            link.a = a;
            link.b = b;
            link.solved = Quantile(distances, 0.5);
            double solved = 0;
            if (!LinkDisagreement(mosaic, points, a, b, solved, link.alone)) link.alone = 0;
            links.push_back(link);
        }
    // The excess each link shows beyond what its pair alone could, and how far that stands out.
    std::vector<double> excess;
    for (const CmvLinkJudgement& link : links)
        if (std::isfinite(link.solved)) excess.push_back(link.solved - link.alone);
    CmvLinkJudgements judgements;
    if (!excess.empty()) {
        judgements.typicalExcess = Quantile(excess, 0.5);
        std::vector<double> deviations;
        for (double e : excess) deviations.push_back(std::fabs(e - judgements.typicalExcess));
        judgements.excessSpread = 1.4826 * Quantile(deviations, 0.5);
    }
    for (CmvLinkJudgement& link : links) {
        const CqdVect2<double> sizeA = mosaic.GetShotSize(link.a), sizeB = mosaic.GetShotSize(link.b);
        link.misaligned = judgements.StandsOut(link.solved, link.alone, std::max({sizeA.x, sizeA.y, sizeB.x, sizeB.y}));
    }
    judgements.links = std::move(links);
    return judgements;
}

double MedianSharedPointDistance(const CqdDisto1Camera& cameraA, const std::map<int32_t, CqdVect2<double>>& pointsA,
                                 const CqdDisto1Camera& cameraB, const std::map<int32_t, CqdVect2<double>>& pointsB) {
    return Quantile(SharedPointDistances(cameraA, pointsA, cameraB, pointsB), 0.5);
}
