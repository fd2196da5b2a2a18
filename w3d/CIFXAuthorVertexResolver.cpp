/*
 * Links author positions to compiled vertices in both directions. Resolve follows each position
 * through a chain of vertex maps, one after the other, and stores the end points in a target
 * table, with the reverse links in a source table. The query methods only read those two tables,
 * so they have nothing to report until Resolve has run. Both directions share the same lookup
 * helpers.
 */
#include "w3d/CIFXAuthorVertexResolver.h"

#include <new>

namespace {

// Separates three cases: an error code for an unknown part, -1 for a row that does not exist, and
// otherwise the number of pairs, which may be 0.
int32_t Count(const IFXVertexMap& map, uint32_t part, uint32_t row) {
    if (part >= map.GetPartCount()) return IFX_E_INVALID_RANGE;
    const std::vector<IFXVertexMap::Pair>* pairs = map.GetRow(part, row);
    return pairs ? static_cast<int32_t>(pairs->size()) : -1;
}

IFXResultCode Get(const IFXVertexMap& map, uint32_t part, uint32_t row, uint32_t k, uint32_t* a, uint32_t* b) {
    const std::vector<IFXVertexMap::Pair>* pairs = map.GetRow(part, row);
    // The range is checked before the out pointers, so a bad index is reported as such even when
    // the pointers are null.
    if (!pairs || k >= pairs->size()) return IFX_E_INVALID_RANGE;
    if (!a || !b) return IFX_E_INVALID_POINTER;
    *a = (*pairs)[k].mesh;
    *b = (*pairs)[k].vertex;
    return IFX_OK;
}

}  // namespace

IFXResultCode CIFXAuthorVertexResolver::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXAuthorVertexResolver>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXAuthorVertexResolver::Resolve(IFXAuthorMeshGroup* group, IFXMeshList* meshes,
                                                const std::vector<const IFXVertexMap*>& maps) {
    if (!group || !meshes) return IFX_E_INVALID_POINTER;
    for (const IFXVertexMap* map : maps)
        if (!map) return IFX_E_INVALID_POINTER;
    try {
        const uint32_t authorCount = group->GetNumMeshes(), compiledCount = meshes->GetMeshCount();
        if (IFXFAILURE(m_targets.Initialize(authorCount)) || IFXFAILURE(m_sources.Initialize(compiledCount)))
            return IFX_E_OUT_OF_MEMORY;
        for (uint32_t m = 0; m < authorCount; ++m) {
            IFXPtr<IFXAuthorMesh> mesh = IFXPtr<IFXAuthorMesh>::Adopt(group->GetMesh(m));
            // An empty slot gets zero rows but keeps its part, so part numbers still match mesh
            // numbers.
            if (IFXFAILURE(m_targets.InitializeRows(m, mesh ? mesh->GetNumPositions() : 0))) return IFX_E_OUT_OF_MEMORY;
        }
        for (uint32_t c = 0; c < compiledCount; ++c) {
            IFXVertexMesh* mesh = meshes->GetMesh(c);
            if (IFXFAILURE(m_sources.InitializeRows(c, mesh ? mesh->GetVertexCount() : 0))) return IFX_E_OUT_OF_MEMORY;
        }
        std::vector<IFXVertexMap::Pair> working, next;
        for (uint32_t m = 0; m < authorCount; ++m)
            for (uint32_t d = 0; d < m_targets.GetRowCount(m); ++d) {
                // The chain starts with the position itself, so with no maps a position resolves
                // to the same mesh and index.
                working.assign(1, IFXVertexMap::Pair{m, d});
                for (const IFXVertexMap* map : maps) {
                    next.clear();
                    // Replaces the working pairs by the joined rows of this map. From {0,5}, a
                    // first map may give {0,7} and {1,2}; if the second has {0,3} for the former
                    // and no row for the latter, only {0,3} remains. Repeated end points are not
                    // merged here.
                    for (const IFXVertexMap::Pair& p : working)
                        if (const std::vector<IFXVertexMap::Pair>* row = map->GetRow(p.mesh, p.vertex))
                            next.insert(next.end(), row->begin(), row->end());
                    // Limits the pairs of one position after each map, since every split can
                    // multiply them further along the chain.
                    if (next.size() > kMaxPairs) return IFX_E_INVALID_RANGE;
                    working.swap(next);
                }
                // Each end point is recorded both ways. The row tests skip a pair whose mesh or
                // vertex lies outside the compiled list, which a map may still name.
                for (const IFXVertexMap::Pair& p : working) {
                    if (m_targets.GetRow(m, d)) m_targets.Append(m, d, p.mesh, p.vertex);
                    if (m_sources.GetRow(p.mesh, p.vertex)) m_sources.Append(p.mesh, p.vertex, m, d);
                }
            }
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    return IFX_OK;
}

int32_t CIFXAuthorVertexResolver::GetNumTargets(uint32_t mesh, uint32_t position) {
    return Count(m_targets, mesh, position);
}

IFXResultCode CIFXAuthorVertexResolver::GetTarget(uint32_t mesh, uint32_t position, uint32_t k, uint32_t* compiledMesh,
                                                  uint32_t* vertex) {
    return Get(m_targets, mesh, position, k, compiledMesh, vertex);
}

// The reverse lookup: which author positions ended at this compiled vertex.
int32_t CIFXAuthorVertexResolver::GetNumSources(uint32_t compiledMesh, uint32_t vertex) {
    return Count(m_sources, compiledMesh, vertex);
}

IFXResultCode CIFXAuthorVertexResolver::GetSource(uint32_t compiledMesh, uint32_t vertex, uint32_t k, uint32_t* mesh,
                                                  uint32_t* position) {
    return Get(m_sources, compiledMesh, vertex, k, mesh, position);
}
