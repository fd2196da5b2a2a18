/*
 * Converts, matches and filters whole pictures, and builds equalisation tables from the overlap of
 * two shots. The overlap functions walk the second picture, look each pixel up in the first
 * through h, and gather one histogram per picture from the same samples. They then match
 * cumulative shares, or hand the histograms to the equaliser's table builder. ComputeFunctionYCbCr
 * reduces colour pictures to their luma and leaves the sampling to ComputeFunctionSampled. Types
 * and sizes are checked before any output is written, because the pixel access relies on unchecked
 * casts.
 */
#include "stitch/CqdEqualizerToolbox.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/CqdRotation.h"
#include "stitch/CqdEqualizationLuma.h"
#include "stitch/CqdEqualizerSampling.h"
#include "stitch/CqdImageEqualizer.h"
#include "stitch/PatchMatcher.h"

namespace {

// Below this many pixels an overlap says too little about a histogram.
constexpr int64_t kLeastSampledArea = 10000;

// The type code is what makes the cast valid. 16-bit colour gives null as well, so callers test
// the pointer instead of the type.
const CqdImageRGB8* AsColour(const CqdImage& image) {
    return image.GetType() == ImageTypeRGB8 ? static_cast<const CqdImageRGB8*>(&image) : nullptr;
}
CqdImageRGB8* AsColour(CqdImage& image) {
    return image.GetType() == ImageTypeRGB8 ? static_cast<CqdImageRGB8*>(&image) : nullptr;
}
bool SameSize(const CqdImage& a, const CqdImage& b) { return a.width == b.width && a.height == b.height; }

// Drops the fraction instead of rounding, then limits: 254.9 gives 254, -3.2 gives 0 and 300 gives
// 255. The limit must come before the conversion, since an out-of-range double has no defined
// uint8_t value.
uint8_t Clamp8(double v) { return uint8_t(std::clamp(std::trunc(v), 0.0, 255.0)); }

// A bilinear sample of a gray8 or RGB8 picture: its grey value or its luma; -1 outside.
double SampleLevel(const CqdImage& image, double x, double y) {
    // floor sends -0.5 to -1, which the next test rejects; a plain int conversion would give 0 and
    // accept it.
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    // All four neighbours must exist, so the last column and row count as outside even at a whole
    // position: in a picture 100 wide, x = 99 gives -1.
    if (x0 < 0 || y0 < 0 || x0 + 1 >= image.width || y0 + 1 >= image.height) return -1;
    const double fx = x - x0, fy = y - y0;
    // Whatever is not gray8 is read as RGB8, so callers must have ruled out other types.
    auto level = [&](int i, int j) {
        if (image.GetType() == ImageTypeGray8) return double(static_cast<const CqdImageGray8&>(image).At(i, j).v);
        const CqdColor& c = static_cast<const CqdImageRGB8&>(image).At(i, j);
        return LuminanceFromRGB(c.r, c.g, c.b);
    };
    return (1 - fy) * ((1 - fx) * level(x0, y0) + fx * level(x0 + 1, y0)) +
           fy * ((1 - fx) * level(x0, y0 + 1) + fx * level(x0 + 1, y0 + 1));
}

// out(x, y) = f(image(x, y)) for two colour pictures of one size.
template <typename F>
bool MapColourPixels(const CqdImage& image, CqdImage& out, F&& f) {
    // Each result depends on its own pixel alone, so `out` may be the same picture as `image`.
    const CqdImageRGB8* in = AsColour(image);
    CqdImageRGB8* result = AsColour(out);
    if (!in || !result || !SameSize(image, out)) return false;
    for (int y = 0; y < in->height; ++y)
        for (int x = 0; x < in->width; ++x) result->At(x, y) = f(in->At(x, y));
    return true;
}

// For each of 256 levels of a histogram `from`, the first level of `to` whose cumulative share
// reaches its own.
void MatchLevels(const int64_t* to, const int64_t* from, int64_t count, double slack, int map[256]) {
    // Both histograms must hold `count` samples, so that both cumulative curves end at 255. With
    // half of `from` at level 10 and half at 20, and half of `to` at 30 and half at 60, level 10
    // has the share 127.5 and maps to 30, and level 20 maps to 60. The empty levels 11 to 19 also
    // map to 30, and those below 10 to 0. The map never decreases, because neither curve does.
    double cumulativeTo[256], cumulativeFrom[256];
    int64_t sumTo = 0, sumFrom = 0;
    for (int i = 0; i < 256; ++i) {
        sumTo += to[i];
        sumFrom += from[i];
        cumulativeTo[i] = double(sumTo) * 255 / double(count);
        cumulativeFrom[i] = double(sumFrom) * 255 / double(count);
    }
    for (int v = 0; v < 256; ++v) {
        map[v] = 255;
        for (int i = 0; i < 256; ++i)
            if (cumulativeTo[i] + slack >= cumulativeFrom[v]) {
                map[v] = i;
                break;
            }
    }
}

}  // namespace

// The chroma weights cancel for equal channels to within about 1e-8, so a grey pixel gets Cb and
// Cr just below 128. White gets a Y of about 235.
CqdYCbCr RGBToYCbCrPixel(double r, double g, double b) {
    return {LuminanceFromRGB(r, g, b), 128 - 0.14822266 * r - 0.29099219 * g + 0.43921484 * b,
            128 + 0.43921484 * r - 0.36778906 * g - 0.071425781 * b};
}

bool RGBToYCbCrImage(const CqdImage& image, CqdImage& out) {
    return MapColourPixels(image, out, [](CqdColor c) {
        const CqdYCbCr v = RGBToYCbCrPixel(c.r, c.g, c.b);
        return CqdColor(Clamp8(v.y), Clamp8(v.cb), Clamp8(v.cr));
    });
}

bool YCbCrToRGBImage(const CqdImage& image, CqdImage& out) {
    return MapColourPixels(image, out, [](CqdColor c) {
        // Undoes the offsets and stretches Y from 219 steps to 255. Y = 16 with neutral chroma
        // gives 0; Y = 235 gives 1.1643828125 × 219 = 254.9998, stored as 254 because Clamp8
        // truncates.
        const double l = kEqualizationGain * (c.r - 16.0), cb = c.g - 128.0, cr = c.b - 128.0;
        return CqdColor(Clamp8(l + 1.59602734375 * cr), Clamp8(l - 0.39176171875 * cb - 0.81296875 * cr),
                        Clamp8(l + 2.01723046875 * cb));
    });
}

bool LumaToRedChannel(const CqdImage& image, CqdImage& out) {
    return MapColourPixels(image, out, [](CqdColor c) {
        // The luma is computed from all three channels before red is overwritten. Green and blue
        // pass through unchanged.
        c.r = Clamp8(LuminanceFromRGB(c.r, c.g, c.b));
        return c;
    });
}

std::unique_ptr<CqdImageRGB8> MatchChannelHistogramsMasked(const CqdImage& image1, const CqdImage& image2,
                                                           const CqdImage& mask) {
    const CqdImageRGB8* a = AsColour(image1);
    const CqdImageRGB8* b = AsColour(image2);
    if (!a || !b || mask.GetType() != ImageTypeGray8 || !SameSize(image1, image2) || !SameSize(image1, mask))
        return nullptr;
    const auto& m = static_cast<const CqdImageGray8&>(mask);
    int64_t histogram1[3][256] = {}, histogram2[3][256] = {}, count = 0;
    for (int y = 0; y < a->height; ++y)
        for (int x = 0; x < a->width; ++x) {
            // A masked-out pixel is skipped in both histograms, so the two keep the same total and
            // can share one divisor.
            if (m.At(x, y).v == 0) continue;
            const CqdColor p = a->At(x, y), q = b->At(x, y);
            ++histogram1[0][p.r], ++histogram1[1][p.g], ++histogram1[2][p.b];
            ++histogram2[0][q.r], ++histogram2[1][q.g], ++histogram2[2][q.b];
            ++count;
        }
    // Starting from a copy gives the empty mask its result; the shares below would otherwise
    // divide zero by zero.
    auto out = std::make_unique<CqdImageRGB8>(*b, nullptr);
    if (count == 0) return out;
    int map[3][256];
    for (int c = 0; c < 3; ++c) {
        // Shares compared at four decimals, the first's rounded up by one unit.
        double c1[256], c2[256];
        int64_t s1 = 0, s2 = 0;
        for (int i = 0; i < 256; ++i) {
            s1 += histogram1[c][i];
            s2 += histogram2[c][i];
            c1[i] = double(s1) * 255 / double(count);
            c2[i] = double(s2) * 255 / double(count);
        }
        for (int v = 0; v < 256; ++v) {
            map[c][v] = 255;
            for (int i = 0; i < 256; ++i)
                if (std::trunc(c1[i] * 10000 + 1) >= std::trunc(c2[v] * 10000)) {
                    map[c][v] = i;
                    break;
                }
        }
    }
    // The mask limits only what is measured: the maps are applied to every pixel, inside the mask
    // or not.
    for (int y = 0; y < out->height; ++y)
        for (int x = 0; x < out->width; ++x) {
            CqdColor& p = out->At(x, y);
            p = CqdColor(uint8_t(map[0][p.r]), uint8_t(map[1][p.g]), uint8_t(map[2][p.b]));
        }
    return out;
}

bool SharpenPixel(CqdImage& image, double x, int column, int row) {
    // x = 1 would make the divisor 1 - x below zero in size.
    if (x == 1 || column < 0 || row < 0 || column >= image.width || row >= image.height) return false;
    if (image.GetType() != ImageTypeGray8 && image.GetType() != ImageTypeRGB8) return false;
    const int channels = image.GetType() == ImageTypeGray8 ? 1 : 3;
    double sum[3] = {0, 0, 0};
    int n = 0;
    // The neighbourhood includes the pixel itself and is cut at the border, so n is 9 inside a
    // picture of at least 3 × 3 pixels, 6 along its edges and 4 in its corners.
    for (int j = std::max(row - 1, 0); j <= std::min(row + 1, image.height - 1); ++j)
        for (int i = std::max(column - 1, 0); i <= std::min(column + 1, image.width - 1); ++i, ++n)
            for (int c = 0; c < channels; ++c) sum[c] += image.rows[j][i * channels + c];
    for (int c = 0; c < channels; ++c) {
        uint8_t& v = image.rows[row][column * channels + c];
        // With v = 120, a mean of 100 and x = 0.5 this gives (120 - 50) / 0.5 = 140, pushing v
        // away from the mean; a negative x pulls it closer. The pixel is changed in place, so a
        // later call on a neighbour averages the new value.
        v = Clamp8((v - x * sum[c] / n) / (1 - x));
    }
    return true;
}

bool ChromaKeyCopy(const CqdImage& image, uint32_t key, double limit, CqdImage& output) {
    const CqdImageRGB8* in = AsColour(image);
    CqdImageRGB8* out = AsColour(output);
    if (!in || !out || !SameSize(image, output)) return false;
    const double keyCb = key & 0xFF, keyCr = (key >> 8) & 0xFF;
    for (int y = 0; y < in->height; ++y)
        for (int x = 0; x < in->width; ++x) {
            double r = 0, g = 0, b = 0;
            int n = 0;
            for (int j = std::max(y - 1, 0); j <= std::min(y + 1, in->height - 1); ++j)
                for (int i = std::max(x - 1, 0); i <= std::min(x + 1, in->width - 1); ++i, ++n) {
                    const CqdColor& c = in->At(i, j);
                    r += c.r, g += c.g, b += c.b;
                }
            // Averaging before the conversion gives the mean chroma of the neighbourhood, since
            // the conversion is linear. n is at least 1, because the pixel itself counts.
            const CqdYCbCr v = RGBToYCbCrPixel(r / n, g / n, b / n);
            // A squared distance, compared with `limit` without a root: a limit of 400 keeps
            // pixels more than 20 chroma levels from the key.
            const double d = (v.cb - keyCb) * (v.cb - keyCb) + (v.cr - keyCr) * (v.cr - keyCr);
            // The blur only decides; the pixel copied is the unblurred one.
            if (d > limit) out->At(x, y) = in->At(x, y);
        }
    return true;
}

void ScalePointMap(CqdPointMap& points, double factor) {
    for (auto& [id, p] : points) p = p.Scaled(factor);
}

int MatchShotPatches(const CqdImage& a, const CqdImage& b, const CqdMatrix33& h, const CqdPointMap& points,
                     CqdPointMap& matched) {
    PatchMatcher matcher;
    int found = 0;
    for (const auto& [id, p] : points) {
        CqdVect2<double> guess;
        // `guess` is both the start of the search and its result, so a point without an image
        // through h has nothing to start from and is skipped.
        if (!ApplyHomography(h, p, guess)) continue;
        if (matcher.MatchTranslation(a, b, p, guess)) {
            // Only points found are written and nothing is erased, so entries already in `matched`
            // stay, and its size can exceed the count returned.
            matched[id] = guess;
            ++found;
        }
    }
    return found;
}

int64_t CqdImageEqualizer<CqdColor>::ComputeFunctionSampled(const CqdImage& a, const CqdImage& b, CqdMatrix33 h,
                                                            CqdEqualizationFunction& table, int step, int marginX,
                                                            int marginY, CqdImage* matched) {
    const ImageTypeCode type = a.GetType();
    if (type != b.GetType() || !SameSize(a, b) || (type != ImageTypeGray8 && type != ImageTypeRGB8)) return 0;
    // Levels up to 255 index histograms as long as the table, so a shorter table is refused.
    if (!table.HasValues() || table.GetCount() < 256) return 0;
    if (matched && (matched->GetType() != type || !SameSize(*matched, b))) return 0;
    const int n = table.GetCount();
    std::vector<int64_t> histogramA(size_t(n), 0), histogramB(size_t(n), 0);
    std::vector<std::pair<int, int>> places;
    std::vector<double> levels;
    int64_t count = 0;
    // (x, y) is a pixel of b and (u, v) its place in a, so h must map b to a.
    const bool walked = ForEachOverlapSample(*this, a.width, a.height, h, step, marginX, marginY,
                                             [&](int x, int y, double u, double v) {
                                                 const double level = SampleLevel(a, u, v);
                                                 // Leaving before either histogram is touched keeps
                                                 // their totals equal to `count`.
                                                 if (level < 0) return;
                                                 ++histogramA[size_t(level)];
                                                 ++histogramB[size_t(SampleLevel(b, x, y))];
                                                 ++count;
                                                 if (matched) {
                                                     // Places and levels are held back until the walk has
                                                     // succeeded, so a cancelled or too small overlap
                                                     // leaves `matched` untouched.
                                                     places.emplace_back(x, y);
                                                     levels.push_back(level);
                                                 }
                                             });
    // Each sample stands for a square of step × step pixels. With a step of 4, 625 samples make
    // 10000, which is still refused, and 626 make 10016, which passes.
    const int64_t area = int64_t(std::max(step, 1)) * std::max(step, 1) * count;
    if (!walked || area <= kLeastSampledArea) return 0;
    if (!TableFromHistograms(histogramA.data(), histogramB.data(), count, table)) return 0;
    if (matched) {
        for (size_t k = 0; k < places.size(); ++k) {
            // This is a's own sampled level, not a value put through the table. With a step above
            // 1 the pixels between the samples are not written.
            const uint8_t v = Clamp8(levels[k]);
            if (type == ImageTypeGray8)
                static_cast<CqdImageGray8&>(*matched).At(places[k].first, places[k].second).v = v;
            else
                static_cast<CqdImageRGB8&>(*matched).At(places[k].first, places[k].second) = CqdColor(v, v, v);
        }
    }
    return area;
}

int64_t CqdImageEqualizer<CqdColor>::ComputeFunctionYCbCr(const CqdImage& a, const CqdImage& b, const CqdMatrix33& h,
                                                          CqdEqualizationFunction& table, int step, int marginX,
                                                          int marginY, CqdImage* matched) {
    if (!AsColour(a) || !AsColour(b) || !SameSize(a, b)) return 0;
    if (matched && (!AsColour(*matched) || !SameSize(*matched, b))) return 0;
    // Both pictures in Y, Cb, Cr, compared by their luma: a grey picture of Y.
    CqdImageRGB8 yccA(a.width, a.height), yccB(b.width, b.height);
    // Y goes into a gray8 picture because the sampler reads those values as they are; from the Y,
    // Cb, Cr picture it would compute a luma of the three channels again.
    CqdImageGray8 lumaA(a.width, a.height), lumaB(b.width, b.height);
    // The results can be ignored: types and sizes agree by construction after the tests above.
    RGBToYCbCrImage(a, yccA);
    RGBToYCbCrImage(b, yccB);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            lumaA.At(x, y).v = yccA.At(x, y).r;
            lumaB.At(x, y).v = yccB.At(x, y).r;
        }
    CqdImageGray8 matchedLuma(b.width, b.height, true);
    const int64_t area =
        ComputeFunctionSampled(lumaA, lumaB, h, table, step, marginX, marginY, matched ? &matchedLuma : nullptr);
    // Zero means the sampling failed, and `matched` has not been written at that point.
    if (area == 0 || !matched) return area;
    // The matched luma with b's own chroma, back in colour.
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) yccB.At(x, y).r = matchedLuma.At(x, y).v;
    YCbCrToRGBImage(yccB, *matched);
    return area;
}

int64_t CqdImageEqualizer<CqdColor>::MatchChannelHistogramsWarped(const CqdImage& a, const CqdImage& b,
                                                                  const CqdMatrix33& h, int step, int marginX,
                                                                  int marginY, double strength, CqdImage& out) {
    const CqdImageRGB8* imageA = AsColour(a);
    const CqdImageRGB8* imageB = AsColour(b);
    CqdImageRGB8* result = AsColour(out);
    if (!imageA || !imageB || !result || !SameSize(a, b) || !SameSize(b, out)) return 0;
    int64_t histogramA[3][256] = {}, histogramB[3][256] = {}, count = 0;
    const bool walked = ForEachOverlapSample(*this, a.width, a.height, h, step, marginX, marginY,
                                             [&](int x, int y, double u, double v) {
                                                 // Takes the pixel that contains (u, v) instead of
                                                 // blending four, so each count belongs to a colour
                                                 // that occurs in a.
                                                 const CqdColor p = imageA->At(int(u), int(v)), q = imageB->At(x, y);
                                                 ++histogramA[0][p.r], ++histogramA[1][p.g], ++histogramA[2][p.b];
                                                 ++histogramB[0][q.r], ++histogramB[1][q.g], ++histogramB[2][q.b];
                                                 ++count;
                                             });
    const int64_t area = int64_t(std::max(step, 1)) * std::max(step, 1) * count;
    if (!walked || area <= kLeastSampledArea) return 0;
    int map[3][256];
    // Maps b's levels to a's, each channel on its own. The slack is in units of the 0..255 share
    // scale and absorbs rounding.
    for (int c = 0; c < 3; ++c) MatchLevels(histogramA[c], histogramB[c], count, 0.0001, map[c]);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const CqdColor q = imageB->At(x, y);
            // Strength 0 leaves the level as it is. For v = 100 mapped to 120, strength 0.5 gives
            // 100 + 0.5 × 20 × 1.1644 = 111.6, stored as 111; strength 1 gives 123, beyond the
            // mapped level because of the gain.
            auto correct = [&](int c, uint8_t v) { return Clamp8(v + strength * (map[c][v] - v) * kEqualizationGain); };
            result->At(x, y) = CqdColor(correct(0, q.r), correct(1, q.g), correct(2, q.b));
        }
    return area;
}
