#include "toolkit/CqdRegion.h"

class CqdRegion::Data : public CqdSharedObject {
public:
    Data(bool unbounded, const CqdRect& box) : unbounded(unbounded), box(box) {}

    bool unbounded;
    CqdRect box;
};

CqdRegion::CqdRegion(Data* data) : m_data(data) { m_data->AddRef(); }

CqdRegion::CqdRegion(bool unbounded) : CqdRegion(new Data(unbounded, CqdRect())) {}

CqdRegion::CqdRegion(const CqdRect& rect) : CqdRegion(new Data(false, rect)) {}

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
    const CqdRect a = GetBox();
    const CqdRect b = other.GetBox();
    // Every empty area is the same area, wherever its corners lie.
    const bool emptyA = a.Width() <= 0 || a.Height() <= 0;
    const bool emptyB = b.Width() <= 0 || b.Height() <= 0;
    return (emptyA && emptyB) || (!emptyA && !emptyB && a == b);
}

CqdRect CqdRegion::GetBox() const { return m_data->box; }

bool CqdRegion::Contains(const CqdPoint& point) const {
    const CqdRect& box = m_data->box;
    // A region holds its left and top edges, not its right and bottom ones.
    return box.left <= point.x && point.x < box.right && box.top <= point.y && point.y < box.bottom;
}

void CqdRegion::Offset(int dx, int dy) {
    CqdRect& box = m_data->box;
    box.SetRect(box.left + dx, box.top + dy, box.right + dx, box.bottom + dy);
}

CqdRegion CqdRegion::Copy() const { return CqdRegion(new Data(false, m_data->box)); }

void CqdRegion::MakeUnique() {
    if (m_data->GetRefCount() < 2) return;
    *this = Copy();
}
