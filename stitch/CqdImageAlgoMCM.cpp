#include "stitch/CqdImageAlgoMCM.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "geometry/CqdCameraEstimation.h"
#include "geometry/CqdRotation.h"
#include "stitch/CorrelationLanes.h"
#include "stitch/CqdStitchConstants.h"

namespace {

using stitch::kCellOutside;
using stitch::kCellUnset;

// Gauss-Newton steps of the offset between whole pixels, and the step below which it stops.
constexpr int kOffsetSteps = 4;
constexpr double kOffsetSettled = 1e-3;

// One level of a matching pass as a one-channel picture: gray8, gray16 and float levels as they
// are, colour levels through a grey copy made once however often the level is matched.
struct GreyLevel {
    const CqdImage* image = nullptr;
    std::unique_ptr<CqdImage> owned;
};

bool MakeGreyLevel(const CqdImage& level, GreyLevel& out) {
    switch (level.GetType()) {
        case ImageTypeFloat:
        case ImageTypeGray8:
        case ImageTypeGray16:
            out.image = &level;
            return true;
        case ImageTypeRGB8:
            out.owned = std::make_unique<CqdImageGray8>(level, nullptr);
            break;
        case ImageTypeRGB16:
            out.owned = std::make_unique<CqdImageGray16>(level, nullptr);
            break;
        default:
            return false;
    }
    out.image = out.owned.get();
    return true;
}

// Calls f with the level as the one-channel picture type it is.
template <typename F>
auto WithGreyType(const CqdImage& level, F&& f) {
    switch (level.GetType()) {
        case ImageTypeGray8:
            return f(static_cast<const CqdImageGray8&>(level));
        case ImageTypeGray16:
            return f(static_cast<const CqdImageGray16&>(level));
        default:
            return f(static_cast<const CqdImageGrayF&>(level));
    }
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

// The pairs of `first` and `second` (by id) in the ideal pictures of the lenses, leaving out those
// the lenses cannot take there.
void ToIdealPairs(const CqdPointMap& first, const CqdPointMap& second, const MatchMapping& mapping,
                  CqdPointMap& idealFirst, CqdPointMap& idealSecond) {
    for (const auto& [id, p] : first) {
        auto q = second.find(id);
        CqdVect2<double> a, b;
        if (q == second.end() || !mapping.ToIdealFirst(p, a) || !mapping.ToIdealSecond(q->second, b)) continue;
        idealFirst[id] = a;
        idealSecond[id] = b;
    }
}

// The fit of a match that follows the lenses: H relates the ideal pictures, so the pairs are fitted
// and pruned there; the pruned ids leave `second`, whose positions stay those of the real picture.
CqdMatrix33 FitHomography(const CqdPointMap& first, CqdPointMap& second, bool finest, const MatchMapping& mapping) {
    if (!mapping.FollowsLenses()) return FitHomography(first, second, finest);
    CqdPointMap idealFirst, idealSecond;
    ToIdealPairs(first, second, mapping, idealFirst, idealSecond);
    const CqdMatrix33 h = FitHomography(idealFirst, idealSecond, finest);
    if (finest)
        for (auto it = second.begin(); it != second.end();)
            it = first.count(it->first) && !idealSecond.count(it->first) ? second.erase(it) : std::next(it);
    return h;
}

// The intrinsic matrix of a lens at a level, as a 3x3 matrix of ideal pixels.
CqdMatrix33 LevelIntrinsics(const MatchLens& lens, double scale) {
    const auto& k = lens.intrinsics.m;
    return CqdMatrix33(k[0][0] * scale, k[0][1] * scale, k[0][2] * scale, 0, k[1][1] * scale, k[1][2] * scale, 0, 0, 1);
}

// The fit of a match constrained to a turn of the camera (see MatchOptions), in the ideal pixels
// of the level; the pruned ids leave `second`. A fit that finds no turn keeps `h`.
CqdMatrix33 FitTurn(const CqdMatrix33& h, const CqdPointMap& first, CqdPointMap& second, bool finest,
                    const MatchMapping& mapping, const MatchLens& lensA, const MatchLens& lensB, double scale,
                    double longerSide, MatchOptions& options) {
    CqdPointMap idealFirst, idealSecond;
    ToIdealPairs(first, second, mapping, idealFirst, idealSecond);
    const double ceiling = std::max(options.inlierCeiling * longerSide, finest ? kFinestInlierCeiling : 0.0);
    CqdImageLMSRotation fit(LevelIntrinsics(lensA, scale), LevelIntrinsics(lensB, scale), options.freeFocal,
                            ceiling * ceiling);
    const CqdPointMap correlated = idealSecond;
    if (!fit.Solve(idealFirst, idealSecond, finest)) return h;
    // The tight core: the points the turn lays within the core distance.
    const double coreSquared =
        std::max(double(stitch::kLmsThreshold), kCoreShare * kCoreShare * longerSide * longerSide);
    options.core = 0;
    for (const auto& [id, b] : correlated) {
        CqdVect2<double> m;
        if (fit.MapPoint(idealFirst.at(id), m, true) &&
            (m.x - b.x) * (m.x - b.x) + (m.y - b.y) * (m.y - b.y) <= coreSquared)
            ++options.core;
    }
    if (finest)
        for (auto it = second.begin(); it != second.end();)
            it = first.count(it->first) && !idealSecond.count(it->first) ? second.erase(it) : std::next(it);
    options.spread = std::sqrt(fit.GetInlierThreshold()) / scale;
    options.loose = fit.AtCeiling();
    options.focalFactor = fit.GetFocalFactor();
    options.rotation = fit.GetRotation();
    return fit.GetModel();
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

// A few hundred doubles on the stack, more on the heap: the windows of one point.
class WindowScratch {
public:
    explicit WindowScratch(size_t count) {
        if (count > m_local.size()) m_heap.resize(count);
        m_data = count > m_local.size() ? m_heap.data() : m_local.data();
    }
    double* data() { return m_data; }
    double& operator[](size_t k) { return m_data[k]; }

private:
    std::array<double, 256> m_local;
    std::vector<double> m_heap;
    double* m_data;
};

// A warp cache and where it lies: cell (x - originX, y - originY) holds the second picture at
// H(x, y) for pixel (x, y) of the first. The cache of the interface starts at (-S, -S) and covers
// the whole first picture; a pass of MatchPointsFloat keeps one that covers only its points.
struct WarpCells {
    float* data = nullptr;
    int width = 0;
    int height = 0;
    int originX = 0;
    int originY = 0;
    // The cell of pixel (x, y), or null outside the cache.
    float* Cell(int x, int y) const {
        const int cx = x - originX, cy = y - originY;
        if (cx < 0 || cy < 0 || cx >= width || cy >= height) return nullptr;
        return data + size_t(cy) * size_t(width) + size_t(cx);
    }
};

// The cells of an interface cache, copied out and back, so that one cache code serves both.
class InterfaceCache {
public:
    InterfaceCache(CqdImageGrayF& cache, int searchRadius)
        : m_cache(cache), m_cells(size_t(cache.width) * cache.height) {
        for (int y = 0; y < cache.height; ++y)
            for (int x = 0; x < cache.width; ++x) m_cells[size_t(y) * cache.width + x] = cache.Row(y)[x].v;
        m_view = {m_cells.data(), cache.width, cache.height, -searchRadius, -searchRadius};
    }
    ~InterfaceCache() {
        for (int y = 0; y < m_cache.height; ++y)
            for (int x = 0; x < m_cache.width; ++x) m_cache.Row(y)[x].v = m_cells[size_t(y) * m_cache.width + x];
    }
    InterfaceCache(const InterfaceCache&) = delete;
    InterfaceCache& operator=(const InterfaceCache&) = delete;
    const WarpCells& View() const { return m_view; }

private:
    CqdImageGrayF& m_cache;
    std::vector<float> m_cells;
    WarpCells m_view;
};

// The warped second picture at pixel position (x, y) of the first, bilinearly between cells;
// false when a cell it needs is outside the cache, unsampled or outside the second picture.
bool SampleCache(const WarpCells& cache, double x, double y, double& value) {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float* r0 = cache.Cell(x0, y0);
    const float* r1 = cache.Cell(x0, y0 + 1);
    if (!r0 || !r1 || !cache.Cell(x0 + 1, y0 + 1)) return false;
    const float c00 = r0[0], c10 = r0[1], c01 = r1[0], c11 = r1[1];
    for (float c : {c00, c10, c01, c11})
        if (c == kCellOutside || c == kCellUnset) return false;
    const double fx = x - x0, fy = y - y0;
    value = (1 - fy) * ((1 - fx) * c00 + fx * c10) + fy * ((1 - fx) * c01 + fx * c11);
    return true;
}

template <typename ImageA>
CqdVect2<double> RefineOffsetIn(const ImageA& a, const WarpCells& cache, int i, int j, int windowHalf, int bestX,
                                int bestY) {
    const int W = windowHalf;
    const int side = 2 * W + 1, n = side * side;
    // The warped window with a border of one sample, at the shifted positions: the gradient at a
    // window sample is the central difference of its neighbours in this grid.
    const int grid = side + 2;
    WindowScratch first(static_cast<size_t>(n)), samples(static_cast<size_t>(grid) * grid);
    double meanA = 0;
    for (int v = -W, k = 0; v <= W; ++v)
        for (int u = -W; u <= W; ++u, ++k) meanA += first[size_t(k)] = a.Row(j + v)[i + u].v;
    meanA /= n;
    double dx = 0, dy = 0;
    for (int step = 0; step < kOffsetSteps; ++step) {
        for (int v = -W - 1, k = 0; v <= W + 1; ++v)
            for (int u = -W - 1; u <= W + 1; ++u, ++k)
                if (!SampleCache(cache, i + bestX + u + dx, j + bestY + v + dy, samples[size_t(k)])) return {0, 0};
        auto at = [&](int u, int v) { return samples[size_t(v + W + 1) * grid + size_t(u + W + 1)]; };
        double meanC = 0;
        for (int v = -W; v <= W; ++v)
            for (int u = -W; u <= W; ++u) meanC += at(u, v);
        meanC /= n;
        // Gain and offset of the first window against the warped one.
        double cov = 0, var = 0;
        for (int v = -W, k = 0; v <= W; ++v)
            for (int u = -W; u <= W; ++u, ++k) {
                cov += (first[size_t(k)] - meanA) * (at(u, v) - meanC);
                var += (at(u, v) - meanC) * (at(u, v) - meanC);
            }
        if (!(var > 0)) return {0, 0};
        const double gain = cov / var, offset = meanA - gain * meanC;
        double mxx = 0, mxy = 0, myy = 0, bx = 0, by = 0;
        for (int v = -W, k = 0; v <= W; ++v)
            for (int u = -W; u <= W; ++u, ++k) {
                const double r = first[size_t(k)] - (gain * at(u, v) + offset);
                const double ex = gain * (at(u + 1, v) - at(u - 1, v)) / 2;
                const double ey = gain * (at(u, v + 1) - at(u, v - 1)) / 2;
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

// Whether the search rectangle's mapped corners lie wholly outside a second picture of w x h (a
// corner behind its camera leaves no box to decide on, and the cells decide one by one).
bool RectangleMapsOutside(int w, int h, int x0, int y0, int x1, int y1, const MatchMapping& mapping) {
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
    return mapped == 4 && (maxX <= 0 || maxY <= 0 || minX >= w - 1 || minY >= h - 1);
}

// The cells of the rectangle that are still unsampled, each sampled, where the cache has them.
template <typename ImageB>
void SampleCells(const WarpCells& cache, const ImageB& b, int x0, int y0, int x1, int y1, const MatchMapping& mapping) {
    const double wb = b.width, hb = b.height;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            float* cell = cache.Cell(x, y);
            if (!cell || *cell != kCellUnset) continue;
            CqdVect2<double> m;
            if (!mapping.Map({double(x), double(y)}, m) || m.x < 0 || m.y < 0 || m.x >= wb - 1 || m.y >= hb - 1) {
                *cell = kCellOutside;
                continue;
            }
            const int iu = int(m.x), iv = int(m.y);
            const double fu = m.x - iu, fv = m.y - iv;
            const auto* r0 = b.Row(iv) + iu;
            const auto* r1 = b.Row(iv + 1) + iu;
            *cell = float(((1 - fu) * r0[0].v + fu * r0[1].v) * (1 - fv) + fv * ((1 - fu) * r1[0].v + fu * r1[1].v));
        }
    }
}

template <typename ImageB>
bool FillWarpCacheIn(const WarpCells& cache, const ImageB& b, int x0, int y0, int x1, int y1,
                     const MatchMapping& mapping) {
    if (RectangleMapsOutside(b.width, b.height, x0, y0, x1, y1, mapping)) return true;
    SampleCells(cache, b, x0, y0, x1, y1, mapping);
    return false;
}

// The sub-pixel steps read this many cells beyond the search rectangle, so that a peak at its
// edge is refined as well.
constexpr int kRefineMargin = 2;

// What a window that cannot be correlated scores: it compares above no threshold.
constexpr double kNoCorrelation = std::numeric_limits<double>::quiet_NaN();

// The correlation search takes this many neighbouring offsets at once, one per lane.
constexpr int kLanes = stitch::kCorrelationLanes;
constexpr int kWideLanes = stitch::kWideCorrelationLanes;

// A window of the warped picture whose spread is below this share of its sum of squares is flat:
// the correlation's denominator is then rounding noise.
constexpr double kFlatWindowShare = 1e-12;

template <typename ImageA, typename ImageB>
double SearchBestCorrelationIn(const CqdVect2<double>& p, const MatchMapping& mapping, const ImageA& a, const ImageB& b,
                               CqdVect2<double>& out, const WarpCells& cache, const MatchParams& params) {
    const int S = params.searchRadius, W = params.windowHalf;
    if (!(std::fabs(p.x) < 1e9 && std::fabs(p.y) < 1e9)) return stitch::kMatchFailed;
    const int i = int(p.x), j = int(p.y);
    if (i - W < 0 || j - W < 0 || i + W >= a.width || j + W >= a.height) return stitch::kMatchFailed;
    if (FillWarpCacheIn(cache, b, i - W - S, j - W - S, i + W + S, j + W + S, mapping)) return stitch::kMatchFailed;
    const int m = W + S + kRefineMargin;
    SampleCells(cache, b, i - m, j - m, i + m, j + m, mapping);
    // Every cell the search reads lies in the cache.
    if (!cache.Cell(i - W - S, j - W - S) || !cache.Cell(i + W + S, j + W + S)) return stitch::kMatchFailed;

    const int side = 2 * W + 1;
    const double n = double(side) * side;
    // The first window, less its mean, once.
    WindowScratch first(static_cast<size_t>(side) * side);
    double meanA = 0;
    for (int y = -W, k = 0; y <= W; ++y)
        for (int x = -W; x <= W; ++x, ++k) meanA += first[size_t(k)] = a.Row(j + y)[i + x].v;
    meanA /= n;
    double va = 0;
    for (size_t k = 0; k < size_t(side) * side; ++k) {
        first[k] -= meanA;
        va += first[k] * first[k];
    }
    // A flat first window correlates with nothing; a spread of 1 keeps the quotient defined.
    if (va == 0) va = 1;
    const double rootA = std::sqrt(va);

    // Whether any cell of the search rectangle maps outside the second picture: only then must the
    // windows be checked cell by cell.
    bool anyOutside = false;
    for (int y = j - W - S; y <= j + W + S && !anyOutside; ++y) {
        const float* cells = cache.Cell(i - W - S, y);
        for (int x = 0; x <= 2 * (W + S) && !anyOutside; ++x) anyOutside = cells[x] == kCellOutside;
    }

    // The correlations of the first window with the warped windows centred on (i + dx, j + dy),
    // i + dx + 1, ... for kLanes neighbouring offsets at once; not a number where a cell maps outside
    // the second picture or the window is flat. Each lane adds up its window in the same order as a
    // window on its own, so the values do not depend on the grouping; the lanes share the loads
    // of both windows and run side by side (in vector registers where the compiler has them).
    auto correlationsOf = [&](const auto& t, int lanes, double* correlation) {
        for (int l = 0; l < lanes; ++l) {
            const double vb = t.squares[l] - t.sums[l] * t.sums[l] / n;
            correlation[l] = !t.outside[l] && vb > kFlatWindowShare * t.squares[l]
                                 ? t.crosses[l] / (rootA * std::sqrt(vb))
                                 : kNoCorrelation;
        }
    };
    auto correlationsAt = [&](auto checkCells, int dx, int dy, double* correlation) {
        stitch::CorrelationLanes lanes;
        const double* f = first.data();
        for (int y = -W; y <= W; ++y) {
            const float* cells = cache.Cell(i + dx - W, j + dy + y);
            for (int x = 0; x < side; ++x, ++f) lanes.Add<decltype(checkCells)::value>(cells + x, *f);
        }
        correlationsOf(lanes.Totals(), kLanes, correlation);
    };
    // The same for kWideLanes offsets.
    auto wideCorrelationsAt = [&](bool checkCells, int dx, int dy, double* correlation) {
        stitch::WideCorrelationLaneTotals t;
        stitch::AddWideCorrelationLanes(cache.Cell(i + dx - W, j + dy - W), size_t(cache.width), side, first.data(),
                                        checkCells, t);
        correlationsOf(t, kWideLanes, correlation);
    };
    // The same for one offset, where a row has fewer offsets than lanes.
    auto correlationAt = [&](int dx, int dy, double& correlation) {
        double sumB = 0, squares = 0, cross = 0;
        const double* f = first.data();
        for (int y = -W; y <= W; ++y) {
            const float* cells = cache.Cell(i + dx - W, j + dy + y);
            for (int x = 0; x < side; ++x, ++f) {
                const double c = cells[x];
                if (cells[x] == kCellOutside) return false;
                sumB += c;
                squares += c * c;
                cross += *f * c;
            }
        }
        const double vb = squares - sumB * sumB / n;
        if (!(vb > kFlatWindowShare * squares)) return false;
        correlation = cross / (rootA * std::sqrt(vb));
        return true;
    };

    // The offsets of a row are taken in order, as the lanes give them; the last group of a row
    // starts early enough to end at the row's last offset, so no window reaches beyond the
    // search rectangle (its first lanes repeat offsets already taken, with the same values).
    const int offsets = 2 * S + 1;
    WindowScratch row(static_cast<size_t>(offsets));
    double best = params.threshold;
    int bestX = 0, bestY = 0;
    bool found = false;
    for (int dy = -S; dy <= S; ++dy) {
        if (offsets < kLanes) {
            for (int k = 0; k < offsets; ++k)
                if (!correlationAt(k - S, dy, row[size_t(k)])) row[size_t(k)] = kNoCorrelation;
        } else if (offsets >= kWideLanes) {
            for (int k = 0; k < offsets; k += kWideLanes)
                wideCorrelationsAt(anyOutside, std::min(k, offsets - kWideLanes) - S, dy,
                                   &row[size_t(std::min(k, offsets - kWideLanes))]);
        } else {
            for (int k = 0; k < offsets; k += kLanes) {
                const int start = std::min(k, offsets - kLanes);
                if (anyOutside)
                    correlationsAt(std::true_type(), start - S, dy, &row[size_t(start)]);
                else
                    correlationsAt(std::false_type(), start - S, dy, &row[size_t(start)]);
            }
        }
        for (int k = 0; k < offsets; ++k) {
            if (row[size_t(k)] > best) {
                best = row[size_t(k)];
                bestX = k - S;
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
    const CqdVect2<double> sub = RefineOffsetIn(a, cache, i, j, W, bestX, bestY);
    // The point moves by the offset found and keeps its fraction: pairing it with the place of its
    // truncated pixel would shift every match by up to a pixel and bias the fitted homography.
    if (mapping.Map({p.x + bestX + sub.x, p.y + bestY + sub.y}, out)) return best;
    out = {double(i), double(j)};
    return stitch::kMatchFailed;
}

// The cells of the warp caches of a match, reused from pass to pass and left as the allocator
// gives them: a pass marks unset only the cells it can read, so the pages of a large rectangle
// that no point reaches are never touched.
struct WarpStorage {
    std::unique_ptr<float[]> cells;
    size_t size = 0;
};

// One matching pass (MatchPointsFloat) on one-channel pictures of any sample type. The cache
// covers the search rectangles of the points that can match, not the whole first picture (a point
// too near the border, or whose rectangle maps wholly outside the second picture, is unmatched
// whatever the cache holds); `storage` holds it, reused from pass to pass.
template <typename ImageA, typename ImageB>
MatchStats MatchPointsIn(const CqdPointMap& first, const MatchMapping& mapping, const ImageA& a, const ImageB& b,
                         const MatchParams& params, CqdPointMap& second, WarpStorage& storage) {
    const int S = std::max(0, params.searchRadius), W = params.windowHalf;
    MatchParams used = params;
    used.searchRadius = S;
    const int64_t reach = int64_t(W) + S + kRefineMargin;
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    std::vector<std::pair<int, int>> centres;
    for (const auto& [id, p] : first) {
        if (!(std::fabs(p.x) < 1e9 && std::fabs(p.y) < 1e9)) continue;
        const int i = int(p.x), j = int(p.y);
        if (i - W < 0 || j - W < 0 || i + W >= a.width || j + W >= a.height) continue;
        if (RectangleMapsOutside(b.width, b.height, i - W - S, j - W - S, i + W + S, j + W + S, mapping)) continue;
        x0 = std::min<int64_t>(x0, i - reach);
        y0 = std::min<int64_t>(y0, j - reach);
        x1 = std::max<int64_t>(x1, i + reach);
        y1 = std::max<int64_t>(y1, j + reach);
        centres.emplace_back(i, j);
    }
    WarpCells cache;
    if (x0 <= x1) {
        const int64_t width = x1 - x0 + 1, height = y1 - y0 + 1, cells = width * height;
        try {
            if (width > INT32_MAX || height > INT32_MAX || cells > INT32_MAX) throw std::bad_alloc();
            if (storage.size < size_t(cells)) {
                storage.cells.reset();
                storage.cells.reset(new float[size_t(cells)]);
                storage.size = size_t(cells);
            }
        } catch (const std::bad_alloc&) {
            storage = WarpStorage();
            return NothingMatched(first, second);
        }
        float* data = storage.cells.get();
        // A point's search reads its rectangle with the refining margin, and the sub-pixel steps
        // one cell beyond (the bilinear neighbour of an offset a pixel from the best whole one):
        // those cells of every point are marked unset before any is sampled, and no other cell is
        // ever read. Where the points crowd, the whole rectangle is quicker.
        const int64_t around = 2 * (reach + 1) + 1;
        if (around * around * int64_t(centres.size()) >= cells) {
            std::fill(data, data + cells, kCellUnset);
        } else {
            for (const auto& [i, j] : centres) {
                const int64_t left = std::max(x0, i - reach - 1), right = std::min(x1, i + reach + 1);
                for (int64_t y = std::max(y0, j - reach - 1); y <= std::min(y1, j + reach + 1); ++y) {
                    float* row = data + (y - y0) * width;
                    std::fill(row + (left - x0), row + (right - x0) + 1, kCellUnset);
                }
            }
        }
        cache = {data, int(width), int(height), int(x0), int(y0)};
    }
    MatchStats stats;
    double sum = 0;
    for (const auto& [id, point] : first) {
        CqdVect2<double>& match = second[id];
        const double score = SearchBestCorrelationIn(point, mapping, a, b, match, cache, used);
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

// A matching pass on two pyramid levels of any one-channel or colour type; nothing matches for
// other layouts.
MatchStats MatchLevels(const CqdPointMap& first, const MatchMapping& mapping, const CqdImage& a, const CqdImage& b,
                       const MatchParams& params, CqdPointMap& second, WarpStorage& storage) {
    GreyLevel ga, gb;
    if (!MakeGreyLevel(a, ga) || !MakeGreyLevel(b, gb)) return NothingMatched(first, second);
    return WithGreyType(*ga.image, [&](const auto& ta) {
        return WithGreyType(
            *gb.image, [&](const auto& tb) { return MatchPointsIn(first, mapping, ta, tb, params, second, storage); });
    });
}

}  // namespace

CqdVect2<double> RefineOffset(const CqdImageGrayF& a, const CqdImageGrayF& cache, int i, int j, int windowHalf,
                              int searchRadius, int bestX, int bestY) {
    InterfaceCache view(const_cast<CqdImageGrayF&>(cache), searchRadius);  // read only
    return RefineOffsetIn(a, view.View(), i, j, windowHalf, bestX, bestY);
}

namespace {

// A lens's pixel frame at the matching level: its focal lengths, skew and principal point, scaled with the level.
struct PixelFrame {
    double fx, fy, skew, cx, cy;

    PixelFrame(const MatchLens& lens, double scale) {
        const auto& k = lens.intrinsics.m;
        fx = k[0][0] * scale, fy = k[1][1] * scale, skew = k[0][1] * scale;
        cx = k[0][2] * scale, cy = k[1][2] * scale;
    }
    bool Valid() const { return fx != 0 && fy != 0; }
    CqdVect2<double> Normalised(const CqdVect2<double>& p) const {
        const double ny = (p.y - cy) / fy;
        return {(p.x - cx - skew * ny) / fx, ny};
    }
    CqdVect2<double> Pixel(const CqdVect2<double>& n) const { return {fx * n.x + skew * n.y + cx, fy * n.y + cy}; }
};

}  // namespace

bool MatchMapping::ToIdeal(const MatchLens* lens, const CqdVect2<double>& p, CqdVect2<double>& out) const {
    if (!FollowsLenses()) {
        out = p;
        return true;
    }
    const PixelFrame frame(*lens, m_scale);
    if (!frame.Valid()) return false;
    out = frame.Pixel(UndistortOffset(lens->distortion, frame.Normalised(p)));
    return true;
}

bool MatchMapping::FromIdeal(const MatchLens* lens, const CqdVect2<double>& p, CqdVect2<double>& out) const {
    const PixelFrame frame(*lens, m_scale);
    if (!frame.Valid()) return false;
    CqdVect2<double> d;
    if (!DistortOffset(lens->distortion, frame.Normalised(p), d)) return false;
    out = frame.Pixel(d);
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
    InterfaceCache view(cache, searchRadius);
    return FillWarpCacheIn(view.View(), b, x0, y0, x1, y1, mapping);
}

double SearchBestCorrelation(const CqdVect2<double>& p, const CqdMatrix33& h, const CqdImageGrayF& a,
                             const CqdImageGrayF& b, CqdVect2<double>& out, CqdImageGrayF& cache,
                             const MatchParams& params) {
    return SearchBestCorrelation(p, MatchMapping(h), a, b, out, cache, params);
}

double SearchBestCorrelation(const CqdVect2<double>& p, const MatchMapping& mapping, const CqdImageGrayF& a,
                             const CqdImageGrayF& b, CqdVect2<double>& out, CqdImageGrayF& cache,
                             const MatchParams& params) {
    InterfaceCache view(cache, params.searchRadius);
    return SearchBestCorrelationIn(p, mapping, a, b, out, view.View(), params);
}

MatchStats MatchPointsFloat(const CqdPointMap& first, const CqdMatrix33& h, const CqdImageGrayF& a,
                            const CqdImageGrayF& b, const MatchParams& params, CqdPointMap& second) {
    return MatchPointsFloat(first, MatchMapping(h), a, b, params, second);
}

MatchStats MatchPointsFloat(const CqdPointMap& first, const MatchMapping& mapping, const CqdImageGrayF& a,
                            const CqdImageGrayF& b, const MatchParams& params, CqdPointMap& second) {
    WarpStorage storage;
    return MatchPointsIn(first, mapping, a, b, params, second, storage);
}

MatchStats MatchPoints(const CqdPointMap& first, const CqdMatrix33& h, const CqdImage& a, const CqdImage& b,
                       const MatchParams& params, CqdPointMap& second) {
    WarpStorage storage;
    try {
        return MatchLevels(first, MatchMapping(h), a, b, params, second, storage);
    } catch (const std::bad_alloc&) {
        return NothingMatched(first, second);
    }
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
    const bool turnOnly = lensA && options->turnOnly;
    CqdPointMap p = first, q = second;
    WarpStorage storage;  // the warp cache of every pass
    try {
        // One pass's checks: a mean below the level's threshold (none matched included) or a
        // refusing callback fails the match.
        auto passes = [&](const MatchStats& stats, float threshold) {
            return stats.mean >= threshold && (!callback || callback(stats, parameter, user));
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
            GreyLevel ga, gb;
            if (!MakeGreyLevel(*a[level], ga) || !MakeGreyLevel(*b[level], gb)) return kFailed;
            auto fit = [&](bool finest) {
                if (!turnOnly) return FitHomography(p, q, finest, mapping);
                const double longerSide = std::max(ga.image->width, ga.image->height);
                return FitTurn(h, p, q, finest, mapping, *lensA, *lensB, std::ldexp(1.0, -level), longerSide, *options);
            };
            auto match = [&](const MatchParams& used) {
                return MatchLevels(p, mapping, *ga.image, *gb.image, used, q, storage);
            };
            if (!(mode == kMatchKnownPairs && q.size() >= 4)) {
                if (!passes(match(params), params.threshold)) return kFailed;
            }
            CheckContinue();
            if (mode == kMatchTwice || mode == kMatchTwiceCoarsest) {
                h = fit(level == 0);
                q.clear();
                const MatchParams again{stitch::kFineSearchRadius, stitch::kFineWindowHalf, params.threshold};
                if (!passes(match(again), params.threshold)) return kFailed;
                CheckContinue();
            }
            if (options) options->correlated = int(q.size());
            h = fit(level == 0);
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
