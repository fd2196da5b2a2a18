// What every block writer shares: the core services and a queue of its own, the blocks it made
// handed out one at a time (IFX_W_WRITER_DONE with the last one, or without a block once the queue
// is empty), and helpers to compose a block in a bit stream, give it a type and a priority and
// queue it, and to name palette entries.
#pragma once

#include <string>

#include "w3d/IFXBitStream.h"
#include "w3d/IFXClassIds.h"
#include "w3d/IFXCoreServices.h"
#include "w3d/IFXDataBlock.h"
#include "w3d/IFXPalette.h"
#include "w3d/IFXSceneGraph.h"
#include "w3d/IFXWriter.h"
#include "w3d/W3dBlockRecords.h"

// Takes the stream's payload as a block of the type and priority and appends it to the queue.
IFXResultCode W3dQueuePayload(IFXBitStream* stream, IFXDataBlockQueue* queue, uint32_t type, uint32_t priority);

// Writes the record as one block and appends it to the queue.
template <class Record>
IFXResultCode W3dQueueRecord(Record& record, IFXDataBlockQueue* queue, uint32_t type, uint32_t priority = 0) {
    IFXPtr<IFXBitStream> stream;
    const IFXResultCode rc = IFXCreate(CLSID_CIFXBitStream, stream);
    if (IFXFAILURE(rc)) return rc;
    W3dFieldWriter writer(stream.Get());
    record.Fields(writer);
    if (!writer.ok()) return writer.result();
    return W3dQueuePayload(stream.Get(), queue, type, priority);
}

template <class... Interfaces>
class CIFXWriterBase : public CIFXComponentImpl<IFXWriter, Interfaces...> {
public:
    IFXResultCode Initialize(IFXCoreServices* coreServices) override {
        if (!coreServices) return IFX_E_INVALID_POINTER;
        if (m_coreServices) return IFX_E_ALREADY_INITIALIZED;
        IFXPtr<IFXDataBlockQueue> queue;
        const IFXResultCode rc = IFXCreate(CLSID_CIFXDataBlockQueue, queue);
        if (IFXFAILURE(rc)) return rc;
        m_coreServices.Reset(coreServices);
        m_queue = std::move(queue);
        return IFX_OK;
    }

    IFXResultCode GetNextBlock(IFXDataBlock** block) override {
        if (!block) return IFX_E_INVALID_POINTER;
        *block = nullptr;
        if (!m_queue) return IFX_W_WRITER_DONE;
        const IFXResultCode rc = m_queue->GetNext(block);
        if (rc == IFX_W_LAST_BLOCK || rc == IFX_E_QUEUE_EMPTY) return IFX_W_WRITER_DONE;
        return rc;
    }

protected:
    bool IsInitialized() const { return m_coreServices && m_queue; }

    IFXResultCode Queue(IFXBitStream* stream, uint32_t type, uint32_t priority = 0) {
        return W3dQueuePayload(stream, m_queue.Get(), type, priority);
    }
    template <class Record>
    IFXResultCode QueueRecord(Record& record, uint32_t type, uint32_t priority = 0) {
        return W3dQueueRecord(record, m_queue.Get(), type, priority);
    }

    IFXResultCode GetSceneGraph(IFXPtr<IFXSceneGraph>& out) {
        return m_coreServices->GetSceneGraph(IFXSceneGraph::kIID, out.ReceiveAny());
    }

    IFXPtr<IFXCoreServices> m_coreServices;
    IFXPtr<IFXDataBlockQueue> m_queue;
};

// The name of entry id of a palette of the scene graph.
IFXResultCode W3dPaletteName(IFXSceneGraph* sceneGraph, uint32_t palette, uint32_t id, std::string* name);
// The name under which a palette of the scene graph holds the component.
IFXResultCode W3dPaletteNameOf(IFXSceneGraph* sceneGraph, uint32_t palette, IFXComponent* component,
                               std::string* name);
