#include "scene/CqdHalfEdge.h"

#include <algorithm>

#include "scene/CqdUV.h"
#include "scene/CqdVertex.h"

CqdHalfEdge::CqdHalfEdge(CqdVertex* vertex) : m_vertex(vertex) {
    if (vertex) vertex->AddIncoming(this);
}

CqdHalfEdge::CqdHalfEdge(CqdEdge* edge, CqdVertex* vertex) : m_edge(edge), m_vertex(vertex) {
    if (vertex) vertex->AddIncoming(this);
}

CqdHalfEdge::~CqdHalfEdge() {
    for (std::uint32_t i = 0; i < m_uvCount; ++i) CqdUV::Drop(m_uvs[i].uv);
}

CqdUV* CqdHalfEdge::GetUV(std::int32_t channel) const {
    for (std::uint32_t i = 0; i < m_uvCount; ++i)
        if (m_uvs[i].channel == channel) return m_uvs[i].uv;
    return nullptr;
}

bool CqdHalfEdge::HasUVEntry(std::int32_t channel) const {
    return std::any_of(m_uvs.get(), m_uvs.get() + m_uvCount,
                       [channel](const UVEntry& e) { return e.channel == channel; });
}

void CqdHalfEdge::SetUV(std::int32_t channel, CqdUV* uv) {
    // Hold the new record before dropping the old one: they may be the same.
    CqdUV::Hold(uv);
    UVEntry* const begin = m_uvs.get();
    UVEntry* const at = std::lower_bound(begin, begin + m_uvCount, channel,
                                         [](const UVEntry& entry, std::int32_t c) { return entry.channel < c; });
    if (at != begin + m_uvCount && at->channel == channel) {
        CqdUV* old = at->uv;
        at->uv = uv;
        CqdUV::Drop(old);
        return;
    }
    std::unique_ptr<UVEntry[]> grown;
    try {
        grown = std::make_unique<UVEntry[]>(m_uvCount + 1);
    } catch (...) {
        CqdUV::Drop(uv);
        throw;
    }
    UVEntry* out = std::copy(begin, at, grown.get());
    *out++ = {channel, uv};
    std::copy(at, begin + m_uvCount, out);
    m_uvs = std::move(grown);
    ++m_uvCount;
}

bool CqdHalfEdge::GetUVCoords(CqdVect3<double>& out) const { return GetUVCoords(m_channel, out); }

bool CqdHalfEdge::GetUVCoords(std::int32_t channel, CqdVect3<double>& out) const {
    const CqdUV* uv = GetUV(channel);
    if (!uv) return false;
    out = uv->GetCoords();
    return true;
}

void CqdHalfEdge::CopyUVFrom(const CqdHalfEdge& other) {
    if (CqdUV* uv = other.GetUV()) SetUV(0, uv);
}
