// The vertex resolver component (see IFXAuthorVertexResolver.h).
#pragma once

#include "w3d/IFXAuthorVertexResolver.h"

// Keeps two vertex maps that run in opposite directions, author position to compiled vertex and
// back, so a lookup either way is indexed by the pair it starts from.
class CIFXAuthorVertexResolver final : public CIFXComponentImpl<IFXAuthorVertexResolver> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Resolve(IFXAuthorMeshGroup* group, IFXMeshList* meshes,
                          const std::vector<const IFXVertexMap*>& maps) override;
    int32_t GetNumTargets(uint32_t mesh, uint32_t position) override;
    IFXResultCode GetTarget(uint32_t mesh, uint32_t position, uint32_t k, uint32_t* compiledMesh,
                            uint32_t* vertex) override;
    int32_t GetNumSources(uint32_t compiledMesh, uint32_t vertex) override;
    IFXResultCode GetSource(uint32_t compiledMesh, uint32_t vertex, uint32_t k, uint32_t* mesh,
                            uint32_t* position) override;

private:
    // Indexed by the author mesh and position that GetNumTargets and GetTarget take.
    IFXVertexMap m_targets;  // part: author mesh, row: position
    // The inverse map, indexed by the compiled mesh and vertex that GetNumSources and GetSource
    // take.
    IFXVertexMap m_sources;  // part: compiled mesh, row: vertex
};
