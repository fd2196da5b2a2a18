/*
 * Records which compiled vertices each authored position became, in nested vectors indexed by part
 * and row. Initialize sets the number of parts and InitializeRows the rows of one part; only then
 * do ReserveRow, Append and GetRow accept that row. Exhausted memory comes back as a result code
 * instead of an exception.
 */
#include "w3d/IFXVertexMap.h"

#include <new>

IFXResultCode IFXVertexMap::Initialize(uint32_t parts) {
    try {
        m_parts.assign(parts, {});
    } catch (const std::bad_alloc&) {
        m_parts.clear();
        return IFX_E_OUT_OF_MEMORY;
    }
    return IFX_OK;
}

IFXResultCode IFXVertexMap::InitializeRows(uint32_t part, uint32_t rows) {
    if (part >= m_parts.size()) return IFX_E_INVALID_RANGE;
    try {
        // Replaces the part's rows with empty ones, so pairs appended earlier are lost.
        m_parts[part].assign(rows, {});
    } catch (const std::bad_alloc&) {
        m_parts[part].clear();
        return IFX_E_OUT_OF_MEMORY;
    }
    return IFX_OK;
}

uint32_t IFXVertexMap::GetRowCount(uint32_t part) const {
    return part < m_parts.size() ? static_cast<uint32_t>(m_parts[part].size()) : 0;
}

IFXResultCode IFXVertexMap::ReserveRow(uint32_t part, uint32_t row, uint32_t capacity) {
    if (part >= m_parts.size() || row >= m_parts[part].size()) return IFX_E_INVALID_RANGE;
    try {
        m_parts[part][row].reserve(capacity);
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    return IFX_OK;
}

IFXResultCode IFXVertexMap::Append(uint32_t part, uint32_t row, uint32_t mesh, uint32_t vertex) {
    if (part >= m_parts.size() || row >= m_parts[part].size()) return IFX_E_INVALID_RANGE;
    try {
        // A failed push_back leaves the row unchanged. A successful one may move the pairs, so
        // pointers to single pairs must not be kept across an Append.
        m_parts[part][row].push_back(Pair{mesh, vertex});
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    return IFX_OK;
}

const std::vector<IFXVertexMap::Pair>* IFXVertexMap::GetRow(uint32_t part, uint32_t row) const {
    if (part >= m_parts.size() || row >= m_parts[part].size()) return nullptr;
    return &m_parts[part][row];
}
