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
    for (auto& entry : m_uvs) CqdUV::Drop(entry.second);
}

CqdUV* CqdHalfEdge::GetUV(std::int32_t channel) const {
    for (const auto& entry : m_uvs)
        if (entry.first == channel) return entry.second;
    return nullptr;
}

bool CqdHalfEdge::HasUVEntry(std::int32_t channel) const {
    return std::any_of(m_uvs.begin(), m_uvs.end(), [channel](const auto& e) { return e.first == channel; });
}

void CqdHalfEdge::SetUV(std::int32_t channel, CqdUV* uv) {
    // Hold the new record before dropping the old one: they may be the same.
    CqdUV::Hold(uv);
    const auto at = std::lower_bound(m_uvs.begin(), m_uvs.end(), channel,
                                     [](const auto& entry, std::int32_t c) { return entry.first < c; });
    if (at != m_uvs.end() && at->first == channel) {
        CqdUV* old = at->second;
        at->second = uv;
        CqdUV::Drop(old);
        return;
    }
    try {
        m_uvs.insert(at, {channel, uv});
    } catch (...) {
        CqdUV::Drop(uv);
        throw;
    }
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
