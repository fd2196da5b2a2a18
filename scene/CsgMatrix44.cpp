/*
 * Builds, multiplies, inverts and applies 4x4 matrices in the row-vector convention. The product
 * operator runs through Multiply and points run through Transform. The translation sits in the
 * last row, so a point picks it up through w = 1, while TransformDirection leaves it out.
 */
#include "scene/CsgMatrix44.h"

#include <cmath>
#include <utility>

namespace {

// Pivots at or below this are taken as zero.
constexpr double kPivotEpsilon = 1e-15;

}  // namespace

CsgMatrix44 CsgMatrix44::Translation(const CqdVect3<double>& t) {
    CsgMatrix44 r;
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

CsgMatrix44 CsgMatrix44::FromMatrix33(const CqdMatrix33& a, const CqdVect3<double>& translation) {
    CsgMatrix44 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r(i, j) = a(i, j);
    r.m[12] = translation.x;
    r.m[13] = translation.y;
    r.m[14] = translation.z;
    return r;
}

void CsgMatrix44::Multiply(CsgMatrix44& out, const CsgMatrix44& a, const CsgMatrix44& b) {
    // The product is gathered apart and copied at the end, because out may be a or b, whose
    // elements are read until the last sum.
    double product[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a.m[4 * i + k] * b.m[4 * k + j];
            product[4 * i + j] = sum;
        }
    for (int i = 0; i < 16; ++i) out.m[i] = product[i];
}

CsgMatrix44 CsgMatrix44::operator*(const CsgMatrix44& b) const {
    CsgMatrix44 r;
    Multiply(r, *this, b);
    return r;
}

CsgMatrix44 CsgMatrix44::Inverse(const CsgMatrix44& source) {
    // Each row step is done on a and on r, which starts as the identity; once a has become the
    // identity, r is the inverse. Translation(0.5, 0, 0) has 0.5 in row 3, so r(3, 0) becomes 0 -
    // 0.5 * 1 = -0.5.
    CsgMatrix44 a = source;
    CsgMatrix44 r;
    const auto swapRows = [](CsgMatrix44& x, int i, int j) {
        for (int c = 0; c < 4; ++c) std::swap(x(i, c), x(j, c));
    };
    for (int k = 0; k < 4; ++k) {
        // The column's largest element by magnitude (squares are compared) becomes the pivot,
        // which keeps the factors below at most 1 in magnitude.
        int pivot = k;
        for (int i = k + 1; i < 4; ++i)
            if (a(i, k) * a(i, k) > a(pivot, k) * a(pivot, k)) pivot = i;
        if (pivot != k) {
            swapRows(a, pivot, k);
            swapRows(r, pivot, k);
        }
        const double p = a(k, k);
        // Written as a negated comparison, so a NaN pivot is skipped too.
        if (!(std::fabs(p) > kPivotEpsilon)) continue;
        for (int i = k + 1; i < 4; ++i) {
            const double factor = a(i, k) / p;
            for (int c = 0; c < 4; ++c) {
                a(i, c) -= factor * a(k, c);
                r(i, c) -= factor * r(k, c);
            }
            a(i, k) = 0.0;
        }
    }
    for (int i = 0; i < 4; ++i) {
        const double d = a(i, i);
        if (!(std::fabs(d) > kPivotEpsilon)) continue;
        for (int c = 0; c < 4; ++c) {
            a(i, c) /= d;
            r(i, c) /= d;
        }
        a(i, i) = 1.0;
    }
    for (int k = 1; k < 4; ++k)
        for (int i = 0; i < k; ++i) {
            // Read before the loop, which overwrites a(i, k) at c = k.
            const double factor = a(i, k);
            for (int c = 0; c < 4; ++c) {
                a(i, c) -= factor * a(k, c);
                r(i, c) -= factor * r(k, c);
            }
        }
    return r;
}

bool CsgMatrix44::Equals(const CsgMatrix44& a, const CsgMatrix44& b) {
    // A NaN element makes a matrix unequal even to itself.
    for (int i = 0; i < 16; ++i)
        if (a.m[i] != b.m[i]) return false;
    return true;
}

CsgVect4 CsgMatrix44::Transform(const CsgVect4& v) const {
    return {v.x * m[0] + v.y * m[4] + v.z * m[8] + v.w * m[12], v.x * m[1] + v.y * m[5] + v.z * m[9] + v.w * m[13],
            v.x * m[2] + v.y * m[6] + v.z * m[10] + v.w * m[14], v.x * m[3] + v.y * m[7] + v.z * m[11] + v.w * m[15]};
}

CqdVect3<double> CsgMatrix44::TransformPoint(const CqdVect3<double>& p) const {
    const CsgVect4 r = Transform({p.x, p.y, p.z, 1.0});
    return {r.x, r.y, r.z};
}

CqdVect3<double> CsgMatrix44::TransformDirection(const CqdVect3<double>& d) const {
    return {d.x * m[0] + d.y * m[4] + d.z * m[8], d.x * m[1] + d.y * m[5] + d.z * m[9],
            d.x * m[2] + d.y * m[6] + d.z * m[10]};
}
