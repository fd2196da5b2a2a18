// The model data of a model resource: its compiled meshes, the compiled record of their
// resolution updates, its styles (a style palette made on first request) and its bounds. The
// model resource that owns it is its source.
#pragma once

#include <cstdint>
#include <memory>

#include "w3d/IFXComponent.h"
#include "w3d/IFXMeshList.h"
#include "w3d/IFXModelRecords.h"
#include "w3d/IFXTypes.h"

struct IFXModelDataSource;
struct IFXPalette;
struct IFXSceneGraph;
struct IFXStyle;

struct IFXModelData : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("FC01DA02-0C4A-11D4-8479-00A0C939B104");

    // The mesh group stays owned by the model data (null when it has none).
    virtual IFXResultCode GetMeshGroup(IFXMeshList** out) = 0;
    // Takes the meshes; when their count differs, every style is resized to it.
    // IFX_E_INVALID_POINTER for a null scene graph (the meshes are still taken).
    virtual IFXResultCode SetMeshGroup(std::unique_ptr<IFXMeshList> meshes, IFXSceneGraph* sceneGraph) = 0;
    virtual IFXResultCode GetCompiledRecord(IFXCompiledRecord** out) = 0;
    virtual IFXResultCode SetCompiledRecord(std::unique_ptr<IFXCompiledRecord> record) = 0;
    virtual IFXResultCode SetSource(IFXModelDataSource* source) = 0;  // not counted
    virtual IFXResultCode GetSource(IFXModelDataSource** out) = 0;
    virtual IFXResultCode GetStyle(uint32_t id, IFXStyle** out) = 0;
    // Made with room for 10 styles on first request; handed out with a reference.
    virtual IFXResultCode GetStylePalette(IFXPalette** out) = 0;
    virtual IFXResultCode SetStylePalette(IFXPalette* palette) = 0;
    virtual IFXResultCode MarkBoundsDirty() = 0;
    // The sphere around every vertex of every mesh, recomputed when dirty and automatic.
    virtual IFXResultCode GetBounds(IFXSphere* out) = 0;
    virtual IFXResultCode SetBounds(float x, float y, float z, float radius) = 0;
    virtual IFXResultCode SetAutoBounds(uint32_t automatic) = 0;
    virtual uint32_t GetDeclarationFlag() = 0;
    virtual IFXResultCode SetDeclarationFlag(uint32_t value) = 0;
    // Per mesh, the summed volume of the tetrahedra its triangles form with the origin.
    virtual IFXResultCode ComputeMeshVolumes() = 0;
    virtual IFXResultCode GetMeshVolumes(const float** out) = 0;
    virtual uint32_t GetChangeFlags() = 0;
    virtual IFXResultCode SetChangeFlags(uint32_t flags) = 0;
    virtual IFXResultCode AddChangeFlags(uint32_t flags) = 0;
    virtual uint32_t IsChanged() = 0;
};
