// The sums of one tile of a render: per output pixel of the tile a sum per channel (0 red or grey,
// 1 green, 2 blue, 3 alpha), the weight sum and the contribution mark. A render keeps one set per
// worker in its working set and reuses it for every tile, cube face and tiled call: Allocate
// keeps the memory when it is large enough, and the write-out clears each row it has read and
// then declares the set clean, so a set is cleared once per use; only a set that was not
// declared clean (a cancelled tile, a caller's own use) is cleared by the next Allocate.
#pragma once

#include <cstdint>
#include <memory>

class CmvAccumulationBuffers {
public:
    // Zeroed room for a width x height tile of `channels` sums (clamped to 1 ... 4); false, with
    // nothing in use, when the memory cannot be had.
    bool Allocate(int width, int height, int channels);
    // Zeroes one row of the tile in use.
    void ClearRow(int row);
    // Every row of the tile in use has been cleared: the next Allocate need not clear it again.
    void SetClean() { m_clean = true; }

    float* SumRow(int channel, int row) const { return m_sums[channel].get() + int64_t{row} * width; }
    float* WeightRow(int row) const { return m_weights.get() + int64_t{row} * width; }
    uint8_t* MarkRow(int row) const { return m_marks.get() + int64_t{row} * width; }
    float& Sum(int channel, int column, int row) const { return SumRow(channel, row)[column]; }
    float& Weight(int column, int row) const { return WeightRow(row)[column]; }
    uint8_t& Mark(int column, int row) const { return MarkRow(row)[column]; }

    // The tile in use.
    int width = 0;
    int height = 0;
    int channels = 0;

private:
    std::unique_ptr<float[]> m_sums[4];
    std::unique_ptr<float[]> m_weights;
    std::unique_ptr<uint8_t[]> m_marks;
    int64_t m_capacity = 0;  // pixels each plane holds
    int m_planes = 0;        // sum planes allocated
    int64_t m_used = 0;      // pixels of the last tile, which the next Allocate clears
    bool m_clean = true;
};
