/*
 * Frames data blocks into an output buffer and sorts the blocks of one write by priority. The
 * writer must be initialized first: that stores the buffer and writes the header block at offset
 * 0, after which each WriteBlock appends a frame and refreshes the file size inside that header.
 * The queue is filled through Append and then drained through GetNext, which yields blocks in the
 * form WriteBlock takes.
 */
#include "w3d/CIFXBlockWriter.h"

#include <new>

#include "w3d/IFXBitStream.h"
#include "w3d/IFXClassIds.h"
#include "w3d/W3dBlockType.h"

namespace {

void PutU32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

IFXResultCode CIFXBlockWriter::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXBlockWriter>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXBlockWriter::Initialize(IFXWriteBuffer* buffer) {
    if (!buffer) return IFX_E_INVALID_POINTER;
    if (m_buffer) return IFX_E_ALREADY_INITIALIZED;
    m_buffer.Reset(buffer);
    m_position = 0;
    IFXPtr<IFXBitStream> stream;
    IFXResultCode rc = IFXCreate(CLSID_CIFXBitStream, stream);
    if (IFXSUCCESS(rc)) rc = stream->WriteU32(kW3dFileVersion);
    // Placeholder for the file size, which WriteBlock fills in as soon as the header block itself
    // is written.
    if (IFXSUCCESS(rc)) rc = stream->WriteU32(0);
    IFXPtr<IFXDataBlock> header;
    if (IFXSUCCESS(rc)) rc = stream->GetDataBlock(header.Receive());
    if (IFXFAILURE(rc)) return rc;
    header->SetBlockType(W3D_BLOCK_FILE_HEADER);
    return WriteBlock(header.Get());
}

IFXResultCode CIFXBlockWriter::Put(const uint8_t* data, uint32_t size) {
    const IFXResultCode rc = m_buffer->Write(data, m_position, size);
    if (IFXFAILURE(rc)) return rc;
    m_position += size;
    return IFX_OK;
}

IFXResultCode CIFXBlockWriter::WriteBlock(IFXDataBlock* block) {
    if (!block) return IFX_E_INVALID_POINTER;
    if (!m_buffer) return IFX_E_NOT_INITIALIZED;
    uint32_t type = 0, size = 0;
    uint8_t* data = nullptr;
    block->GetBlockType(&type);
    block->GetSize(&size);
    block->GetData(&data);
    if (size > 0 && !data) return IFX_E_INVALID_POINTER;
    // The outer remainder turns 4 into 0: size 8 needs no padding, size 5 needs 3 bytes. The frame
    // stores the unpadded size.
    const uint32_t padding = (4 - size % 4) % 4;
    // The file's size field and block offsets are 32-bit: a file that would pass 4 GiB is refused
    // before a byte of the block is written, rather than written with wrapped offsets.
    if (uint64_t{m_position} + 8 + size + padding > 0xFFFFFFFFull) return IFX_E_INVALID_RANGE;
    uint8_t frame[8];
    PutU32(frame, type);
    PutU32(frame + 4, size);
    IFXResultCode rc = Put(frame, 8);
    if (IFXSUCCESS(rc) && size > 0) rc = Put(data, size);
    static constexpr uint8_t kZeros[4] = {};
    if (IFXSUCCESS(rc) && padding > 0) rc = Put(kZeros, padding);
    if (IFXFAILURE(rc)) return rc;
    uint8_t fileSize[4];
    PutU32(fileSize, m_position);
    // Offset 12 is the header's second data word, after 8 bytes of frame and 4 of version. It
    // bypasses Put, which would move m_position. A 5-byte block after the 16-byte header makes the
    // size 32.
    return m_buffer->Write(fileSize, 12, 4);
}

IFXResultCode CIFXBlockPriorityQueue::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXDataBlockQueue>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXBlockPriorityQueue::Clear() {
    m_groups.clear();
    m_headPending = true;
    m_draining = false;
    return IFX_OK;
}

IFXResultCode CIFXBlockPriorityQueue::Append(IFXDataBlock* block) {
    if (!block) return IFX_E_INVALID_POINTER;
    // A block added now could have a lower priority than one already handed out.
    if (m_draining) return IFX_E_UNDEFINED;
    try {
        m_groups[block->GetPriority()].emplace_back(block);
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    return IFX_OK;
}

IFXResultCode CIFXBlockPriorityQueue::GetNext(IFXDataBlock** block) {
    if (!block) return IFX_E_INVALID_POINTER;
    *block = nullptr;
    // Returns before m_draining is set, so asking an empty queue does not close it to Append.
    if (m_groups.empty()) return IFX_E_QUEUE_EMPTY;
    m_draining = true;
    auto group = m_groups.begin();
    // The change block carries the group's priority as its data. One block of priority 2 and two
    // of priority 5 come out as a change to 2, its block, a change to 5 and its two blocks.
    if (m_headPending) {
        m_headPending = false;
        IFXPtr<IFXBitStream> stream;
        IFXPtr<IFXDataBlock> change;
        IFXResultCode rc = IFXCreate(CLSID_CIFXBitStream, stream);
        if (IFXSUCCESS(rc)) rc = stream->WriteU32(group->first);
        if (IFXSUCCESS(rc)) rc = stream->GetDataBlock(change.Receive());
        if (IFXSUCCESS(rc)) {
            change->SetBlockType(W3D_BLOCK_PRIORITY);
            *block = change.Detach();
        }
        return IFX_OK;
    }
    *block = group->second.front().Detach();
    group->second.pop_front();
    if (group->second.empty()) {
        m_groups.erase(group);
        m_headPending = true;
    }
    return m_groups.empty() ? IFX_W_LAST_BLOCK : IFX_OK;
}

IFXResultCode CIFXBlockPriorityQueue::Clone(IFXDataBlockQueue** out) {
    if (out) *out = nullptr;
    return IFX_E_UNSUPPORTED;
}
