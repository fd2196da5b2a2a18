// The vertex resolver: follows one compilation's vertex maps (merge, progressive order, compiled
// vertices) from every author position to the compiled vertices it became, and back. Each map is
// an IFXVertexMap whose parts are the source meshes and whose rows are their elements.
#pragma once

#include <vector>

#include "w3d/IFXAuthorMesh.h"
#include "w3d/IFXMeshList.h"
#include "w3d/IFXVertexMap.h"

struct IFXAuthorVertexResolver : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("965F4A25-3265-11D4-8736-A8E64865D570");

    // A position that fans out to more than kMaxPairs pairs at one stage is refused
    // (IFX_E_INVALID_RANGE) rather than cut short.
    static constexpr uint32_t kMaxPairs = 200;

    virtual IFXResultCode Resolve(IFXAuthorMeshGroup* group, IFXMeshList* meshes,
                                  const std::vector<const IFXVertexMap*>& maps) = 0;
    // The number of compiled vertices of an author position; IFX_E_INVALID_RANGE for a mesh or
    // position out of range (as a negative count).
    virtual int32_t GetNumTargets(uint32_t mesh, uint32_t position) = 0;
    virtual IFXResultCode GetTarget(uint32_t mesh, uint32_t position, uint32_t k, uint32_t* compiledMesh,
                                    uint32_t* vertex) = 0;
    virtual int32_t GetNumSources(uint32_t compiledMesh, uint32_t vertex) = 0;
    virtual IFXResultCode GetSource(uint32_t compiledMesh, uint32_t vertex, uint32_t k, uint32_t* mesh,
                                    uint32_t* position) = 0;
};
