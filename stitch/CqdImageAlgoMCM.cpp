#include "stitch/CqdImageAlgoMCM.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "geometry/CqdCameraEstimation.h"
#include "geometry/CqdRotation.h"
#include "stitch/CqdStitchConstants.h"

namespace {

using stitch::kCellOutside;
using stitch::kCellUnset;

// Gauss-Newton steps of the offset between whole pixels, and the step below which it stops.
constexpr int kOffsetSteps = 4;
constexpr double kOffsetSettled = 1e-3;

// The levels of a matching pass in float, made once per level however often the level is matched.
struct FloatLevel {
    std::unique_ptr<CqdImageGrayF> owned;
    const CqdImageGrayF* image = nullptr;
};

// A float copy of a one-channel level (colour levels through their grey copy); the level itself
// when it is float already. Null for other layouts.
bool MakeFloatLevel(const CqdImage& level, FloatLevel& out) {
    if (level.GetType() == ImageTypeFloat) {
        out.image = &static_cast<const CqdImageGrayF&>(level);
        return true;
    }
    std::unique_ptr<CqdImage> grey;
    const CqdImage* source = &level;
    if (level.GetType() == ImageTypeRGB8) {
        grey = std::make_unique<CqdImageGray8>(level, nullptr);
    } else if (level.GetType() == ImageTypeRGB16) {
        grey = std::make_unique<CqdImageGray16>(level, nullptr);
    } else if (level.GetType() != ImageTypeGray8 && level.GetType() != ImageTypeGray16) {
        return false;
    }
    if (grey) source = grey.get();
    std::unique_ptr<CqdImageGrayF> copy = GreyToFloat(*source);
    out.image = copy.get();
    out.owned = std::move(copy);
    return true;
}

MatchStats NothingMatched(const CqdPointMap& first, CqdPointMap& second) {
    MatchStats stats;
    for (const auto& entry : first) second.erase(entry.first);
    stats.unmatched = int(first.size());
    return stats;
}

// Moves a homography and the points one pyramid level finer (factor 2) or several at once.
void ScaleToFinerLevel(CqdMatrix33& h, CqdPointMap& first, CqdPointMap& second, double factor) {
    h(0, 2) *= factor;
    h(1, 2) *= factor;
    h(2, 0) /= factor;
    h(2, 1) /= factor;
    for (auto& entry : first) entry.second = entry.second.Scaled(factor);
    for (auto& entry : second) entry.second = entry.second.Scaled(factor);
}

CqdMatrix33 FitHomography(const CqdPointMap& first, CqdPointMap& second, bool finest) {
    // A fitter that finds no model keeps its initial identity, and so does the match.
    CqdImageLMSHomog fit(stitch::kLmsTrials, stitch::kLmsThreshold, stitch::kLmsMedianDivisor);
    fit.Solve(first, second, finest);
    return fit.GetModel();
}

// The fit of a match that follows the lenses: H relates the ideal pictures, so the pairs are fitted
// and pruned there; the pruned ids leave `second`, whose positions stay those of the real picture.
CqdMatrix33 FitHomography(const CqdPointMap& first, CqdPointMap& second, bool finest, const MatchMapping& mapping) {
    if (!mapping.FollowsLenses()) return FitHomography(first, second, finest);
    CqdPointMap idealFirst, idealSecond;
    for (const auto& [id, p] : first) {
        auto q = second.find(id);
        CqdVect2<double> a, b;
        if (q == second.end() || !mapping.ToIdealFirst(p, a) || !mapping.ToIdealSecond(q->second, b)) continue;
        idealFirst[id] = a;
        idealSecond[id] = b;
    }
    const CqdMatrix33 h = FitHomography(idealFirst, idealSecond, finest);
    if (finest)
        for (auto it = second.begin(); it != second.end();)
            it = first.count(it->first) && !idealSecond.count(it->first) ? second.erase(it) : std::next(it);
    return h;
}

// Gathers the grey values of `count` pixels of one image, the pixel type dispatched once.
bool GatherLuma(const CqdImage& image, const int* columns, const int* rows, int count, double* out) {
    return VisitPixelType(image.GetType(), [&](auto tag) {
        using Pixel = typename decltype(tag)::type;
        using Traits = CqdPixelTraits<Pixel>;
        const auto& typed = static_cast<const CqdImageT<Pixel>&>(image);
        for (int k = 0; k < count; ++k) {
            const int x = columns[k], y = rows[k];
            if (x < 0 || y < 0 || x >= image.width || y >= image.height) return false;
            const Pixel& p = typed.At(x, y);
            if constexpr (Traits::kChannels == 1) {
                out[k] = double(p.v);
            } else if constexpr (Traits::kChannels == 3) {
                out[k] = 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
            } else {
                out[k] = 0;
            }
        }
        return true;
    });
}

// trunc(v + 0.5) toward zero when it lands in [0, size); false otherwise (and for NaN), tested
// before converting so that no out-of-range double is turned into an int.
bool NearestIndex(double v, int size, int& index) {
    const double shifted = v + 0.5;
    if (!(shifted > -1.0 && shifted < double(size))) return false;
    index = int(shifted);
    return true;
}

}  // namespace

namespace {

// The cache cell (x, y) of pixel (x - S, y - S) of the first picture, bilinearly between cells;
// false when a cell it needs is unsampled or outside the second picture.
bool SampleCache(const CqdImageGrayF& cache, double x, double y, double& value) {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    if (x0 < 0 || y0 < 0 || x0 + 1 >= cache.width || y0 + 1 >= cache.height) return false;
    const double fx = x - x0, fy = y - y0;
    const float c00 = cache.Row(y0)[x0].v, c10 = cache.Row(y0)[x0 + 1].v;
    const float c01 = cache.Row(y0 + 1)[x0].v, c11 = cache.Row(y0 + 1)[x0 + 1].v;
    for (float c : {c00, c10, c01, c11})
        if (c == kCellOutside || c == kCellUnset) return false;
    value = (1 - fy) * ((1 - fx) * c00 + fx * c10) + fy * ((1 - fx) * c01 + fx * c11);
    return true;
}

}  // namespace

CqdVect2<double> RefineOffset(const CqdImageGrayF& a, const CqdImageGrayF& cache, int i, int j, int windowHalf,
                              int searchRadius, int bestX, int bestY) {
    const int W = windowHalf, S = searchRadius;
    // The steps read one cell beyond the window on every side, as far as one pixel off.
    if (std::abs(bestX) > S - 2 || std::abs(bestY) > S - 2) return {0, 0};
    const int side = 2 * W + 1, n = side * side;
    std::vector<double> first(static_cast<size_t>(n), 0.0);
    double meanA = 0;
    for (int v = -W, k = 0; v <= W; ++v)
        for (int u = -W; u <= W; ++u, ++k) meanA += first[size_t(k)] = a.Row(j + v)[i + u].v;
    meanA /= n;
    std::vector<double> c(static_cast<size_t>(n)), gx(static_cast<size_t>(n)), gy(static_cast<size_t>(n));
    double dx = 0, dy = 0;
    for (int step = 0; step < kOffsetSteps; ++step) {
        double meanC = 0;
        for (int v = -W, k = 0; v <= W; ++v)
            for (int u = -W; u <= W; ++u, ++k) {
                const double x = i + bestX + u + dx + S, y = j + bestY + v + dy + S;
                double left, right, up, down;
                if (!SampleCache(cache, x, y, c[size_t(k)]) || !SampleCache(cache, x - 1, y, left) ||
                    !SampleCache(cache, x + 1, y, right) || !SampleCache(cache, x, y - 1, up) ||
                    !SampleCache(cache, x, y + 1, down))
                    return {0, 0};
                gx[size_t(k)] = (right - left) / 2;
                gy[size_t(k)] = (down - up) / 2;
                meanC += c[size_t(k)];
            }
        meanC /= n;
        // Gain and offset of the first window against the warped one.
        double cov = 0, var = 0;
        for (int k = 0; k < n; ++k) {
            cov += (first[size_t(k)] - meanA) * (c[size_t(k)] - meanC);
            var += (c[size_t(k)] - meanC) * (c[size_t(k)] - meanC);
        }
        if (!(var > 0)) return {0, 0};
        const double gain = cov / var, offset = meanA - gain * meanC;
        double mxx = 0, mxy = 0, myy = 0, bx = 0, by = 0;
        for (int k = 0; k < n; ++k) {
            const double r = first[size_t(k)] - (gain * c[size_t(k)] + offset);
            const double ex = gain * gx[size_t(k)], ey = gain * gy[size_t(k)];
            mxx += ex * ex;
            mxy += ex * ey;
            myy += ey * ey;
            bx += ex * r;
            by += ey * r;
        }
        const double det = mxx * myy - mxy * mxy;
        if (!(det > 0)) return {0, 0};
        const double stepX = (myy * bx - mxy * by) / det, stepY = (mxx * by - mxy * bx) / det;
        dx += stepX;
        dy += stepY;
        // Beyond a pixel the whole offset next to this one would have correlated better.
        if (!(std::fabs(dx) <= 1 && std::fabs(dy) <= 1)) return {0, 0};
        if (std::fabs(stepX) < kOffsetSettled && std::fabs(stepY) < kOffsetSettled) break;
    }
    return {dx, dy};
}

bool MatchMapping::ToIdeal(const MatchLens* lens, const CqdVect2<double>& p, CqdVect2<double>& out) const {
    if (!FollowsLenses()) {
        out = p;
        return true;
    }
    const auto& k = lens->intrinsics.m;
    const double fx = k[0][0] * m_scale, fy = k[1][1] * m_scale, skew = k[0][1] * m_scale;
    const double cx = k[0][2] * m_scale, cy = k[1][2] * m_scale;
    if (fx == 0 || fy == 0) return false;
    const double ny = (p.y - cy) / fy;
    const double nx = (p.x - cx - skew * ny) / fx;
    const CqdVect2<double> u = UndistortOffset(lens->distortion, {nx, ny});
    out = {fx * u.x + skew * u.y + cx, fy * u.y + cy};
    return true;
}

bool MatchMapping::FromIdeal(const MatchLens* lens, const CqdVect2<double>& p, CqdVect2<double>& out) const {
    const auto& k = lens->intrinsics.m;
    const double fx = k[0][0] * m_scale, fy = k[1][1] * m_scale, skew = k[0][1] * m_scale;
    const double cx = k[0][2] * m_scale, cy = k[1][2] * m_scale;
    if (fx == 0 || fy == 0) return false;
    const double ny = (p.y - cy) / fy;
    const double nx = (p.x - cx - skew * ny) / fx;
    CqdVect2<double> d;
    if (!DistortOffset(lens->distortion, {nx, ny}, d)) return false;
    out = {fx * d.x + skew * d.y + cx, fy * d.y + cy};
    return true;
}

bool MatchMapping::Map(const CqdVect2<double>& p, CqdVect2<double>& out) const {
    if (!FollowsLenses()) return ApplyHomography(m_h, p, out);
    CqdVect2<double> ideal, mapped;
    return ToIdeal(m_a, p, ideal) && ApplyHomography(m_h, ideal, mapped) && FromIdeal(m_b, mapped, out);
}

void ClearWarpCache(CqdImageGrayF& cache) { cache.Fill(kCellUnset); }

bool FillWarpCache(CqdImageGrayF& cache, const CqdImageGrayF& b, int x0, int y0, int x1, int y1, const CqdMatrix33& h,
                   int searchRadius) {
    return FillWarpCache(cache, b, x0, y0, x1, y1, MatchMapping(h), searchRadius);
}

bool FillWarpCache(CqdImageGrayF& cache, const CqdImageGrayF& b, int x0, int y0, int x1, int y1,
                   const MatchMapping& mapping, int searchRadius) {
    const double wb = b.width, hb = b.height;
    // The bounding box of the mapped corners decides quickly that a rectangle is out of reach; a
    // corner behind the second camera leaves no box to test, and every cell is tested instead.
    const CqdVect2<double> corners[4] = {
        {double(x0), double(y0)}, {double(x1), double(y0)}, {double(x1), double(y1)}, {double(x0), double(y1)}};
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    int mapped = 0;
    for (const CqdVect2<double>& c : corners) {
        CqdVect2<double> m;
        if (!mapping.Map(c, m)) continue;
        if (mapped++ == 0) {
            minX = maxX = m.x;
            minY = maxY = m.y;
        } else {
            minX = std::min(minX, m.x);
            maxX = std::max(maxX, m.x);
            minY = std::min(minY, m.y);
            maxY = std::max(maxY, m.y);
        }
    }
    if (mapped == 0) return true;
    if (mapped == 4 && (maxX <= 0 || maxY <= 0 || minX >= wb - 1 || minY >= hb - 1)) return true;

    for (int y = y0; y <= y1; ++y) {
        CqdGrayT<float>* cells = cache.Row(y + searchRadius) + searchRadius;
        for (int x = x0; x <= x1; ++x) {
            float& cell = cells[x].v;
            if (cell != kCellUnset) continue;
            CqdVect2<double> m;
            if (!mapping.Map({double(x), double(y)}, m) || m.x < 0 || m.y < 0 || m.x >= wb - 1 || m.y >= hb - 1) {
                cell = kCellOutside;
                continue;
            }
            const int iu = int(m.x), iv = int(m.y);
            const double fu = m.x - iu, fv = m.y - iv;
            const CqdGrayT<float>* r0 = b.Row(iv) + iu;
            const CqdGrayT<float>* r1 = b.Row(iv + 1) + iu;
            cell = float(((1 - fu) * r0[0].v + fu * r0[1].v) * (1 - fv) + fv * ((1 - fu) * r1[0].v + fu * r1[1].v));
        }
    }
    return false;
}

double SearchBestCorrelation(const CqdVect2<double>& p, const CqdMatrix33& h, const CqdImageGrayF& a,
                             const CqdImageGrayF& b, CqdVect2<double>& out, CqdImageGrayF& cache,
                             const MatchParams& params) {
    return SearchBestCorrelation(p, MatchMapping(h), a, b, out, cache, params);
}

double SearchBestCorrelation(const CqdVect2<double>& p, const MatchMapping& mapping, const CqdImageGrayF& a,
                             const CqdImageGrayF& b, CqdVect2<double>& out, CqdImageGrayF& cache,
                             const MatchParams& params) {
    const int S = params.searchRadius, W = params.windowHalf;
    if (!(std::fabs(p.x) < 1e9 && std::fabs(p.y) < 1e9)) return stitch::kMatchFailed;
    const int i = int(p.x), j = int(p.y);
    if (i - W < 0 || j - W < 0 || i + W >= a.width || j + W >= a.height) return stitch::kMatchFailed;
    if (FillWarpCache(cache, b, i - W - S, j - W - S, i + W + S, j + W + S, mapping, S)) return stitch::kMatchFailed;

    const int side = 2 * W + 1;
    const double n = double(side) * side;
    double sumA = 0;
    for (int y = j - W; y <= j + W; ++y) {
        const CqdGrayT<float>* row = a.Row(y);
        for (int x = i - W; x <= i + W; ++x) sumA += row[x].v;
    }
    const double meanA = sumA / n;
    double va = 0;
    for (int y = j - W; y <= j + W; ++y) {
        const CqdGrayT<float>* row = a.Row(y);
        for (int x = i - W; x <= i + W; ++x) va += (row[x].v - meanA) * (row[x].v - meanA);
    }
    // A flat first window correlates with nothing; a spread of 1 keeps the quotient defined.
    if (va == 0) va = 1;
    const double rootA = std::sqrt(va);

    // The correlation of the first window with the warped window centred on (i + dx, j + dy);
    // false where a cell of that window maps outside the second picture or the window is flat.
    auto correlationAt = [&](int dx, int dy, double& correlation) {
        double sumB = 0;
        for (int y = j + dy - W; y <= j + dy + W; ++y) {
            const CqdGrayT<float>* cells = cache.Row(y + S) + S;
            for (int x = i + dx - W; x <= i + dx + W; ++x) {
                if (cells[x].v == kCellOutside) return false;
                sumB += cells[x].v;
            }
        }
        const double meanB = sumB / n;
        double vb = 0, c = 0;
        for (int y = -W; y <= W; ++y) {
            const CqdGrayT<float>* cells = cache.Row(j + dy + y + S) + S + i + dx;
            const CqdGrayT<float>* row = a.Row(j + y) + i;
            for (int x = -W; x <= W; ++x) {
                const double db = cells[x].v - meanB;
                vb += db * db;
                c += (row[x].v - meanA) * db;
            }
        }
        if (vb == 0) return false;
        correlation = c / (rootA * std::sqrt(vb));
        return true;
    };

    double best = params.threshold;
    int bestX = 0, bestY = 0;
    bool found = false;
    for (int dy = -S; dy <= S; ++dy) {
        for (int dx = -S; dx <= S; ++dx) {
            double correlation;
            if (correlationAt(dx, dy, correlation) && correlation > best) {
                best = correlation;
                bestX = dx;
                bestY = dy;
                found = true;
            }
        }
    }
    if (!found) {
        out = {double(i), double(j)};
        return stitch::kMatchFailed;
    }
    // The offset between whole pixels: the shift of the warped window that best explains the
    // first window up to gain and offset, by Gauss-Newton steps from the best whole offset (the
    // window and its gradient sampled bilinearly from the cache). Whole offsets alone snap every
    // match to the pixel grid of the warped picture, half a pixel off on average, which biases
    // what is fitted to the matches; an exact match stays exactly where it is.
    const CqdVect2<double> sub = RefineOffset(a, cache, i, j, W, S, bestX, bestY);
    const double subX = sub.x, subY = sub.y;
    // The point moves by the offset found and keeps its fraction: pairing it with the place of its
    // truncated pixel would shift every match by up to a pixel and bias the fitted homography.
    if (mapping.Map({p.x + bestX + subX, p.y + bestY + subY}, out)) return best;
    out = {double(i), double(j)};
    return stitch::kMatchFailed;
}

MatchStats MatchPointsFloat(const CqdPointMap& first, const CqdMatrix33& h, const CqdImageGrayF& a,
                            const CqdImageGrayF& b, const MatchParams& params, CqdPointMap& second) {
    return MatchPointsFloat(first, MatchMapping(h), a, b, params, second);
}

MatchStats MatchPointsFloat(const CqdPointMap& first, const MatchMapping& mapping, const CqdImageGrayF& a,
                            const CqdImageGrayF& b, const MatchParams& params, CqdPointMap& second) {
    const int S = std::max(0, params.searchRadius);
    std::unique_ptr<CqdImageGrayF> cache;
    try {
        const int64_t cw = int64_t(a.width) + 2 * int64_t(S), ch = int64_t(a.height) + 2 * int64_t(S);
        if (cw > INT32_MAX || ch > INT32_MAX) throw std::bad_alloc();
        cache = std::make_unique<CqdImageGrayF>(int(cw), int(ch));
    } catch (const std::bad_alloc&) {
        return NothingMatched(first, second);
    }
    ClearWarpCache(*cache);
    MatchParams used = params;
    used.searchRadius = S;
    MatchStats stats;
    double sum = 0;
    for (const auto& [id, point] : first) {
        CqdVect2<double>& match = second[id];
        const double score = SearchBestCorrelation(point, mapping, a, b, match, *cache, used);
        if (score != stitch::kMatchFailed) {
            ++stats.matched;
            sum += score;
        } else {
            ++stats.unmatched;
            second.erase(id);
        }
    }
    stats.mean = stats.matched > 0 ? float(sum / stats.matched) : float(stitch::kMatchFailed);
    return stats;
}

MatchStats MatchPoints(const CqdPointMap& first, const CqdMatrix33& h, const CqdImage& a, const CqdImage& b,
                       const MatchParams& params, CqdPointMap& second) {
    FloatLevel fa, fb;
    try {
        if (!MakeFloatLevel(a, fa) || !MakeFloatLevel(b, fb)) return NothingMatched(first, second);
    } catch (const std::bad_alloc&) {
        return NothingMatched(first, second);
    }
    return MatchPointsFloat(first, h, *fa.image, *fb.image, params, second);
}

void MeanAndVariance(const double* values, int count, double& mean, double& variance) {
    double sum = 0, squares = 0;
    for (int k = 0; k < count; ++k) {
        sum += values[k];
        squares += values[k] * values[k];
    }
    mean = count > 0 ? sum / count : 0;
    variance = count > 0 ? squares / count - mean * mean : 0;
}

bool SampleLuma(const CqdImage& image, int column, int row, double& value) {
    value = 0;
    return GatherLuma(image, &column, &row, 1, &value);
}

double FinalMatchScore(const CqdMatrix33& h, const CqdImage& a, const CqdImage& b, const CqdVect2<double>& p,
                       int halfSize) {
    return FinalMatchScore(MatchMapping(h), a, b, p, halfSize);
}

double FinalMatchScore(const MatchMapping& mapping, const CqdImage& a, const CqdImage& b, const CqdVect2<double>& p,
                       int halfSize) {
    if (halfSize < 0) return 0;
    const int side = 2 * halfSize + 1;
    const int n = side * side;
    // Windows up to the usual half-size 5 live on the stack.
    constexpr int kStack = 4 * 121;
    std::array<int, kStack> stackIndex;
    std::array<double, 2 * 121> stackValues;
    std::vector<int> heapIndex;
    std::vector<double> heapValues;
    int* index = stackIndex.data();
    double* values = stackValues.data();
    if (n > 121) {
        heapIndex.resize(size_t(4) * size_t(n));
        heapValues.resize(size_t(2) * size_t(n));
        index = heapIndex.data();
        values = heapValues.data();
    }
    int* ax = index;
    int* ay = index + n;
    int* bx = index + 2 * n;
    int* by = index + 3 * n;
    int k = 0;
    for (int dy = -halfSize; dy <= halfSize; ++dy) {
        for (int dx = -halfSize; dx <= halfSize; ++dx, ++k) {
            if (!NearestIndex(p.x + dx, a.width, ax[k]) || !NearestIndex(p.y + dy, a.height, ay[k])) return 0;
            CqdVect2<double> m;
            if (!mapping.Map({p.x + dx, p.y + dy}, m)) return 0;
            if (!NearestIndex(m.x, b.width, bx[k]) || !NearestIndex(m.y, b.height, by[k])) return 0;
        }
    }
    double* va = values;
    double* vb = values + n;
    if (!GatherLuma(a, ax, ay, n, va) || !GatherLuma(b, bx, by, n, vb)) return 0;
    double ma, sa, mb, sb;
    MeanAndVariance(va, n, ma, sa);
    MeanAndVariance(vb, n, mb, sb);
    sa = std::max(sa, stitch::kVarianceFloor);
    sb = std::max(sb, stitch::kVarianceFloor);
    const double na = std::sqrt(n * sa), nb = std::sqrt(n * sb);
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += ((va[i] - ma) / na) * ((vb[i] - mb) / nb);
    return 1 - (1 - sum) / 2;
}

double CqdImageAlgoMCM::MatchImagePyramids(CqdMatrix33& h, const GreyPyramid& a, const GreyPyramid& b,
                                           const CqdPointMap& first, CqdPointMap& second, const MatchParams* coarse,
                                           LevelCallback callback, double parameter, int mode, bool copyBack,
                                           int levels, void* user, MatchOptions* options) {
    constexpr double kFailed = stitch::kMatchFailed;
    if (levels < 0 || a.GetLevelCount() < std::max(levels, 1) || b.GetLevelCount() < std::max(levels, 1))
        return kFailed;
    const MatchLens* lensA = options && options->lensB ? options->lensA : nullptr;
    const MatchLens* lensB = lensA ? options->lensB : nullptr;
    CqdPointMap p = first, q = second;
    try {
        // One pass's checks: a mean below the level's threshold (none matched included) or a
        // refusing callback fails the match.
        auto passes = [&](const MatchStats& stats, float threshold) {
            if (stats.mean < threshold) return false;
            return !callback || callback(stats, parameter, user);
        };
        for (int level = levels - 1; level >= 0; --level) {
            MatchParams params{stitch::kFineSearchRadius, stitch::kFineWindowHalf, stitch::kFineThreshold};
            if (level == levels - 1 && coarse) {
                params.searchRadius =
                    std::max(stitch::kFineSearchRadius, int(coarse->searchRadius / std::ldexp(1.0, levels - 1)));
                params.windowHalf = std::max(stitch::kFineWindowHalf, coarse->windowHalf);
                params.threshold = coarse->threshold;
            }
            const MatchMapping mapping(h, lensA, lensB, std::ldexp(1.0, -level));
            FloatLevel fa, fb;
            if (!MakeFloatLevel(*a[level], fa) || !MakeFloatLevel(*b[level], fb)) return kFailed;
            if (!(mode == kMatchKnownPairs && q.size() >= 4)) {
                if (!passes(MatchPointsFloat(p, mapping, *fa.image, *fb.image, params, q), params.threshold))
                    return kFailed;
            }
            CheckContinue();
            if (mode == kMatchTwice || mode == kMatchTwiceCoarsest) {
                h = FitHomography(p, q, level == 0, mapping);
                q.clear();
                const MatchParams again{stitch::kFineSearchRadius, stitch::kFineWindowHalf, params.threshold};
                if (!passes(MatchPointsFloat(p, mapping, *fa.image, *fb.image, again, q), params.threshold))
                    return kFailed;
                CheckContinue();
            }
            if (options) options->correlated = int(q.size());
            h = FitHomography(p, q, level == 0, mapping);
            if (options) options->inliers = int(q.size());
            if (mode == kMatchTwiceCoarsest) {
                ScaleToFinerLevel(h, p, q, std::ldexp(1.0, levels - 1));
                break;
            }
            if (level > 0) ScaleToFinerLevel(h, p, q, 2.0);
        }
        CheckContinue();

        const MatchMapping mapping(h, lensA, lensB, 1.0);
        double sum = 0;
        int count = 0;
        for (const auto& entry : p) {
            const double s = FinalMatchScore(mapping, *a[0], *b[0], entry.second, stitch::kFinalScoreHalf);
            if (s != 0) {
                sum += s;
                ++count;
            }
        }
        if (copyBack) second = q;
        if (count <= stitch::kFinalScoreMinimumPoints) return kFailed;
        return sum / count;
    } catch (const std::bad_alloc&) {
        return kFailed;
    }
}

// ---------------------------------------------------------------------------------------------
// Seeded matchers

namespace {

CqdVect2<double> Dehomogenise(const CqdVect3<double>& v) { return {v.x / v.z, v.y / v.z}; }

double SquaredDistance(const CqdFeatureRecord& f, const CqdFeatureRecord& g) {
    const CqdVect2<double> d = Dehomogenise(f.points[0]).Subtract(Dehomogenise(g.points[0]));
    return d.x * d.x + d.y * d.y;
}

bool PlausibleSeed(const CqdMatrix33& m) {
    return m(0, 0) >= stitch::kSeedScaleMin && m(0, 0) <= stitch::kSeedScaleMax && m(1, 1) >= stitch::kSeedScaleMin &&
           m(1, 1) <= stitch::kSeedScaleMax && std::fabs(m(2, 0)) <= stitch::kSeedPerspectiveMax &&
           std::fabs(m(2, 1)) <= stitch::kSeedPerspectiveMax;
}

// Calls try(f1, f2, g1, g2) for every pair of features of a (f2 after f1), every pair of b, in
// both pairings, until it returns true.
template <typename Try>
void ForEachFeaturePairing(const std::vector<CqdFeatureRecord>& fa, const std::vector<CqdFeatureRecord>& fb,
                           Try&& attempt) {
    for (size_t i = 0; i < fa.size(); ++i)
        for (size_t j = i + 1; j < fa.size(); ++j)
            for (size_t k = 0; k < fb.size(); ++k)
                for (size_t l = k + 1; l < fb.size(); ++l) {
                    if (attempt(fa[i], fa[j], fb[k], fb[l])) return;
                    if (attempt(fa[i], fa[j], fb[l], fb[k])) return;
                }
}

}  // namespace

bool MatchMoreThanFive(const MatchStats& stats, double, void*) { return stats.matched > 5; }

bool FeaturePairsCompatible(const CqdFeatureRecord& f1, const CqdFeatureRecord& f2, const CqdFeatureRecord& g1,
                            const CqdFeatureRecord& g2) {
    if (std::fabs(f1.attribute - g1.attribute) > stitch::kSeedAttributeTolerance) return false;
    if (std::fabs(f2.attribute - g2.attribute) > stitch::kSeedAttributeTolerance) return false;
    const double df = SquaredDistance(f1, f2), dg = SquaredDistance(g1, g2);
    return df <= stitch::kSeedDistanceRatio * dg && dg <= stitch::kSeedDistanceRatio * df;
}

bool TransformFromTwoPairs(const CqdFeatureRecord& f1, const CqdFeatureRecord& f2, const CqdFeatureRecord& g1,
                           const CqdFeatureRecord& g2, CqdMatrix33& h) {
    const CqdVect2<double> from[4] = {Dehomogenise(f1.points[0]), Dehomogenise(f1.points[1]),
                                      Dehomogenise(f2.points[0]), Dehomogenise(f2.points[1])};
    const CqdVect2<double> to[4] = {Dehomogenise(g1.points[0]), Dehomogenise(g1.points[1]), Dehomogenise(g2.points[0]),
                                    Dehomogenise(g2.points[1])};
    return FourPointHomography(from, to, h);
}

double MatchFromFeaturePairs(const GreyPyramid& a, const GreyPyramid& b, const std::vector<CqdFeatureRecord>& fa,
                             const std::vector<CqdFeatureRecord>& fb, const CqdPointMap& first, CqdPointMap& second,
                             int levels) {
    CqdImageAlgoMCM_Impl matcher;
    const MatchParams params{50, 5, 0.8f};
    double score = 0;
    ForEachFeaturePairing(fa, fb,
                          [&](const CqdFeatureRecord& f1, const CqdFeatureRecord& f2, const CqdFeatureRecord& g1,
                              const CqdFeatureRecord& g2) {
                              CqdMatrix33 m;
                              if (!FeaturePairsCompatible(f1, f2, g1, g2) ||
                                  !TransformFromTwoPairs(f1, f2, g1, g2, m) || !PlausibleSeed(m))
                                  return false;
                              score = matcher.MatchImagePyramids(m, a, b, first, second, &params, MatchMoreThanFive,
                                                                 0.4, kMatchTwiceCoarsest, true, levels, nullptr);
                              return score > stitch::kSeedAccept;
                          });
    return score;
}

double MatchFromFeaturePairsWithCamera(const GreyPyramid& a, const GreyPyramid& b,
                                       const std::vector<CqdFeatureRecord>& fa, const std::vector<CqdFeatureRecord>& fb,
                                       const CqdDisto1Camera& camera, const CqdPointMap& first, CqdPointMap& second,
                                       int levels) {
    CqdImageAlgoMCM_Impl matcher;
    const MatchParams params{50, 5, 0.8f};
    CqdDisto1Camera level = camera;
    level.SetParameters(std::nullopt, CqdMatrix33(), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    double score = 0;
    ForEachFeaturePairing(fa, fb,
                          [&](const CqdFeatureRecord& f1, const CqdFeatureRecord& f2, const CqdFeatureRecord& g1,
                              const CqdFeatureRecord& g2) {
                              if (!FeaturePairsCompatible(f1, f2, g1, g2)) return false;
                              CqdImageLMSCam fit(stitch::kLmsTrials, stitch::kLmsThreshold, level);
                              const CqdVect2<double> from[2] = {Dehomogenise(f1.points[0]), Dehomogenise(f2.points[0])};
                              const CqdVect2<double> to[2] = {Dehomogenise(g1.points[0]), Dehomogenise(g2.points[0])};
                              fit.Fit(from, to, true);
                              CqdMatrix33 m = CameraPairHomography(level, fit.GetModel());
                              if (!PlausibleSeed(m)) return false;
                              score = matcher.MatchImagePyramids(m, a, b, first, second, &params, MatchMoreThanFive,
                                                                 0.4, kMatchTwiceCoarsest, true, levels, nullptr);
                              if (score <= stitch::kSeedCameraAccept) return false;
                              // Back to the coarsest level for a full pass over every level.
                              const double s = std::ldexp(1.0, levels - 1);
                              m(0, 2) /= s;
                              m(1, 2) /= s;
                              m(2, 0) *= s;
                              m(2, 1) *= s;
                              score = matcher.MatchImagePyramids(m, a, b, first, second, &params, MatchMoreThanFive,
                                                                 0.4, kMatchTwice, true, levels, nullptr);
                              return score > stitch::kSeedCameraAccept;
                          });
    return score;
}

MatchStats MatchPointsWithCamera(const CqdPointMap& first, const CqdDisto1Camera& camera, const CqdImage& a,
                                 const CqdImage& b, const MatchParams& params, CqdPointMap& second) {
    CqdDisto1Camera ideal = camera;
    ideal.SetParameters(std::nullopt, CqdMatrix33(), std::nullopt, std::nullopt, std::nullopt, 0.0);
    return MatchPoints(first, CameraPairHomography(camera, ideal), a, b, params, second);
}
