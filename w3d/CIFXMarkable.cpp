/*
 * Tells whether an object was marked under the scene graph's current mark value: Mark stores that
 * value and IsMarked compares it, so a changed value outdates the stored marks without a visit to
 * the objects. The two free functions reach the same interface through the resource of a palette
 * entry.
 */
#include "w3d/CIFXMarkable.h"

#include "w3d/IFXPalette.h"
#include "w3d/IFXSceneGraph.h"

IFXResultCode CIFXMarkState::Mark() {
    if (!sceneGraph) return IFX_E_NOT_INITIALIZED;
    mark = sceneGraph->GetMarkValue();
    return IFX_OK;
}

IFXResultCode CIFXMarkState::IsMarked(uint32_t* marked) const {
    if (!sceneGraph) return IFX_E_NOT_INITIALIZED;
    if (!marked) return IFX_E_INVALID_POINTER;
    *marked = mark == sceneGraph->GetMarkValue() ? 1 : 0;
    return IFX_OK;
}

IFXResultCode IFXMarkPaletteEntry(IFXSceneGraph* sceneGraph, uint32_t palette, uint32_t id) {
    IFXPtr<IFXPalette> entries;
    IFXResultCode rc = sceneGraph->GetPalette(palette, entries.Receive());
    if (IFXFAILURE(rc)) return rc;
    IFXPtr<IFXMarkable> markable;
    rc = IFXGetResourceAs(entries.Get(), id, markable);
    if (rc == IFX_E_PALETTE_NO_RESOURCE || rc == IFX_E_INVALID_RANGE) return IFX_OK;
    if (IFXFAILURE(rc)) return rc;
    return markable->Mark();
}

// There is no result to return, so a palette or resource that can't be had just ends the call.
void IFXSetPaletteEntryPriority(IFXSceneGraph* sceneGraph, uint32_t palette, uint32_t id, uint32_t priority,
                                uint32_t recursive, uint32_t lowerOnly) {
    IFXPtr<IFXPalette> entries;
    if (IFXFAILURE(sceneGraph->GetPalette(palette, entries.Receive()))) return;
    IFXPtr<IFXMarkable> markable;
    if (IFXSUCCESS(IFXGetResourceAs(entries.Get(), id, markable)))
        markable->SetPriority(priority, recursive, lowerOnly);
}
