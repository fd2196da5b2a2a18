/*
 * Turns a group of author meshes into a model resource that carries its own resolution controller.
 * CompileWithOptions checks the input and calls Run, which merges several meshes into one, has the
 * MRM author build a progressive mesh from it, compiles that, and follows each caller position
 * through a chain of index maps to the compiled vertices. MakeResource then packs the meshes, the
 * update set, the controllers and a default style together. Initialize has to succeed first,
 * because it creates the author and the mesh compiler that Run uses.
 */
#include "w3d/CIFXAuthorGeomCompiler.h"

#include <new>

#include "w3d/IFXAuthorVertexResolver.h"
#include "w3d/IFXClassIds.h"
#include "w3d/IFXFaceAdjacency.h"
#include "w3d/IFXModelData.h"
#include "w3d/IFXPalette.h"
#include "w3d/IFXStyle.h"
#include "w3d/W3dInterchangeMesh.h"
#include "w3d/W3dNeighbourResolutionController.h"
#include "w3d/W3dResolutionController.h"

namespace {

// What the compiler takes: triangles with positions, faces and normals, at most one texture
// layer, no colours and no user items.
bool Acceptable(IFXAuthorMeshGroup* group) {
    // The loop below would accept an empty group, since it would find nothing to object to.
    if (group->GetNumMeshes() == 0) return false;
    for (uint32_t m = 0; m < group->GetNumMeshes(); ++m) {
        IFXPtr<IFXAuthorMesh> mesh = IFXPtr<IFXAuthorMesh>::Adopt(group->GetMesh(m));
        // Merge and Run use the group's meshes without testing for null and rely on this refusal.
        if (!mesh) return false;
        W3dMeshDescription d;
        mesh->GetDescription(&d);
        // The limit of one texture layer matters to Merge, which copies layer 0 and no other.
        if (d.cornersPerFace != 3 || d.positions == 0 || d.faces == 0 || d.normals == 0 || d.colorSets != 0 ||
            d.textureLayers > 1 || d.cornerItems != 0 || d.faceItems != 0)
            return false;
    }
    return true;
}

// One author mesh holding every mesh of the group in turn, indices moved by the running bases.
// mergeMap receives, per mesh, each position's merged index.
IFXResultCode Merge(IFXAuthorMeshGroup* group, IFXPtr<IFXAuthorMeshGroup>* merged,
                    std::vector<std::vector<uint32_t>>* mergeMap) {
    const uint32_t count = group->GetNumMeshes();
    std::vector<IFXPtr<IFXAuthorMesh>> meshes(count);
    W3dMeshDescription d;
    // Summed in 64 bits so that the range check below sees the true total: two meshes of
    // 0x80000000 positions give 0x100000000, which would wrap to 0 in 32 bits.
    uint64_t positions = 0, faces = 0, normals = 0, texCoords = 0;
    for (uint32_t m = 0; m < count; ++m) {
        meshes[m] = IFXPtr<IFXAuthorMesh>::Adopt(group->GetMesh(m));
        IFXAuthorMesh* mesh = meshes[m].Get();
        positions += mesh->GetNumPositions();
        faces += mesh->GetNumFaces();
        normals += mesh->GetNumNormals();
        // One textured mesh is enough to give the merged mesh a layer, which every face then has
        // to index.
        d.textureLayers = std::max(d.textureLayers, mesh->GetNumTexLayers());
        if (mesh->GetNumTexLayers() > 0) texCoords += mesh->GetNumTexCoords(0);
    }
    if (positions > 0xFFFFFFFFu || faces > 0xFFFFFFFFu || normals > 0xFFFFFFFFu || texCoords > 0xFFFFFFFFu)
        return IFX_E_INVALID_RANGE;
    d.positions = static_cast<uint32_t>(positions);
    d.faces = static_cast<uint32_t>(faces);
    d.normals = static_cast<uint32_t>(normals);
    d.texCoordsPerLayer[0] = static_cast<uint32_t>(texCoords);

    IFXPtr<IFXAuthorMeshGroup> out;
    IFXPtr<IFXAuthorMesh> target;
    IFXResultCode rc = IFXCreate(CLSID_CIFXAuthorMeshGroup, out);
    if (IFXSUCCESS(rc)) rc = out->Allocate(1);
    if (IFXSUCCESS(rc)) rc = IFXCreate(CLSID_CIFXAuthorMesh, target);
    if (IFXSUCCESS(rc)) rc = target->Allocate(d);
    if (IFXSUCCESS(rc)) rc = out->SetMesh(0, target.Get());
    if (IFXFAILURE(rc)) return rc;

    mergeMap->assign(count, {});
    // Each base is the number of elements copied from the meshes before this one. If mesh 0 has 8
    // positions, corner index 2 of mesh 1 becomes 10.
    uint32_t positionBase = 0, normalBase = 0, faceBase = 0, texBase = 0;
    for (uint32_t m = 0; m < count; ++m) {
        IFXAuthorMesh* mesh = meshes[m].Get();
        const bool layered = mesh->GetNumTexLayers() > 0;
        for (uint32_t f = 0; f < mesh->GetNumFaces(); ++f) {
            W3dFaceAccessor from, to;
            // The accessors refer to the meshes' own face storage, so assigning through "to" fills
            // in the target face.
            if (IFXFAILURE(mesh->GetFace(f, &from)) || IFXFAILURE(target->GetFace(faceBase + f, &to)))
                return IFX_E_INVALID_RANGE;
            for (int c = 0; c < 3; ++c) {
                to.Positions()[c] = from.Positions()[c] + positionBase;
                to.Normals()[c] = from.Normals()[c] + normalBase;
                // In a merged mesh with a layer, the corners of an untextured mesh all take
                // coordinate 0, as they have none of their own to shift.
                if (d.textureLayers) to.TexCoords(0)[c] = layered ? from.TexCoords(0)[c] + texBase : 0;
            }
            // Copied without a base, so faces of different meshes that have the same material
            // number share it after the merge.
            to.Material() = from.Material();
        }
        (*mergeMap)[m].resize(mesh->GetNumPositions());
        for (uint32_t j = 0; j < mesh->GetNumPositions(); ++j) {
            std::copy_n(mesh->GetPosition(j), 3, target->GetPosition(positionBase + j));
            (*mergeMap)[m][j] = positionBase + j;
        }
        for (uint32_t j = 0; j < mesh->GetNumNormals(); ++j)
            std::copy_n(mesh->GetNormal(j), 3, target->GetNormal(normalBase + j));
        const uint32_t texCount = layered ? mesh->GetNumTexCoords(0) : 0;
        for (uint32_t j = 0; j < texCount; ++j)
            std::copy_n(mesh->GetTexCoord(j, 0), 2, target->GetTexCoord(texBase + j, 0));
        // The bases move on only after the whole mesh is copied, since its faces, positions,
        // normals and coordinates all use the old values. An untextured mesh adds 0 to texBase.
        positionBase += mesh->GetNumPositions();
        normalBase += mesh->GetNumNormals();
        faceBase += mesh->GetNumFaces();
        texBase += texCount;
    }
    *merged = std::move(out);
    return IFX_OK;
}

}  // namespace

IFXResultCode CIFXAuthorGeomCompiler::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXAuthorGeomCompiler>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXAuthorGeomCompiler::Initialize(IFXSceneGraph* sceneGraph) {
    if (!sceneGraph) return IFX_E_INVALID_POINTER;
    m_sceneGraph.Reset(sceneGraph);
    m_factory.reset(new (std::nothrow) IFXMeshFactory());
    // The nothrow form reports exhausted memory as null, which becomes a result code here instead
    // of an exception.
    if (!m_factory) return IFX_E_NOT_INITIALIZED;
    IFXResultCode rc = IFXCreate(CLSID_CIFXMeshCompiler, m_meshCompiler);
    if (IFXSUCCESS(rc)) rc = IFXCreate(CLSID_CIFXMRMAuthor, m_author);
    // Set anew from this call's result, so a repeated Initialize that cannot create its parts
    // makes the compiler unusable again.
    m_initialized = IFXSUCCESS(rc) && m_meshCompiler && m_author;
    return rc;
}

// Takes ownership of the factory that later compiles hand to the mesh compiler. It replaces the
// one Initialize made, and a later Initialize puts a default one back, so this call belongs after
// it.
IFXResultCode CIFXAuthorGeomCompiler::SetMeshFactory(std::unique_ptr<IFXMeshFactory> factory) {
    if (!factory) return IFX_E_INVALID_POINTER;
    m_factory = std::move(factory);
    return IFX_OK;
}

IFXResultCode CIFXAuthorGeomCompiler::Cancel() {
    if (!m_initialized) return IFX_E_NOT_INITIALIZED;
    // The flag makes the running compile answer IFX_E_ABORTED even if the author's build is
    // already over and Abort has nothing left to stop.
    m_cancelled = true;
    return m_author->Abort();
}

IFXResultCode CIFXAuthorGeomCompiler::CompileWithOptions(IFXAuthorMeshGroup* group, const W3dMRMParams* params,
                                                         const W3dCompileOptions* options, IFXModelResource** out) {
    // Cleared on entry so that a cancel of an earlier compile does not decide the result of this
    // one.
    m_cancelled = false;
    if (!m_initialized) return IFX_E_NOT_INITIALIZED;
    if (!group || !out) return IFX_E_INVALID_POINTER;
    if (!Acceptable(group)) return IFX_E_UNSUPPORTED;
    try {
        const IFXResultCode rc = Run(group, params, options ? *options : W3dCompileOptions{}, out);
        // A cancel outranks whatever code Run ended with, so the caller sees a single code for it.
        return m_cancelled ? IFX_E_ABORTED : rc;
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
}

IFXResultCode CIFXAuthorGeomCompiler::Run(IFXAuthorMeshGroup* group, const W3dMRMParams* params,
                                          const W3dCompileOptions& options, IFXModelResource** out) {
    // A copy, because the locked list and the flags are changed below; the caller's parameters and
    // m_params stay as they are. Null parameters select m_params.
    W3dMRMParams working = params ? *params : m_params;
    IFXPtr<IFXAuthorMeshGroup> merged;
    std::vector<std::vector<uint32_t>> mergeMap;
    IFXAuthorMeshGroup* source = group;
    IFXResultCode rc = IFX_OK;
    // A single mesh is used as it is. merged then stays null, which the steps below take to mean
    // that caller indices need no shifting.
    if (group->GetNumMeshes() > 1) {
        rc = Merge(group, &merged, &mergeMap);
        if (IFXFAILURE(rc)) return rc;
        source = merged.Get();
    }

    // Positions the caller flagged are kept until nothing else can go.
    std::vector<uint32_t> locked;
    // The flags are read from the caller's meshes because Merge does not copy them. With 8
    // positions in mesh 0, flagged position 3 of mesh 1 is locked as 11.
    for (uint32_t m = 0; m < group->GetNumMeshes(); ++m) {
        IFXPtr<IFXAuthorMesh> mesh = IFXPtr<IFXAuthorMesh>::Adopt(group->GetMesh(m));
        for (uint32_t j = 0; j < mesh->GetNumPositions(); ++j)
            if (mesh->GetPositionFlag(j) != 0) locked.push_back(merged ? mergeMap[m][j] : j);
    }
    // Flagged positions replace any locked list that came with the parameters; without flagged
    // positions that list is left alone.
    if (!locked.empty()) {
        working.locked = std::move(locked);
        working.flags |= W3D_MRM_LOCKED;
    }

    std::unique_ptr<W3dInterchangeMesh> interchange;
    rc = AuthorMeshToInterchange(source, &interchange);
    if (IFXFAILURE(rc)) return rc;
    W3dMRMResult* result = nullptr;
    // Read now, because the interchange mesh is released right after the build while the count is
    // still needed to size the position map.
    const uint32_t interchangePositions = interchange->positions;
    rc = m_author->Build(interchange.get(), &working, &result);
    interchange.reset();
    if (IFXFAILURE(rc)) return rc;

    IFXPtr<IFXAuthorMeshGroup> progressive;
    IFXPtr<IFXAuthorUpdateRecordGroup> updates;
    // Which output position each merged position became.
    IFXVertexMap positionMap;
    const uint32_t inputPositions = interchangePositions;
    rc = positionMap.Initialize(1);
    if (IFXSUCCESS(rc)) rc = positionMap.InitializeRows(0, inputPositions);
    // An entry that is negative or not below the input count adds no link, so the row of that
    // position stays empty.
    for (uint32_t i = 0; i < inputPositions && IFXSUCCESS(rc); ++i)
        if (result->positionMap[i] >= 0 && static_cast<uint32_t>(result->positionMap[i]) < inputPositions)
            rc = positionMap.Append(0, i, 0, static_cast<uint32_t>(result->positionMap[i]));
    if (IFXSUCCESS(rc)) rc = InterchangeToAuthorMesh(result->mesh, progressive.Receive(), false);
    if (IFXSUCCESS(rc)) rc = MakeAuthorUpdateRecords(*result->updateSet, updates.Receive());
    // The result goes back to the author only after both conversions have read it, and before rc
    // is tested, so that a failed conversion returns it too.
    m_author->ReleaseResult(result);
    if (IFXFAILURE(rc)) return rc;

    auto meshes = std::make_unique<IFXMeshList>();
    auto set = std::make_unique<W3dMeshUpdateSet>();
    IFXVertexMap vertexMap;
    // Fills the mesh list, the update set and vertexMap, which leads from positions of the
    // progressive mesh to compiled vertices.
    rc = m_meshCompiler->CompileProgressive(options.normalMergeAngle, progressive.Get(), updates.Get(), m_factory.get(),
                                            meshes.get(), set.get(), &vertexMap);
    if (IFXFAILURE(rc)) return rc;

    // Every caller position followed to the compiled vertices it became.
    IFXVertexMap mergeVertices;
    // The order of the maps is the order of the steps: caller mesh and position to merged index,
    // merged index to output position, output position to compiled vertices. With the numbers
    // above, position 3 of mesh 1 goes to 11 first, and positionMap is then read at row 11.
    // Without a merge the first map is left out.
    std::vector<const IFXVertexMap*> maps;
    if (merged) {
        rc = mergeVertices.Initialize(static_cast<uint32_t>(mergeMap.size()));
        for (uint32_t m = 0; m < mergeMap.size() && IFXSUCCESS(rc); ++m) {
            // One row per position, each with exactly one link to mesh 0, the only mesh of the
            // merged group.
            rc = mergeVertices.InitializeRows(m, static_cast<uint32_t>(mergeMap[m].size()));
            for (uint32_t j = 0; j < mergeMap[m].size() && IFXSUCCESS(rc); ++j)
                rc = mergeVertices.Append(m, j, 0, mergeMap[m][j]);
        }
        maps.push_back(&mergeVertices);
    }
    maps.push_back(&positionMap);
    maps.push_back(&vertexMap);
    IFXPtr<IFXAuthorVertexResolver> resolver;
    if (IFXSUCCESS(rc)) rc = IFXCreate(CLSID_CIFXAuthorVertexResolver, resolver);
    // Given the caller's group, not the merged one, since the chain of maps starts at the caller's
    // own mesh and position numbers.
    if (IFXSUCCESS(rc)) rc = resolver->Resolve(group, meshes.get(), maps);
    if (IFXFAILURE(rc)) return rc;
    // The neighbour mesh: faces linked around every edge across the compiled meshes, by the author
    // positions their vertices were made from.
    if (options.buildNeighbourMesh) {
        auto adjacency = std::make_unique<IFXFaceAdjacency>();
        rc = adjacency->Build(meshes.get(), &vertexMap);
        if (IFXSUCCESS(rc)) rc = adjacency->MarkDiscontinuities(meshes.get());
        if (IFXFAILURE(rc)) return rc;
        // Attaching the adjacency to the mesh list is also the signal for MakeResource to set up a
        // neighbour controller.
        meshes->SetFaceAdjacency(std::move(adjacency));
    }
    return MakeResource(std::move(meshes), std::move(set), vertexMap, out);
}

IFXResultCode CIFXAuthorGeomCompiler::MakeResource(std::unique_ptr<IFXMeshList> meshes,
                                                   std::unique_ptr<W3dMeshUpdateSet> set, const IFXVertexMap& vertexMap,
                                                   IFXModelResource** out) {
    IFXPtr<IFXModelResource> resource;
    IFXResultCode rc = IFXCreate(CLSID_CIFXModelResource, resource);
    if (IFXSUCCESS(rc)) rc = resource->SetSceneGraph(m_sceneGraph.Get());
    IFXPtr<IFXModelData> data;
    if (IFXSUCCESS(rc)) rc = resource->GetModelData(data.Receive());
    if (IFXFAILURE(rc)) return rc;
    // Taken before the list is moved away; the style needs it afterwards.
    const uint32_t meshCount = meshes->GetMeshCount();
    // Plain pointers for setting up the controllers. Moving a unique_ptr changes the owner and not
    // the address, so they still name the same objects after the hand-over to the model data.
    IFXMeshList* heldMeshes = meshes.get();
    const W3dMeshUpdateSet* heldSet = set.get();
    auto controller = std::make_unique<W3dResolutionController>();
    rc = controller->InitAtFull(heldMeshes, heldSet);
    std::unique_ptr<W3dNeighbourResolutionController> neighbours;
    // The neighbour controller is built on the resolution controller, so that one must have been
    // initialised. Without adjacency it stays null and is passed on as null.
    if (IFXSUCCESS(rc) && heldMeshes->GetFaceAdjacency()) {
        neighbours = std::make_unique<W3dNeighbourResolutionController>();
        rc = neighbours->Init(heldMeshes, controller.get(), heldMeshes->GetFaceAdjacency(), heldSet, &vertexMap);
    }
    // Ownership moves only once both controllers are set up; a failure before this point frees the
    // meshes and the set with the local pointers.
    if (IFXSUCCESS(rc)) rc = data->SetCompiledRecord(std::move(set));
    if (IFXSUCCESS(rc)) rc = data->SetMeshGroup(std::move(meshes), m_sceneGraph.Get());
    if (IFXFAILURE(rc)) return rc;

    // The default style: every compiled mesh drawn with shader 0.
    IFXPtr<IFXPalette> styles;
    IFXPtr<IFXStyle> style;
    rc = data->GetStylePalette(styles.Receive());
    if (IFXSUCCESS(rc)) rc = IFXCreate(CLSID_CIFXStyle, style);
    // Sized with one entry for each compiled mesh, not for each mesh the caller gave.
    if (IFXSUCCESS(rc)) rc = style->Allocate(meshCount, m_sceneGraph.Get());
    uint32_t defaultId = 0;
    if (IFXSUCCESS(rc)) rc = styles->SetDefaultName("default", &defaultId);
    if (IFXSUCCESS(rc)) rc = styles->SetDefaultResource(style.Get());
    if (IFXSUCCESS(rc)) rc = resource->SetModelData(data.Get(), std::move(controller), std::move(neighbours));
    // No failure up to here has written to out, and the local pointers let go of what was built.
    // On success Detach passes the resource's reference to the caller, who has to release it.
    if (IFXFAILURE(rc)) return rc;
    *out = resource.Detach();
    return IFX_OK;
}
