// An axis-aligned box of a scene node, stored as its centre and its full size. The zero box
// (centre and size 0) is the cleared state. Boxes grow by merging other boxes or points, and a
// box maps through a node's matrix to the box around its eight mapped corners.
#pragma once

#include "geometry/CqdVect3.h"

class CsgMatrix44;

class CsgBoundingBox {
public:
    CsgBoundingBox() = default;
    CsgBoundingBox(const CqdVect3<double>& centre, const CqdVect3<double>& size) : m_centre(centre), m_size(size) {}

    void Clear() { *this = CsgBoundingBox(); }
    void Set(double cx, double cy, double cz, double sx, double sy, double sz) {
        m_centre = {cx, cy, cz};
        m_size = {sx, sy, sz};
    }
    void CopyFrom(const CsgBoundingBox& other) { *this = other; }
    // The box from the smallest to the largest corner per axis.
    static CsgBoundingBox FromCorners(const CqdVect3<double>& low, const CqdVect3<double>& high);

    const CqdVect3<double>& GetCentre() const { return m_centre; }
    const CqdVect3<double>& GetSize() const { return m_size; }
    CqdVect3<double> GetLow() const { return m_centre.Subtract(m_size.Scale(0.5)); }
    CqdVect3<double> GetHigh() const { return m_centre.Add(m_size.Scale(0.5)); }

    // Grows to hold other as well.
    void Merge(const CsgBoundingBox& other);
    // Grows to hold the point as well.
    void Extend(const CqdVect3<double>& point);
    static CsgBoundingBox Union(const CsgBoundingBox& a, const CsgBoundingBox& b);
    void ScaleSize(double factor) { m_size.ScaleInPlace(factor); }
    // The box around the eight corners mapped as points (w = 1, no division) through m.
    CsgBoundingBox Transformed(const CsgMatrix44& m) const;

    friend bool operator==(const CsgBoundingBox&, const CsgBoundingBox&) = default;

private:
    CqdVect3<double> m_centre;
    CqdVect3<double> m_size;
};
