// An oriented plane n·x + d = 0 that splits space into a positive side (n·x + d > 0) and a
// negative one. Its constructors fix the orientation by a reference point (which ends on the
// negative side or on the plane) or by a reference direction (which points to the positive
// side). The normal is not normalised: it keeps whatever length the constructor computed.
//
//     CqdHalfPlane plane(a, normal, start);             // start is on the negative side
//     if (plane.Side(end) != 0) hit = plane.IntersectLine(start, end);
#pragma once

#include "geometry/CqdVect3.h"

class CqdHalfPlane {
public:
    // Side answers.
    static constexpr int kNegative = 0;
    static constexpr int kPositive = 1;
    static constexpr int kOnPlane = 2;

    // The zero normal and offset -1: every point is on the negative side.
    CqdHalfPlane() = default;
    // Through p with normal n or -n, reference on the negative side or on the plane.
    CqdHalfPlane(const CqdVect3<double>& p, const CqdVect3<double>& n, const CqdVect3<double>& reference);
    // Through p with normal u × v or its opposite, reference on the negative side or on the plane.
    CqdHalfPlane(const CqdVect3<double>& p, const CqdVect3<double>& u, const CqdVect3<double>& v,
                 const CqdVect3<double>& reference);
    // Through p with normal u × v or its opposite, pointing to direction's side (the opposite
    // when direction lies in the plane). The tag only tells this form from the one above.
    struct ByDirection {};
    CqdHalfPlane(const CqdVect3<double>& p, const CqdVect3<double>& u, const CqdVect3<double>& v,
                 const CqdVect3<double>& direction, ByDirection);
    virtual ~CqdHalfPlane() = default;

    const CqdVect3<double>& GetNormal() const { return m_normal; }
    double GetOffset() const { return m_offset; }
    // n·p + d.
    double Value(const CqdVect3<double>& p) const { return m_normal.Dot(p) + m_offset; }

    // kPositive, kNegative, or kOnPlane for a value of exactly 0 (or not a number).
    int Side(const CqdVect3<double>& p) const;
    // The same with an open band of half-width tolerance counted as on the plane.
    int SideTolerant(const CqdVect3<double>& p, double tolerance) const;
    // Where the line through p0 and p1 (not only the segment) meets the plane; (0, 0, 0) for a
    // line parallel to it.
    CqdVect3<double> IntersectLine(const CqdVect3<double>& p0, const CqdVect3<double>& p1) const;

private:
    void OrientByPoint(const CqdVect3<double>& p, const CqdVect3<double>& n, const CqdVect3<double>& reference);

    double m_offset = -1.0;
    CqdVect3<double> m_normal;
};

// The squared distance of p from the plane (the normal's length cancels out).
double SquaredDistanceToPlane(const CqdHalfPlane& plane, const CqdVect3<double>& p);
