// The mesh compiler: turns the first author mesh of a group into compiled meshes, one per
// material, each with one vertex array that every face corner indexes once. An author position is
// split into as many compiled vertices as there are distinct (material, texture coordinate,
// normal) combinations among the corners that use it; below full resolution normals within the
// merge angle share a vertex. The progressive form orders every compiled mesh's vertices and faces
// by the author resolution at which they appear and writes the update set that steps them.
#pragma once

#include "w3d/IFXAuthorMesh.h"
#include "w3d/IFXMeshList.h"
#include "w3d/IFXModelRecords.h"
#include "w3d/IFXVertexMap.h"
#include "w3d/W3dInterchangeMesh.h"

struct IFXMeshCompiler : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("5D733AC1-0F9A-11D4-BE4C-00A0C9D6AB25");

    // The plain form, one resolution with exact matching: corners share a vertex only when their
    // colour, normal and texture-coordinate indices all agree. At least materialCount meshes are
    // made, more when a face names a higher material (an id of kMaxMaterials or more is refused with
    // IFX_E_MATERIAL_ID_RANGE); requestedAttributes, when given, adds the diffuse and specular
    // colour bits and raises the layer count. IFX_E_UNDEFINED for a material count of 0,
    // IFX_E_MISSING_TEXCOORD when a requested layer has no coordinates (the meshes are still
    // filled), IFX_E_INVALID_RANGE for a corner naming an element the mesh does not have.
    static constexpr uint32_t kMaxMaterials = 1024;
    virtual IFXResultCode Compile(IFXAuthorMeshGroup* group, IFXMeshFactory* factory, IFXMeshList* meshes,
                                  uint32_t materialCount, const uint32_t* requestedAttributes,
                                  IFXVertexMap* vertexMap) = 0;

    // mergeAngle in degrees; below 0, above 180 or not a number acts as 180. The group's first
    // mesh and the update records must agree (one record per position); the material ids must run
    // from 0 without gaps. Fills meshes (one slot per material), the update set and, when given,
    // the vertex map (part 0, one row per author position of (mesh, vertex) pairs). Answers
    // IFX_E_UNDEFINED for records that do not match or no material, IFX_E_MATERIAL_ID_RANGE for
    // ids with gaps, IFX_E_OUT_OF_MEMORY when the factory makes no mesh or memory runs out, and
    // IFX_E_INVALID_RANGE when a record names a corner or index the mesh does not have.
    virtual IFXResultCode CompileProgressive(float mergeAngle, IFXAuthorMeshGroup* group,
                                             IFXAuthorUpdateRecordGroup* updates, IFXMeshFactory* factory,
                                             IFXMeshList* meshes, W3dMeshUpdateSet* updateSet,
                                             IFXVertexMap* vertexMap) = 0;
};
