/*
 * Combines and transforms axis-aligned boxes kept as a centre and full edge lengths. Results are
 * worked out from low and high corners, then converted back; growing by a point merges a zero-size
 * box.
 */
#include "scene/CsgBoundingBox.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "scene/CsgMatrix44.h"

// Corners may come in either order on each axis: x from 5 to 2 still gives centre 3.5, size 3.
CsgBoundingBox CsgBoundingBox::FromCorners(const CqdVect3<double>& low, const CqdVect3<double>& high) {
    return {low.Add(high).Scale(0.5),
            {std::fabs(high.x - low.x), std::fabs(high.y - low.y), std::fabs(high.z - low.z)}};
}

void CsgBoundingBox::Merge(const CsgBoundingBox& other) {
    const CqdVect3<double> aLow = GetLow(), aHigh = GetHigh();
    const CqdVect3<double> bLow = other.GetLow(), bHigh = other.GetHigh();
    const CqdVect3<double> low{std::min(aLow.x, bLow.x), std::min(aLow.y, bLow.y), std::min(aLow.z, bLow.z)};
    const CqdVect3<double> high{std::max(aHigh.x, bHigh.x), std::max(aHigh.y, bHigh.y), std::max(aHigh.z, bHigh.z)};
    // The gap is included: x ranges 0..2 and 5..6 give centre 3, size 6.
    m_centre = low.Add(high).Scale(0.5);
    m_size = high.Subtract(low);
}

void CsgBoundingBox::Extend(const CqdVect3<double>& point) { Merge({point, {}}); }

CsgBoundingBox CsgBoundingBox::Union(const CsgBoundingBox& a, const CsgBoundingBox& b) {
    CsgBoundingBox r = a;
    r.Merge(b);
    return r;
}

// Bounds the eight moved corners, so rotation can enlarge the box: a unit square turned 45 degrees
// needs sides of about 1.414.
CsgBoundingBox CsgBoundingBox::Transformed(const CsgMatrix44& m) const {
    // Starting from the infinities, so that no coordinate, however far out, is clipped.
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    CqdVect3<double> low{kInfinity, kInfinity, kInfinity};
    CqdVect3<double> high{-kInfinity, -kInfinity, -kInfinity};
    const CqdVect3<double> half = m_size.Scale(0.5);
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit picks one axis's side: corner 5 is +x, -y, +z.
        const CqdVect3<double> p{m_centre.x + (corner & 1 ? half.x : -half.x),
                                 m_centre.y + (corner & 2 ? half.y : -half.y),
                                 m_centre.z + (corner & 4 ? half.z : -half.z)};
        const CqdVect3<double> q = m.TransformPoint(p);
        for (int axis = 0; axis < 3; ++axis) {
            // Not an else-if pair: the first corner must replace both infinities.
            if (q[axis] <= low[axis]) low[axis] = q[axis];
            if (q[axis] >= high[axis]) high[axis] = q[axis];
        }
    }
    return FromCorners(low, high);
}
