/*
 * Finds where a small patch around a point of one picture lies in another by the least sum of
 * squared differences, first at whole pixels and then on a sub-pixel grid, and rates the place by
 * correlation. MatchPatchDispatch checks types and bounds, has both areas cut into float planes,
 * raw or Laplacian filtered, lets SearchPatchOffset compare them and turns the offset into a
 * position. For rotation and scale the patch is first resampled, and the same matching runs on
 * that warp instead of the picture. If the first score is below the threshold, further passes try
 * angles and scales around the best so far and keep what scores higher. The matcher caches warps
 * for one picture and point, so a pointer to a warp lasts only until the cache is cleared.
 */
#include "stitch/PatchMatcher.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>

#include "stitch/CqdImageAlgoMCM.h"
#include "stitch/CqdStitchConstants.h"
#include "stitch/RecursiveGaussian.h"

namespace {

using stitch::kPatchLaplacianMargin;
// The warped region's border around the patch: the prefilter's margin plus the one pixel the
// patch must keep from the right and bottom edges.
constexpr int kWarpBorder = kPatchLaplacianMargin + 1;
// Positions are truncated to whole pixels; beyond this no picture reaches, and nothing converts
// an out-of-range double.
constexpr double kPositionLimit = 1e9;

using Gray8Pixel = CqdGrayT<unsigned char>;

// Calls f with the pixel type of an RGB8 or gray8 picture; false for other kinds.
template <typename F>
bool VisitPatchKind(const CqdImage& image, F&& f) {
    // f receives only a type tag and casts the picture to CqdImageT<Pixel> itself; that cast is
    // valid because the tag is chosen from GetType here. The result of f is passed on, so false
    // can also come from f.
    switch (image.GetType()) {
        case ImageTypeGray8:
            return f(std::type_identity<Gray8Pixel>{});
        case ImageTypeRGB8:
            return f(std::type_identity<CqdColor>{});
        default:
            return false;
    }
}

template <typename Pixel>
constexpr int kPatchChannels = std::is_same_v<Pixel, CqdColor> ? 3 : 1;

// Channel k of a pixel, colour channels in the order red, green, blue.
template <typename Pixel>
inline uint8_t ChannelValue(const Pixel& p, int k) {
    // The branch is chosen at compile time, since a grey pixel has no r, g and b and a colour
    // pixel would not compile with v. For grey pixels k is ignored.
    if constexpr (std::is_same_v<Pixel, CqdColor>) {
        return k == 0 ? p.r : k == 1 ? p.g : p.b;
    } else {
        return p.v;
    }
}

// The sums are made in 64 bits, so a rectangle near the int limit is rejected instead of wrapping
// round. Touching the far edge counts as inside: x = 90 with width 10 fits a picture 100 wide.
bool PatchMatcherInside(const CqdImage& image, int64_t x, int64_t y, int64_t width, int64_t height) {
    return width > 0 && height > 0 && x >= 0 && y >= 0 && x + width <= image.width && y + height <= image.height;
}

// Cuts towards zero, so 12.9 gives 12. The negated comparison also turns away NaN, for which every
// comparison is false; out is left unset on failure.
bool TruncatePosition(double v, int64_t& out) {
    if (!(std::fabs(v) < kPositionLimit)) return false;
    out = int64_t(v);
    return true;
}

// Adding a half before the cut rounds to the nearest pixel for positions from zero up: 7.4 gives 7
// and 7.5 gives 8.
bool NearestPosition(double v, int64_t& out) { return TruncatePosition(v + 0.5, out); }

// Sets only the size and shape. The ready flag stays with the caller, and a buffer that already
// has the right size is not allocated again, which matters when one is reused over many
// candidates.
void ShapePlanes(PatchPlanes& planes, int width, int height, int count) {
    planes.values.resize(size_t(width) * size_t(height) * size_t(count));
    planes.width = width;
    planes.height = height;
    planes.count = count;
}

// The rectangle's values, rows then columns then channels (red, green, blue), as doubles.
bool ExtractPatch(const CqdImage& image, int64_t cx, int64_t cy, int left, int up, int right, int down,
                  std::vector<double>& out) {
    // The centre pixel adds one to each extent, so left = right = 3 gives seven columns from cx -
    // 3 to cx + 3.
    const int64_t x0 = cx - left, y0 = cy - up, w = int64_t(left) + right + 1, h = int64_t(up) + down + 1;
    if (!PatchMatcherInside(image, x0, y0, w, h)) return false;
    return VisitPatchKind(image, [&](auto tag) {
        using Pixel = typename decltype(tag)::type;
        constexpr int kN = kPatchChannels<Pixel>;
        const auto& typed = static_cast<const CqdImageT<Pixel>&>(image);
        out.resize(size_t(w) * size_t(h) * kN);
        double* v = out.data();
        for (int64_t y = y0; y < y0 + h; ++y) {
            const Pixel* row = typed.Row(int(y)) + x0;
            for (int64_t x = 0; x < w; ++x)
                for (int k = 0; k < kN; ++k) *v++ = ChannelValue(row[x], k);
        }
        return true;
    });
}

}  // namespace

// Copies the raw samples into one float plane per channel. May throw std::bad_alloc, which
// MatchPatchDispatch catches.
bool SplitColorPlanes(const CqdImage& image, int x, int y, int width, int height, PatchPlanes& planes) {
    if (!PatchMatcherInside(image, x, y, width, height)) return false;
    return VisitPatchKind(image, [&](auto tag) {
        using Pixel = typename decltype(tag)::type;
        constexpr int kN = kPatchChannels<Pixel>;
        const auto& typed = static_cast<const CqdImageT<Pixel>&>(image);
        ShapePlanes(planes, width, height, kN);
        for (int k = 0; k < kN; ++k) {
            // Planes lie one after another, rows packed without padding: for a 10 x 8 colour patch
            // green starts at 80 and blue at 160.
            float* out = planes.values.data() + size_t(k) * size_t(width) * size_t(height);
            for (int j = 0; j < height; ++j) {
                const Pixel* row = typed.Row(y + j) + x;
                for (int i = 0; i < width; ++i) *out++ = ChannelValue(row[i], k);
            }
        }
        return true;
    });
}

bool LaplacianPlanes(const CqdImage& image, int x, int y, int width, int height, PatchPlanes& planes) {
    constexpr int M = kPatchLaplacianMargin;
    // The margin must lie in the picture too, because the filters read real samples there; the
    // rectangle alone being inside is not enough.
    if (!PatchMatcherInside(image, int64_t(x) - M, int64_t(y) - M, int64_t(width) + 2 * M, int64_t(height) + 2 * M))
        return false;
    return VisitPatchKind(image, [&](auto tag) {
        using Pixel = typename decltype(tag)::type;
        constexpr int kN = kPatchChannels<Pixel>;
        const auto& typed = static_cast<const CqdImageT<Pixel>&>(image);
        const int W = width + 2 * M, H = height + 2 * M;
        const std::ptrdiff_t n = std::ptrdiff_t(W) * H;
        const size_t count = size_t(n);
        // Work is done in double and only the final sum is narrowed to float. The buffers cover
        // the margin as well and are reused for each channel.
        std::vector<double> samples(count), filtered(count), transposed(count), sum(count);
        const RecursiveGaussian smooth = RecursiveGaussianCoefficients(stitch::kPatchLaplacianSigma, 0);
        const RecursiveGaussian second = RecursiveGaussianCoefficients(stitch::kPatchLaplacianSigma, 2);
        const RecursiveGaussian* passes[2][2] = {{&second, &smooth}, {&smooth, &second}};
        ShapePlanes(planes, width, height, kN);
        for (int k = 0; k < kN; ++k) {
            double* s = samples.data();
            for (int j = 0; j < H; ++j) {
                const Pixel* row = typed.Row(y - M + j) + (x - M);
                for (int i = 0; i < W; ++i) *s++ = ChannelValue(row[i], k);
            }
            std::fill(sum.begin(), sum.end(), 0.0);
            // ∂²/∂x² G + ∂²/∂y² G: second derivative along rows and smoothing along columns, then
            // the other way round. After the transposition a column lies in memory order.
            for (const auto& pass : passes) {
                // All rows are filtered as one line of n samples, so the end of a row runs into
                // the start of the next. Those seams fall in the margin columns, which are dropped
                // when the result is copied out.
                RecursiveFilterLine(*pass[0], samples.data(), filtered.data(), n);
                for (int j = 0; j < H; ++j)
                    for (int i = 0; i < W; ++i) transposed[size_t(i) * H + j] = filtered[size_t(j) * W + i];
                // The result stays in transposed order. Both passes end that way, so their sums
                // can be added element by element without turning either back.
                RecursiveFilterLine(*pass[1], transposed.data(), filtered.data(), n);
                for (std::ptrdiff_t t = 0; t < n; ++t) sum[size_t(t)] += filtered[size_t(t)];
            }
            float* out = planes.values.data() + size_t(k) * size_t(width) * size_t(height);
            // Swapping the index roles undoes the transposition: column i + M selects a run of H
            // samples and row j + M the place in it. The offsets M cut the margin away.
            for (int j = 0; j < height; ++j)
                for (int i = 0; i < width; ++i) *out++ = float(sum[size_t(i + M) * H + size_t(j + M)]);
        }
        return true;
    });
}

// Gives the offset of the patch's top left sample within the region. The region must carry one
// column and one row more than the placements need, because the bilinear model reads the neighbour
// to the right and below.
bool SearchPatchOffset(const PatchPlanes& patch, const PatchPlanes& region, int divisions, double& ox, double& oy) {
    const int pw = patch.width, ph = patch.height, rw = region.width, rh = region.height;
    // Placements of the patch inside the region without its extra column and row.
    const int nx = rw - pw, ny = rh - ph;
    // With a patch 11 wide and 4 pixels of search on either side, the region is 19 + 1 = 20 wide
    // and nx is 9, offsets 0 to 8. An nx below 1 means the extra column is absent or the patch
    // does not fit.
    if (patch.count < 1 || patch.count != region.count || pw < 1 || ph < 1 || nx < 1 || ny < 1) return false;
    if (patch.values.size() < size_t(pw) * size_t(ph) * size_t(patch.count) ||
        region.values.size() < size_t(rw) * size_t(rh) * size_t(region.count))
        return false;

    double best = std::numeric_limits<double>::infinity();
    int bx = 0, by = 0;
    for (int r = 0; r < ny; ++r) {
        for (int c = 0; c < nx; ++c) {
            double cost = 0;
            for (int k = 0; k < patch.count; ++k) {
                const float* P = patch.Plane(k);
                const float* R = region.Plane(k) + size_t(r) * size_t(rw) + size_t(c);
                for (int j = 0; j < ph; ++j, P += pw, R += rw)
                    for (int i = 0; i < pw; ++i) {
                        const double d = double(R[i]) - P[i];
                        cost += d * d;
                    }
            }
            // The strict comparison keeps the first of equal costs in row order, so a tie, as on a
            // uniform area, goes to the topmost and then leftmost placement.
            if (cost < best) {
                best = cost;
                bx = c;
                by = r;
            }
        }
    }
    // With one division or fewer there is no grid between the pixels, and the whole-pixel minimum
    // is the answer.
    if (divisions <= 1) {
        ox = bx;
        oy = by;
        return true;
    }

    // With d = e + u·gx + v·gy + u·v·h per sample (e = B00 − P, gx = B01 − B00, gy = B10 − B00,
    // h = B11 − B01 − B10 + B00), the cost Σd² is a polynomial in (u, v) whose ten sums are
    // gathered once per placement and then evaluated on the whole sub-pixel grid.
    double bestSub = std::numeric_limits<double>::infinity();
    double bestX = bx, bestY = by;
    const double s = divisions;
    // Each cell covers offsets from its own corner up to, but not including, the next one, so
    // cells bx - 2 to bx + 1 span two pixels either way around the minimum. The limits nx and ny
    // keep the extra column and row readable.
    for (int r = std::max(0, by - 2); r < std::min(ny, by + 2); ++r) {
        for (int c = std::max(0, bx - 2); c < std::min(nx, bx + 2); ++c) {
            double See = 0, Sxx = 0, Syy = 0, Shh = 0, Sex = 0, Sey = 0, Seh = 0, Sxy = 0, Sxh = 0, Syh = 0;
            for (int k = 0; k < patch.count; ++k) {
                const float* P = patch.Plane(k);
                const float* R = region.Plane(k) + size_t(r) * size_t(rw) + size_t(c);
                for (int j = 0; j < ph; ++j, P += pw, R += rw)
                    for (int i = 0; i < pw; ++i) {
                        const double b00 = R[i], b01 = R[i + 1], b10 = R[i + rw], b11 = R[i + rw + 1];
                        const double e = b00 - P[i], gx = b01 - b00, gy = b10 - b00, h = b11 - b01 - b10 + b00;
                        See += e * e;
                        Sxx += gx * gx;
                        Syy += gy * gy;
                        Shh += h * h;
                        Sex += e * gx;
                        Sey += e * gy;
                        Seh += e * h;
                        Sxy += gx * gy;
                        Sxh += gx * h;
                        Syh += gy * h;
                    }
            }
            // With four divisions u and v take 0, 0.25, 0.5 and 0.75. The value 1 belongs to the
            // next cell, where it is u = 0 or v = 0.
            for (int l = 0; l < divisions; ++l) {
                const double v = l / s;
                for (int q = 0; q < divisions; ++q) {
                    const double u = q / s;
                    // The u·v term has two sources, e·h and gx·gy, hence the sum of both. For a
                    // single sample with e = -2, gx = 4 and gy = h = 0, See is 4, Sex -8 and Sxx
                    // 16; at u = 0.5 the cost is 4 - 8 + 4 = 0, as the patch value lies halfway
                    // between the two neighbours.
                    const double cost = See + 2 * u * Sex + 2 * v * Sey + u * u * Sxx + v * v * Syy +
                                        2 * u * v * (Seh + Sxy) + 2 * u * u * v * Sxh + 2 * u * v * v * Syh +
                                        u * u * v * v * Shh;
                    if (cost < bestSub) {
                        bestSub = cost;
                        bestX = c + u;
                        bestY = r + v;
                    }
                }
            }
        }
    }
    ox = bestX;
    oy = bestY;
    return true;
}

// Compares the two rectangles at whole pixels on the unfiltered values, whatever prefilter the
// match used, so a sub-pixel position is rated at the pixel nearest to it. Returns -1 if a
// position is unusable, a rectangle leaves its picture or the pixel type is not supported.
double PatchNCCScore(const CqdImage& a, const CqdVect2<double>& pa, const CqdImage& b, const CqdVect2<double>& pb,
                     int left, int up, int right, int down) {
    int64_t ax, ay, bx, by;
    if (!NearestPosition(pa.x, ax) || !NearestPosition(pa.y, ay) || !NearestPosition(pb.x, bx) ||
        !NearestPosition(pb.y, by))
        return -1;
    std::vector<double> va, vb;
    if (!ExtractPatch(a, ax, ay, left, up, right, down, va) || !ExtractPatch(b, bx, by, left, up, right, down, vb))
        return -1;
    // The counts differ when one picture is colour and the other grey, and such patches cannot be
    // compared.
    if (va.empty() || va.size() != vb.size()) return -1;
    const int n = int(va.size());
    double ma, sa, mb, sb;
    // One mean and one variance serve all channels together, so a colour patch is treated as a
    // single vector of width x height x 3 values.
    MeanAndVariance(va.data(), n, ma, sa);
    MeanAndVariance(vb.data(), n, mb, sb);
    // A flat patch correlates with nothing rather than dividing by zero.
    const double na = std::sqrt(std::max(sa, stitch::kVarianceFloor) * n);
    const double nb = std::sqrt(std::max(sb, stitch::kVarianceFloor) * n);
    double sum = 0;
    for (int k = 0; k < n; ++k) sum += (va[size_t(k)] - ma) / na * ((vb[size_t(k)] - mb) / nb);
    // Maps a correlation from -1..1 to 0..1: 0.6 becomes 0.8, and no correlation gives 0.5. A real
    // score thus stays clear of the -1 that marks failure.
    return 1 - (1 - sum) / 2;
}

// Fills a new picture by walking over its pixels and sampling the source where the map sends each
// one. The origin, which may be negative, places the output in the coordinates the map expects.
// Null for an empty size, another pixel type or when memory runs out.
std::unique_ptr<CqdImage> WarpPatch(const CqdImage& image, int originX, int originY, int width, int height,
                                    const double (&map)[2][3]) {
    if (width < 1 || height < 1) return nullptr;
    std::unique_ptr<CqdImage> result;
    try {
        VisitPatchKind(image, [&](auto tag) {
            using Pixel = typename decltype(tag)::type;
            const auto& source = static_cast<const CqdImageT<Pixel>&>(image);
            auto out = std::make_unique<CqdImageT<Pixel>>(width, height, true);
            const double w = source.width, h = source.height;
            for (int i = 0; i < height; ++i) {
                Pixel* row = out->Row(i);
                const double v = double(originY) + i;
                for (int j = 0; j < width; ++j) {
                    const double u = double(originX) + j;
                    const double x = map[0][0] * u + map[0][1] * v + map[0][2];
                    const double y = map[1][0] * u + map[1][1] * v + map[1][2];
                    // Pixels mapped outside the source, or to NaN, keep the value they were
                    // created with. Warps near the border are therefore still produced, only
                    // partly filled.
                    if (!(x > 0 && x < w && y > 0 && y < h)) continue;
                    row[j] = source.Sample(x, y, 1);
                }
            }
            result = std::move(out);
            return true;
        });
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return result;
}

// Takes pb as the centre of the search and replaces it only on success. Planes marked ready are
// reused, so a caller that passes the same buffers again must be matching the same area, or clear
// the flag first.
bool MatchPatchDispatch(const CqdImage& a, PatchPlanes& planesA, const CqdImage& b, PatchPlanes& planesB,
                        const CqdVect2<double>& pa, CqdVect2<double>& pb, const PatchMatcherSettings& s) {
    const ImageTypeCode kind = a.GetType();
    if (kind != b.GetType() || (kind != ImageTypeRGB8 && kind != ImageTypeGray8)) return false;
    if (std::min({s.up, s.down, s.left, s.right, s.searchUp, s.searchDown, s.searchLeft, s.searchRight}) < 0)
        return false;
    int64_t ax, ay, bx, by;
    if (!TruncatePosition(pa.x, ax) || !TruncatePosition(pa.y, ay) || !TruncatePosition(pb.x, bx) ||
        !TruncatePosition(pb.y, by))
        return false;
    const int64_t m = s.prefilter ? kPatchLaplacianMargin : 0;

    // The patch and its margin must lie in a, one pixel clear of the right and bottom edges.
    const int64_t px0 = ax - s.left, px1 = ax + s.right, py0 = ay - s.up, py1 = ay + s.down;
    // A warp from GetWarpedPatch just passes this check with the prefilter on: its patch starts at
    // kWarpBorder, one more than the margin, and px1 + m + 1 is its last column.
    if (px0 - m < 0 || px1 + m + 1 >= a.width || py0 - m < 0 || py1 + m + 1 >= a.height) return false;

    // The search region is clamped so that its margin and the one column and row beyond it,
    // which the sub-pixel model reads, lie in b.
    auto clamp = [m](int64_t v, int64_t size) {
        // For size 100 and m = 0 the largest result is 98, which leaves column 99 for the
        // neighbour that the sub-pixel model reads. The upper limit comes last, so in a tiny
        // picture it can push v below m; that case is caught after the sizes are known.
        if (v < m) v = m;
        if (v >= size - m - 1) v = size - m - 2;
        return v;
    };
    const int64_t rx0 = clamp(bx - s.left - s.searchLeft, b.width), rx1 = clamp(bx + s.right + s.searchRight, b.width);
    const int64_t ry0 = clamp(by - s.up - s.searchUp, b.height), ry1 = clamp(by + s.down + s.searchDown, b.height);
    const int64_t pw = px1 - px0 + 1, ph = py1 - py0 + 1, rw = rx1 - rx0 + 1, rh = ry1 - ry0 + 1;
    // Near a border the clamp can shrink the region below the patch size, which leaves no
    // placement to test.
    if (rw < pw || rh < ph) return false;
    // A picture too small for the margin leaves the clamp nowhere to put the region.
    if (rx0 < m || ry0 < m) return false;

    const int channels = kind == ImageTypeRGB8 ? 3 : 1;
    auto fill = [&](const CqdImage& image, PatchPlanes& planes, int64_t x, int64_t y, int64_t w, int64_t h) {
        // Only the size and channel count are compared, not the picture, origin or prefilter.
        // Clearing ready is what forces new planes when the content changes but the shape does
        // not.
        if (planes.ready && planes.width == w && planes.height == h && planes.count == channels) return true;
        planes.ready = s.prefilter ? LaplacianPlanes(image, int(x), int(y), int(w), int(h), planes)
                                   : SplitColorPlanes(image, int(x), int(y), int(w), int(h), planes);
        return planes.ready;
    };
    double ox = 0, oy = 0;
    try {
        // The region gets its extra column and row here, so SearchPatchOffset sees rw + 1 - pw
        // placements across, at least one.
        if (!fill(a, planesA, px0, py0, pw, ph) || !fill(b, planesB, rx0, ry0, rw + 1, rh + 1)) return false;
        if (!SearchPatchOffset(planesA, planesB, s.subPixelDivisions, ox, oy)) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The shift between the two top left corners is added to pa, so the fraction of pa carries
    // over. With pa.x = 50.3, left = 5, bx = 80 and searchLeft = 4, px0 is 45 and rx0 is 71; an
    // offset of 4.5 gives 50.3 + 71 + 4.5 - 45 = 80.8.
    pb = CqdVect2<double>(pa.x + (double(rx0) + ox - double(px0)), pa.y + (double(ry0) + oy - double(py0)));
    return true;
}

// ---------------------------------------------------------------------------------------------
// PatchMatcher

bool PatchMatcher::MatchTranslation(const CqdImage& a, const CqdImage& b, const CqdVect2<double>& pa,
                                    CqdVect2<double>& pb) {
    // A disabled matcher reports success and leaves pb at the caller's estimate.
    if (settings.disabled) return true;
    PatchPlanes planesA, planesB;
    return MatchPatchDispatch(a, planesA, b, planesB, pa, pb, settings);
}

void PatchMatcher::ClearWarpedPatches() { m_warped.clear(); }

// Returns the patch with its border, turned and scaled about pa, from the cache or newly made. The
// cache owns it, and a later call may drop it, so use the pointer before asking for another warp.
// The patch extents are not part of the key: after changing them, call ClearWarpedPatches first.
const CqdImage* PatchMatcher::GetWarpedPatch(const CqdImage& a, const CqdVect2<double>& pa, double angle,
                                             double scale) {
    // A cached warp is only valid for the picture and point it was made from.
    if (&a != m_warpedImage || !(pa == m_warpedPoint)) {
        ClearWarpedPatches();
        m_warpedImage = &a;
        m_warpedPoint = pa;
    }
    // NaN keys would break the map's ordering.
    if (!std::isfinite(angle) || !std::isfinite(scale)) return nullptr;
    const auto key = std::make_pair(angle, scale);
    if (auto found = m_warped.find(key); found != m_warped.end()) return found->second.get();

    const PatchMatcherSettings& s = settings;
    int64_t ax, ay;
    if (!TruncatePosition(pa.x, ax) || !TruncatePosition(pa.y, ay)) return nullptr;
    if (std::min({s.up, s.down, s.left, s.right}) < 0) return nullptr;
    const int64_t width = int64_t(s.left) + s.right + 1 + 2 * kWarpBorder;
    const int64_t height = int64_t(s.up) + s.down + 1 + 2 * kWarpBorder;
    const int64_t originX = ax - s.left - kWarpBorder, originY = ay - s.up - kWarpBorder;
    constexpr int64_t kIntMax = std::numeric_limits<int>::max(), kIntMin = std::numeric_limits<int>::min();
    // The origins need no upper check, since the truncated position is below 1e9 and only
    // non-negative amounts are subtracted from it.
    if (width > kIntMax || height > kIntMax || originX < kIntMin || originY < kIntMin) return nullptr;

    // When full the whole cache is emptied rather than one entry. This happens before the new warp
    // is stored, so the pointer returned below stays valid.
    if (m_warped.size() >= size_t(stitch::kWarpedPatchLimit)) ClearWarpedPatches();
    // Rotation by the angle and scaling about pa, taking the region's pixels into a.
    const double D = scale * std::cos(angle), E = scale * std::sin(angle);
    // The constant terms keep pa fixed: putting pa in gives pa back. With angle 0, scale 2 and
    // pa.x = 50, region column 51 reads from 2·51 - 50 = 52, so a larger scale takes in more of
    // the picture.
    const double map[2][3] = {{D, -E, (1 - D) * pa.x + E * pa.y}, {E, D, (1 - D) * pa.y - E * pa.x}};
    std::unique_ptr<CqdImage> warp = WarpPatch(a, int(originX), int(originY), int(width), int(height), map);
    if (!warp) return nullptr;
    const CqdImage* result = warp.get();
    try {
        m_warped.emplace(key, std::move(warp));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return result;
}

// One rotation and scale match in progress: the pictures, the point and its place in the warped
// region, the settings of candidate matches, and plane buffers kept over the candidates. Every
// candidate searches the same part of b, so b's planes are made once.
struct PatchMatcher::RotationScaleRun {
    // The pictures are held by reference and must outlive the run. The point is kept twice: pa in
    // the coordinates of a, about which warps are made, and local in those of a warp, where
    // matching and scoring take place.
    const CqdImage& a;
    const CqdImage& b;
    CqdVect2<double> pa;
    CqdVect2<double> local;
    CqdVect2<double> entry;  // the position of the first match
    bool searchAngle, searchScale;
    PatchMatcherSettings candidate;
    PatchPlanes planesA, planesB;
};

// Matches once at the given angle and scale over the full search range, then refines only if that
// score is too low. When the first match fails, pb, angle and scale stay as they were; the score
// is still set, to that of the unmoved position or to -1.
bool PatchMatcher::MatchRotationScale(const CqdImage& a, const CqdImage& b, const CqdVect2<double>& pa,
                                      CqdVect2<double>& pb, bool searchAngle, double& angle, bool searchScale,
                                      double& scale, double& score) {
    score = -1;
    const CqdImage* warp = GetWarpedPatch(a, pa, angle, scale);
    if (!warp) return false;
    // The point in the warped region: its fraction is kept, the region starts kWarpBorder pixels
    // before the patch.
    const CqdVect2<double> local(pa.x - std::trunc(pa.x) + settings.left + kWarpBorder,
                                 pa.y - std::trunc(pa.y) + settings.up + kWarpBorder);
    PatchPlanes planesA, planesB;
    CqdVect2<double> moved = pb;
    const bool matched = MatchPatchDispatch(*warp, planesA, b, planesB, local, moved, settings);
    score = PatchNCCScore(*warp, local, b, moved, settings.left, settings.up, settings.right, settings.down);
    if (!matched) return false;
    pb = moved;
    if (!(score < settings.scoreThreshold) || !(searchAngle || searchScale)) return true;

    // The run starts with plane buffers of its own. Those of the first match cover a different
    // search range, and reuse looks only at their size.
    RotationScaleRun run{a, b, pa, local, pb, searchAngle, searchScale, settings, {}, {}};
    run.candidate.searchUp = run.candidate.searchDown = run.candidate.searchLeft = run.candidate.searchRight =
        stitch::kPatchRefineSearch;
    Best best{score, angle, scale, pb};
    RefineRotationScale(run, best);
    score = best.score;
    angle = best.angle;
    scale = best.scale;
    pb = best.position;
    return true;
}

void PatchMatcher::RefineRotationScale(RotationScaleRun& run, Best& best) {
    double angleStep = settings.angleStep, scaleStep = settings.scaleStep;
    const int last = std::max(settings.angleRefinements, settings.scaleRefinements);
    // The loop makes last + 1 passes, the first with the full steps. With two refinements,
    // angleSteps = 4 and an angle step of 0.08, the passes use 0.08, 0.02 and 0.005, each centred
    // on the best found so far.
    for (int r = 0; r <= last; ++r) {
        // A candidate that cannot be matched (the part of b is the same for all, so none can)
        // ends the search; what was found until then stands.
        if (!SearchRotationScaleStep(run, angleStep, scaleStep, best)) return;
        if (r == last) break;
        if (r <= settings.angleRefinements && settings.angleSteps > 0) angleStep /= settings.angleSteps;
        if (r <= settings.scaleRefinements && settings.scaleSteps > 0) scaleStep /= settings.scaleSteps;
    }
}

bool PatchMatcher::SearchRotationScaleStep(RotationScaleRun& run, double angleStep, double scaleStep, Best& best) {
    // With three steps i runs from -2 to 2, and the next pass, at a third of the step, reaches two
    // thirds of the present step either way. A parameter that is not searched has the single index
    // 0 and keeps its value.
    const int ni = run.searchAngle ? std::max(0, settings.angleSteps - 1) : 0;
    const int nj = run.searchScale ? std::max(0, settings.scaleSteps - 1) : 0;
    const bool both = run.searchAngle && run.searchScale;
    const double angle0 = best.angle, scale0 = best.scale;
    Best found = best;
    for (int i = -ni; i <= ni; ++i) {
        for (int j = -nj; j <= nj; ++j) {
            // The centre is skipped because best already holds its score. When both are searched,
            // candidates that change just one of the two are skipped as well: three steps each
            // give 4 x 4 = 16 candidates.
            if (both ? (i == 0 || j == 0) : (i == 0 && j == 0)) continue;
            const double angle = angle0 + i * angleStep, scale = scale0 + j * scaleStep;
            // Every candidate starts from the position of the first match, so passes do not drift.
            CqdVect2<double> position = run.entry;
            double score = 0;
            if (!TryRotationScale(run, angle, scale, position, score)) {
                // What this pass found before the failure is handed back, so a better candidate is
                // not lost when the search ends early.
                best = found;
                return false;
            }
            if (score > found.score) found = {score, angle, scale, position};
        }
    }
    best = found;
    return true;
}

bool PatchMatcher::TryRotationScale(RotationScaleRun& run, double angle, double scale, CqdVect2<double>& pb,
                                    double& score) {
    const CqdImage* warp = GetWarpedPatch(run.a, run.pa, angle, scale);
    if (!warp) return false;
    // Each warp has the same size, so without this the planes of the previous candidate would pass
    // as current. The planes of b stay ready, since run.entry and the candidate settings fix one
    // search area for the run.
    run.planesA.ready = false;
    if (!MatchPatchDispatch(*warp, run.planesA, run.b, run.planesB, run.local, pb, run.candidate)) return false;
    score = PatchNCCScore(*warp, run.local, run.b, pb, settings.left, settings.up, settings.right, settings.down);
    return true;
}

// Runs one request with a matcher of its own, so cached warps last only for this call. Null
// pictures return false with the request untouched.
bool MatchPatchPoint(MatchPatchParams& request) {
    if (!request.first || !request.second) return false;
    PatchMatcher matcher(request.settings);
    const CqdVect2<double> a(request.ax, request.ay);
    CqdVect2<double> b(request.bx, request.by);
    bool matched;
    if (request.searchAngle || request.searchScale) {
        // The angle, scale and score of the request are passed by reference and updated in place.
        matched = matcher.MatchRotationScale(*request.first, *request.second, a, b, request.searchAngle, request.angle,
                                             request.searchScale, request.scale, request.score);
    } else {
        matched = matcher.MatchTranslation(*request.first, *request.second, a, b);
        const PatchMatcherSettings& s = request.settings;
        // The score is taken even if the match failed or is disabled; b then still holds the
        // starting position, and that is what gets rated.
        request.score = PatchNCCScore(*request.first, a, *request.second, b, s.left, s.up, s.right, s.down);
    }
    request.bx = float(b.x);
    request.by = float(b.y);
    return matched;
}
