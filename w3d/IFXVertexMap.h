// From authored positions to compiled vertices: a sequence of parts, each with one row per
// authored position, each row the (mesh, vertex) pairs that position became.
#pragma once

#include <cstdint>
#include <vector>

#include "w3d/IFXResult.h"

class IFXVertexMap {
public:
    struct Pair {
        uint32_t mesh;
        uint32_t vertex;
    };

    IFXResultCode Initialize(uint32_t parts);
    uint32_t GetPartCount() const { return static_cast<uint32_t>(m_parts.size()); }
    IFXResultCode InitializeRows(uint32_t part, uint32_t rows);
    uint32_t GetRowCount(uint32_t part) const;
    IFXResultCode ReserveRow(uint32_t part, uint32_t row, uint32_t capacity);
    // Out of range: IFX_E_INVALID_RANGE.
    IFXResultCode Append(uint32_t part, uint32_t row, uint32_t mesh, uint32_t vertex);
    const std::vector<Pair>* GetRow(uint32_t part, uint32_t row) const;

private:
    std::vector<std::vector<std::vector<Pair>>> m_parts;
};
