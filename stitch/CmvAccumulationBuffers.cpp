/*
 * Serves zeroed planes for one tile after another from memory that grows but doesn't shrink.
 * Everything beyond the last tile's m_used pixels is kept zero, so clearing that many is enough
 * before reuse.
 */
#include "stitch/CmvAccumulationBuffers.h"

#include <algorithm>
#include <cstring>
#include <new>

bool CmvAccumulationBuffers::Allocate(int w, int h, int n) {
    n = std::clamp(n, 1, 4);
    const int64_t pixels = int64_t{std::max(w, 0)} * std::max(h, 0);
    // Growth in either measure replaces all planes at the larger of both: room for 100 pixels in 3
    // planes, asked for 50 in 4, becomes 4 planes of 100.
    if (pixels > m_capacity || n > m_planes) {
        const int64_t capacity = std::max(pixels, m_capacity);
        const int planes = std::max(n, m_planes);
        try {
            // Value-initialised, so new planes start zeroed.
            std::unique_ptr<float[]> sums[4];
            for (int c = 0; c < planes; ++c) sums[c] = std::make_unique<float[]>(size_t(capacity));
            auto weights = std::make_unique<float[]>(size_t(capacity));
            auto marks = std::make_unique<uint8_t[]>(size_t(capacity));
            for (int c = 0; c < 4; ++c) m_sums[c] = std::move(sums[c]);
            m_weights = std::move(weights);
            m_marks = std::move(marks);
        } catch (const std::bad_alloc&) {
            // The members are replaced only once every allocation has succeeded, so the old
            // planes, their capacity and their clean state still match here.
            width = height = channels = 0;
            return false;
        }
        m_capacity = capacity;
        m_planes = planes;
    } else if (!m_clean) {
        for (int c = 0; c < m_planes; ++c) std::memset(m_sums[c].get(), 0, size_t(m_used) * sizeof(float));
        std::memset(m_weights.get(), 0, size_t(m_used) * sizeof(float));
        std::memset(m_marks.get(), 0, size_t(m_used));
    }
    width = w, height = h, channels = n;
    m_used = pixels;
    m_clean = false;
    return true;
}

void CmvAccumulationBuffers::ClearRow(int row) {
    for (int c = 0; c < channels; ++c) std::memset(SumRow(c, row), 0, size_t(width) * sizeof(float));
    std::memset(WeightRow(row), 0, size_t(width) * sizeof(float));
    std::memset(MarkRow(row), 0, size_t(width));
}
