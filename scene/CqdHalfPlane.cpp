/*
 * Builds oriented planes and classifies points against them by the sign of n·p + d. Each
 * constructor that takes a point sets the offset to minus the chosen normal's dot product with it,
 * so that point gives 0 up to rounding. Flipping the normal must flip the offset too, or the plane
 * would move.
 */
#include "scene/CqdHalfPlane.h"

CqdHalfPlane::CqdHalfPlane(const CqdVect3<double>& p, const CqdVect3<double>& n, const CqdVect3<double>& reference) {
    OrientByPoint(p, n, reference);
}

CqdHalfPlane::CqdHalfPlane(const CqdVect3<double>& p, const CqdVect3<double>& u, const CqdVect3<double>& v,
                           const CqdVect3<double>& reference) {
    OrientByPoint(p, u.Cross(v), reference);
}

CqdHalfPlane::CqdHalfPlane(const CqdVect3<double>& p, const CqdVect3<double>& u, const CqdVect3<double>& v,
                           const CqdVect3<double>& direction, ByDirection) {
    const CqdVect3<double> n = u.Cross(v);
    const double t = n.Dot(p);
    if (n.Dot(direction) > 0) {
        m_normal = n;
        m_offset = -t;
    } else {
        m_normal = n.Scale(-1.0);
        m_offset = t;
    }
}

void CqdHalfPlane::OrientByPoint(const CqdVect3<double>& p, const CqdVect3<double>& n,
                                 const CqdVect3<double>& reference) {
    const double t = n.Dot(p);
    // For p = (0, 0, 2), n = (0, 0, 1) and reference (0, 0, 5), t is 2 and the difference 3, so
    // the normal becomes (0, 0, -1), the offset 2, and the reference's value -3.
    if (n.Dot(reference) - t >= 0) {
        m_normal = n.Scale(-1.0);
        m_offset = t;
    } else {
        m_normal = n;
        m_offset = -t;
    }
}

int CqdHalfPlane::Side(const CqdVect3<double>& p) const {
    const double v = Value(p);
    if (v > 0) return kPositive;
    if (v < 0) return kNegative;
    return kOnPlane;
}

// The tolerance is compared with the raw value, which grows with the normal's length: for a normal
// of length 2, 0.1 means a distance of 0.05. With tolerance 0, a value of 0 counts as positive,
// unlike in Side.
int CqdHalfPlane::SideTolerant(const CqdVect3<double>& p, double tolerance) const {
    const double v = Value(p);
    if (v >= tolerance) return kPositive;
    if (v <= -tolerance) return kNegative;
    return kOnPlane;
}

CqdVect3<double> CqdHalfPlane::IntersectLine(const CqdVect3<double>& p0, const CqdVect3<double>& p1) const {
    const double rate = m_normal.Dot(p1) - m_normal.Dot(p0);
    if (rate == 0.0) return {};
    // s is the negated line parameter, hence the subtraction below: for the plane x = 1 with
    // normal (1, 0, 0), p0.x = 0 and p1.x = 4 give s = -1/4 and x = 1.
    const double s = Value(p0) / rate;
    return {p0.x - s * (p1.x - p0.x), p0.y - s * (p1.y - p0.y), p0.z - s * (p1.z - p0.z)};
}

double SquaredDistanceToPlane(const CqdHalfPlane& plane, const CqdVect3<double>& p) {
    const double v = plane.Value(p);
    const CqdVect3<double>& n = plane.GetNormal();
    return v * v / (n.z * n.z + n.y * n.y + n.x * n.x);
}
