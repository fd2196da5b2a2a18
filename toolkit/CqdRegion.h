// A clip region of the 2D drawing layer and the area a look-and-feel painter reports as drawn:
// a cheap handle to shared region data, so copies share one record and a move of the region
// through one handle shows in every copy. An unbounded region stands for "no clipping at all";
// its own area is empty. Regions here are rectangles, which is all the look and feel and the
// drawer's clipping ask for.
#pragma once

#include "core/CqdPoint.h"
#include "core/CqdRect.h"
#include "core/CqdSharedObject.h"

class CqdRegion {
public:
    // An empty region, unbounded or not.
    explicit CqdRegion(bool unbounded = false);
    // The rectangle (taken as it is, left and top inside).
    explicit CqdRegion(const CqdRect& rect);
    CqdRegion(const CqdRegion& other);
    CqdRegion& operator=(const CqdRegion& other);
    virtual ~CqdRegion();

    bool IsUnbounded() const;
    // Equal when both share their data or cover the same area.
    bool operator==(const CqdRegion& other) const;
    CqdRect GetBox() const;
    bool Contains(const CqdPoint& point) const;
    // Moves the region of every handle that shares it.
    void Offset(int dx, int dy);
    // A bounded region of the same area with data of its own.
    CqdRegion Copy() const;
    // Detaches this handle from the others before a change that they must not see.
    void MakeUnique();

private:
    class Data;
    explicit CqdRegion(Data* data);

    Data* m_data;
};
