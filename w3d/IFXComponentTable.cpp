/*
 * Turns a class identifier into a component: a lookup in a hash index finds the table entry, and
 * that entry's factory creates the object and answers the interface query. The table is a
 * compile-time constant, while the index over it is built by the first creation call and only read
 * afterwards. Entries without an implementation stay in the table with a refusing factory, so a
 * caller can tell a known class that is not built (IFX_E_UNSUPPORTED) from an unknown identifier
 * (IFX_E_COMPONENT_NOT_FOUND). Supporting another class therefore means changing its row here, not
 * the lookup.
 */
#include "w3d/IFXComponentTable.h"

#include <array>
#include <memory>
#include <new>

#include "w3d/CIFXAuthorGeomCompiler.h"
#include "w3d/CIFXAuthorMesh.h"
#include "w3d/CIFXAuthorUpdateRecordGroup.h"
#include "w3d/CIFXAuthorVertexResolver.h"
#include "w3d/CIFXBitStream.h"
#include "w3d/CIFXBlockWriter.h"
#include "w3d/CIFXCoreServices.h"
#include "w3d/CIFXDataBlock.h"
#include "w3d/CIFXHashMap.h"
#include "w3d/CIFXImageTools.h"
#include "w3d/CIFXLanguageTools.h"
#include "w3d/CIFXLight.h"
#include "w3d/CIFXLightResource.h"
#include "w3d/CIFXMaterialResource.h"
#include "w3d/CIFXMixerConstruct.h"
#include "w3d/CIFXModel.h"
#include "w3d/CIFXModelData.h"
#include "w3d/CIFXModelResource.h"
#include "w3d/CIFXMRMAuthor.h"
#include "w3d/CIFXMeshCompiler.h"
#include "w3d/CIFXModifierEncoder.h"
#include "w3d/CIFXMotionResource.h"
#include "w3d/CIFXNode.h"
#include "w3d/CIFXPalette.h"
#include "w3d/CIFXPlaneGenerator.h"
#include "w3d/CIFXResourceWriters.h"
#include "w3d/CIFXSceneGraph.h"
#include "w3d/CIFXShaderData.h"
#include "w3d/CIFXShaderLitTexture.h"
#include "w3d/CIFXShaderParticle.h"
#include "w3d/CIFXStdioWriteBuffer.h"
#include "w3d/CIFXStyle.h"
#include "w3d/CIFXTextureManager.h"
#include "w3d/CIFXTextureMap.h"
#include "w3d/CIFXTextureObject.h"
#include "w3d/CIFXUserPropertyList.h"
#include "w3d/CIFXWriteManager.h"
#include "w3d/CIFXWriterMotion.h"
#include "w3d/CIFXWriterNode.h"
#include "w3d/CIFXWriterTexture.h"
#include "w3d/IFXClassIds.h"

// Has the signature of a factory so that it can stand in a table row; the interface identifier is
// ignored because no interface could be granted.
IFXResultCode IFXRefuseComponent(const IFXGUID&, void** out) {
    // Tested before the store below, which would otherwise write through null.
    if (!out) return IFX_E_INVALID_POINTER;
    *out = nullptr;
    return IFX_E_UNSUPPORTED;
}

namespace {

// The name is used three times: as text, as the suffix of its CLSID_ constant and as the type that
// IFXMakeComponent creates with new T(). The class must therefore be complete here and
// constructible without arguments. Rows that need another factory, such as CIFXTextureManager with
// its own Create, are written out in full.
#define IFX_MADE(name) \
    { #name, CLSID_##name, 0, &IFXMakeComponent < name> }
// A component whose class identifier is known but that this writer does not build.
#define IFX_REFUSED(name) \
    { #name, CLSID_##name, 0, &IFXRefuseComponent }
// A component this writer never builds, under an identifier derived from its name.
#define IFX_UNBUILT(name) \
    { #name, IFXNameGUID(#name), 0, &IFXRefuseComponent }

// In the order of the writer's component list.
constexpr IFXComponentEntry kTable[] = {
    IFX_UNBUILT(CIFX3DGlyphGenerator),
    IFX_MADE(CIFXAuthorMesh),
    IFX_MADE(CIFXAuthorMeshGroup),
    IFX_MADE(CIFXAuthorUpdateRecordGroup),
    IFX_MADE(CIFXAuthorGeomCompiler),
    IFX_UNBUILT(CIFXAuthorBones),
    IFX_MADE(CIFXAuthorVertexResolver),
    IFX_MADE(CIFXBitStream),
    IFX_UNBUILT(CIFXBlockReader),
    IFX_MADE(CIFXBlockPriorityQueue),
    IFX_MADE(CIFXBlockWriter),
    IFX_UNBUILT(CIFXContour),
    IFX_UNBUILT(CIFXContourExtruder),
    IFX_UNBUILT(CIFXContourGenerator),
    IFX_UNBUILT(CIFXContourTessellator),
    IFX_MADE(CIFXCoreServices),
    IFX_MADE(CIFXCoreServicesRef),
    IFX_MADE(CIFXDataBlock),
    IFX_MADE(CIFXDataBlockQueue),
    IFX_UNBUILT(CIFXDeformModifier),
    IFX_UNBUILT(CIFXDevice),
    IFX_UNBUILT(CIFXDeviceList),
    IFX_UNBUILT(CIFXGlyphCurveToBlock),
    IFX_UNBUILT(CIFXGlyphLineToBlock),
    IFX_UNBUILT(CIFXGlyphMoveToBlock),
    IFX_UNBUILT(CIFXGlyphTagBlock),
    IFX_MADE(CIFXGroup),
    IFX_MADE(CIFXHashMap),
    IFX_UNBUILT(CIFXLanguageTools),
    IFX_MADE(CIFXLight),
    IFX_MADE(CIFXLightResource),
    IFX_UNBUILT(CIFXLoadManager),
    IFX_UNBUILT(CIFXLoadStreamTask),
    IFX_MADE(CIFXLocalImageTools),
    IFX_MADE(CIFXMeshCompiler),
    IFX_MADE(CIFXMixerConstruct),
    {"CIFXMoaLanguageTools", CLSID_CIFXMoaLanguageTools, 0, &CIFXMoaLanguageTools::Create},
    {"CIFXMoaImageTools", CLSID_CIFXMoaImageTools, 0, &CIFXLocalImageTools::CreateMoa},
    IFX_UNBUILT(CIFXModelLoader),
    IFX_UNBUILT(CIFXModifierParamLoader),
    IFX_UNBUILT(CIFXMRMGeneratorParam),
    IFX_UNBUILT(CIFXNodeLoader),
    IFX_UNBUILT(CIFXLightLoader),
    IFX_MADE(CIFXShaderParticle),
    IFX_UNBUILT(CIFXShaderParticleDecoder),
    IFX_MADE(CIFXShaderData),
    IFX_UNBUILT(CIFXShaderLoader),
    IFX_UNBUILT(CIFXSimpleList),
    IFX_UNBUILT(CIFXTextureLoader),
    IFX_UNBUILT(CIFXMaterialLoader),
    IFX_UNBUILT(CIFXMeshGenerator),
    IFX_UNBUILT(CIFXMoaServices),
    IFX_MADE(CIFXMaterialResource),
    IFX_MADE(CIFXModel),
    IFX_MADE(CIFXModelData),
    // Collision objects of nodes; nodes here do without them.
    IFX_REFUSED(CIFXModelGroup),
    IFX_UNBUILT(CIFXModelPair),
    IFX_UNBUILT(CIFXModelPairList),
    IFX_MADE(CIFXModelResource),
    IFX_UNBUILT(CIFXModifier3DGlyphGen),
    IFX_UNBUILT(CIFXModifierInker),
    IFX_UNBUILT(CIFXModifierUVGenerator),
    IFX_UNBUILT(CIFXMotionLoader),
    IFX_MADE(CIFXMotionResource),
    IFX_MADE(CIFXMRMAuthor),
    IFX_MADE(CIFXPalette),
    IFX_UNBUILT(CIFXParticleGenerator),
    IFX_UNBUILT(CIFXPerformanceTimer),
    IFX_UNBUILT(CIFXModifierDecoder),
    IFX_MADE(CIFXModifierEncoder),
    IFX_UNBUILT(CIFXPickObject),
    IFX_UNBUILT(CIFXPrimitiveGenerator),
    IFX_REFUSED(CIFXProximityGroupList),
    IFX_UNBUILT(CIFXRenderLayerDX52),
    IFX_UNBUILT(CIFXRenderLayerDirectX70),
    IFX_UNBUILT(CIFXRenderLayerOpenGL),
    IFX_UNBUILT(CIFXRenderLayerSW),
    IFX_MADE(CIFXScheduler),
    IFX_MADE(CIFXSceneGraph),
    IFX_UNBUILT(CIFXSkeletonMixer),
    IFX_UNBUILT(CIFXSkeletonModifier),
    IFX_UNBUILT(CIFXSkeletonModifierParam),
    IFX_MADE(CIFXStyle),
    IFX_MADE(CIFXShaderLitTexture),
    IFX_UNBUILT(CIFXShaderLitTextureDecoder),
    IFX_UNBUILT(CIFXShaderEngraver),
    IFX_UNBUILT(CIFXShaderEngraverDecoder),
    IFX_UNBUILT(CIFXShaderInker),
    IFX_UNBUILT(CIFXShaderInkerDecoder),
    IFX_UNBUILT(CIFXShaderPainter),
    IFX_UNBUILT(CIFXShaderPainterDecoder),
    IFX_UNBUILT(CIFXShaderNewsprint),
    IFX_UNBUILT(CIFXShaderNewsprintDecoder),
    IFX_UNBUILT(CIFXSphereGenerator),
    IFX_UNBUILT(CIFXBoxGenerator),
    IFX_MADE(CIFXPlaneGenerator),
    IFX_UNBUILT(CIFXCylinderGenerator),
    IFX_UNBUILT(CIFXPhysicsModifier),
    IFX_UNBUILT(CIFXPhysicsModifierParam),
    IFX_UNBUILT(CIFXStdioReadBuffer),
    IFX_MADE(CIFXStdioWriteBuffer),
    IFX_UNBUILT(CIFXSubdivModifier),
    IFX_UNBUILT(CIFXTaskCallback),
    IFX_UNBUILT(CIFXTaskIdle),
    IFX_MADE(CIFXTextureIdManager),
    {"CIFXTextureManager", CLSID_CIFXTextureManager, 0, &CIFXTextureManager::Create},
    IFX_MADE(CIFXTextureMap),
    IFX_MADE(CIFXTextureObject),
    IFX_REFUSED(CIFXUVGenerator),
    IFX_UNBUILT(CIFXUVMapperCylindrical),
    IFX_UNBUILT(CIFXUVMapperNone),
    IFX_UNBUILT(CIFXUVMapperPlanar),
    IFX_UNBUILT(CIFXUVMapperSpherical),
    IFX_UNBUILT(CIFXUVMapperReflection),
    IFX_UNBUILT(CIFXUVMapperDiffuse),
    IFX_UNBUILT(CIFXUVMapperSpecular),
    IFX_MADE(CIFXUserPropertyList),
    IFX_UNBUILT(CIFXView),
    IFX_MADE(CIFXWriteManager),
    IFX_MADE(CIFXWriterLight),
    IFX_MADE(CIFXWriterMaterial),
    IFX_MADE(CIFXWriterMisc),
    IFX_MADE(CIFXWriterModel),
    IFX_MADE(CIFXWriterModifierParam),
    IFX_MADE(CIFXWriterMotion),
    IFX_MADE(CIFXWriterNode),
    IFX_MADE(CIFXWriterShader),
    IFX_MADE(CIFXWriterTexture),
    IFX_UNBUILT(CIFXNameMapTable),
    IFX_UNBUILT(CIFXStatusTask),
};
// Adding or removing a row fails to compile until this count is changed too. The node array of the
// index takes its size from the table itself and needs no change.
static_assert(std::size(kTable) == 130);

#undef IFX_MADE
#undef IFX_REFUSED
#undef IFX_UNBUILT

// Buckets of chained nodes, built from the table once, in table order.
class ComponentIndex {
public:
    // Each bucket is a singly linked chain. With words 100, 20, 5 and 10 the sum is 135, and 135 %
    // 127 gives bucket 8. Chains are needed because 130 entries with distinct identifiers cannot
    // all have one of the 127 buckets to themselves.
    ComponentIndex() {
        for (const IFXComponentEntry& entry : kTable) {
            // Points at the slot to fill rather than at a node, so an empty bucket and the end of
            // a chain are handled alike. The walk stops at a node with the same identifier or at
            // the null that ends the chain.
            Node** link = &m_buckets[IFXComponentBucket(entry.classId)];
            while (*link && !((*link)->entry->classId == entry.classId)) link = &(*link)->next;
            if (*link) {
                (*link)->entry = &entry;  // a repeated identifier names the later entry
                // The existing node keeps its place in the chain and no new node is used up.
                continue;
            }
            // Needs no bounds check: at most one node is taken per table entry, and the array has
            // as many nodes as the table has entries.
            m_nodes[m_used] = Node{&entry, nullptr};
            *link = &m_nodes[m_used++];
        }
    }

    // Compares the whole identifier, since different ones can share a bucket. Must use the same
    // bucket function as the constructor, or entries would be searched for in the wrong chain.
    const IFXComponentEntry* Find(const IFXGUID& classId) const {
        for (const Node* n = m_buckets[IFXComponentBucket(classId)]; n; n = n->next)
            if (n->entry->classId == classId) return n->entry;
        return nullptr;
    }

private:
    // Owns nothing: the entry lies in the constant table and the next node in the same index's
    // array.
    struct Node {
        const IFXComponentEntry* entry;
        Node* next;
    };
    // Value-initialized to null, which the constructor and Find both take as the end of a chain.
    std::array<Node*, kIFXComponentBuckets> m_buckets{};
    // Fixed storage, so the links into it stay valid while the index grows. They point into this
    // very object, so a copied index would still refer to the nodes of the original.
    std::array<Node, std::size(kTable)> m_nodes{};
    size_t m_used = 0;
};

// Built on first use, so a creation requested during static initialization elsewhere still finds a
// complete index. The language guarantees that concurrent first calls construct it once.
const ComponentIndex& Index() {
    static const ComponentIndex index;
    return index;
}

}  // namespace

// A view of static storage, valid for the whole run; it lists the rows in table order, refused
// ones included.
std::span<const IFXComponentEntry> IFXComponentTable() { return kTable; }

// The default visibility keeps the symbol exported even when the build hides symbols by default.
extern "C" __attribute__((visibility("default"))) IFXResultCode IFXCreateComponent(const IFXGUID& classId,
                                                                                   const IFXGUID& iid, void** out) {
    const ComponentIndex& index = Index();
    if (!out) return IFX_E_INVALID_POINTER;
    const IFXComponentEntry* entry = index.Find(classId);
    // Leaves *out as the caller set it, unlike the factories shown here, which null it first.
    // IFXCreate still ends with a null pointer, because its receiver starts out null.
    if (!entry) return IFX_E_COMPONENT_NOT_FOUND;
    // The factory's result is passed on unchanged; with IFXMakeComponent, a success leaves the
    // caller owning the one reference to the new object.
    return entry->factory(iid, out);
}
