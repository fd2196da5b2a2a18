/*
 * Answers whether two segments cross, whether a point lies inside a face, and where a line through
 * two points meets an edge. Both segment tests share one solver for the crossing parameters and
 * differ only in whether end points count. The face test works in two dimensions, counting how
 * often the ring crosses two opposite rays. No state is kept between calls, and an output point is
 * written only when the answer is true.
 */
#include "scene/CqdGeometricTests.h"

#include <cmath>
#include <vector>

#include "core/CqdVect2.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdHalfPlane.h"
#include "scene/CqdVertex.h"

namespace {

// Below this a projected cross product is no usable divisor.
constexpr double kParallel = 1e-10;

// The parameters (along the first and the second segment) of the crossing, or false when the
// segments are parallel.
bool CrossingParameters(const CqdVect3<double>& p1, const CqdVect3<double>& p2, const CqdVect3<double>& q1,
                        const CqdVect3<double>& q2, double& h, double& l) {
    const CqdVect3<double> d1 = p2.Subtract(p1);
    const CqdVect3<double> d2 = q2.Subtract(q1);
    const CqdVect3<double> c = d1.Cross(d2);
    // An exact zero also covers a segment of no length, so past this line d2 has a non-zero
    // component to divide by.
    if (c.x == 0.0 && c.y == 0.0 && c.z == 0.0) return false;
    // h is solved in a projection whose cross product is large enough to divide by. The third
    // coordinate is not compared, so the point lies on both segments only when they share a plane.
    // From (0,0,0) to (2,0,0) against (1,-1,0) to (1,3,0), c.z is 8, h is 4 / 8 = 0.5 and l is 1 /
    // 4 = 0.25.
    if (std::fabs(c.z) >= kParallel) {
        h = ((q1.x - p1.x) * d2.y + (p1.y - q1.y) * d2.x) / c.z;
    } else if (const double k = d1.x * d2.z - d2.x * d1.z; std::fabs(k) >= kParallel) {
        h = ((q1.x - p1.x) * d2.z + (p1.z - q1.z) * d2.x) / k;
    } else {
        h = (d2.z * (q1.y - p1.y) + d2.y * (p1.z - q1.z)) / (d2.z * d1.y - d2.y * d1.z);
    }
    if (d2.x != 0.0)
        l = (p1.x + h * d1.x - q1.x) / d2.x;
    else if (d2.y != 0.0)
        l = (p1.y + h * d1.y - q1.y) / d2.y;
    else
        l = (p1.z + h * d1.z - q1.z) / d2.z;
    return true;
}

CqdVect3<double> PointAt(const CqdVect3<double>& p1, const CqdVect3<double>& p2, double h) {
    return p1.Add(p2.Subtract(p1).Scale(h));
}

CqdVect3<double> Normalised(const CqdVect3<double>& v) { return v.Divide(v.Norm()); }

}  // namespace

bool SegmentsCrossStrict(const CqdVect3<double>& p1, const CqdVect3<double>& p2, const CqdVect3<double>& q1,
                         const CqdVect3<double>& q2, CqdVect3<double>& crossing) {
    double h = 0.0;
    double l = 0.0;
    if (!CrossingParameters(p1, p2, q1, q2, h, l)) return false;
    // Segments that merely touch at an end give a parameter of 0 or 1 and do not count; the
    // negated form also rejects NaN.
    if (!(h > 0.0 && h < 1.0 && l > 0.0 && l < 1.0)) return false;
    crossing = PointAt(p1, p2, h);
    return true;
}

bool SegmentsCross(const CqdVect3<double>& p1, const CqdVect3<double>& p2, const CqdVect3<double>& q1,
                   const CqdVect3<double>& q2, CqdVect3<double>& crossing) {
    double h = 0.0;
    double l = 0.0;
    if (!CrossingParameters(p1, p2, q1, q2, h, l)) return false;
    if (!(h >= 0.0 && h <= 1.0 && l >= 0.0 && l <= 1.0)) return false;
    crossing = PointAt(p1, p2, h);
    return true;
}

// The distance from the face's plane is not tested: a point off it is judged by its projection.
// Points on an edge or a corner count as outside.
bool IsPointInFace(const CqdVect3<double>& point, const CqdFace* face) {
    if (!face || !face->GetFirstHalfEdge()) return false;
    const CqdVect3<double> n = face->ComputeNormal();
    const double ax = std::fabs(n.x);
    const double ay = std::fabs(n.y);
    const double az = std::fabs(n.z);
    // The two coordinates kept: the dominant axis of the normal is dropped.
    int first = 0;
    int second = 1;
    if (ax > ay && ax > az) {
        first = 1;
        second = 2;
    } else if (ay > ax && ay > az) {
        first = 0;
        second = 2;
    }
    std::vector<CqdVect2<double>> polygon;
    const CqdHalfEdge* h = face->GetFirstHalfEdge();
    do {
        const CqdVect3<double> p = h->GetVertex()->GetPosition();
        // Shifting the tested point to the origin turns the ray tests below into sign tests.
        polygon.emplace_back(p[first] - point[first], p[second] - point[second]);
        h = h->GetNext();
    } while (h && h != face->GetFirstHalfEdge());

    // Crossing numbers of a ray to the right and one to the left: they differ in parity only
    // when the point lies on an edge.
    int right = 0;
    int left = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const CqdVect2<double>& v = polygon[i];
        const CqdVect2<double>& u = polygon[i == 0 ? polygon.size() - 1 : i - 1];
        if (v.x == 0.0 && v.y == 0.0) return false;
        // Zero counts as below for the right ray and as above for the left, so a corner level with
        // the point is not counted twice where the ring passes through it.
        const bool rightStraddle = (v.y > 0) != (u.y > 0);
        const bool leftStraddle = (v.y < 0) != (u.y < 0);
        if ((rightStraddle || leftStraddle) && u.y - v.y != 0.0) {
            const double x = (v.x * u.y - v.y * u.x) / (u.y - v.y);
            if (rightStraddle && x > 0) ++right;
            if (leftStraddle && x < 0) ++left;
        }
    }
    // With the point on the left side of a square, that side has x = 0 and counts for neither ray,
    // while the opposite side makes right 1 and left 0.
    if (right % 2 != left % 2) return false;
    return right % 2 == 1;
}

bool ProjectOntoEdge(const CqdVertex* a, const CqdVertex* b, const CqdVect3<double>& p, const CqdVect3<double>& x,
                     CqdVect3<double>& onEdge) {
    if (!a || !b) return false;
    const CqdVect3<double> m = Normalised(a->ComputeNormal().Add(b->ComputeNormal()));
    const CqdVect3<double> pa = a->GetPosition();
    const CqdVect3<double> pb = b->GetPosition();
    // w is perpendicular to both the edge and the mean of the two vertex normals.
    const CqdVect3<double> w = Normalised(m.Cross(pa.Subtract(pb)));
    const CqdHalfPlane plane(pa, w, p);
    if (plane.Side(x) == CqdHalfPlane::kNegative) return false;
    const CqdVect3<double> q = plane.IntersectLine(p, x);
    const CqdVect3<double> e = Normalised(pb.Subtract(pa));
    // The length of q - A projected on the edge (|q - A| times the cosine, without normalising a
    // vector that may be zero).
    const double k = q.Subtract(pa).Dot(e);
    // Both ends of the edge are accepted. With A at the origin, B at (4,0,0) and q at (3,1,0), k
    // is 3 and the result is (3,0,0).
    if (k < 0 || k > pb.Subtract(pa).Norm()) return false;
    onEdge = pa.Add(e.Scale(k));
    return true;
}
