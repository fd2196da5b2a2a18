// The model data component (see IFXModelData.h).
#pragma once

#include <vector>

#include "w3d/IFXModelData.h"
#include "w3d/IFXPalette.h"

// Owns the meshes and the compiled record outright and holds the style palette through a counted
// pointer. The sphere and the volumes are caches over the meshes, each with its own flag telling
// whether it may be used.
class CIFXModelData final : public CIFXComponentImpl<IFXModelData> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;

    IFXResultCode GetMeshGroup(IFXMeshList** out) override;
    IFXResultCode SetMeshGroup(std::unique_ptr<IFXMeshList> meshes, IFXSceneGraph* sceneGraph) override;
    IFXResultCode GetCompiledRecord(IFXCompiledRecord** out) override;
    IFXResultCode SetCompiledRecord(std::unique_ptr<IFXCompiledRecord> record) override;
    IFXResultCode SetSource(IFXModelDataSource* source) override;
    IFXResultCode GetSource(IFXModelDataSource** out) override;
    IFXResultCode GetStyle(uint32_t id, IFXStyle** out) override;
    IFXResultCode GetStylePalette(IFXPalette** out) override;
    IFXResultCode SetStylePalette(IFXPalette* palette) override;
    IFXResultCode MarkBoundsDirty() override;
    IFXResultCode GetBounds(IFXSphere* out) override;
    IFXResultCode SetBounds(float x, float y, float z, float radius) override;
    IFXResultCode SetAutoBounds(uint32_t automatic) override;
    uint32_t GetDeclarationFlag() override { return m_declarationFlag; }
    IFXResultCode SetDeclarationFlag(uint32_t value) override;
    IFXResultCode ComputeMeshVolumes() override;
    IFXResultCode GetMeshVolumes(const float** out) override;
    uint32_t GetChangeFlags() override { return m_changeFlags; }
    IFXResultCode SetChangeFlags(uint32_t flags) override;
    IFXResultCode AddChangeFlags(uint32_t flags) override;
    uint32_t IsChanged() override { return m_changed; }

private:
    IFXResultCode ComputeBounds();

    std::unique_ptr<IFXMeshList> m_meshes;
    std::unique_ptr<IFXCompiledRecord> m_compiledRecord;
    // Null until GetStylePalette first creates it or SetStylePalette supplies one.
    IFXPtr<IFXPalette> m_styles;
    IFXModelDataSource* m_source = nullptr;  // not counted: the source owns this object
    uint32_t m_changed = 1;
    // Starts with all bits set; AddChangeFlags only adds bits, and SetChangeFlags replaces the
    // whole word.
    uint32_t m_changeFlags = 0xFFFFFFFFu;
    // The negative radius lasts until a sphere is computed or set, so GetBounds can return it if
    // automatic bounds are turned off first.
    IFXSphere m_bounds{0, 0, 0, -1.0f};
    // Leads to a new computation only together with m_autoBounds.
    bool m_boundsDirty = true;
    bool m_autoBounds = true;
    uint32_t m_declarationFlag = 1;
    // Must be checked before m_volumes is read, as an empty vector is also the valid result for a
    // list without meshes.
    bool m_volumesValid = false;
    std::vector<float> m_volumes;
};
