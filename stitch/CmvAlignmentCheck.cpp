#include "stitch/CmvAlignmentCheck.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "geometry/CqdCamera.h"
#include "geometry/CqdCameraParameters.h"
#include "geometry/CqdDisto1Camera.h"
#include "project/CqdMosaic.h"
#include "stitch/CmvWarper.h"

namespace {

// The median of the distances between the pair's shared points and where the cameras take the
// partner's: both ways, so that neither shot's lens is favoured. Infinity for a point a camera
// cannot take across (or a camera whose record is not a number), and -1 when the pair shares
// no point.
double PairError(const CqdDisto1Camera& cameraA, const std::map<int32_t, CqdVect2<double>>& pointsA,
                 const CqdDisto1Camera& cameraB, const std::map<int32_t, CqdVect2<double>>& pointsB) {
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
    for (const auto& [id, p] : pointsA) {
        auto found = pointsB.find(id);
        if (found == pointsB.end()) continue;
        across(cameraA, p, cameraB, found->second);
        across(cameraB, found->second, cameraA, p);
    }
    if (distances.empty()) return -1;
    const size_t middle = distances.size() / 2;
    std::nth_element(distances.begin(), distances.begin() + middle, distances.end());
    return distances[middle];
}

int32_t Root(std::map<int32_t, int32_t>& parent, int32_t id) {
    while (parent[id] != id) id = parent[id] = parent[parent[id]];
    return id;
}

}  // namespace

std::vector<CmvAlignmentProblem> CheckAlignment(CqdMosaic& mosaic, const ShotPointMap& points, double startFocal) {
    std::vector<CmvAlignmentProblem> problems;
    std::vector<int32_t> placed;
    for (CqdMosaicIterator it(mosaic); !it.IsDone(); it.Next()) {
        const int32_t id = it.GetShotId();
        if (mosaic.GetShotStitchIndex(id) != 0 && mosaic.FindShotCamera(id))
            placed.push_back(id);
        else
            problems.push_back({CmvAlignmentProblem::kNotPlaced, id});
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
        if (Root(parent, id) != panorama) problems.push_back({CmvAlignmentProblem::kNotConnected, id});

    std::map<int32_t, CqdDisto1Camera> cameras;
    for (int32_t id : placed) {
        CqdCameraParameters record;
        mosaic.FindShotCamera(id)->GetParameters(record, -1);
        cameras[id] = record.ToDisto1Camera();
    }
    static const std::map<int32_t, CqdVect2<double>> kNone;
    auto pointsOf = [&points](int32_t id) -> const std::map<int32_t, CqdVect2<double>>& {
        auto found = points.find(id);
        return found == points.end() ? kNone : found->second;
    };
    for (const auto& [a, b] : linked) {
        const double error = PairError(cameras[a], pointsOf(a), cameras[b], pointsOf(b));
        // A pair without shared points has nothing to judge it by; a NaN error fails.
        if (error == -1 || error <= kMaxLinkedPairError) continue;
        problems.push_back({CmvAlignmentProblem::kMisaligned, a, b, error});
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
