#include "stitch/CqdImageLMS.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "geometry/CqdCameraEstimation.h"
#include "geometry/CqdQuaternion.h"
#include "geometry/CqdRotation.h"
#include "geometry/mini.h"

namespace {

constexpr double kUnmapped = std::numeric_limits<double>::max();

// Squared residuals of n pairs through `map` (a pair that does not map gets the largest
// double); returns how many mapped.
template <typename Map>
int SquaredResiduals(const CqdVect2<double>* first, const CqdVect2<double>* second, int n, double* out, Map&& map) {
    int mapped = 0;
    for (int j = 0; j < n; ++j) {
        CqdVect2<double> p;
        if (map(first[j], p)) {
            const double dx = p.x - second[j].x, dy = p.y - second[j].y;
            out[j] = dx * dx + dy * dy;
            ++mapped;
        } else {
            out[j] = kUnmapped;
        }
    }
    return mapped;
}

// Every k-subset of 0 ... n − 1: the largest index from n − 1 down, each smaller one from one
// below the next larger down; each subset stored ascending.
void ListSubsets(int k, int n, int* current, int level, int below, SampleSet& set) {
    if (level < 0) {
        std::copy(current, current + k, set.indices.begin() + std::ptrdiff_t(set.count) * k);
        ++set.count;
        return;
    }
    for (int i = below - 1; i >= level; --i) {
        current[level] = i;
        ListSubsets(k, n, current, level - 1, i, set);
    }
}

}  // namespace

SampleSet::SampleSet(int sampleSize, int capacity)
    : k(sampleSize), indices(size_t(std::max(0, sampleSize)) * size_t(std::max(0, capacity))) {}

int GenerateSamples(int trials, SampleSet& set, int n) {
    set.count = 0;
    const int k = set.k;
    if (k < 1 || n < k || trials < 1) return 0;
    const size_t capacity = set.indices.size() / size_t(k);

    // All subsets are listed when k!·trials reaches every partial product n(n−1)…; doubles hold
    // these products exactly while they can decide the comparison.
    double factorial = 1, product = 1;
    bool listAll = true;
    for (int j = 0; j < k; ++j) {
        factorial *= j + 1;
        product *= double(n - j);
    }
    double partial = 1;
    for (int j = 0; j < k; ++j) {
        partial *= double(n - j);
        if (j >= 1 || k == 1) listAll = listAll && factorial * trials >= partial;
    }
    if (listAll) {
        const size_t subsets = size_t(product / factorial + 0.5);
        if (set.indices.size() < subsets * size_t(k)) set.indices.resize(subsets * size_t(k));
        int current[4] = {};
        std::vector<int> scratch(static_cast<size_t>(k));
        ListSubsets(k, n, k <= 4 ? current : scratch.data(), k - 1, n, set);
        return set.count;
    }

    if (capacity < size_t(trials)) set.indices.resize(size_t(trials) * size_t(k));
    // The fit's own generator, seeded before every fit so that every fit draws the same samples.
    MiniRandom random;
    random.Srand(stitch::kLmsSeed);
    std::unordered_set<uint64_t> seen;
    seen.reserve(size_t(trials) * 2);
    std::vector<int> draw(static_cast<size_t>(k));
    // Draws that repeat a sample do not count; the bound only guards against a generator that
    // could never reach enough distinct samples.
    for (int64_t attempts = 0; set.count < trials && attempts < int64_t(trials) * 1000; ++attempts) {
        for (int j = 0; j < k; ++j) draw[size_t(j)] = random.Rand() % n;
        for (int j = 1; j < k; ++j)
            while (std::find(draw.begin(), draw.begin() + j, draw[size_t(j)]) != draw.begin() + j)
                draw[size_t(j)] = random.Rand() % n;
        std::sort(draw.begin(), draw.end());
        uint64_t key = 0;
        for (int j = 0; j < k; ++j) key = (key << 16) | uint64_t(draw[size_t(j)]);
        if (!seen.insert(key).second) continue;
        std::copy(draw.begin(), draw.end(), set.indices.begin() + std::ptrdiff_t(set.count) * k);
        ++set.count;
    }
    return set.count;
}

int CompareDoubles(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

namespace {

// The residual at `rank` of the ascending list when it lies below `bound`, else `bound` (such a
// score could not beat the best so far, so its exact value does not matter). Only the residuals
// below the bound are ranked: all of them come first in the ascending list, so the value at the
// rank is the same, and most samples are dismissed by one count. A NaN (unordered) ranks the
// whole list as it always did.
double RankedBelow(const std::vector<double>& residuals, int rank, double bound, std::vector<double>& ranked) {
    ranked.clear();
    bool unordered = false;
    for (double r : residuals) {
        if (r < bound) ranked.push_back(r);
        unordered = unordered || std::isnan(r);
    }
    if (unordered) {
        ranked = residuals;
    } else if (ranked.size() <= size_t(rank)) {
        return bound;
    }
    std::nth_element(ranked.begin(), ranked.begin() + rank, ranked.end(),
                     [](double a, double b) { return CompareDoubles(a, b) < 0; });
    return ranked[size_t(rank)];
}

}  // namespace

template <typename Model>
CqdImageLMSGeneric<Model>::CqdImageLMSGeneric(int trials, int threshold, int medianDivisor)
    : m_trials(trials), m_threshold(threshold), m_medianDivisor(std::max(1, medianDivisor)) {}

template <typename Model>
int CqdImageLMSGeneric<Model>::Residuals(const CqdVect2<double>* first, const CqdVect2<double>* second, int n,
                                         bool final, double* out) const {
    return SquaredResiduals(first, second, n, out, [this, final](const CqdVect2<double>& p, CqdVect2<double>& m) {
        return MapPoint(p, m, final);
    });
}

template <typename Model>
bool CqdImageLMSGeneric<Model>::Solve(const CqdPointMap& first, CqdPointMap& second, bool finest) {
    const int k = m_sampleSize;
    if (k > 4 || int(first.size()) < k) return false;

    // Pairs of the ids present in both maps, in ascending id order.
    std::vector<CqdVect2<double>> p, q;
    std::vector<int> ids;
    auto a = first.begin();
    auto b = second.cbegin();
    while (a != first.end() && b != second.cend()) {
        if (a->first < b->first) {
            ++a;
        } else if (b->first < a->first) {
            ++b;
        } else {
            p.push_back(a->second);
            q.push_back(b->second);
            ids.push_back(a->first);
            ++a;
            ++b;
        }
    }
    const int n = int(p.size());
    SampleSet set(k, m_trials);
    GenerateSamples(m_trials, set, n);

    std::vector<double> residuals(static_cast<size_t>(n)), ranked;
    ranked.reserve(static_cast<size_t>(n));
    // The score is the residual at this rank of the ascending list; nth_element finds the same
    // value as a full sort.
    const int rank = std::min(n / m_medianDivisor, n - 1);
    double best = kUnmapped;
    int bestSample = -1;
    CqdVect2<double> sp[4], sq[4];
    for (int s = 0; s < set.count; ++s) {
        const int* sample = set.Sample(s);
        for (int j = 0; j < k; ++j) {
            sp[j] = p[size_t(sample[j])];
            sq[j] = q[size_t(sample[j])];
        }
        if (!Fit(sp, sq, false)) continue;
        const int mapped = Residuals(p.data(), q.data(), n, false, residuals.data());
        double score = kUnmapped;
        if (mapped >= n / 2) score = RankedBelow(residuals, rank, best, ranked);
        if (score < best) {
            best = score;
            bestSample = s;
        }
    }
    if (bestSample < 0) return false;

    const int* sample = set.Sample(bestSample);
    for (int j = 0; j < k; ++j) {
        sp[j] = p[size_t(sample[j])];
        sq[j] = q[size_t(sample[j])];
    }
    Fit(sp, sq, true);
    Residuals(p.data(), q.data(), n, true, residuals.data());
    double threshold = PruneThreshold(best, n);
    if (Refine(p.data(), q.data(), residuals.data(), n, threshold)) {
        Residuals(p.data(), q.data(), n, true, residuals.data());
        threshold = PruneThreshold(RankedBelow(residuals, rank, kUnmapped, ranked), n);
    }
    if (finest)
        for (int j = 0; j < n; ++j)
            if (residuals[size_t(j)] >= threshold) second.erase(ids[size_t(j)]);
    return true;
}

template class CqdImageLMSGeneric<CqdMatrix33>;
template class CqdImageLMSGeneric<CqdDisto1Camera>;

// ---------------------------------------------------------------------------------------------
// Homography

CqdImageLMSHomog::CqdImageLMSHomog(int trials, int threshold, int medianDivisor)
    : CqdImageLMSGeneric<CqdMatrix33>(trials, threshold, medianDivisor) {
    m_sampleSize = 4;
}

bool CqdImageLMSHomog::MapPoint(const CqdVect2<double>& point, CqdVect2<double>& out, bool final) const {
    return ApplyHomography(final ? m_final : m_trial, point, out);
}

bool CqdImageLMSHomog::Fit(const CqdVect2<double>* first, const CqdVect2<double>* second, bool final) {
    const CqdVect2<double> from[4] = {first[0], first[1], first[2], first[3]};
    const CqdVect2<double> to[4] = {second[0], second[1], second[2], second[3]};
    CqdMatrix33 h;
    if (!FourPointHomography(from, to, h, stitch::kFitDegenerate)) return false;
    // h22 = 1 fixes the scale but not the sign that tells in front from behind. Points seen in
    // both pictures lie in front of both cameras, so a sample's points must share one sign of w;
    // the map is turned so that it is positive (the same map of points).
    int positive = 0;
    for (const CqdVect2<double>& p : from) positive += h(2, 0) * p.x + h(2, 1) * p.y + h(2, 2) > 0;
    if (positive != 0 && positive != 4) return false;
    if (positive == 0)
        for (auto& row : h.m)
            for (double& v : row) v = -v;
    m_trial = h;
    if (final) m_final = h;
    return true;
}

int CqdImageLMSHomog::Residuals(const CqdVect2<double>* first, const CqdVect2<double>* second, int n, bool final,
                                double* out) const {
    const CqdMatrix33& h = final ? m_final : m_trial;
    return SquaredResiduals(first, second, n, out,
                            [&h](const CqdVect2<double>& p, CqdVect2<double>& m) { return ApplyHomography(h, p, m); });
}

// ---------------------------------------------------------------------------------------------
// Camera rotation

CqdImageLMSCam::CqdImageLMSCam() : CqdImageLMSCam(stitch::kLmsTrials, stitch::kLmsThreshold, CqdDisto1Camera()) {}

CqdImageLMSCam::CqdImageLMSCam(int trials, int threshold, const CqdDisto1Camera& camera)
    : CqdImageLMSGeneric<CqdDisto1Camera>(trials, threshold, stitch::kLmsMedianDivisor),
      m_final(camera),
      m_trial(camera),
      m_reference(camera) {
    m_sampleSize = 2;
}

bool CqdImageLMSCam::MapPoint(const CqdVect2<double>& point, CqdVect2<double>& out, bool final) const {
    const CqdDisto1Camera& camera = final ? m_final : m_trial;
    const CqdMatrix33 rotation = CqdMatrix33::FromPose(camera.GetCameraToWorld()).Transpose();
    const CqdVect3<double> ray = rotation.MultiplyVector(CameraPixelToCameraRay(camera, point));
    // A ray turned behind the camera has no image; projecting it would mirror it into the picture.
    if (!(ray.z > kHomographyHorizon)) return false;
    const CqdVect2<double> pixel = camera.Project(ray);
    if (!std::isfinite(pixel.x) || !std::isfinite(pixel.y)) return false;
    out = pixel;
    return true;
}

bool CqdImageLMSCam::Fit(const CqdVect2<double>* first, const CqdVect2<double>* second, bool final) {
    const CqdVect3<double> d0 = CameraPixelToCameraRay(m_reference, first[0]);
    const CqdVect3<double> d1 = CameraPixelToCameraRay(m_reference, first[1]);
    const CqdMatrix33 rotation = CameraRotationFromPixelPairs(m_reference, second[0], second[1], d0, d1);
    m_trial = m_reference;
    m_trial.SetParameters(std::nullopt, rotation, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    if (final) m_final = m_trial;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Turn of a camera about its centre

namespace {

using Vect3 = CqdVect3<double>;

Vect3 Unit(const Vect3& v) { return v.Divide(v.Norm()); }

// The frame of two rays about their bisector: its columns are the bisector, the direction in their
// plane across it and their normal. Two frames of the same pair of rays, one in each camera, give
// the turn that splits the disagreement of their angles evenly between the two rays.
bool BisectorFrame(const Vect3& a, const Vect3& b, CqdMatrix33& frame) {
    const Vect3 normal = a.Cross(b);
    const double n = normal.Norm();
    // Rays less than a thousandth of a radian apart fix no turn about their bisector.
    if (!(n > 1e-3)) return false;
    const Vect3 e1 = Unit(Vect3(a.x + b.x, a.y + b.y, a.z + b.z));
    const Vect3 e3 = normal.Divide(n);
    const Vect3 e2 = e3.Cross(e1);
    frame = CqdMatrix33(e1.x, e2.x, e3.x, e1.y, e2.y, e3.y, e1.z, e2.z, e3.z);
    return true;
}

// The coefficients of (t² + a1·t + a0)(t² + b1·t + b0) below t⁴.
std::array<double, 4> QuarticTail(double a1, double a0, double b1, double b0) {
    return {a0 * b0, a1 * b0 + a0 * b1, a0 + b0 + a1 * b1, a1 + b1};
}

// The focal factor s that gives the rays (u1, s), (u2, s) of one picture the angle that (w1, s),
// (w2, s) make in the other: with t = s², cos² of the angles equal is a cubic in t (the quartic
// terms cancel), and the cosines must share their sign. The root in [lo, hi] nearest 1 (in ratio).
bool FocalFactorOfPairs(const CqdVect2<double>& u1, const CqdVect2<double>& u2, const CqdVect2<double>& w1,
                        const CqdVect2<double>& w2, double lo, double hi, double& factor) {
    const double pa = u1.x * u2.x + u1.y * u2.y, pb = w1.x * w2.x + w1.y * w2.y;
    const double ua = u1.x * u1.x + u1.y * u1.y, ub = u2.x * u2.x + u2.y * u2.y;
    const double wa = w1.x * w1.x + w1.y * w1.y, wb = w2.x * w2.x + w2.y * w2.y;
    // (pa + t)²(|w1|² + t)(|w2|² + t) − (pb + t)²(|u1|² + t)(|u2|² + t)
    const std::array<double, 4> l = QuarticTail(2 * pa, pa * pa, wa + wb, wa * wb);
    const std::array<double, 4> r = QuarticTail(2 * pb, pb * pb, ua + ub, ua * ub);
    auto d = [&](double t) { return ((l[3] - r[3]) * t + (l[2] - r[2])) * t * t + (l[1] - r[1]) * t + (l[0] - r[0]); };
    // The cubic has at most three roots in the range; a fine scan in log t finds each sign change.
    constexpr int kScan = 48;
    const double t0 = lo * lo, t1 = hi * hi, ratio = std::pow(t1 / t0, 1.0 / kScan);
    bool found = false;
    double best = 0, bestDistance = 0;
    double ta = t0, da = d(ta);
    for (int i = 1; i <= kScan; ++i) {
        const double tb = i == kScan ? t1 : t0 * std::pow(ratio, i);
        const double db = d(tb);
        if (da == 0 || (da < 0) != (db < 0)) {
            double x = ta, y = tb, dx = da;
            for (int k = 0; k < 50 && dx != 0; ++k) {
                const double m = 0.5 * (x + y), dm = d(m);
                if ((dm < 0) == (dx < 0)) {
                    x = m;
                    dx = dm;
                } else {
                    y = m;
                }
            }
            const double t = 0.5 * (x + y);
            if ((pa + t > 0) == (pb + t > 0)) {
                const double distance = std::fabs(std::log(t));
                if (!found || distance < bestDistance) {
                    found = true;
                    best = std::sqrt(t);
                    bestDistance = distance;
                }
            }
        }
        ta = tb;
        da = db;
    }
    if (found) factor = best;
    return found;
}

CqdVect2<double> Normalised(const CqdMatrix33& inverse, const CqdVect2<double>& p) {
    const Vect3 n = inverse.MultiplyVector({p.x, p.y, 1.0});
    return {n.x / n.z, n.y / n.z};
}

CqdMatrix33 FocalScale(double s) { return CqdMatrix33(s, 0, 0, 0, s, 0, 0, 0, 1); }

}  // namespace

CqdImageLMSRotation::CqdImageLMSRotation(const CqdMatrix33& ka, const CqdMatrix33& kb, bool freeFocal, double ceiling,
                                         int trials, int threshold)
    : CqdImageLMSGeneric<CqdMatrix33>(trials, threshold, stitch::kLmsMedianDivisor),
      m_ka(ka),
      m_kb(kb),
      m_kaInverse(ka.Inverse()),
      m_kbInverse(kb.Inverse()),
      m_freeFocal(freeFocal),
      m_ceiling(std::max(ceiling, double(threshold))),
      m_inlierThreshold(threshold) {
    m_sampleSize = 2;
    m_trialH = m_finalH = HomographyOf(m_final);
}

CqdMatrix33 CqdImageLMSRotation::HomographyOf(const Turn& turn) const {
    const CqdMatrix33 s = FocalScale(turn.factor), sInverse = FocalScale(1.0 / turn.factor);
    return Matrix33Multiply(Matrix33Multiply(Matrix33Multiply(m_kb, s), turn.rotation),
                            Matrix33Multiply(sInverse, m_kaInverse));
}

Vect3 CqdImageLMSRotation::RayA(const CqdVect2<double>& p, double s) const {
    const CqdVect2<double> n = Normalised(m_kaInverse, p);
    return Unit({n.x, n.y, s});
}

Vect3 CqdImageLMSRotation::RayB(const CqdVect2<double>& p, double s) const {
    const CqdVect2<double> n = Normalised(m_kbInverse, p);
    return Unit({n.x, n.y, s});
}

bool CqdImageLMSRotation::MapPoint(const CqdVect2<double>& point, CqdVect2<double>& out, bool final) const {
    return ApplyHomography(final ? m_finalH : m_trialH, point, out);
}

bool CqdImageLMSRotation::Fit(const CqdVect2<double>* first, const CqdVect2<double>* second, bool final) {
    double s = 1.0;
    if (m_freeFocal && !FocalFactorOfPairs(Normalised(m_kaInverse, first[0]), Normalised(m_kaInverse, first[1]),
                                           Normalised(m_kbInverse, second[0]), Normalised(m_kbInverse, second[1]),
                                           kMinFocalFactor, kMaxFocalFactor, s))
        return false;
    CqdMatrix33 frameA, frameB;
    if (!BisectorFrame(RayA(first[0], s), RayA(first[1], s), frameA) ||
        !BisectorFrame(RayB(second[0], s), RayB(second[1], s), frameB))
        return false;
    m_trial.rotation = Matrix33Multiply(frameB, frameA.Transpose());
    m_trial.factor = s;
    m_trialH = HomographyOf(m_trial);
    if (final) {
        m_final = m_trial;
        m_finalH = m_trialH;
    }
    return true;
}

int CqdImageLMSRotation::Residuals(const CqdVect2<double>* first, const CqdVect2<double>* second, int n, bool final,
                                   double* out) const {
    const CqdMatrix33& h = final ? m_finalH : m_trialH;
    return SquaredResiduals(first, second, n, out,
                            [&h](const CqdVect2<double>& p, CqdVect2<double>& m) { return ApplyHomography(h, p, m); });
}

double CqdImageLMSRotation::PruneThreshold(double bestScore, int n) {
    if (!(bestScore < kUnmapped) || n <= m_sampleSize) return m_inlierThreshold = m_threshold;
    // The median squared residual as the variance of normal errors, corrected for small sets
    // (Rousseeuw's factor), and 2.5 standard deviations from the fit as the outlier bound.
    const double correction = 1.4826 * (1.0 + 5.0 / double(n - m_sampleSize));
    const double variance = correction * correction * bestScore;
    return m_inlierThreshold = std::clamp(6.25 * variance, m_threshold, m_ceiling);
}

bool CqdImageLMSRotation::Refine(const CqdVect2<double>* first, const CqdVect2<double>* second, const double* residuals,
                                 int n, double threshold) {
    std::vector<int> kept;
    for (int j = 0; j < n; ++j)
        if (residuals[j] < threshold) kept.push_back(j);
    if (int(kept.size()) < 3) return false;
    const int unknowns = m_freeFocal ? 4 : 3;
    // Residuals of the kept pairs under the turn `base` moved by the small rotation (v0, v1, v2)
    // and the focal factor scaled by e^v3.
    auto cost = [&](const Turn& turn, std::vector<double>* out) {
        const CqdMatrix33 h = HomographyOf(turn);
        double sum = 0;
        if (out) out->clear();
        for (int j : kept) {
            CqdVect2<double> m;
            if (!ApplyHomography(h, first[j], m)) return kUnmapped;
            const double dx = m.x - second[j].x, dy = m.y - second[j].y;
            sum += dx * dx + dy * dy;
            if (out) {
                out->push_back(dx);
                out->push_back(dy);
            }
        }
        return sum;
    };
    auto moved = [&](const Turn& base, const double* v) {
        Turn t = base;
        t.rotation = Matrix33Multiply(CqdQuaternion::FromRotationVector({v[0], v[1], v[2]}).ToMatrix(), base.rotation);
        if (m_freeFocal) t.factor = std::clamp(base.factor * std::exp(v[3]), kMinFocalFactor, kMaxFocalFactor);
        return t;
    };
    Turn current = m_final;
    std::vector<double> r, rStep;
    double currentCost = cost(current, &r);
    if (!(currentCost < kUnmapped)) return false;
    double damping = 1e-3;
    bool changed = false;
    for (int iteration = 0; iteration < 10; ++iteration) {
        // Jacobian by forward differences: four parameters over a few hundred pairs.
        const size_t rows = r.size();
        std::vector<double> jacobian(rows * size_t(unknowns));
        for (int u = 0; u < unknowns; ++u) {
            double v[4] = {0, 0, 0, 0};
            v[u] = 1e-7;
            if (!(cost(moved(current, v), &rStep) < kUnmapped) || rStep.size() != rows) return changed;
            for (size_t i = 0; i < rows; ++i) jacobian[i * size_t(unknowns) + size_t(u)] = (rStep[i] - r[i]) / 1e-7;
        }
        double a[4][4] = {}, g[4] = {};
        for (size_t i = 0; i < rows; ++i)
            for (int u = 0; u < unknowns; ++u) {
                const double ju = jacobian[i * size_t(unknowns) + size_t(u)];
                g[u] -= ju * r[i];
                for (int w = 0; w < unknowns; ++w) a[u][w] += ju * jacobian[i * size_t(unknowns) + size_t(w)];
            }
        bool improved = false;
        for (int attempt = 0; attempt < 6 && !improved; ++attempt) {
            double m[4][5];
            for (int u = 0; u < unknowns; ++u) {
                for (int w = 0; w < unknowns; ++w) m[u][w] = a[u][w] + (u == w ? damping * a[u][u] + 1e-12 : 0.0);
                m[u][unknowns] = g[u];
            }
            // Gaussian elimination with partial pivoting of the damped normal equations.
            bool solvable = true;
            for (int c = 0; c < unknowns && solvable; ++c) {
                int pivot = c;
                for (int k = c + 1; k < unknowns; ++k)
                    if (std::fabs(m[k][c]) > std::fabs(m[pivot][c])) pivot = k;
                if (!(std::fabs(m[pivot][c]) > 0)) {
                    solvable = false;
                    break;
                }
                for (int w = 0; w <= unknowns; ++w) std::swap(m[c][w], m[pivot][w]);
                for (int k = c + 1; k < unknowns; ++k) {
                    const double f = m[k][c] / m[c][c];
                    for (int w = c; w <= unknowns; ++w) m[k][w] -= f * m[c][w];
                }
            }
            if (!solvable) break;
            double step[4] = {0, 0, 0, 0};
            for (int c = unknowns - 1; c >= 0; --c) {
                double v = m[c][unknowns];
                for (int w = c + 1; w < unknowns; ++w) v -= m[c][w] * step[w];
                step[c] = v / m[c][c];
            }
            const Turn candidate = moved(current, step);
            const double candidateCost = cost(candidate, &rStep);
            if (candidateCost < currentCost) {
                const double gain = currentCost - candidateCost;
                current = candidate;
                currentCost = candidateCost;
                r = rStep;
                damping = std::max(damping * 0.3, 1e-9);
                improved = changed = true;
                if (gain < 1e-9 * currentCost) iteration = 10;
            } else {
                damping *= 10;
            }
        }
        if (!improved) break;
    }
    if (changed) {
        m_final = current;
        m_finalH = HomographyOf(current);
    }
    return changed;
}
