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
// vectorises, and walking columns this way reads the image in memory order. Samples beyond a
// line's ends are read from a row of zeros, so the inner loops hold no test.
template <bool Odd>
void FilterLines(const Coefficients& c, const float* x, float* causal, int length, int count, float* out,
                 std::ptrdiff_t outStride, std::vector<float>& state) {
    state.assign(size_t(5) * size_t(count), 0.0f);
    float* y1 = state.data();
    float* y2 = y1 + count;
    const float* zeros = y2 + 3 * count;
    for (int i = 0; i < length; ++i) {
        const float* xi = x + std::ptrdiff_t(i) * count;
        const float* xp = i > 0 ? xi - count : zeros;
        float* yi = causal + std::ptrdiff_t(i) * count;
        for (int l = 0; l < count; ++l) {
            yi[l] = c.n0 * xi[l] + c.n1 * xp[l] - c.d1 * y1[l] - c.d2 * y2[l];
            y2[l] = y1[l];
            y1[l] = yi[l];
        }
    }
    float* z1 = y2 + count;  // y⁻[i + 1]
    float* z2 = z1 + count;  // y⁻[i + 2]
    std::fill(z1, z1 + 2 * count, 0.0f);
    for (int i = length - 1; i >= 0; --i) {
        const float* x1 = i + 1 < length ? x + std::ptrdiff_t(i + 1) * count : zeros;
        const float* x2 = i + 2 < length ? x + std::ptrdiff_t(i + 2) * count : zeros;
        const float* yi = causal + std::ptrdiff_t(i) * count;
        float* o = out + std::ptrdiff_t(i) * outStride;
        for (int l = 0; l < count; ++l) {
            const float anticausal = c.m1 * x1[l] + c.m2 * x2[l] - c.d1 * z1[l] - c.d2 * z2[l];
            z2[l] = z1[l];
            z1[l] = anticausal;
            if constexpr (Odd)
                o[l] = c.scale * (yi[l] - anticausal);
            else
                o[l] = yi[l] + anticausal;
        }
    }
}

void FilterLines(const Coefficients& c, const float* x, float* causal, int length, int count, float* out,
                 std::ptrdiff_t outStride, std::vector<float>& state) {
    if (c.odd)
        FilterLines<true>(c, x, causal, length, count, out, outStride, state);
    else
        FilterLines<false>(c, x, causal, length, count, out, outStride, state);
}

// Both passes over one line, the recursion's state in locals: the same operations in the same
// order as the interleaved passes with one line.
template <bool Odd>
void FilterLine(const Coefficients& c, const float* x, float* causal, int length, float* out) {
    float previous = 0.0f, y1 = 0.0f, y2 = 0.0f;
    for (int i = 0; i < length; ++i) {
        const float y = c.n0 * x[i] + c.n1 * previous - c.d1 * y1 - c.d2 * y2;
        previous = x[i];
        y2 = y1;
        y1 = y;
        causal[i] = y;
    }
    float a1 = 0.0f, a2 = 0.0f, z1 = 0.0f, z2 = 0.0f;
    for (int i = length - 1; i >= 0; --i) {
        const float anticausal = c.m1 * a1 + c.m2 * a2 - c.d1 * z1 - c.d2 * z2;
        a2 = a1;
        a1 = x[i];
        z2 = z1;
        z1 = anticausal;
        if constexpr (Odd)
            out[i] = c.scale * (causal[i] - anticausal);
        else
            out[i] = causal[i] + anticausal;
    }
}

// Scratch lines of the passes. The corner detector filters every tile of a picture ten times;
// keeping these per thread spares as many fresh allocations and the page faults that come with
// them. Each thread has its own, so threads filtering at once never share one.
struct FilterScratch {
    std::vector<float> x, causal, state, out;
};

FilterScratch& ThreadScratch() {
    thread_local FilterScratch scratch;
    return scratch;
}

template <typename Pixel>
void FilterTyped(const CqdImageT<Pixel>& source, const Coefficients& c, int direction, CqdImageGrayF& destination) {
    const int w = source.width, h = source.height;
    FilterScratch& scratch = ThreadScratch();
    std::vector<float>& x = scratch.x;
    std::vector<float>& causal = scratch.causal;
    if (direction == kAlongRows) {
        // One row at a time, read whole before the destination row is written.
        if (x.size() < size_t(w)) x.resize(size_t(w));
        if (causal.size() < size_t(w)) causal.resize(size_t(w));
        for (int y = 0; y < h; ++y) {
            const Pixel* row = source.Row(y);
            for (int i = 0; i < w; ++i) x[size_t(i)] = float(row[i].v);
            float* out = &destination.Row(y)->v;
            if (c.odd)
                FilterLine<true>(c, x.data(), causal.data(), w, out);
            else
                FilterLine<false>(c, x.data(), causal.data(), w, out);
        }
        return;
    }
    // Columns in strips, each strip copied out first so that the destination may be the source.
    constexpr int kStrip = 64;
    const size_t stripSize = size_t(h) * kStrip;
    if (x.size() < stripSize) x.resize(stripSize);
    if (causal.size() < stripSize) causal.resize(stripSize);
    // The destination rows are not contiguous; a strip is filtered into this and copied out.
    std::vector<float>& out = scratch.out;
    if (out.size() < stripSize) out.resize(stripSize);
    for (int x0 = 0; x0 < w; x0 += kStrip) {
        const int n = std::min(kStrip, w - x0);
        for (int y = 0; y < h; ++y) {
            const Pixel* row = source.Row(y) + x0;
            float* dst = x.data() + size_t(y) * size_t(n);
            for (int i = 0; i < n; ++i) dst[i] = float(row[i].v);
        }
        FilterLines(c, x.data(), causal.data(), h, n, out.data(), n, scratch.state);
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
