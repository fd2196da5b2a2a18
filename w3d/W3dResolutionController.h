// The resolution controller of a progressive model: it applies the update set to the compiled
// meshes to bring them to any resolution between 0 (no vertices, no faces) and the full one,
// upward or downward, without rebuilding anything. The geometry compiler gives a model resource
// one at full resolution; the model-resource encoder makes its own at resolution 0 and raises it
// step by step while it writes the progressive geometry.
#pragma once

#include <vector>

#include "w3d/IFXMeshList.h"
#include "w3d/IFXModelRecords.h"

class W3dResolutionController final : public IFXResolutionController {
public:
    // Both hold the meshes and the update set without owning them. IFX_E_UNDEFINED when their mesh
    // counts differ; IFX_E_INVALID_RANGE when a record would reach past a mesh's capacities, name a
    // corner that is not one, or belong to no step below the full resolution (steps must rise).
    IFXResultCode InitAtFull(IFXMeshList* meshes, const W3dMeshUpdateSet* updateSet);
    // The meshes must be at resolution 0.
    IFXResultCode InitAtZero(IFXMeshList* meshes, const W3dMeshUpdateSet* updateSet);

    uint32_t SetResolution(uint32_t resolution) override;
    uint32_t GetResolution() const override { return m_current; }
    uint32_t GetMaxResolution() const override { return m_max; }
    // Back to the resolution before the last SetResolution.
    uint32_t Restore() { return SetResolution(m_previous); }
    const W3dMeshUpdateSet* GetUpdateSet() const { return m_updateSet; }

private:
    struct MeshState {
        uint32_t records = 0;  // applied
        uint32_t entries = 0;
    };
    IFXResultCode Init(IFXMeshList* meshes, const W3dMeshUpdateSet* updateSet, bool full);
    // Applies the mesh's next count records, or undoes its last count.
    void Apply(uint32_t mesh, uint32_t count, bool forward);

    IFXMeshList* m_meshes = nullptr;
    const W3dMeshUpdateSet* m_updateSet = nullptr;
    std::vector<MeshState> m_states;
    uint32_t m_previous = 0, m_current = 0, m_max = 0;
};
