// The geometry compiler component (see IFXAuthorGeomCompiler.h).
#pragma once

#include "w3d/IFXAuthorGeomCompiler.h"
#include "w3d/IFXMeshCompiler.h"
#include "w3d/IFXSceneGraph.h"

// Compiles a group of author meshes into a model resource, handed back through the caller's out
// pointer. Compile is a short form that forwards to CompileWithOptions with null options, so both
// entry points share one path. The scene graph, mesh factory and mesh compiler are members rather
// than arguments, so they outlast a single compile.
class CIFXAuthorGeomCompiler final : public CIFXComponentImpl<IFXAuthorGeomCompiler> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Initialize(IFXSceneGraph* sceneGraph) override;
    IFXResultCode SetMeshFactory(std::unique_ptr<IFXMeshFactory> factory) override;
    IFXResultCode CompileWithOptions(IFXAuthorMeshGroup* group, const W3dMRMParams* params,
                                     const W3dCompileOptions* options, IFXModelResource** out) override;
    IFXResultCode Compile(IFXAuthorMeshGroup* group, const W3dMRMParams* params, IFXModelResource** out) override {
        return CompileWithOptions(group, params, nullptr, out);
    }
    IFXResultCode Cancel() override;

private:
    // Takes the options by reference, so the null pointer Compile passes on has to become a real
    // object before this is called.
    IFXResultCode Run(IFXAuthorMeshGroup* group, const W3dMRMParams* params, const W3dCompileOptions& options,
                      IFXModelResource** out);
    // vertexMap: the mesh compiler's, from which the meshes' face adjacency (when they have one) was
    // built.
    IFXResultCode MakeResource(std::unique_ptr<IFXMeshList> meshes, std::unique_ptr<W3dMeshUpdateSet> set,
                               const IFXVertexMap& vertexMap, IFXModelResource** out);

    bool m_initialized = false;
    // Owned outright: SetMeshFactory takes the unique_ptr by value, so the caller gives the
    // factory up.
    std::unique_ptr<IFXMeshFactory> m_factory;
    IFXPtr<IFXMeshCompiler> m_meshCompiler;
    const W3dMRMParams m_params{};  // the compiler's own: normal mode 1, crease angle 75
    IFXPtr<IFXMRMAuthor> m_author;
    IFXPtr<IFXSceneGraph> m_sceneGraph;
    bool m_cancelled = false;
};
