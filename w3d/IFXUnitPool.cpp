/*
 * Hands out equal-sized units from large blocks and keeps the free ones in a list threaded through
 * the units themselves. Initialize must succeed first; then Allocate pops the head of the list,
 * growing the pool when it is empty, and Free pushes a unit back, so the last unit freed is the
 * next one given out. Clear walks the chain of blocks, which invalidates every unit still in use.
 */
#include "w3d/IFXUnitPool.h"

#include <cstring>

#include "w3d/IFXMemory.h"

namespace {

// Links live inside units of any size and alignment, so they are copied, never dereferenced.
unsigned char* LoadLink(const unsigned char* at) {
    unsigned char* p;
    std::memcpy(&p, at, sizeof p);
    return p;
}

void StoreLink(unsigned char* at, unsigned char* p) { std::memcpy(at, &p, sizeof p); }

}  // namespace

IFXResultCode IFXUnitPool::Initialize(uint32_t unitSize, uint32_t units, uint32_t furtherUnits) {
    Clear();
    if (unitSize == 0 || units == 0) return IFX_E_INVALID_RANGE;
    m_unitSize = unitSize < sizeof(void*) ? sizeof(void*) : unitSize;
    m_units = units;
    m_furtherUnits = furtherUnits ? furtherUnits : units;
    if (!MakeBlock(m_units)) {
        Clear();
        return IFX_E_OUT_OF_MEMORY;
    }
    return IFX_OK;
}

void* IFXUnitPool::MakeBlock(uint32_t units) {
    const size_t payload = m_unitSize * units;
    // Where size_t has 32 bits the product can wrap; dividing back detects that before too small a
    // block is made.
    if (payload / m_unitSize != units) return nullptr;
    auto* block = static_cast<unsigned char*>(IFXAllocate(payload + sizeof(void*)));
    if (!block) return nullptr;
    // Thread the units into the free list, ahead of whatever was free before.
    for (uint32_t i = 0; i < units; ++i)
        StoreLink(block + i * m_unitSize, i + 1 < units ? block + (i + 1) * m_unitSize : m_free);
    StoreLink(block + payload, nullptr);
    if (m_lastBlock) {
        // The link lies behind the block's last unit, so its place depends on that block's own
        // unit count: with 8-byte units, a first block of 3 has it at byte 24, a further block of
        // 5 at byte 40.
        const uint32_t lastUnits = m_lastBlock == m_firstBlock ? m_units : m_furtherUnits;
        StoreLink(m_lastBlock + m_unitSize * lastUnits, block);
    } else {
        m_firstBlock = block;
    }
    m_lastBlock = block;
    m_free = block;
    ++m_blocks;
    return block;
}

void* IFXUnitPool::Grow() {
    if (!m_firstBlock) return nullptr;
    return MakeBlock(m_furtherUnits);
}

void* IFXUnitPool::Allocate() {
    if (!m_free && !Grow()) return nullptr;
    unsigned char* unit = m_free;
    m_free = LoadLink(unit);
    return unit;
}

void IFXUnitPool::Free(void* unit) {
    if (!unit) return;
    auto* u = static_cast<unsigned char*>(unit);
    StoreLink(u, m_free);
    m_free = u;
}

void IFXUnitPool::Clear() {
    unsigned char* block = m_firstBlock;
    uint32_t units = m_units;
    while (block) {
        // The link is inside the block, so it must be read before the block is freed.
        unsigned char* next = LoadLink(block + m_unitSize * units);
        IFXDeallocate(block);
        block = next;
        units = m_furtherUnits;
    }
    m_firstBlock = m_lastBlock = m_free = nullptr;
    m_unitSize = 0;
    m_units = m_furtherUnits = m_blocks = 0;
}

IFXResultCode IFXUnitPool::Destroy() {
    const bool any = m_firstBlock != nullptr;
    Clear();
    return any ? IFX_OK : IFX_E_UNDEFINED;
}
