/*
 * Links a node of the scene to a light resource through a numeric id in the scene graph's light
 * palette. Marking and priority changes run the base node's work first and then pass on to the
 * palette entry; both depend on the scene graph pointer the node holds. The resource is looked up
 * by id at each request.
 */
#include "w3d/CIFXLight.h"

#include "w3d/IFXLightResource.h"
#include "w3d/IFXPalette.h"
#include "w3d/IFXSceneGraph.h"

IFXResultCode CIFXLight::Mark() {
    const IFXResultCode rc = CIFXNodeImpl<IFXLight>::Mark();
    // A base failure ends the call only when there is no scene graph. With one, the resource is
    // still marked and the base result is returned afterwards, unless marking the resource fails
    // too.
    if (IFXFAILURE(rc) && !m_mark.sceneGraph) return rc;
    const IFXResultCode resource = IFXMarkPaletteEntry(m_mark.sceneGraph, IFX_PALETTE_LIGHT, m_resourceId);
    return IFXFAILURE(resource) ? resource : rc;
}

void CIFXLight::SetPriority(uint32_t priority, uint32_t recursive, uint32_t lowerOnly) {
    if (!m_mark.sceneGraph) return;
    CIFXNodeImpl<IFXLight>::SetPriority(priority, recursive, lowerOnly);
    // Only the exact value 1 reaches the resource; other non-zero values do not.
    if (recursive == 1)
        IFXSetPaletteEntryPriority(m_mark.sceneGraph, IFX_PALETTE_LIGHT, m_resourceId, priority, 1, lowerOnly);
}

IFXResultCode CIFXLight::GetLightResource(IFXLightResource** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (!m_mark.sceneGraph) return IFX_E_NOT_INITIALIZED;
    IFXPtr<IFXPalette> lights;
    IFXResultCode rc = m_mark.sceneGraph->GetPalette(IFX_PALETTE_LIGHT, lights.Receive());
    if (IFXFAILURE(rc)) return rc;
    IFXPtr<IFXLightResource> resource;
    rc = IFXGetResourceAs(lights.Get(), m_resourceId, resource);
    // The output is written only on success, so after a failure the caller's pointer is as it was.
    if (IFXSUCCESS(rc)) *out = resource.Detach();
    return rc;
}

IFXResultCode CIFXLight::GetLightResourceId(uint32_t* id) {
    if (!id) return IFX_E_INVALID_POINTER;
    *id = m_resourceId;
    return IFX_OK;
}

IFXResultCode CIFXLight::SetLightResourceId(uint32_t id) {
    // Id 0 is refused, so the initial 0 cannot be put back once an id has been set.
    if (id == 0) return IFX_E_UNDEFINED;
    m_resourceId = id;
    return IFX_OK;
}
