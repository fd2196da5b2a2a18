#include "stitch/CqdImageLMS.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "geometry/CqdCameraEstimation.h"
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
    if (finest) {
        Residuals(p.data(), q.data(), n, true, residuals.data());
        for (int j = 0; j < n; ++j)
            if (residuals[size_t(j)] >= m_threshold) second.erase(ids[size_t(j)]);
    }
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
