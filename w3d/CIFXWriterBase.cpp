/*
 * Helpers the block writers share: one turns a finished bit stream into a queued block, the other
 * two look up names in a palette, by id or by the component held.
 */
#include "w3d/CIFXWriterBase.h"

IFXResultCode W3dQueuePayload(IFXBitStream* stream, IFXDataBlockQueue* queue, uint32_t type, uint32_t priority) {
    IFXPtr<IFXDataBlock> block;
    const IFXResultCode rc = stream->GetDataBlock(block.Receive());
    if (IFXFAILURE(rc)) return rc;
    // The type and priority are set before the append, so that a block is complete by the time a
    // queue sees it.
    block->SetBlockType(type);
    block->SetPriority(priority);
    return queue->Append(block.Get());
}

IFXResultCode W3dPaletteName(IFXSceneGraph* sceneGraph, uint32_t palette, uint32_t id, std::string* name) {
    if (!sceneGraph || !name) return IFX_E_INVALID_POINTER;
    IFXPtr<IFXPalette> entries;
    IFXResultCode rc = sceneGraph->GetPalette(palette, entries.Receive());
    if (IFXFAILURE(rc)) return rc;
    CIFXStringBuffer text;
    rc = entries->GetName(id, &text);
    if (IFXFAILURE(rc)) return rc;
    *name = text.ToString();
    return IFX_OK;
}

IFXResultCode W3dPaletteNameOf(IFXSceneGraph* sceneGraph, uint32_t palette, IFXComponent* component,
                               std::string* name) {
    if (!sceneGraph || !component || !name) return IFX_E_INVALID_POINTER;
    IFXPtr<IFXPalette> entries;
    IFXResultCode rc = sceneGraph->GetPalette(palette, entries.Receive());
    if (IFXFAILURE(rc)) return rc;
    uint32_t id = 0;
    // The palette offers no direct way here from component to name, so the id is found first. A
    // component the palette does not hold fails, and name then keeps its old content.
    rc = entries->FindByResource(component, &id);
    if (IFXFAILURE(rc)) return rc;
    CIFXStringBuffer text;
    rc = entries->GetName(id, &text);
    if (IFXFAILURE(rc)) return rc;
    *name = text.ToString();
    return IFX_OK;
}
