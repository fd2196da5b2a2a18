// Four neighbouring windows of the correlation search added up side by side, one lane per window:
// the sum of the warped cells, of their squares and of their products with the first window, and
// whether any cell lay outside the second picture. Add takes one cell position of all four windows
// (the cells at cells[0] to cells[3]); Totals hands the sums out once the windows are done.
//
// CorrelationLanes is the vector-register form where the compiler has vector extensions, else the
// scalar form. Both add up each lane in the order Add is called, in double precision, so they give
// the same values to the last bit as a window added up on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "stitch/CqdStitchConstants.h"

namespace stitch {

inline constexpr int kCorrelationLanes = 4;

template <int lanes>
struct LaneTotals {
    double sums[lanes];
    double squares[lanes];
    double crosses[lanes];
    bool outside[lanes];
};
using CorrelationLaneTotals = LaneTotals<kCorrelationLanes>;

class ScalarCorrelationLanes {
public:
    // With checkOutside false the cells are known to lie in the second picture.
    template <bool checkOutside>
    void Add(const float* cells, double first) {
        for (int l = 0; l < kCorrelationLanes; ++l) {
            const double c = cells[l];
            if constexpr (checkOutside) m_outside[l] = m_outside[l] || cells[l] == kCellOutside;
            m_sums[l] += c;
            m_squares[l] += c * c;
            m_crosses[l] += first * c;
        }
    }

    CorrelationLaneTotals Totals() const {
        CorrelationLaneTotals totals;
        for (int l = 0; l < kCorrelationLanes; ++l) {
            totals.sums[l] = m_sums[l];
            totals.squares[l] = m_squares[l];
            totals.crosses[l] = m_crosses[l];
            totals.outside[l] = m_outside[l];
        }
        return totals;
    }

private:
    double m_sums[kCorrelationLanes] = {};
    double m_squares[kCorrelationLanes] = {};
    double m_crosses[kCorrelationLanes] = {};
    bool m_outside[kCorrelationLanes] = {};
};

#if defined(__GNUC__)
// Lanes 0 and 1, and 2 and 3, in one register of two doubles each: the width every x86-64
// processor has. Written as four scalar lanes the optimiser runs out of registers and does not
// combine them.
class VectorCorrelationLanes {
public:
    template <bool checkOutside>
    void Add(const float* cells, double first) {
        Cells r;
        std::memcpy(&r, cells, sizeof r);
        if constexpr (checkOutside) m_outside |= r == kCellOutside;
        const CellPair r01 = __builtin_shufflevector(r, r, 0, 1), r23 = __builtin_shufflevector(r, r, 2, 3);
        const Pair c01 = __builtin_convertvector(r01, Pair);
        const Pair c23 = __builtin_convertvector(r23, Pair);
        m_sums01 += c01;
        m_sums23 += c23;
        m_squares01 += c01 * c01;
        m_squares23 += c23 * c23;
        m_crosses01 += first * c01;
        m_crosses23 += first * c23;
    }

    CorrelationLaneTotals Totals() const {
        return {{m_sums01[0], m_sums01[1], m_sums23[0], m_sums23[1]},
                {m_squares01[0], m_squares01[1], m_squares23[0], m_squares23[1]},
                {m_crosses01[0], m_crosses01[1], m_crosses23[0], m_crosses23[1]},
                {m_outside[0] != 0, m_outside[1] != 0, m_outside[2] != 0, m_outside[3] != 0}};
    }

private:
    using Pair = double __attribute__((vector_size(2 * sizeof(double))));
    using CellPair = float __attribute__((vector_size(2 * sizeof(float))));
    using Cells = float __attribute__((vector_size(kCorrelationLanes * sizeof(float))));
    using Mask = int32_t __attribute__((vector_size(kCorrelationLanes * sizeof(int32_t))));

    Pair m_sums01{}, m_sums23{}, m_squares01{}, m_squares23{}, m_crosses01{}, m_crosses23{};
    Mask m_outside{};
};

using CorrelationLanes = VectorCorrelationLanes;
#else
using CorrelationLanes = ScalarCorrelationLanes;
#endif

// Eight neighbouring windows at once, where a row of the search has that many: in the wider vector
// registers where the processor has them, two groups of four elsewhere.
inline constexpr int kWideCorrelationLanes = 2 * kCorrelationLanes;
using WideCorrelationLaneTotals = LaneTotals<kWideCorrelationLanes>;

// The totals of the windows of `side` x `side` cells whose top left cells are cells[0] ...
// cells[kWideCorrelationLanes - 1], rows `stride` cells apart, each against the first window
// `first` (side x side values, row by row). Each lane adds up its window in the order
// CorrelationLanes does, in double precision and without fused multiply-adds, so every
// instruction set gives the same values to the last bit. With checkOutside false the cells are
// known to lie in the second picture.
void AddWideCorrelationLanes(const float* cells, size_t stride, int side, const double* first, bool checkOutside,
                             WideCorrelationLaneTotals& totals);

}  // namespace stitch
