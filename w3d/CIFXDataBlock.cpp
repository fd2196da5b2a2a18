/*
 * Stores a block's payload in a growable byte array and passes blocks from producer to consumer
 * through a queue. The block keeps its size apart from its storage: SetSize and Write enlarge the
 * storage through Grow, while Read and GetSize go by the size. The queue holds counted pointers
 * and a read index, and it empties itself when the last entry is taken. A cloned queue shares the
 * block objects and has its own position.
 */
#include "w3d/CIFXDataBlock.h"

#include <cstring>
#include <new>

IFXResultCode CIFXDataBlock::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXDataBlock>(this, iid, out)) return IFX_OK;
    if (iid == IFXReadBuffer::kIID) return IFXGrant<IFXReadBuffer>(this, out);
    if (iid == IFXWriteBuffer::kIID) return IFXGrant<IFXWriteBuffer>(this, out);
    return IFXRefuse(out);
}

IFXResultCode CIFXDataBlock::Grow(uint64_t capacity) {
    if (capacity <= m_data.size()) return IFX_OK;
    if (capacity > 0xFFFFFFFFull) return IFX_E_INVALID_RANGE;
    try {
        // May move the bytes, which invalidates pointers from an earlier GetData. If memory runs
        // out, the old contents stay as they were.
        m_data.resize(static_cast<size_t>(capacity), 0);
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    return IFX_OK;
}

IFXResultCode CIFXDataBlock::SetSize(uint32_t size) {
    const IFXResultCode rc = Grow(size);
    if (IFXFAILURE(rc)) return rc;
    // Shrinking moves just this mark: after sizes 100, 10 and 100 again, bytes 10 to 99 hold their
    // old values, not zeros.
    m_size = size;
    return IFX_OK;
}

IFXResultCode CIFXDataBlock::GetSize(uint32_t* size) {
    if (!size) return IFX_E_INVALID_POINTER;
    *size = m_size;
    return IFX_OK;
}

IFXResultCode CIFXDataBlock::SetBlockType(uint32_t type) {
    m_type = type;
    return IFX_OK;
}

IFXResultCode CIFXDataBlock::GetBlockType(uint32_t* type) {
    if (!type) return IFX_E_INVALID_POINTER;
    *type = m_type;
    return IFX_OK;
}

IFXResultCode CIFXDataBlock::GetData(uint8_t** data) {
    if (!data) return IFX_E_INVALID_POINTER;
    *data = m_data.empty() ? nullptr : m_data.data();
    return IFX_OK;
}

IFXResultCode CIFXDataBlock::Read(uint8_t* destination, uint32_t position, uint32_t length) {
    if (!destination) return IFX_E_INVALID_POINTER;
    // Added in 64 bits so the sum cannot wrap. With size 10, position 8 and length 3 give 11 and
    // nothing is copied; length 2 is served.
    if (static_cast<uint64_t>(position) + length > m_size) return IFX_W_END_OF_DATA;
    if (length > 0) std::memcpy(destination, m_data.data() + position, length);
    return IFX_OK;
}

IFXResultCode CIFXDataBlock::ReadAhead(uint8_t* destination, uint32_t) {
    return destination ? IFX_E_UNSUPPORTED : IFX_E_INVALID_POINTER;
}

IFXResultCode CIFXDataBlock::GetTotalSize(uint32_t* size) { return GetSize(size); }

IFXResultCode CIFXDataBlock::Write(const uint8_t* data, uint32_t position, uint32_t size) {
    if (!data && size > 0) return IFX_E_INVALID_POINTER;
    const uint64_t end = static_cast<uint64_t>(position) + size;
    if (end > 0xFFFFFFFFull) return IFX_E_INVALID_RANGE;
    // Room for a few more writes after this one, so that appending byte runs does not copy the
    // block each time.
    if (end > m_data.size()) {
        // A first write of 100 bytes at 0 makes 4196 bytes of storage.
        const IFXResultCode rc = Grow(std::min<uint64_t>(end + 4096, 0xFFFFFFFFull));
        if (IFXFAILURE(rc)) return rc;
    }
    if (size > 0) std::memcpy(m_data.data() + position, data, size);
    // Overwriting inside the block leaves its size alone.
    if (end > m_size) m_size = static_cast<uint32_t>(end);
    return IFX_OK;
}

IFXResultCode CIFXDataBlockQueue::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXDataBlockQueue>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXDataBlockQueue::Clear() {
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_read = 0;
    return IFX_OK;
}

// For two blocks the results are IFX_OK, IFX_W_LAST_BLOCK with a valid block, then
// IFX_E_QUEUE_EMPTY with null. The queue's reference passes to the caller.
IFXResultCode CIFXDataBlockQueue::GetNext(IFXDataBlock** block) {
    if (!block) return IFX_E_INVALID_POINTER;
    if (m_read >= m_entries.size()) {
        *block = nullptr;
        return IFX_E_QUEUE_EMPTY;
    }
    *block = m_entries[m_read++].Detach();
    if (m_read < m_entries.size()) return IFX_OK;
    Clear();
    return IFX_W_LAST_BLOCK;
}

IFXResultCode CIFXDataBlockQueue::Append(IFXDataBlock* block) {
    if (!block) return IFX_E_INVALID_POINTER;
    try {
        if (m_entries.size() == m_entries.capacity()) m_entries.reserve(m_entries.empty() ? 10 : m_entries.size() + 100);
        m_entries.emplace_back(block);
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    return IFX_OK;
}

IFXResultCode CIFXDataBlockQueue::Clone(IFXDataBlockQueue** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    *out = nullptr;
    CIFXDataBlockQueue* copy = nullptr;
    try {
        copy = new CIFXDataBlockQueue;
        // Counted before the steps that can throw, so that Release in the handler destroys a
        // half-made copy.
        copy->AddRef();
        copy->m_entries.reserve(m_entries.capacity());
        copy->m_entries = m_entries;
        copy->m_read = m_read;
    } catch (const std::bad_alloc&) {
        if (copy) copy->Release();
        return IFX_E_OUT_OF_MEMORY;
    }
    *out = copy;
    return IFX_OK;
}
