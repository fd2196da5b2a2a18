#include "stitch/CornerDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "stitch/CqdStitchConstants.h"
#include "stitch/DericheFilter.h"
#include "stitch/GreyPyramid.h"

namespace {

using stitch::kResponseTile;
using stitch::kResponseTileMargin;
using stitch::kResponseTileMinimum;
using stitch::kResponseTileStep;

// Buffers of the separable maximum, kept across the trials of one radius search so that a
// trial allocates nothing.
struct MaximaWorkspace {
    std::vector<float> rowPrefix, rowSuffix;
    // The horizontal maximum, turned in place into its block suffix maximum down the columns,
    // and its block prefix maximum down the columns.
    std::vector<float> suffix, prefix;
};

// Block prefix and suffix maxima of one line (van Herk / Gil-Werman): with blocks of the
// window's length, the maximum of any window is max(suffix[start], prefix[end]).
void BlockMaxima(const float* v, int n, int block, float* prefix, float* suffix) {
    for (int start = 0; start < n; start += block) {
        const int end = std::min(n, start + block);
        prefix[start] = v[start];
        for (int i = start + 1; i < end; ++i) prefix[i] = std::max(prefix[i - 1], v[i]);
        suffix[end - 1] = v[end - 1];
        for (int i = end - 2; i >= start; --i) suffix[i] = std::max(suffix[i + 1], v[i]);
    }
}

// The maxima of R within the square of radius r, in row-major order, handed to `found(i, j)`.
// Each trial costs a fixed number of passes over the image whatever the radius.
template <typename Found>
void ForEachMaximum(const CqdImageGrayF& response, double threshold, int r, MaximaWorkspace& ws, Found&& found) {
    const int w = response.width, h = response.height;
    if (r < 0) r = 0;
    if (int64_t(2) * r >= w || int64_t(2) * r >= h) return;
    const int block = 2 * r + 1;
    const size_t count = size_t(w) * size_t(h);
    ws.rowPrefix.resize(size_t(w));
    ws.rowSuffix.resize(size_t(w));
    ws.suffix.resize(count);
    ws.prefix.resize(count);

    // Horizontal maximum M, clipped below at 0 and 0 where the window leaves the row; its block
    // prefix maximum down the columns follows row by row.
    for (int y = 0; y < h; ++y) {
        const float* row = &response.Row(y)->v;
        BlockMaxima(row, w, block, ws.rowPrefix.data(), ws.rowSuffix.data());
        float* m = ws.suffix.data() + size_t(y) * size_t(w);
        std::fill(m, m + r, 0.0f);
        std::fill(m + (w - r), m + w, 0.0f);
        for (int j = r; j < w - r; ++j)
            m[j] = std::max(0.0f, std::max(ws.rowSuffix[size_t(j - r)], ws.rowPrefix[size_t(j + r)]));
        float* p = ws.prefix.data() + size_t(y) * size_t(w);
        if (y % block == 0) {
            std::copy(m, m + w, p);
        } else {
            const float* above = p - w;
            for (int j = 0; j < w; ++j) p[j] = std::max(above[j], m[j]);
        }
    }
    // Block suffix maximum down the columns, in place over M.
    for (int y = h - 2; y >= 0; --y) {
        if (y % block == block - 1) continue;
        float* s = ws.suffix.data() + size_t(y) * size_t(w);
        const float* below = s + w;
        for (int j = 0; j < w; ++j) s[j] = std::max(s[j], below[j]);
    }
    for (int i = r; i < h - r; ++i) {
        const float* row = &response.Row(i)->v;
        const float* s = ws.suffix.data() + size_t(i - r) * size_t(w);
        const float* p = ws.prefix.data() + size_t(i + r) * size_t(w);
        for (int j = r; j < w - r; ++j) {
            const float v = row[j];
            if (v > threshold && v >= s[j] && v >= p[j]) found(i, j);
        }
    }
}

// The sub-pixel offset of a maximum from the quadratic fit of its 3x3 neighbourhood; an offset
// of a pixel or more on an axis is dropped on that axis. A maximum on the image's edge (only
// possible with radius 0) has no neighbourhood and stays where it is.
void SubPixelOffset(const CqdImageGrayF& response, int i, int j, double& dx, double& dy) {
    dx = dy = 0;
    if (i < 1 || j < 1 || i + 1 >= response.height || j + 1 >= response.width) return;
    auto R = [&response](int row, int column) { return double(response.At(column, row).v); };
    const double gx =
        (2 * (R(i, j + 1) - R(i, j - 1)) + R(i - 1, j + 1) - R(i - 1, j - 1) + R(i + 1, j + 1) - R(i + 1, j - 1)) / 8;
    const double gy =
        (2 * (R(i + 1, j) - R(i - 1, j)) + R(i + 1, j - 1) - R(i - 1, j - 1) + R(i + 1, j + 1) - R(i - 1, j + 1)) / 8;
    const double kx =
        (2 * (2 * R(i, j) - R(i, j - 1) - R(i, j + 1)) + (2 * R(i - 1, j) - R(i - 1, j - 1) - R(i - 1, j + 1)) +
         (2 * R(i + 1, j) - R(i + 1, j - 1) - R(i + 1, j + 1))) /
        8;
    const double ky =
        (2 * (2 * R(i, j) - R(i - 1, j) - R(i + 1, j)) + (2 * R(i, j - 1) - R(i - 1, j - 1) - R(i + 1, j - 1)) +
         (2 * R(i, j + 1) - R(i - 1, j + 1) - R(i + 1, j + 1))) /
        8;
    const double kxy = (R(i - 1, j + 1) + R(i + 1, j - 1) - R(i - 1, j - 1) - R(i + 1, j + 1)) / 8;
    const double d = kx * ky - kxy * kxy;
    const double ux = (ky * gx - kxy * gy) / 2, uy = (kx * gy - kxy * gx) / 2;
    if (std::fabs(ux) < std::fabs(d)) dx = ux / d;
    if (std::fabs(uy) < std::fabs(d)) dy = uy / d;
}

void CollectMaxima(const CqdImageGrayF& response, CornerMap* corners, double threshold, int radius, int& counter,
                   bool integerPositions, MaximaWorkspace& ws) {
    if (!corners) {
        int n = 0;
        ForEachMaximum(response, threshold, radius, ws, [&n](int, int) { ++n; });
        counter += n;
        return;
    }
    ForEachMaximum(response, threshold, radius, ws, [&](int i, int j) {
        CornerPoint p;
        p.response = response.At(j, i).v;
        p.x = j;
        p.y = i;
        if (!integerPositions) {
            double dx, dy;
            SubPixelOffset(response, i, j, dx, dy);
            p.x += dx;
            p.y += dy;
        }
        (*corners)[counter] = p;
        ++counter;
    });
}

}  // namespace

void CollectLocalMaxima(const CqdImageGrayF& response, CornerMap* corners, double threshold, int radius, int& counter,
                        bool integerPositions) {
    MaximaWorkspace ws;
    CollectMaxima(response, corners, threshold, radius, counter, integerPositions, ws);
}

namespace {

bool ChooseRadius(const CqdImageGrayF& response, double threshold, int target, int tolerancePercent, int minimum,
                  int maximum, int& radius, MaximaWorkspace& ws) {
    if (target < 1) return false;
    std::map<int, int> counts;  // radius -> number of maxima, so that no radius is counted twice
    auto count = [&](int r) {
        auto found = counts.find(r);
        if (found != counts.end()) return found->second;
        int n = 0;
        CollectMaxima(response, nullptr, threshold, r, n, true, ws);
        counts.emplace(r, n);
        return n;
    };
    // Integer percentages truncated toward zero, as the counts were always judged.
    auto deviation = [target](int n) { return std::abs(int(int64_t(100) * n / target) - 100); };
    auto accepted = [&](int n) { return deviation(n) <= tolerancePercent && n > minimum; };

    int r = radius;
    if (r < 1) {
        // 64-bit: the area of a large picture does not fit an int.
        const int64_t perCorner = int64_t(response.width) * response.height / target;
        r = int(double(perCorner) * double(stitch::kRadiusPerArea) + 0.5);
    }
    if (r < 1) r = 1;
    int n = count(r);
    if (accepted(n)) {
        radius = r;
        return true;
    }

    // L: a radius that gave too many maxima; U: one that gave too few.
    int lower = r, upper = r, countLower = n, countUpper = n;
    auto proportional = [&](int current, int currentCount) {
        return int(double(currentCount) * current / target + 0.5);
    };
    if (n != target) {
        // Too many maxima grow the radius in proportion, too few shrink it, until the count
        // crosses the target; the last radius on each side bounds the interpolation.
        const bool tooMany = n > target;
        int& behind = tooMany ? lower : upper;
        int& countBehind = tooMany ? countLower : countUpper;
        for (int step = 0; step < stitch::kRadiusSearchSteps && (tooMany ? n > target : n < target); ++step) {
            behind = r;
            countBehind = n;
            const int next = proportional(r, n);
            if (next == r) break;
            n = count(next);
            if (accepted(n)) {
                radius = next;
                return true;
            }
            r = next;
        }
        (tooMany ? upper : lower) = r;
        (tooMany ? countUpper : countLower) = n;
    } else {
        // Exactly the target but not above the minimum: nothing to interpolate towards.
        lower = r;
        countLower = n;
        upper = 0;
        countUpper = 0;
    }

    for (int step = 0; step < stitch::kRadiusSearchSteps && lower + 1 < upper; ++step) {
        // Where the straight line through the two known counts meets the target. Equal counts
        // give no line, and a line that meets it outside the bracket no radius inside it: the
        // midpoint serves then.
        int next = (lower + upper) / 2;
        if (countLower != countUpper) {
            const double at =
                (double(target) * (upper - lower) - double(countUpper) * upper + double(countLower) * lower) /
                    double(countLower - countUpper) +
                0.5;
            if (at > lower && at < upper) next = int(at);
        }
        if (next == lower || next == upper) next = (lower + upper) / 2;
        n = count(next);
        if (accepted(n)) {
            radius = next;
            return true;
        }
        if (n < target) {
            upper = next;
            countUpper = n;
        } else {
            lower = next;
            countLower = n;
        }
    }

    const int a = deviation(countLower), b = deviation(countUpper);
    const bool takeUpper = (a > b && countUpper > minimum) || countLower > maximum;
    radius = takeUpper ? upper : lower;
    return deviation(takeUpper ? countUpper : countLower) <= tolerancePercent;
}

}  // namespace

bool ChooseSuppressionRadius(const CqdImageGrayF& response, int target, int tolerancePercent, int minimum, int maximum,
                             int& radius) {
    MaximaWorkspace ws;
    return ChooseRadius(response, stitch::kCornerThreshold, target, tolerancePercent, minimum, maximum, radius, ws);
}

namespace {

// Pixels of the planes of a tile's response, kept across the tiles of a picture so that a tile
// allocates nothing whatever its size.
struct HarrisPlanes {
    std::vector<float> response, gy, gxy;
};

float* GrownStorage(std::vector<float>& storage, int w, int h) {
    const size_t size = size_t(std::max(w, 0)) * size_t(std::max(h, 0));
    if (storage.size() < size) storage.resize(size);
    return storage.data();
}

// A w x h float image over `storage`, grown when too small.
struct PlaneView : CqdImageGrayF {
    PlaneView(std::vector<float>& storage, int w, int h)
        : CqdImageGrayF(w, h, int(sizeof(float)) * w, GrownStorage(storage, w, h)) {
        BuildRowTable(nullptr);
    }
};

// The 8-bit levels one sample of a grey tile spans: the corner threshold and the noise are both
// told in 8-bit levels, and a 16-bit sample is 257 times finer.
double LevelsPerSample(const CqdImage& grey) { return grey.GetType() == ImageTypeGray16 ? 1.0 / 257.0 : 1.0; }

// The absolute second differences |I * [1 -2 1; -2 4 -2; 1 -2 1]| of a grey picture's pixels, in
// 8-bit levels, counted in bins of a quarter level. The mask gives nothing on any plane of
// brightness, so smooth shading adds nothing, and edges are too few to move the median: white
// noise of deviation s gives a median of 0.6745 x 6 s, whatever the picture shows beneath it.
class SecondDifferences {
public:
    void Add(const CqdImage& grey) {
        if (grey.GetType() == ImageTypeGray16)
            AddSamples<CqdGrayT<uint16_t>>(grey);
        else
            AddSamples<CqdGrayT<uint8_t>>(grey);
    }
    // The deviation of white noise whose second differences have this median; 0 when none were
    // counted.
    double NoiseDeviation() const {
        int64_t seen = 0;
        for (size_t i = 0; i < m_bins.size(); ++i) {
            seen += m_bins[i];
            if (m_count > 0 && 2 * seen >= m_count) return (double(i) / kBinsPerLevel) / (0.6745 * 6.0);
        }
        return 0.0;
    }

private:
    template <typename Pixel>
    void AddSamples(const CqdImage& grey) {
        const double scale = LevelsPerSample(grey);
        for (int y = 1; y < grey.height - 1; ++y) {
            const Pixel* above = reinterpret_cast<const Pixel*>(grey.rows[y - 1]);
            const Pixel* row = reinterpret_cast<const Pixel*>(grey.rows[y]);
            const Pixel* below = reinterpret_cast<const Pixel*>(grey.rows[y + 1]);
            for (int x = 1; x < grey.width - 1; ++x) {
                const int64_t d = int64_t(above[x - 1].v) + above[x + 1].v + below[x - 1].v + below[x + 1].v -
                                  2 * (int64_t(above[x].v) + row[x - 1].v + row[x + 1].v + below[x].v) +
                                  4 * int64_t(row[x].v);
                const double levels = double(d < 0 ? -d : d) * scale;
                ++m_bins[size_t(std::min(levels * kBinsPerLevel, double(kBins - 1)))];
                ++m_count;
            }
        }
    }

    static constexpr int kBinsPerLevel = 4;
    static constexpr int kBins = 1024 * kBinsPerLevel;
    std::vector<int64_t> m_bins = std::vector<int64_t>(kBins, 0);
    int64_t m_count = 0;
};

// The response a corner must exceed in a picture of this noise (deviation in 8-bit levels). A
// response R = λ1·λ2 − k·(λ1 + λ2)² is at most λmin² / 4k, so above (share · noise²)² / 4k the
// weaker of a corner's two gradient energies exceeds share · noise²: more than the picture's noise
// alone gives there (white noise reaches about half that share). Up to a noise of 3.65 levels this
// stays kCornerThreshold, and a clean picture keeps its corners exactly.
double NoiseThreshold(double noise) {
    const double weaker = stitch::kCornerNoiseShare * noise * noise;
    return std::max(stitch::kCornerThreshold, weaker * weaker / (4.0 * double(stitch::kHarrisK)));
}

bool ResponseOfTile(const CqdImage& greyTile, CqdImageGrayF& response, HarrisPlanes& planes) {
    if (greyTile.GetType() != ImageTypeGray8 && greyTile.GetType() != ImageTypeGray16) return false;
    try {
        const int w = greyTile.width, h = greyTile.height;
        if (response.width != w || response.height != h) response = CqdImageGrayF(w, h);
        PlaneView gy(planes.gy, w, h), gxy(planes.gxy, w, h);
        HarrisGradientX(greyTile, response);
        HarrisGradientY(greyTile, gy);
        // The corner threshold is a response in 8-bit levels. A 16-bit picture's gradients are
        // taken back to those levels, or its response would be 257^4 times the same picture's
        // in 8 bits: every ripple of a flat sky would pass the threshold and crowd out the corners.
        const float scale = float(LevelsPerSample(greyTile));
        // Products in single precision; the x gradient's buffer becomes Ixx, the y one's Iyy.
        for (int y = 0; y < h; ++y) {
            CqdGrayT<float>* gx = response.Row(y);
            CqdGrayT<float>* g = gy.Row(y);
            CqdGrayT<float>* p = gxy.Row(y);
            for (int x = 0; x < w; ++x) {
                gx[x].v *= scale;
                g[x].v *= scale;
                p[x].v = gx[x].v * g[x].v;
                gx[x].v = gx[x].v * gx[x].v;
                g[x].v = g[x].v * g[x].v;
            }
        }
        SmoothImage(response, response);
        SmoothImage(gy, gy);
        SmoothImage(gxy, gxy);
        for (int y = 0; y < h; ++y) {
            CqdGrayT<float>* sxx = response.Row(y);
            const CqdGrayT<float>* syy = gy.Row(y);
            const CqdGrayT<float>* sxy = gxy.Row(y);
            for (int x = 0; x < w; ++x) {
                const float trace = sxx[x].v + syy[x].v;
                sxx[x].v = sxx[x].v * syy[x].v - sxy[x].v * sxy[x].v - stitch::kHarrisK * (trace * trace);
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

bool HarrisResponse(const CqdImage& greyTile, CqdImageGrayF& response) {
    HarrisPlanes planes;
    return ResponseOfTile(greyTile, response, planes);
}

bool ComputeCornerResponse(const CqdImage& image, CqdImageGrayF& response) {
    if (image.GetType() == ImageTypeFloat) return false;
    try {
        if (response.width == image.width && response.height == image.height && !response.IsEmpty())
            response.Fill(0.0f);
        else
            response = CqdImageGrayF(image.width, image.height, true);
        HarrisPlanes planes;
        for (int y0 = 0; y0 < image.height; y0 += kResponseTileStep) {
            const int th = std::min(kResponseTile, image.height - y0);
            if (th < kResponseTileMinimum) break;
            for (int x0 = 0; x0 < image.width; x0 += kResponseTileStep) {
                const int tw = std::min(kResponseTile, image.width - x0);
                if (tw < kResponseTileMinimum) break;
                std::unique_ptr<CqdImage> tile = CropToGrey(image, x0, y0, tw, th);
                if (!tile) return false;
                PlaneView tileResponse(planes.response, tw, th);
                if (!ResponseOfTile(*tile, tileResponse, planes)) return false;
                // The margins of every tile are dropped, so the kept parts of neighbouring tiles
                // meet exactly and the filters' start-up at tile edges never shows.
                for (int row = kResponseTileMargin; row <= th - 1 - kResponseTileMargin; ++row) {
                    const CqdGrayT<float>* src = tileResponse.Row(row);
                    CqdGrayT<float>* dst = response.Row(y0 + row) + x0;
                    for (int column = kResponseTileMargin; column <= tw - 1 - kResponseTileMargin; ++column)
                        dst[column] = src[column];
                }
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

double PictureNoise(const CqdImage& image) {
    if (image.GetType() == ImageTypeFloat) return 0.0;
    try {
        // Grey tiles one at a time, so that memory stays bounded; the pixels on a tile's edge lack
        // neighbours and are left out, a few in a thousand.
        SecondDifferences differences;
        for (int y0 = 0; y0 < image.height; y0 += kResponseTile)
            for (int x0 = 0; x0 < image.width; x0 += kResponseTile) {
                const std::unique_ptr<CqdImage> tile =
                    CropToGrey(image, x0, y0, std::min(kResponseTile, image.width - x0),
                               std::min(kResponseTile, image.height - y0));
                if (!tile) return 0.0;
                differences.Add(*tile);
            }
        return differences.NoiseDeviation();
    } catch (const std::bad_alloc&) {
        return 0.0;
    }
}

bool DetectCorners(const CqdImage& image, int target, int tolerancePercent, int minimum, int maximum, int& radius,
                   CornerMap& corners, int& nextId, bool integerPositions, double noise) {
    try {
        CqdImageGrayF response;
        if (!ComputeCornerResponse(image, response)) return false;
        const double threshold = NoiseThreshold(noise);
        int r = radius;
        // One workspace for the radius search and the collection that follows.
        MaximaWorkspace ws;
        if (tolerancePercent >= 0) ChooseRadius(response, threshold, target, tolerancePercent, minimum, maximum, r, ws);
        CornerMap found;
        int id = nextId;
        CollectMaxima(response, &found, threshold, r, id, integerPositions, ws);
        for (auto& [key, point] : found) corners[key] = point;
        nextId = id;
        radius = r;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
