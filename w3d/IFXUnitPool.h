// A pool of equal-sized units carved from a few large blocks: a first block of a chosen number of
// units and further blocks of another. Free units are threaded through their first bytes; each
// block ends with a link to the next block, so releasing the pool frees every block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "w3d/IFXResult.h"

class IFXUnitPool {
public:
    IFXUnitPool() = default;
    IFXUnitPool(const IFXUnitPool&) = delete;
    IFXUnitPool& operator=(const IFXUnitPool&) = delete;
    ~IFXUnitPool() { Clear(); }

    // Units smaller than a pointer are widened to one; furtherUnits 0 means as many as the first.
    IFXResultCode Initialize(uint32_t unitSize, uint32_t units, uint32_t furtherUnits);
    // A new block; returns its first unit (null when memory is exhausted).
    void* Grow();
    // A free unit, growing the pool when none is left.
    void* Allocate();
    void Free(void* unit);
    // Frees every block and sets every field to 0.
    void Clear();
    // Clear; IFX_E_UNDEFINED when nothing was allocated.
    IFXResultCode Destroy();

    uint32_t GetBlockCount() const { return m_blocks; }
    size_t GetUnitSize() const { return m_unitSize; }

private:
    void* MakeBlock(uint32_t units);

    unsigned char* m_firstBlock = nullptr;
    unsigned char* m_lastBlock = nullptr;
    unsigned char* m_free = nullptr;
    size_t m_unitSize = 0;
    uint32_t m_units = 0;
    uint32_t m_furtherUnits = 0;
    uint32_t m_blocks = 0;
};
