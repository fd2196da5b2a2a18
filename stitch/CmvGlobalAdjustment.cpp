// Rotations of the shots of a stitch: the incremental estimate of a newly stitched shot, the
// global adjustment of every stitch group, the re-placement of the shots of no group, and the
// regrouping after a shot is unstitched. Only first-frame rotations (and, in AdjustGroup, focal
// lengths and distortion coefficients) change; centres and principal points stay.
#include <cmath>
#include <set>
#include <vector>

#include "geometry/CqdCamera.h"
#include "geometry/CqdQuaternion.h"
#include "geometry/mthLSAX0.h"
#include "project/CqdMosaic.h"
#include "stitch/CmvAlignmentSupport.h"
#include "stitch/CmvStitchingComputation.h"

namespace {

using Vect3 = CqdVect3<double>;
using PointMap = std::map<int32_t, CqdVect2<double>>;

// A pair of shots counts as linked for the solution only above this many shared points.
constexpr int kMinSharedPoints = 3;
// Two shots whose quaternions are nearer than this (dot product) sit on top of each other.
constexpr double kCollapseDot = 0.985;
constexpr int kCollapseLimit = 6;
// The consistency bound of a group is this many times its number of pairs.
constexpr double kConsistencyPerPair = 100.0;
// Offset of the three extra directions that fix the rotation of a re-placed shot.
constexpr double kReplaceOffset = 0.05;
constexpr double kNoAxisDistance = 9999.0;

Vect3 Cross(const Vect3& a, const Vect3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const Vect3& a, const Vect3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vect3 Normalised(const Vect3& v) {
    const double n = std::sqrt(Dot(v, v));
    return {v.x / n, v.y / n, v.z / n};
}

const PointMap* PointsOf(const ShotPointMap& points, int32_t shotId) {
    auto it = points.find(shotId);
    return it == points.end() ? nullptr : &it->second;
}

// Camera-frame rays of the points two shots share: a through camera A, b through camera B.
int SharedRays(const PointMap& pa, const CqdDisto1Camera& ca, const PointMap& pb, const CqdDisto1Camera& cb,
               std::vector<Vect3>& a, std::vector<Vect3>& b) {
    a.clear();
    b.clear();
    return ForEachSharedPoint(pa, pb, [&](const CqdVect2<double>& p, const CqdVect2<double>& q) {
        a.push_back(CameraPixelToCameraRay(ca, p));
        b.push_back(CameraPixelToCameraRay(cb, q));
    });
}

// Running weighted mean of rotations as quaternions: each one joins with the sign that agrees
// with the sum so far, since q and -q are the same rotation.
class QuaternionMean {
public:
    void Add(const CqdQuaternion& q, double weight) {
        const double sign = m_sum.Dot(q) < 0 ? -1.0 : 1.0;
        m_sum += q.Scaled(sign * weight);
        m_weight += weight;
    }
    bool Empty() const { return m_weight == 0.0; }
    CqdQuaternion Result() const {
        CqdQuaternion q = m_sum.Scaled(1.0 / m_weight);
        return q.Scaled(1.0 / q.Norm());
    }

private:
    CqdQuaternion m_sum{0, 0, 0, 0};
    double m_weight = 0.0;
};

// Pixel of a world direction, or false when the camera cannot see it.
bool WorldDirectionToPixel(const CqdDisto1Camera& camera, const Vect3& direction, CqdVect2<double>& pixel) {
    const Vect3 c = camera.GetCameraToWorldRotation().TransposeMultiplyVector(direction);
    if (!(c.z > 0)) return false;
    pixel = camera.Project(c);
    return std::isfinite(pixel.x) && std::isfinite(pixel.y);
}

// The world direction of a camera's optical axis, through its own lens model.
Vect3 OpticalAxis(const CqdDisto1Camera& camera) {
    return Normalised(CameraPixelToWorldRay(camera, camera.Project({0.0, 0.0, 1.0})));
}

CqdCameraParameters WithIntrinsics(CqdCameraParameters record, double focal, double distortion) {
    record.focal = focal;
    record.distortion = distortion;
    return record;
}

double ValueOr(const ShotValueMap& values, int32_t id, double fallback) {
    auto it = values.find(id);
    return it == values.end() ? fallback : it->second;
}

}  // namespace

bool FirstFrameCamera(CqdMosaic& mosaic, int32_t shotId, CqdDisto1Camera& out) {
    CqdCamera* camera = mosaic.FindShotCamera(shotId);
    return camera != nullptr && camera->GetDisto1Camera(out, -1);
}

CmvCameraSnapshot::CmvCameraSnapshot(CqdMosaic& mosaic) {
    for (CqdMosaicIterator it(mosaic); !it.IsDone(); it.Next()) {
        CqdCamera* camera = mosaic.FindShotCamera(it.GetShotId());
        CqdCameraParameters record;
        if (camera != nullptr && camera->GetParameters(record, -1)) m_records[it.GetShotId()] = record;
    }
}

void CmvCameraSnapshot::Restore(CqdMosaic& mosaic) const {
    for (const auto& [id, record] : m_records)
        if (CqdCamera* camera = mosaic.FindShotCamera(id)) camera->SetParameters(record, -1);
}

bool AlignRaysByQuaternion(const std::vector<Vect3>& a, const std::vector<Vect3>& b, CqdMatrix33& rotation) {
    if (a.size() < 2 || b.size() != a.size()) return false;
    bool spread = false;
    for (const Vect3& ai : a) {
        const Vect3 c = Cross(a[0], ai);
        if (Dot(c, c) > 1e-20) spread = true;
    }
    if (!spread) return false;

    // R·a = b for the unit quaternion q = (w, v) means q·a − b·q = 0, which is linear in q:
    // (v·d, −w·d + v×s) with d = b − a and s = a + b. M sums the quadratic form of all pairs.
    double m[4][4] = {};
    for (size_t i = 0; i < a.size(); ++i) {
        const Vect3 d{b[i].x - a[i].x, b[i].y - a[i].y, b[i].z - a[i].z};
        const Vect3 s{a[i].x + b[i].x, a[i].y + b[i].y, a[i].z + b[i].z};
        const Vect3 ds = Cross(d, s);
        m[0][0] += Dot(d, d);
        m[0][1] += ds.x;
        m[0][2] += ds.y;
        m[0][3] += ds.z;
        m[1][1] += s.y * s.y + s.z * s.z + d.x * d.x;
        m[2][2] += s.x * s.x + s.z * s.z + d.y * d.y;
        m[3][3] += s.x * s.x + s.y * s.y + d.z * d.z;
        m[1][2] += d.x * d.y - s.x * s.y;
        m[1][3] += d.x * d.z - s.x * s.z;
        m[2][3] += d.y * d.z - s.y * s.z;
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < i; ++j) m[i][j] = m[j][i];

    double q[4] = {};
    MthVector x = mthVectWrapArray(q, 4);
    if (mthSolveAxEqualsZero(mthMatWrapCArray(&m[0][0], 4, 4), &x, 1) < 0) return false;
    const CqdQuaternion quaternion(q[1], q[2], q[3], q[0]);
    const double norm = quaternion.Norm();
    if (!(norm > 0)) return false;
    rotation = quaternion.Scaled(1.0 / norm).ToMatrix();
    return true;
}

bool CmvStitchingComputationBasic::EstimateRotations(CqdMosaic& mosaic, int32_t shotId, const ShotPointMap& points) {
    CqdDisto1Camera cs;
    const PointMap* ps = PointsOf(points, shotId);
    CqdCamera* target = mosaic.FindShotCamera(shotId);
    if (ps == nullptr || target == nullptr || !FirstFrameCamera(mosaic, shotId, cs)) return false;

    QuaternionMean mean;
    std::vector<Vect3> a, b;
    for (CqdMosaicIterator it(mosaic); !it.IsDone(); it.Next()) {
        const int32_t i = it.GetShotId();
        CqdDisto1Camera ci;
        const PointMap* pi = PointsOf(points, i);
        if (i == shotId || pi == nullptr || !mosaic.AreShotsLinked(i, shotId) || !FirstFrameCamera(mosaic, i, ci))
            continue;
        const int shared = SharedRays(*pi, ci, *ps, cs, a, b);
        if (shared <= kMinSharedPoints) continue;
        CqdMatrix33 relative;
        if (!AlignRaysByQuaternion(a, b, relative)) relative = CqdMatrix33();
        const CqdMatrix33 candidate = Matrix33Multiply(relative, CqdMatrix33::FromPose(ci.GetPose()));
        mean.Add(CqdQuaternion::FromMatrix(candidate), shared);
    }
    if (mean.Empty()) return false;
    target->SetRotation(mean.Result().ToMatrix(), -1);
    return true;
}

bool CmvStitchingComputationBasic::AdjustGroup(CqdMosaic& mosaic, const ShotValueMap& focals,
                                               const ShotValueMap& distortions, const ShotPointMap& points) {
    // A rejected solution must leave nothing half changed: rotations of the groups already
    // solved and of re-placed shots go back too, not only the intrinsics.
    const CmvCameraSnapshot before(mosaic);
    // Sets each listed shot's value and answers the values it replaced.
    auto exchange = [&mosaic](const ShotValueMap& values, bool (CqdCamera::*get)(double&, int32_t),
                              bool (CqdCamera::*set)(double, int32_t)) {
        ShotValueMap old;
        for (const auto& [id, value] : values) {
            CqdCamera* camera = mosaic.FindShotCamera(id);
            if (camera == nullptr || !(camera->*get)(old[id], -1)) {
                old.erase(id);
                continue;
            }
            (camera->*set)(value, -1);
        }
        return old;
    };
    const ShotValueMap oldFocals = exchange(focals, &CqdCamera::GetFocal, &CqdCamera::SetFocal);
    const ShotValueMap oldDistortions = exchange(distortions, &CqdCamera::GetDistortion, &CqdCamera::SetDistortion);
    const bool result = AdjustGroups(mosaic, oldFocals, oldDistortions, points);
    if (!result) before.Restore(mosaic);
    return result;
}

bool CmvStitchingComputationBasic::AdjustGroups(CqdMosaic& mosaic, const ShotValueMap& oldFocals,
                                                const ShotValueMap& oldDistortions, const ShotPointMap& points) {
    std::set<int32_t> indices;
    mosaic.CollectStitchIndices(indices);
    if (indices.empty()) return false;

    bool result = true;
    std::set<int32_t> adjusted;
    for (int32_t index : indices) {
        if (index == 0) continue;
        std::vector<int32_t> group;
        for (CqdMosaicIterator it(mosaic); !it.IsDone(); it.Next())
            if (mosaic.GetShotStitchIndex(it.GetShotId()) == index) group.push_back(it.GetShotId());
        CqdMatrix33 reference;
        if (CqdCamera* camera = mosaic.FindShotCamera(group.front())) camera->GetRotation(reference, -1);
        adjusted.insert(group.begin(), group.end());
        result = SolveGroupRotations(mosaic, group, reference, points) && result;
    }

    for (CqdMosaicIterator it(mosaic); !it.IsDone(); it.Next()) {
        const int32_t x = it.GetShotId();
        CqdCamera* cameraX = mosaic.FindShotCamera(x);
        CqdCameraParameters recordX;
        if (mosaic.GetShotStitchIndex(x) != 0 || cameraX == nullptr || !cameraX->GetParameters(recordX, -1)) continue;
        const double oldFocal = ValueOr(oldFocals, x, recordX.focal);
        const double oldDistortion = ValueOr(oldDistortions, x, recordX.distortion);
        const CqdDisto1Camera newX = recordX.ToDisto1Camera();
        const CqdDisto1Camera oldX = WithIntrinsics(recordX, oldFocal, oldDistortion).ToDisto1Camera();
        const Vect3 axisX = OpticalAxis(oldX);

        // The adjusted shot looking nearest to X, its axis seen through X's old lens.
        double best = kNoAxisDistance;
        int32_t nearest = -1;
        CqdCameraParameters recordNearest;
        for (int32_t y : adjusted) {
            CqdCamera* cameraY = mosaic.FindShotCamera(y);
            CqdCameraParameters recordY;
            if (y == x || cameraY == nullptr || !cameraY->GetParameters(recordY, -1)) continue;
            const Vect3 axisY = OpticalAxis(WithIntrinsics(recordY, oldFocal, oldDistortion).ToDisto1Camera());
            const Vect3 diff{axisX.x - axisY.x, axisX.y - axisY.y, axisX.z - axisY.z};
            const double distance = std::sqrt(Dot(diff, diff));
            if (distance < best) {
                best = distance;
                nearest = y;
                recordNearest = recordY;
            }
        }
        if (nearest < 0) continue;

        // Four directions between the two axes, seen by X and by Y through X's old lens, must
        // keep their rays once X has its new lens: X keeps its place beside Y.
        const CqdDisto1Camera currentY = recordNearest.ToDisto1Camera();
        const CqdDisto1Camera oldLensY = WithIntrinsics(recordNearest, oldFocal, oldDistortion).ToDisto1Camera();
        const Vect3 axisY = OpticalAxis(oldLensY);
        const Vect3 q = Normalised({axisX.x + axisY.x, axisX.y + axisY.y, axisX.z + axisY.z});
        const Vect3 directions[4] = {q, Normalised({q.x + kReplaceOffset, q.y, q.z}),
                                     Normalised({q.x, q.y + kReplaceOffset, q.z}),
                                     Normalised({q.x, q.y, q.z + kReplaceOffset})};
        std::vector<Vect3> a, b;
        for (const Vect3& d : directions) {
            CqdVect2<double> pixelX, pixelY;
            if (!WorldDirectionToPixel(oldX, d, pixelX) || !WorldDirectionToPixel(oldLensY, d, pixelY)) continue;
            b.push_back(CameraPixelToCameraRay(newX, pixelX));
            a.push_back(CameraPixelToCameraRay(currentY, pixelY));
        }
        CqdMatrix33 relative;
        if (!AlignRaysByQuaternion(a, b, relative)) continue;
        cameraX->SetRotation(Matrix33Multiply(relative, recordNearest.rotation), -1);
        adjusted.insert(x);
    }
    return result;
}

bool CmvStitchingComputationBasic::SolveGroupRotations(CqdMosaic& mosaic, const std::vector<int32_t>& group,
                                                       const CqdMatrix33& reference, const ShotPointMap& points) {
    const int n = int(group.size());
    if (n == 0) return true;
    auto at = [n](int i, int k) { return size_t(i) * n + k; };

    std::vector<CqdDisto1Camera> cameras(n);
    std::vector<bool> hasCamera(n);
    for (int i = 0; i < n; ++i) hasCamera[i] = FirstFrameCamera(mosaic, group[i], cameras[i]);

    // Pairwise relations: R[s][k] maps s's camera frame onto k's.
    std::vector<int> w(size_t(n) * n, 0);
    std::vector<CqdMatrix33> relative(size_t(n) * n);
    std::vector<Vect3> a, b;
    for (int s = 0; s < n; ++s) {
        const PointMap* ps = PointsOf(points, group[s]);
        if (ps == nullptr || !hasCamera[s]) continue;
        for (int k = s + 1; k < n; ++k) {
            const PointMap* pk = PointsOf(points, group[k]);
            if (pk == nullptr || !hasCamera[k] || !mosaic.AreShotsLinked(group[s], group[k])) continue;
            const int shared = SharedRays(*ps, cameras[s], *pk, cameras[k], a, b);
            if (shared <= kMinSharedPoints) continue;
            w[at(s, k)] = w[at(k, s)] = shared;
            CqdMatrix33 r;
            if (!AlignRaysByQuaternion(a, b, r)) r = CqdMatrix33();
            relative[at(s, k)] = r;
            relative[at(k, s)] = r.Transpose();
        }
    }

    // Hop counts (n stands for no path), shortest by Floyd-Warshall.
    std::vector<int> hops(size_t(n) * n);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) hops[at(i, k)] = i == k ? 0 : w[at(i, k)] > kMinSharedPoints ? 1 : n;
    for (int p = 0; p < n; ++p)
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < n; ++k)
                if (hops[at(i, p)] + hops[at(p, k)] < hops[at(i, k)]) hops[at(i, k)] = hops[at(i, p)] + hops[at(p, k)];

    // From every root, place the shots in hop order, each from its placed neighbours.
    std::vector<CqdMatrix33> placedRotation(size_t(n) * n);
    std::vector<char> placed(n);
    for (int r = 0; r < n; ++r) {
        std::fill(placed.begin(), placed.end(), 0);
        placed[r] = 1;
        for (int step = 1; step < n; ++step) {
            int x = -1;
            for (int c = 0; c < n; ++c)
                if (!placed[c] && hops[at(r, c)] < n && (x < 0 || hops[at(r, c)] < hops[at(r, x)])) x = c;
            if (x < 0) break;
            QuaternionMean mean;
            for (int m = 0; m < n; ++m)
                if (placed[m] && w[at(x, m)] > 0)
                    mean.Add(CqdQuaternion::FromMatrix(Matrix33Multiply(relative[at(m, x)], placedRotation[at(r, m)])),
                             w[at(x, m)]);
            placed[x] = 1;
            if (!mean.Empty()) placedRotation[at(r, x)] = mean.Result().ToMatrix();
        }
    }

    // Consensus of the roots: each shot relative to the reference shot.
    std::vector<CqdQuaternion> consensus(n);
    for (int k = 0; k < n; ++k) {
        QuaternionMean mean;
        for (int r = 0; r < n; ++r)
            mean.Add(CqdQuaternion::FromMatrix(
                         Matrix33Multiply(placedRotation[at(r, k)], placedRotation[at(r, 0)].Transpose())),
                     1.0);
        consensus[k] = mean.Result();
    }
    std::vector<CqdMatrix33> solved(n);
    for (int k = 0; k < n; ++k) solved[k] = consensus[k].ToMatrix();

    // How far the solution is from each pair's own alignment, in pixels of the first shot.
    int pairs = 0;
    double errorSum = 0.0;
    for (int s = 0; s < n; ++s)
        for (int k = s + 1; k < n; ++k) {
            if (w[at(s, k)] == 0) continue;
            const CqdMatrix33 e =
                Matrix33Multiply(Matrix33Multiply(relative[at(s, k)], solved[s]), solved[k].Transpose());
            const Vect3 ez{e(0, 2), e(1, 2), e(2, 2) - 1.0};
            errorSum += std::sqrt(Dot(ez, ez)) * cameras[s].GetIntrinsics().m[0][0];
            ++pairs;
        }

    int collapsed = 0;
    for (int k = 1; k < n; ++k)
        if (consensus[k].Dot(consensus[0]) > kCollapseDot) ++collapsed;
    const int limit = n - 3 > kCollapseLimit - 1 ? n - 3 : kCollapseLimit;
    const bool consistent = pairs > 0 && kConsistencyPerPair * pairs >= errorSum / pairs;
    if (collapsed > limit && !consistent) return false;

    for (int k = 0; k < n; ++k)
        if (CqdCamera* camera = mosaic.FindShotCamera(group[k]))
            camera->SetRotation(Matrix33Multiply(solved[k], reference), -1);
    return true;
}

bool CmvStitchingComputationBasic::RegroupStitch(CqdMosaic& mosaic, int32_t shotId) {
    if (!mosaic.HasShot(shotId)) return false;
    const int32_t index = mosaic.GetShotStitchIndex(shotId);
    if (index <= 0) return false;

    std::vector<int32_t> ids;
    for (CqdMosaicIterator it(mosaic); !it.IsDone(); it.Next()) {
        ids.push_back(it.GetShotId());
        mosaic.UnlinkShots(shotId, it.GetShotId());
    }
    const size_t n = ids.size();
    std::vector<char> reach(n * n);
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < n; ++k) reach[i * n + k] = i == k || mosaic.AreShotsLinked(ids[i], ids[k]);
    for (size_t p = 0; p < n; ++p)
        for (size_t i = 0; i < n; ++i)
            if (reach[i * n + p])
                for (size_t k = 0; k < n; ++k)
                    if (reach[p * n + k]) reach[i * n + k] = 1;

    std::set<size_t> members;
    for (size_t i = 0; i < n; ++i)
        if (ids[i] != shotId && mosaic.GetShotStitchIndex(ids[i]) == index) members.insert(i);
    bool first = true;
    while (!members.empty()) {
        const size_t r = *members.begin();
        std::set<int32_t> used;
        const int32_t newIndex = first ? index : mosaic.CollectStitchIndices(used);
        first = false;
        members.erase(r);
        for (size_t k = 0; k < n; ++k)
            if (reach[r * n + k]) {
                mosaic.SetShotStitchIndex(ids[k], newIndex);
                members.erase(k);
            }
    }
    mosaic.SetShotStitchIndex(shotId, 0);
    return true;
}
