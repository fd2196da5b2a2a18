#include "toolkit/CqdRegion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Pixel rows top to bottom - 1, with the runs [xs[0], xs[1]), [xs[2], xs[3]) ... of each row. Not file-local,
// as the region's data holds them: compiled in a unity batch, g++ takes this file for a header and warns of a
// member whose type is file-local.
struct CqdRegionBand {
    int top;
    int bottom;
    std::vector<int> xs;
};

namespace {

using Band = CqdRegionBand;
using Bands = std::vector<Band>;

// Appends the runs of the rows from top to bottom, joining them to the band above when it ends
// there with the same runs: bands stay as tall as they can be, so equal areas have equal bands.
void Append(Bands& bands, int top, int bottom, std::vector<int>&& xs) {
    if (xs.empty() || bottom <= top) return;
    if (!bands.empty() && bands.back().bottom == top && bands.back().xs == xs) {
        bands.back().bottom = bottom;
        return;
    }
    bands.push_back(Band{top, bottom, std::move(xs)});
}

// The runs inside exactly one, both or either of two sets of runs, by the rule: the edges of
// both in order, and a run of the result wherever the rule changes its answer.
template <class Op>
std::vector<int> CombineRuns(const std::vector<int>& a, const std::vector<int>& b, Op op) {
    std::vector<int> out;
    size_t i = 0, j = 0;
    bool inA = false, inB = false, in = false;
    while (i < a.size() || j < b.size()) {
        const int x = std::min(i < a.size() ? a[i] : INT32_MAX, j < b.size() ? b[j] : INT32_MAX);
        if (i < a.size() && a[i] == x) {
            inA = !inA;
            ++i;
        }
        if (j < b.size() && b[j] == x) {
            inB = !inB;
            ++j;
        }
        const bool now = op(inA, inB);
        if (now != in) {
            out.push_back(x);
            in = now;
        }
    }
    return out;
}

Bands EllipseBands(const CqdRect& r) {
    // The rows whose pixel centres lie inside the inscribed ellipse, each from the first to the
    // last pixel centre inside: symmetric about both axes of the rectangle.
    Bands bands;
    const double cx = (static_cast<double>(r.left) + r.right) / 2;
    const double cy = (static_cast<double>(r.top) + r.bottom) / 2;
    const double a = (static_cast<double>(r.right) - r.left) / 2;
    const double b = (static_cast<double>(r.bottom) - r.top) / 2;
    for (int y = r.top; y < r.bottom; ++y) {
        const double dy = (y + 0.5 - cy) / b;
        if (dy * dy >= 1) continue;
        const double half = a * std::sqrt(1 - dy * dy);
        const int x0 = static_cast<int>(std::ceil(cx - half - 0.5));
        const int x1 = static_cast<int>(std::floor(cx + half - 0.5)) + 1;
        if (x1 > x0) Append(bands, y, y + 1, {x0, x1});
    }
    return bands;
}

}  // namespace

class CqdRegion::Data : public CqdSharedObject {
public:
    Data(bool unbounded, Bands bands) : unbounded(unbounded), bands(std::move(bands)) {}

    bool unbounded;
    Bands bands;
};

CqdRegion::CqdRegion(Data* data) : m_data(data) { m_data->AddRef(); }

CqdRegion::CqdRegion(bool unbounded) : CqdRegion(new Data(unbounded, {})) {}

CqdRegion::CqdRegion(const CqdRect& rect, int kind) : CqdRegion(new Data(false, {})) {
    CqdRect r = rect;
    r.NormalizeRect();
    if (r.Width() <= 0 || r.Height() <= 0) return;
    if (kind == kRectangle)
        Append(m_data->bands, r.top, r.bottom, {r.left, r.right});
    else if (kind == kEllipse)
        m_data->bands = EllipseBands(r);
}

CqdRegion::CqdRegion(const CqdRegion& other) : CqdRegion(other.m_data) {}

CqdRegion& CqdRegion::operator=(const CqdRegion& other) {
    // Taking the new reference first keeps self-assignment safe.
    other.m_data->AddRef();
    m_data->Release();
    m_data = other.m_data;
    return *this;
}

CqdRegion::~CqdRegion() { m_data->Release(); }

bool CqdRegion::IsUnbounded() const { return m_data->unbounded; }

bool CqdRegion::operator==(const CqdRegion& other) const {
    if (m_data == other.m_data) return true;
    const Bands& a = m_data->bands;
    const Bands& b = other.m_data->bands;
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Band& x, const Band& y) {
        return x.top == y.top && x.bottom == y.bottom && x.xs == y.xs;
    });
}

template <class Op>
CqdRegion CqdRegion::Combine(const CqdRegion& other, Op op) const {
    const Bands& a = m_data->bands;
    const Bands& b = other.m_data->bands;
    // Between two successive band edges of either region, each region has one set of runs.
    std::vector<int> ys;
    for (const Bands* bands : {&a, &b})
        for (const Band& band : *bands) ys.insert(ys.end(), {band.top, band.bottom});
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    const std::vector<int> none;
    Bands out;
    size_t i = 0, j = 0;
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        const int y0 = ys[k];
        const int y1 = ys[k + 1];
        while (i < a.size() && a[i].bottom <= y0) ++i;
        while (j < b.size() && b[j].bottom <= y0) ++j;
        const std::vector<int>& runsA = i < a.size() && a[i].top <= y0 ? a[i].xs : none;
        const std::vector<int>& runsB = j < b.size() && b[j].top <= y0 ? b[j].xs : none;
        Append(out, y0, y1, CombineRuns(runsA, runsB, op));
    }
    return CqdRegion(new Data(false, std::move(out)));
}

CqdRegion CqdRegion::Union(const CqdRegion& other) const {
    return Combine(other, [](bool a, bool b) { return a || b; });
}

CqdRegion CqdRegion::Intersect(const CqdRegion& other) const {
    return Combine(other, [](bool a, bool b) { return a && b; });
}

CqdRegion CqdRegion::Subtract(const CqdRegion& other) const {
    return Combine(other, [](bool a, bool b) { return a && !b; });
}

CqdRegion CqdRegion::Xor(const CqdRegion& other) const {
    return Combine(other, [](bool a, bool b) { return a != b; });
}

CqdRect CqdRegion::GetBox() const {
    const Bands& bands = m_data->bands;
    if (bands.empty()) return CqdRect();
    CqdRect box(INT32_MAX, bands.front().top, INT32_MIN, bands.back().bottom);
    for (const Band& band : bands) {
        box.left = std::min(box.left, band.xs.front());
        box.right = std::max(box.right, band.xs.back());
    }
    return box;
}

bool CqdRegion::IsEmpty() const { return m_data->bands.empty(); }

bool CqdRegion::Contains(const CqdPoint& point) const {
    for (const Band& band : m_data->bands) {
        if (point.y < band.top) return false;
        if (point.y >= band.bottom) continue;
        // Inside when an odd number of run edges lie at or left of the point.
        const auto edge = std::upper_bound(band.xs.begin(), band.xs.end(), point.x);
        return (edge - band.xs.begin()) % 2 == 1;
    }
    return false;
}

std::vector<CqdRect> CqdRegion::GetRects() const {
    std::vector<CqdRect> rects;
    for (const Band& band : m_data->bands)
        for (size_t k = 0; k + 1 < band.xs.size(); k += 2)
            rects.emplace_back(band.xs[k], band.top, band.xs[k + 1], band.bottom);
    return rects;
}

void CqdRegion::Offset(int dx, int dy) {
    for (Band& band : m_data->bands) {
        band.top += dy;
        band.bottom += dy;
        for (int& x : band.xs) x += dx;
    }
}

CqdRegion CqdRegion::Copy() const { return CqdRegion(new Data(false, m_data->bands)); }

void CqdRegion::MakeUnique() {
    if (m_data->GetRefCount() < 2) return;
    *this = Copy();
}
