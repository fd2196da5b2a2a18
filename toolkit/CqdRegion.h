// A clip region of the 2D drawing layer and the area a look-and-feel painter reports as drawn:
// a cheap handle to shared region data, so copies share one record and a move of the region
// through one handle shows in every copy. An unbounded region stands for "no clipping at all";
// its own area is empty.
//
// The area is kept as horizontal bands of pixel rows, each with its runs of pixels left to right,
// in one canonical form (bands as tall as possible, runs that never touch), so two regions cover
// the same pixels exactly when their bands are equal. Rectangles hold their left and top edges,
// not their right and bottom ones, as pixel areas do.
#pragma once

#include <vector>

#include "core/CqdPoint.h"
#include "core/CqdRect.h"
#include "core/CqdSharedObject.h"

class CqdRegion {
public:
    // Shapes of the rectangle constructor; any other kind gives an empty region.
    enum Shape : int { kRectangle = 0, kEllipse = 1 };

    // An empty region, unbounded or not.
    explicit CqdRegion(bool unbounded = false);
    // The rectangle (its corners in either order) or the ellipse inscribed in it.
    explicit CqdRegion(const CqdRect& rect, int kind = kRectangle);
    CqdRegion(const CqdRegion& other);
    CqdRegion& operator=(const CqdRegion& other);
    virtual ~CqdRegion();

    bool IsUnbounded() const;
    // Equal when both share their data or cover the same pixels.
    bool operator==(const CqdRegion& other) const;
    // New bounded regions; the unbounded flags of the two play no part (an unbounded region
    // covers nothing here).
    CqdRegion Union(const CqdRegion& other) const;
    CqdRegion Intersect(const CqdRegion& other) const;
    CqdRegion Subtract(const CqdRegion& other) const;
    CqdRegion Xor(const CqdRegion& other) const;
    // The bounding box; (0, 0, 0, 0) for an empty region.
    CqdRect GetBox() const;
    bool IsEmpty() const;
    bool Contains(const CqdPoint& point) const;
    // The area as rectangles that do not overlap, top to bottom and left to right.
    std::vector<CqdRect> GetRects() const;
    // Moves the region of every handle that shares it.
    void Offset(int dx, int dy);
    // A bounded region of the same area with data of its own.
    CqdRegion Copy() const;
    // Detaches this handle from the others before a change that they must not see.
    void MakeUnique();

private:
    class Data;
    explicit CqdRegion(Data* data);
    template <class Op>
    CqdRegion Combine(const CqdRegion& other, Op op) const;

    Data* m_data;
};
