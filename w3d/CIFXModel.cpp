/*
 * Implements a model node that refers to a model resource by palette id and to one of that
 * resource's styles. The style's name is the lasting reference: a style id only has meaning in one
 * resource's palette, so ResolveStyle turns the name into an id again when the resource or the
 * name changes. The getters for the style id and name call it too, since an earlier attempt may
 * have left the style unresolved. The palettes are reached through m_mark.sceneGraph, so a style
 * can be found or made only once that is set.
 */
#include "w3d/CIFXModel.h"

#include "w3d/IFXClassIds.h"
#include "w3d/IFXModelData.h"
#include "w3d/IFXModelResource.h"
#include "w3d/IFXPalette.h"
#include "w3d/IFXSceneGraph.h"
#include "w3d/IFXStyle.h"

namespace {

// Passes on the failure of the palette or of the typed lookup, leaving the caller to decide
// whether a missing resource matters.
IFXResultCode GetModelResource(IFXSceneGraph* sceneGraph, uint32_t id, IFXPtr<IFXModelResource>& out) {
    IFXPtr<IFXPalette> models;
    const IFXResultCode rc = sceneGraph->GetPalette(IFX_PALETTE_MODEL, models.Receive());
    if (IFXFAILURE(rc)) return rc;
    return IFXGetResourceAs(models.Get(), id, out);
}

// Zero stands both for an empty mesh list and for data that cannot be reached; ResolveStyle treats
// the two alike and makes no style.
uint32_t MeshCountOf(IFXModelResource* resource) {
    IFXPtr<IFXModelData> data;
    if (IFXFAILURE(resource->GetModelData(data.Receive()))) return 0;
    IFXMeshList* meshes = nullptr;
    if (IFXFAILURE(data->GetMeshGroup(&meshes)) || !meshes) return 0;
    return meshes->GetMeshCount();
}

}  // namespace

// The resource is marked even when marking the node fails, and its failure is the one reported if
// both fail.
IFXResultCode CIFXModel::Mark() {
    if (!m_mark.sceneGraph) return IFX_E_NOT_INITIALIZED;
    const IFXResultCode rc = CIFXNodeImpl<IFXModel>::Mark();
    const IFXResultCode resource = IFXMarkPaletteEntry(m_mark.sceneGraph, IFX_PALETTE_MODEL, m_resourceId);
    return IFXFAILURE(resource) ? resource : rc;
}

void CIFXModel::SetPriority(uint32_t priority, uint32_t recursive, uint32_t lowerOnly) {
    if (!m_mark.sceneGraph) return;
    CIFXNodeImpl<IFXModel>::SetPriority(priority, recursive, lowerOnly);
    // A resource may be shared by several models: their priorities only ever lower it.
    if (recursive == 1 && m_resourceId != kNone)
        IFXSetPaletteEntryPriority(m_mark.sceneGraph, IFX_PALETTE_MODEL, m_resourceId, priority, 1, 1);
}

IFXResultCode CIFXModel::GetShaderId(uint32_t* id) {
    if (!id) return IFX_E_INVALID_POINTER;
    *id = m_shaderId;
    return IFX_OK;
}

IFXResultCode CIFXModel::SetShaderId(uint32_t id) {
    m_shaderId = id;
    return IFX_OK;
}

IFXResultCode CIFXModel::GetResourceId(uint32_t* id) {
    if (!id) return IFX_E_UNDEFINED;
    *id = m_resourceId;
    return IFX_OK;
}

// Setting the current id again changes nothing and keeps the modifier chain; any other id clears
// the chain.
IFXResultCode CIFXModel::SetResourceId(uint32_t id) {
    if (id == m_resourceId) return IFX_OK;
    SetModifierChain(nullptr);
    const IFXResultCode rc = ResolveStyle(m_resourceId, id);
    m_resourceId = id;
    return rc;
}

// Settles the name, fetches the old style, looks the name up in the new palette and creates a
// style only if that finds none. When both ids are the same, as after SetStyleName, a newly made
// style starts with the shaders of the current one.
IFXResultCode CIFXModel::ResolveStyle(uint32_t oldResource, uint32_t newResource) {
    IFXSceneGraph* sceneGraph = m_mark.sceneGraph;
    if (!sceneGraph) {
        m_styleId = kNone;
        return IFX_OK;
    }
    if (m_styleName.IsEmpty()) {
        // Unnamed styles follow the node's own name.
        IFXPtr<IFXPalette> nodes;
        uint32_t self = 0;
        CIFXStringBuffer name;
        if (IFXFAILURE(sceneGraph->GetPalette(IFX_PALETTE_NODE, nodes.Receive())) ||
            IFXFAILURE(nodes->FindByResource(Self(), &self)) || IFXFAILURE(nodes->GetName(self, &name))) {
            m_styleId = kNone;
            return IFX_OK;
        }
        m_styleName = std::move(name);
    }

    // The old style must be fetched before m_styleId is cleared below, because that id is what
    // leads to it.
    IFXPtr<IFXStyle> oldStyle;
    uint32_t oldMeshes = 0;
    if (oldResource != kNone && m_styleId != kNone) {
        IFXPtr<IFXModelResource> previous;
        if (IFXSUCCESS(GetModelResource(sceneGraph, oldResource, previous))) {
            previous->GetStyle(m_styleId, oldStyle.Receive());
            oldMeshes = MeshCountOf(previous.Get());
        }
    }
    m_styleId = kNone;
    if (newResource == kNone) return IFX_OK;

    IFXPtr<IFXModelResource> resource;
    IFXPtr<IFXPalette> styles;
    if (IFXFAILURE(GetModelResource(sceneGraph, newResource, resource)) ||
        IFXFAILURE(resource->GetStylePalette(styles.Receive())))
        return IFX_OK;
    uint32_t found = 0;
    if (IFXSUCCESS(styles->Find(&m_styleName, &found))) {
        m_styleId = found;
        return IFX_OK;
    }
    // A style is sized by the mesh count, so without meshes none is made and GetStyleId tries
    // again later.
    const uint32_t meshes = MeshCountOf(resource.Get());
    if (meshes == 0) return IFX_OK;
    IFXPtr<IFXStyle> style;
    uint32_t id = 0;
    IFXResultCode rc = IFXCreate(CLSID_CIFXStyle, style);
    if (IFXSUCCESS(rc)) rc = style->Allocate(meshes, sceneGraph);
    // Shaders carry over by mesh index and further meshes get shader 0: an old style with 4 and 5
    // for two meshes becomes 4, 5, 0 for three.
    for (uint32_t i = 0; IFXSUCCESS(rc) && i < meshes; ++i) {
        uint32_t shader = 0;
        if (oldStyle && i < oldMeshes) oldStyle->GetShaderId(i, &shader);
        rc = style->SetShaderId(i, shader);
    }
    if (IFXSUCCESS(rc)) rc = styles->Add(&m_styleName, &id);
    if (IFXSUCCESS(rc)) rc = styles->SetResource(id, style.Get());
    if (IFXSUCCESS(rc)) m_styleId = id;
    return IFX_OK;
}

IFXResultCode CIFXModel::GetStyleId(uint32_t* id) {
    if (!id) return IFX_E_INVALID_POINTER;
    if (m_styleId == kNone) ResolveStyle(m_resourceId, m_resourceId);
    *id = m_styleId;
    return IFX_OK;
}

// Without a resource the id is kept unchecked. With one, the id must have a name in the resource's
// palette, and that name is adopted so later resolving leads to the same style. If this fails, the
// old name stays and the id is kNone.
IFXResultCode CIFXModel::SetStyleId(uint32_t id) {
    m_styleId = kNone;
    if (!m_mark.sceneGraph) return IFX_E_NOT_INITIALIZED;
    if (m_resourceId == kNone) {
        m_styleId = id;
        return IFX_OK;
    }
    IFXPtr<IFXModelResource> resource;
    IFXPtr<IFXPalette> styles;
    CIFXStringBuffer name;
    IFXResultCode rc = GetModelResource(m_mark.sceneGraph, m_resourceId, resource);
    if (IFXSUCCESS(rc)) rc = resource->GetStylePalette(styles.Receive());
    if (IFXSUCCESS(rc)) rc = styles->GetName(id, &name);
    if (IFXFAILURE(rc)) return rc;
    m_styleName = std::move(name);
    m_styleId = id;
    return IFX_OK;
}

IFXResultCode CIFXModel::GetStyleName(CIFXStringBuffer* name) {
    if (!name) return IFX_E_INVALID_POINTER;
    if (m_styleName.IsEmpty()) ResolveStyle(m_resourceId, m_resourceId);
    if (!m_styleName.GetChars()) return name->Assign("");
    return name->Assign(&m_styleName);
}

IFXResultCode CIFXModel::SetStyleName(const CIFXStringBuffer* name) {
    if (!name) return IFX_E_INVALID_POINTER;
    if (m_styleName.GetChars() && m_styleName.Compare(name) == 1) return IFX_OK;
    IFXResultCode rc = m_styleName.Assign(name);
    if (IFXFAILURE(rc)) return rc;
    return ResolveStyle(m_resourceId, m_resourceId);
}

IFXResultCode CIFXModel::GetVisibility(uint32_t* visibility) {
    if (!visibility) return IFX_E_INVALID_POINTER;
    *visibility = m_visibility;
    return IFX_OK;
}

IFXResultCode CIFXModel::SetVisibility(uint32_t visibility) {
    m_visibility = visibility;
    return IFX_OK;
}

IFXResultCode CIFXModel::GetBoundingSphere(IFXSphere* sphere) {
    if (!sphere) return IFX_E_INVALID_POINTER;
    *sphere = m_bounds;
    return IFX_OK;
}
