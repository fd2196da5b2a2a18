// The write manager turns the marked entries of a scene graph into a ".w3d" file: it hands each
// marked palette entry (never an entry 0) to the writer of its kind, collects the writers' blocks
// in a priority queue, and drains the queue into a block writer on the given write buffer.
#pragma once

#include "w3d/IFXDataBlock.h"
#include "w3d/IFXWriter.h"

struct IFXSceneGraph;

class CIFXWriteManager final : public CIFXComponentImpl<IFXWriteManager> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Initialize(IFXCoreServices* coreServices) override;
    IFXResultCode Write(IFXWriteBuffer* buffer, uint32_t flags) override;
    IFXResultCode SetQuality(uint32_t quality, uint32_t flags) override;

private:
    enum Writer { kMotion, kLight, kMaterial, kMisc, kModel, kNode, kShader, kTexture, kWriterCount };

    IFXResultCode WriteFile(IFXWriteBuffer* buffer, uint32_t flags);
    IFXResultCode PalettePass(IFXSceneGraph* sceneGraph, uint32_t palette, IFXWriter* writer);
    IFXResultCode FillQueue(IFXDataBlockQueue* queue);
    // Adds the writer's blocks until it has no more.
    static IFXResultCode Drain(IFXWriter* writer, IFXDataBlockQueue* queue);

    IFXPtr<IFXWriter> m_writers[kWriterCount];
    IFXPtr<IFXCoreServices> m_coreServices;
};
