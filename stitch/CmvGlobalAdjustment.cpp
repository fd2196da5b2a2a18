// Rotations of the shots of a stitch: the incremental estimate of a newly stitched shot, the
// global adjustment of every stitch group, the re-placement of the shots of no group, and the
// regrouping after a shot is unstitched. Only first-frame rotations (and, in AdjustGroup, focal
// lengths and distortion coefficients) change; centres and principal points stay.
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "core/CqdParallel.h"
#include "geometry/CqdCamera.h"
#include "geometry/CqdQuaternion.h"
#include "geometry/mthLSAX0.h"
#include "project/CqdMosaic.h"
#include "stitch/CmvAlignmentCheck.h"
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

// The camera rays of the points one linked pair shares, and the pair's focal length (pixels).
struct PairRays {
    int s = 0, k = 0;
    double focal = 0;
    std::vector<Vect3> a, b;
};

// Solves the symmetric positive definite system m·x = v in place (Cholesky), reading m's lower
// triangle alone; false when m is not positive definite.
bool SolveSymmetric(std::vector<double>& m, std::vector<double>& v, int n) {
    auto at = [n](int i, int j) { return size_t(i) * size_t(n) + size_t(j); };
    for (int j = 0; j < n; ++j) {
        double d = m[at(j, j)];
        for (int k = 0; k < j; ++k) d -= m[at(j, k)] * m[at(j, k)];
        if (!(d > 0)) return false;
        m[at(j, j)] = std::sqrt(d);
        for (int i = j + 1; i < n; ++i) {
            double e = m[at(i, j)];
            for (int k = 0; k < j; ++k) e -= m[at(i, k)] * m[at(j, k)];
            m[at(i, j)] = e / m[at(j, j)];
        }
    }
    for (int i = 0; i < n; ++i) {
        double e = v[size_t(i)];
        for (int k = 0; k < i; ++k) e -= m[at(i, k)] * v[size_t(k)];
        v[size_t(i)] = e / m[at(i, i)];
    }
    for (int i = n - 1; i >= 0; --i) {
        double e = v[size_t(i)];
        for (int k = i + 1; k < n; ++k) e -= m[at(k, i)] * v[size_t(k)];
        v[size_t(i)] = e / m[at(i, i)];
    }
    return true;
}

// Refinement of a group's rotations by least squares over every shared point of its linked pairs.
constexpr int kRefineIterations = 20;
// Points further apart than this many times the median disagreement count with a weight that
// falls as they go (Huber's), so that near objects and mismatches pull less than the far scene...
constexpr double kRefineHuber = 2.0;
// ... and at least this many pixels.
constexpr double kRefineHuberFloor = 0.5;
// A pair whose own points fit its best turn worse than the median pair's by this factor counts as
// a whole with a weight that falls with the square of that (Cauchy's): a pair that matched near
// things (the ground a hand-held camera moved over) knows its turn only roughly, and must not pull
// the pairs of the far scene out of line.
constexpr double kRefinePairShare = 2.0;
// A pair's points weigh together as this many at most. The errors of one pair's matches are not
// independent (a near thing the camera moved past shifts them all alike), so hundreds of them know
// the pair's turn hardly better than dozens, and must not outweigh the pairs that matched the far
// scene with fewer.
constexpr double kRefinePairPoints = 60.0;

// The weight of each point of each pair (pairs in order, their points in order) for the
// disagreements `norms` (pixels): Huber's about the median point, times the pair's weight.
std::vector<double> RefinementWeights(const std::vector<PairRays>& pairs, const std::vector<double>& pairWeights,
                                      const std::vector<double>& norms) {
    const double c = std::max(kRefineHuberFloor, kRefineHuber * Quantile(norms, 0.5));
    std::vector<double> weights(norms.size());
    size_t first = 0;
    for (size_t p = 0; p < pairs.size(); ++p) {
        for (size_t i = 0; i < pairs[p].a.size(); ++i) {
            const double r = norms[first + i];
            weights[first + i] = pairWeights[p] * (r <= c ? 1.0 : c / r);
        }
        first += pairs[p].a.size();
    }
    return weights;
}

// The weight of each point of each pair: from how well the pair's own best turn lays its points
// (`alone`, pixels) against the median pair, shared among its points beyond kRefinePairPoints.
std::vector<double> PairWeights(const std::vector<PairRays>& pairs, const std::vector<double>& alone) {
    const double typical = kRefinePairShare * std::max(kRefineHuberFloor, Quantile(alone, 0.5));
    std::vector<double> weights;
    for (size_t p = 0; p < pairs.size(); ++p) {
        const double share = std::min(1.0, kRefinePairPoints / double(pairs[p].a.size()));
        weights.push_back(share / (1.0 + (alone[p] / typical) * (alone[p] / typical)));
    }
    return weights;
}

// Refines `solved` (each shot's rotation relative to the first, which stays) so that the world rays
// of the points the linked pairs share agree as well as they can: the weighted sum of their squared
// distances, in pixels, least, the weights found again from the distances after every step. The
// pairwise alignment and its consensus place every shot from its neighbours, but they average
// rotations rather than the points' disagreement, and leave the pairs of a loop pixels apart where
// one solution would fit them all.
void RefineGroupRotations(const std::vector<PairRays>& pairs, const std::vector<double>& pairWeights, int n,
                          std::vector<CqdMatrix33>& solved) {
    if (n < 2 || pairs.empty()) return;
    const int unknowns = 3 * (n - 1);
    auto residualNorms = [&](const std::vector<CqdMatrix33>& rotations) {
        std::vector<double> norms;
        for (const PairRays& pair : pairs)
            for (size_t i = 0; i < pair.a.size(); ++i) {
                const Vect3 ws = rotations[size_t(pair.s)].TransposeMultiplyVector(pair.a[i]);
                const Vect3 wk = rotations[size_t(pair.k)].TransposeMultiplyVector(pair.b[i]);
                const Vect3 d{ws.x - wk.x, ws.y - wk.y, ws.z - wk.z};
                norms.push_back(pair.focal * std::sqrt(Dot(d, d)));
            }
        return norms;
    };
    auto weightedCost = [](const std::vector<double>& norms, const std::vector<double>& weights) {
        double cost = 0;
        for (size_t i = 0; i < norms.size(); ++i) cost += weights[i] * norms[i] * norms[i];
        return cost;
    };
    std::vector<double> norms = residualNorms(solved);
    if (norms.empty()) return;
    double damping = 1e-4;
    for (int iteration = 0; iteration < kRefineIterations; ++iteration) {
        const std::vector<double> weights = RefinementWeights(pairs, pairWeights, norms);
        const double cost = weightedCost(norms, weights);
        std::vector<double> h(size_t(unknowns) * size_t(unknowns), 0.0), g(size_t(unknowns), 0.0);
        // A turn d of shot x's world frame moves its world ray w by d × w: the residual
        // f·(ws − wk) moves by −f[ws]× ds + f[wk]× dk.
        size_t point = 0;
        for (const PairRays& pair : pairs)
            for (size_t i = 0; i < pair.a.size(); ++i, ++point) {
                const Vect3 ws = solved[size_t(pair.s)].TransposeMultiplyVector(pair.a[i]);
                const Vect3 wk = solved[size_t(pair.k)].TransposeMultiplyVector(pair.b[i]);
                const double e[3] = {pair.focal * (ws.x - wk.x), pair.focal * (ws.y - wk.y),
                                     pair.focal * (ws.z - wk.z)};
                const double weight = weights[point];
                // f·[w]× with the sign of each shot's part.
                auto cross = [&pair](const Vect3& w, double sign, double(&m)[3][3]) {
                    const double f = sign * pair.focal;
                    m[0][0] = 0, m[0][1] = -f * w.z, m[0][2] = f * w.y;
                    m[1][0] = f * w.z, m[1][1] = 0, m[1][2] = -f * w.x;
                    m[2][0] = -f * w.y, m[2][1] = f * w.x, m[2][2] = 0;
                };
                double js[3][3], jk[3][3];
                cross(ws, -1, js);
                cross(wk, 1, jk);
                const int shots[2] = {pair.s, pair.k};
                const double(*jacobians[2])[3] = {js, jk};
                for (int u = 0; u < 2; ++u) {
                    if (shots[u] == 0) continue;
                    const int ru = 3 * (shots[u] - 1);
                    for (int a = 0; a < 3; ++a) {
                        double je = 0;
                        for (int r = 0; r < 3; ++r) je += jacobians[u][r][a] * e[r];
                        g[size_t(ru + a)] -= weight * je;
                        for (int v = 0; v < 2; ++v) {
                            if (shots[v] == 0) continue;
                            const int rv = 3 * (shots[v] - 1);
                            // The solver reads the lower triangle alone: the upper one stays zero.
                            if (rv > ru) continue;
                            for (int b = 0; b < (rv == ru ? a + 1 : 3); ++b) {
                                double jj = 0;
                                for (int r = 0; r < 3; ++r) jj += jacobians[u][r][a] * jacobians[v][r][b];
                                h[size_t(ru + a) * size_t(unknowns) + size_t(rv + b)] += weight * jj;
                            }
                        }
                    }
                }
            }
        bool improved = false, settled = false;
        for (int attempt = 0; attempt < 8 && !improved; ++attempt) {
            std::vector<double> m = h, step = g;
            // A shot no pair reaches has no equation: the damping's floor keeps it where it is.
            for (int i = 0; i < unknowns; ++i) {
                const size_t d = size_t(i) * size_t(unknowns) + size_t(i);
                m[d] += damping * (1 + h[d]);
            }
            if (!SolveSymmetric(m, step, unknowns)) {
                damping *= 10;
                continue;
            }
            std::vector<CqdMatrix33> moved = solved;
            for (int x = 1; x < n; ++x) {
                const Vect3 d{step[size_t(3 * (x - 1))], step[size_t(3 * (x - 1) + 1)], step[size_t(3 * (x - 1) + 2)]};
                // The world frame turned by d: w' = exp(d)·w, so R' = R·exp(d)ᵀ.
                moved[size_t(x)] =
                    Matrix33Multiply(solved[size_t(x)], CqdQuaternion::FromRotationVector(d).ToMatrix().Transpose());
            }
            std::vector<double> movedNorms = residualNorms(moved);
            const double movedCost = weightedCost(movedNorms, weights);
            if (movedCost < cost) {
                settled = cost - movedCost < 1e-9 * cost;
                solved = std::move(moved);
                norms = std::move(movedNorms);
                damping = std::max(damping * 0.1, 1e-9);
                improved = true;
            } else {
                damping *= 10;
            }
        }
        if (!improved || settled) break;
    }
}

// The median distance (pixels) between the pair's rays once `relative` turns the first onto the
// second: how well the best turn of the pair alone lays its points.
double PairAloneError(const PairRays& pair, const CqdMatrix33& relative) {
    std::vector<double> distances;
    for (size_t i = 0; i < pair.a.size(); ++i) {
        const Vect3 t = relative.MultiplyVector(pair.a[i]);
        const Vect3 d{t.x - pair.b[i].x, t.y - pair.b[i].y, t.z - pair.b[i].z};
        distances.push_back(pair.focal * std::sqrt(Dot(d, d)));
    }
    return distances.empty() ? 0 : Quantile(std::move(distances), 0.5);
}

// The rotations of a group placed along its best links alone: the tree that joins the shots by
// the pairs sharing most points for the least disagreement of their own (Kruskal's), walked from
// the first shot. A wrong link off the tree cannot pull the start as it pulls an average.
std::vector<CqdMatrix33> TreeRotations(const std::vector<PairRays>& pairs, const std::vector<double>& alone,
                                       const std::vector<CqdMatrix33>& relative, int n) {
    std::vector<size_t> order(pairs.size());
    for (size_t p = 0; p < order.size(); ++p) order[p] = p;
    auto strength = [&](size_t p) { return double(pairs[p].a.size()) / (1.0 + alone[p] * alone[p]); };
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return strength(x) > strength(y); });
    std::vector<int> parent(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) parent[size_t(i)] = i;
    auto root = [&parent](int i) {
        while (parent[size_t(i)] != i) i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        return i;
    };
    std::vector<std::vector<int>> tree(static_cast<size_t>(n));
    for (size_t p : order) {
        const int a = root(pairs[p].s), b = root(pairs[p].k);
        if (a == b) continue;
        parent[size_t(a)] = b;
        tree[size_t(pairs[p].s)].push_back(pairs[p].k);
        tree[size_t(pairs[p].k)].push_back(pairs[p].s);
    }
    std::vector<CqdMatrix33> placed(static_cast<size_t>(n));
    std::vector<char> seen(size_t(n), 0);
    std::vector<int> queue{0};
    seen[0] = 1;
    for (size_t q = 0; q < queue.size(); ++q) {
        const int s = queue[q];
        for (int k : tree[size_t(s)]) {
            if (seen[size_t(k)]) continue;
            seen[size_t(k)] = 1;
            // R[s][k] maps s's camera frame onto k's: k's rotation is it after s's.
            placed[size_t(k)] = Matrix33Multiply(relative[size_t(s) * size_t(n) + size_t(k)], placed[size_t(s)]);
            queue.push_back(k);
        }
    }
    return placed;
}

// How a refined solution fares: the pairs whose points it lays within kLinkShare times what the
// pair alone could, plus kLinkFloor pixels, and the sum of how far the others are beyond that.
struct SolutionFit {
    int consistent = 0;
    double excess = 0;
    bool BetterThan(const SolutionFit& other) const {
        return consistent != other.consistent ? consistent > other.consistent : excess < other.excess;
    }
};

SolutionFit FitOf(const std::vector<PairRays>& pairs, const std::vector<double>& alone,
                  const std::vector<CqdMatrix33>& solved) {
    SolutionFit fit;
    for (size_t p = 0; p < pairs.size(); ++p) {
        const CqdMatrix33 relative =
            Matrix33Multiply(solved[size_t(pairs[p].k)], solved[size_t(pairs[p].s)].Transpose());
        const double error = PairAloneError(pairs[p], relative);
        const double bound = kLinkShare * alone[p] + kLinkFloor;
        if (error <= bound)
            ++fit.consistent;
        else
            fit.excess += error - bound;
    }
    return fit;
}

// Refines the group's rotations from two starts, the consensus of every pair and the tree of the
// best pairs, and keeps the solution that more pairs agree with: from an average that a wrong
// link pulled, the reweighting may settle with a right link refused instead. The two refinements
// share nothing but what they read, and run side by side on up to `threads` threads.
void ChooseRefinedRotations(const std::vector<PairRays>& pairs, const std::vector<CqdMatrix33>& relative, int n,
                            int threads, std::vector<CqdMatrix33>& solved) {
    if (pairs.empty()) return;
    std::vector<double> alone;
    for (const PairRays& pair : pairs)
        alone.push_back(PairAloneError(pair, relative[size_t(pair.s) * size_t(n) + size_t(pair.k)]));
    std::vector<CqdMatrix33> fromTree = TreeRotations(pairs, alone, relative, n);
    const std::vector<double> weights = PairWeights(pairs, alone);
    std::vector<CqdMatrix33>* starts[2] = {&solved, &fromTree};
    CqdRunParallel(2, threads,
                   [&](int64_t i, CqdParallelContext&) { RefineGroupRotations(pairs, weights, n, *starts[i]); });
    if (FitOf(pairs, alone, fromTree).BetterThan(FitOf(pairs, alone, solved))) solved = std::move(fromTree);
}

}  // namespace

double Quantile(std::vector<double> values, double share) {
    if (values.empty()) return -1;
    const size_t k = std::min(values.size() - 1, size_t(share * double(values.size())));
    const auto at = values.begin() + std::ptrdiff_t(k);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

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
    std::vector<PairRays> pairRays;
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
            const bool aligned = AlignRaysByQuaternion(a, b, r);
            if (!aligned) r = CqdMatrix33();
            relative[at(s, k)] = r;
            relative[at(k, s)] = r.Transpose();
            // Rays that fix no rotation (all parallel) refine nothing either.
            if (!aligned) continue;
            PairRays rays;
            rays.s = s;
            rays.k = k;
            rays.focal = 0.5 * (cameras[s].GetIntrinsics().m[0][0] + cameras[k].GetIntrinsics().m[0][0]);
            rays.a = a;
            rays.b = b;
            pairRays.push_back(std::move(rays));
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

    ChooseRefinedRotations(pairRays, relative, n, m_matchThreads, solved);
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
