// The data block component: one block of the file (type, priority, payload) that also serves its
// payload as a read buffer and a write buffer. The block queue: blocks in the order they were
// appended until a consumer takes them.
#pragma once

#include <vector>

#include "w3d/IFXDataBlock.h"

class CIFXDataBlock final : public CIFXComponentImpl<IFXDataBlock, IFXReadBuffer, IFXWriteBuffer> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;

    IFXResultCode SetSize(uint32_t size) override;
    IFXResultCode GetSize(uint32_t* size) override;
    IFXResultCode SetBlockType(uint32_t type) override;
    IFXResultCode GetBlockType(uint32_t* type) override;
    IFXResultCode GetData(uint8_t** data) override;
    uint32_t GetPriority() override { return m_priority; }
    void SetPriority(uint32_t priority) override { m_priority = priority; }

    IFXResultCode Read(uint8_t* destination, uint32_t position, uint32_t length) override;
    IFXResultCode ReadAhead(uint8_t* destination, uint32_t length) override;
    IFXResultCode GetTotalSize(uint32_t* size) override;

    IFXResultCode Write(const uint8_t* data, uint32_t position, uint32_t size) override;

    uint32_t GetCapacity() const { return static_cast<uint32_t>(m_data.size()); }

private:
    // Grows the zero-filled storage to capacity bytes, keeping what it holds.
    IFXResultCode Grow(uint64_t capacity);

    uint32_t m_size = 0;
    uint32_t m_type = 0;
    uint32_t m_priority = 256;
    std::vector<uint8_t> m_data;
};

class CIFXDataBlockQueue final : public CIFXComponentImpl<IFXDataBlockQueue> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Clear() override;
    IFXResultCode GetNext(IFXDataBlock** block) override;
    IFXResultCode Append(IFXDataBlock* block) override;
    IFXResultCode Clone(IFXDataBlockQueue** out) override;

    // Room in the entry array: 10 after the first Append, then 100 more each time it fills.
    uint32_t GetCapacity() const { return static_cast<uint32_t>(m_entries.capacity()); }

private:
    ~CIFXDataBlockQueue() override { Clear(); }

    std::vector<IFXPtr<IFXDataBlock>> m_entries;  // entries before m_read have been handed out
    size_t m_read = 0;
};
