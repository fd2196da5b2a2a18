#include "stitch/DericheFilter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "stitch/CqdStitchConstants.h"

DericheCoefficientSet DericheCoefficients(int order) {
    const double a = std::exp(-stitch::kDericheAlpha);
    const double e = std::exp(1.0);
    DericheCoefficientSet c;
    c.d1 = -2 * a;
    c.d2 = a * a;
    switch (order) {
        case 0: {
            const double k = (1 - a) * (1 - a) / (1 + 2 * a - a * a);
            c.n0 = k;
            c.m1 = 2 * k * a;
            c.m2 = -k * a * a;
            break;
        }
        case 1: {
            c.n1 = 1;
            c.m1 = 1;
            const double em1 = e - 1;
            c.scale = -a / ((e * e + e) * (e + 1) / (em1 * em1 * em1) + e / em1 - 2 * e * e / (em1 * em1));
            break;
        }
        case 2: {
            const double p = 2 * std::pow(e - 1, 3) / std::pow(e + 1, 3);
            const double q = (1 - a * a) / (2 * a);
            c.n0 = -p;
            c.n1 = a * p * (q + 1);
            c.m1 = a * p * (q - 1);
            c.m2 = a * a * p;
            break;
        }
        default:
            c = {};
            c.scale = 0;
            break;
    }
    return c;
}

namespace {

// The coefficients as the passes use them: single precision.
struct Coefficients {
    explicit Coefficients(int order) : odd(order % 2 != 0) {
        const DericheCoefficientSet c = DericheCoefficients(order);
        n0 = float(c.n0);
        n1 = float(c.n1);
        m1 = float(c.m1);
        m2 = float(c.m2);
        d1 = float(c.d1);
        d2 = float(c.d2);
        scale = float(c.scale);
    }
    float n0, n1, m1, m2, d1, d2, scale;
    bool odd;
};

// Both passes over `count` interleaved lines at once: line l's sample i is x[i·count + l]. The
// passes start from zero state, which gives exactly the first terms of each recursion (adding
// zero products changes no float). The lines are independent, so the inner loop over them
// vectorises, and walking columns this way reads the image in memory order.
void FilterLines(const Coefficients& c, const float* x, float* causal, int length, int count, float* out,
                 std::ptrdiff_t outStride, std::vector<float>& state) {
    state.assign(size_t(4) * size_t(count), 0.0f);
    float* y1 = state.data();
    float* y2 = y1 + count;
    for (int i = 0; i < length; ++i) {
        const float* xi = x + std::ptrdiff_t(i) * count;
        const float* xp = i > 0 ? xi - count : nullptr;
        float* yi = causal + std::ptrdiff_t(i) * count;
        for (int l = 0; l < count; ++l) {
            const float previous = xp ? xp[l] : 0.0f;
            yi[l] = c.n0 * xi[l] + c.n1 * previous - c.d1 * y1[l] - c.d2 * y2[l];
            y2[l] = y1[l];
            y1[l] = yi[l];
        }
    }
    float* z1 = y2 + count;  // y⁻[i + 1]
    float* z2 = z1 + count;  // y⁻[i + 2]
    std::fill(z1, z1 + 2 * count, 0.0f);
    for (int i = length - 1; i >= 0; --i) {
        const float* x1 = i + 1 < length ? x + std::ptrdiff_t(i + 1) * count : nullptr;
        const float* x2 = i + 2 < length ? x + std::ptrdiff_t(i + 2) * count : nullptr;
        const float* yi = causal + std::ptrdiff_t(i) * count;
        float* o = out + std::ptrdiff_t(i) * outStride;
        for (int l = 0; l < count; ++l) {
            const float a1 = x1 ? x1[l] : 0.0f, a2 = x2 ? x2[l] : 0.0f;
            const float anticausal = c.m1 * a1 + c.m2 * a2 - c.d1 * z1[l] - c.d2 * z2[l];
            z2[l] = z1[l];
            z1[l] = anticausal;
            o[l] = c.odd ? c.scale * (yi[l] - anticausal) : yi[l] + anticausal;
        }
    }
}

template <typename Pixel>
void FilterTyped(const CqdImageT<Pixel>& source, const Coefficients& c, int direction, CqdImageGrayF& destination) {
    const int w = source.width, h = source.height;
    std::vector<float> x, causal, state;
    if (direction == kAlongRows) {
        // One row at a time, read whole before the destination row is written.
        x.resize(size_t(w));
        causal.resize(size_t(w));
        for (int y = 0; y < h; ++y) {
            const Pixel* row = source.Row(y);
            for (int i = 0; i < w; ++i) x[size_t(i)] = float(row[i].v);
            FilterLines(c, x.data(), causal.data(), w, 1, &destination.Row(y)->v, 1, state);
        }
        return;
    }
    // Columns in strips, each strip copied out first so that the destination may be the source.
    constexpr int kStrip = 64;
    x.resize(size_t(h) * kStrip);
    causal.resize(size_t(h) * kStrip);
    // The destination rows are not contiguous; a strip is filtered into this and copied out.
    std::vector<float> out(size_t(h) * kStrip);
    for (int x0 = 0; x0 < w; x0 += kStrip) {
        const int n = std::min(kStrip, w - x0);
        for (int y = 0; y < h; ++y) {
            const Pixel* row = source.Row(y) + x0;
            float* dst = x.data() + size_t(y) * size_t(n);
            for (int i = 0; i < n; ++i) dst[i] = float(row[i].v);
        }
        FilterLines(c, x.data(), causal.data(), h, n, out.data(), n, state);
        for (int y = 0; y < h; ++y) {
            CqdGrayT<float>* dst = destination.Row(y) + x0;
            const float* src = out.data() + size_t(y) * size_t(n);
            for (int i = 0; i < n; ++i) dst[i].v = src[i];
        }
    }
}

}  // namespace

bool DericheFilter(const CqdImage& source, int order, int direction, CqdImageGrayF& destination) {
    if (source.width != destination.width || source.height != destination.height) return false;
    if (direction != kAlongRows && direction != kAlongColumns) return false;
    const Coefficients c(order);
    switch (source.GetType()) {
        case ImageTypeGray8:
            FilterTyped(static_cast<const CqdImageGray8&>(source), c, direction, destination);
            return true;
        case ImageTypeGray16:
            FilterTyped(static_cast<const CqdImageGray16&>(source), c, direction, destination);
            return true;
        case ImageTypeFloat:
            FilterTyped(static_cast<const CqdImageGrayF&>(source), c, direction, destination);
            return true;
        default:
            return false;
    }
}

bool HarrisGradientX(const CqdImage& source, CqdImageGrayF& destination) {
    return DericheFilter(source, 1, kAlongRows, destination) &&
           DericheFilter(destination, 0, kAlongColumns, destination);
}

bool HarrisGradientY(const CqdImage& source, CqdImageGrayF& destination) {
    return DericheFilter(source, 0, kAlongRows, destination) &&
           DericheFilter(destination, 1, kAlongColumns, destination);
}

bool SmoothImage(const CqdImageGrayF& source, CqdImageGrayF& destination) {
    return DericheFilter(source, 0, kAlongRows, destination) &&
           DericheFilter(destination, 0, kAlongColumns, destination);
}
