// The mesh compiler component (see IFXMeshCompiler.h). It holds nothing between calls.
#pragma once

#include "w3d/IFXMeshCompiler.h"

// With no fields of its own, the component works on what each call passes in.
class CIFXMeshCompiler final : public CIFXComponentImpl<IFXMeshCompiler> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Compile(IFXAuthorMeshGroup* group, IFXMeshFactory* factory, IFXMeshList* meshes,
                          uint32_t materialCount, const uint32_t* requestedAttributes,
                          IFXVertexMap* vertexMap) override;
    // The material count and requested attributes that Compile takes are absent here; a merge
    // angle, the author update records and updateSet are passed instead.
    IFXResultCode CompileProgressive(float mergeAngle, IFXAuthorMeshGroup* group, IFXAuthorUpdateRecordGroup* updates,
                                     IFXMeshFactory* factory, IFXMeshList* meshes, W3dMeshUpdateSet* updateSet,
                                     IFXVertexMap* vertexMap) override;
};
