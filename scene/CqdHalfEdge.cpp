/*
 * Registers half-edges with their end vertices and manages the references they hold on texture
 * records. The texture block is made only by a write that needs it, so reads go through FindEntry,
 * which treats a missing block as having no entries. SetUV takes one reference per entry and gives
 * it back on replacement; the destructor gives back the rest.
 */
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
    if (m_texture)
        for (const UVEntry& entry : m_texture->uvs) CqdUV::Drop(entry.uv);
}

CqdHalfEdge::Texture& CqdHalfEdge::TakeTexture() {
    if (!m_texture) m_texture = std::make_unique<Texture>();
    return *m_texture;
}

// A half-edge without a texture block already reports channel 0, so setting 0 then allocates
// nothing; once a block exists, 0 must be written to replace the earlier channel.
void CqdHalfEdge::SetChannel(std::int32_t channel) {
    if (channel != 0 || m_texture) TakeTexture().channel = channel;
}

const CqdHalfEdge::UVEntry* CqdHalfEdge::FindEntry(std::int32_t channel) const {
    if (!m_texture) return nullptr;
    for (const UVEntry& entry : m_texture->uvs)
        if (entry.channel == channel) return &entry;
    return nullptr;
}

CqdUV* CqdHalfEdge::GetUV(std::int32_t channel) const {
    const UVEntry* entry = FindEntry(channel);
    return entry ? entry->uv : nullptr;
}

bool CqdHalfEdge::HasUVEntry(std::int32_t channel) const { return FindEntry(channel) != nullptr; }

void CqdHalfEdge::SetUV(std::int32_t channel, CqdUV* uv) {
    // Hold the new record before dropping the old one: they may be the same.
    CqdUV::Hold(uv);
    try {
        auto& uvs = TakeTexture().uvs;
        // Inserting at the lower bound keeps the entries sorted with one per channel: with
        // channels 0 and 7 present, 5 goes in before 7.
        UVEntry* at = std::lower_bound(uvs.begin(), uvs.end(), channel,
                                       [](const UVEntry& entry, std::int32_t c) { return entry.channel < c; });
        if (at != uvs.end() && at->channel == channel) {
            CqdUV* old = at->uv;
            at->uv = uv;
            CqdUV::Drop(old);
            return;
        }
        uvs.insert(at, UVEntry{channel, uv});
    } catch (...) {
        // When making the block or inserting throws, no entry owns the new reference, so it is
        // given back here.
        CqdUV::Drop(uv);
        throw;
    }
}

bool CqdHalfEdge::GetUVCoords(CqdVect3<double>& out) const { return GetUVCoords(GetChannel(), out); }

bool CqdHalfEdge::GetUVCoords(std::int32_t channel, CqdVect3<double>& out) const {
    const CqdUV* uv = GetUV(channel);
    if (!uv) return false;
    out = uv->GetCoords();
    return true;
}

void CqdHalfEdge::CopyUVFrom(const CqdHalfEdge& other) {
    if (CqdUV* uv = other.GetUV()) SetUV(0, uv);
}
