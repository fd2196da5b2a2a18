// The block writer, which frames blocks into the output file, and the block priority queue, which
// orders the blocks of one write: groups of rising priority (compared unsigned), blocks of one
// priority in the order they were added, each group opened by a priority-change block. Once the
// queue has handed out its first block it takes no more until it is cleared.
#pragma once

#include <deque>
#include <map>

#include "w3d/IFXDataBlock.h"
#include "w3d/IFXWriter.h"

class CIFXBlockWriter final : public CIFXComponentImpl<IFXBlockWriter> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    // Writes the file header block: version 17 and the file size.
    IFXResultCode Initialize(IFXWriteBuffer* buffer) override;
    // Type, data size, data, zero padding to a multiple of four; then the header's size field.
    IFXResultCode WriteBlock(IFXDataBlock* block) override;

private:
    IFXResultCode Put(const uint8_t* data, uint32_t size);

    IFXPtr<IFXWriteBuffer> m_buffer;
    uint32_t m_position = 0;
};

class CIFXBlockPriorityQueue final : public CIFXComponentImpl<IFXDataBlockQueue> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Clear() override;
    // The next block in file order: IFX_W_LAST_BLOCK with the last one, IFX_E_QUEUE_EMPTY when
    // there is none.
    IFXResultCode GetNext(IFXDataBlock** block) override;
    // IFX_E_UNDEFINED once the queue has started handing blocks out.
    IFXResultCode Append(IFXDataBlock* block) override;
    IFXResultCode Clone(IFXDataBlockQueue** out) override;

private:
    std::map<uint32_t, std::deque<IFXPtr<IFXDataBlock>>> m_groups;
    bool m_headPending = true;  // the first group's priority-change block is still to come
    bool m_draining = false;
};
