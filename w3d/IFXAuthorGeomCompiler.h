// The geometry compiler: turns a group of author meshes into a progressive model resource whose
// compiled meshes, one per material, can be refined position by position. It merges the group into
// one mesh, has the progressive-mesh author order the positions, compiles the result with the mesh
// compiler, and hands a new model resource its model data (meshes, update set, a default style),
// a resolution controller at full resolution and, unless the options say otherwise, the neighbour
// mesh (the face adjacency of the compiled meshes) with the controller that keeps it in step.
#pragma once

#include <memory>

#include "w3d/IFXAuthorMesh.h"
#include "w3d/IFXMRMAuthor.h"
#include "w3d/IFXModelResource.h"
#include "w3d/IFXVertexMesh.h"

struct IFXSceneGraph;

struct W3dCompileOptions {
    uint32_t buildNeighbourMesh = 1;  // not 0: the resource carries the neighbour mesh
    float normalMergeAngle = 135.0f;  // degrees, for the mesh compiler
};

struct IFXAuthorGeomCompiler : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("85EBE7F7-3C40-4737-85D4-AAC143C3C8E2");

    // Holds the scene graph and makes the default mesh factory, the mesh compiler and the
    // progressive-mesh author.
    virtual IFXResultCode Initialize(IFXSceneGraph* sceneGraph) = 0;
    virtual IFXResultCode SetMeshFactory(std::unique_ptr<IFXMeshFactory> factory) = 0;
    // params null: the compiler's own (normal mode 1, crease angle 75); options null: {1, 135}.
    // Answers IFX_E_NOT_INITIALIZED before Initialize, IFX_E_INVALID_POINTER for a null group or
    // out, IFX_E_UNSUPPORTED for a group the compiler cannot take (empty, a missing mesh, corners
    // other than 3, no positions, faces or normals, colours, more than one texture layer, user
    // items), IFX_E_ABORTED after Cancel, or the failing part's answer; *out is set only on success.
    virtual IFXResultCode CompileWithOptions(IFXAuthorMeshGroup* group, const W3dMRMParams* params,
                                             const W3dCompileOptions* options, IFXModelResource** out) = 0;
    virtual IFXResultCode Compile(IFXAuthorMeshGroup* group, const W3dMRMParams* params, IFXModelResource** out) = 0;
    // Asks a compilation in progress (from its progress callback) to stop.
    virtual IFXResultCode Cancel() = 0;
};
