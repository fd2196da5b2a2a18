/*
 * Adds up eight neighbouring windows against one first window in a single pass, as two groups of
 * four vector lanes. Each cell position loads eight cells, one for each window, into running sums.
 * These reach `totals` only after the last row, and the correlation search turns them into scores.
 */
#include "stitch/CorrelationLanes.h"

#include "platform/MvSanitizer.h"

namespace stitch {

// ThreadSanitizer instruments the clones' resolver, which the loader runs before the sanitizer's
// runtime is up: such a build would crash at start, so it keeps the default clone alone.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(MV_THREAD_SANITIZED)
#define MV_WIDE_LANES_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define MV_WIDE_LANES_CLONES
#endif

MV_WIDE_LANES_CLONES void AddWideCorrelationLanes(const float* cells, size_t stride, int side, const double* first,
                                                  bool checkOutside, WideCorrelationLaneTotals& totals) {
    constexpr int kGroup = kCorrelationLanes;
    using Doubles = double __attribute__((vector_size(kGroup * sizeof(double))));
    using Floats = float __attribute__((vector_size(kGroup * sizeof(float))));
    using Mask = int32_t __attribute__((vector_size(kGroup * sizeof(int32_t))));
    Doubles sums[2] = {}, squares[2] = {}, crosses[2] = {};
    Mask outside[2] = {};
    const double* f = first;
    for (int y = 0; y < side; ++y) {
        const float* row = cells + size_t(y) * stride;
        for (int x = 0; x < side; ++x, ++f) {
            for (int half = 0; half < 2; ++half) {
                Floats r;
                // memcpy needs no alignment. The last load of a row ends at cell side + 6, so each
                // row must reach that far.
                std::memcpy(&r, row + x + half * kGroup, sizeof r);
                // A true comparison sets all bits of its lane and the OR keeps them. The outside
                // cell still enters the sums, so a flagged lane's totals must not be used.
                if (checkOutside) outside[half] |= r == kCellOutside;
                const Doubles c = __builtin_convertvector(r, Doubles);
                sums[half] += c;
                squares[half] += c * c;
                crosses[half] += *f * c;
            }
        }
    }
    for (int half = 0; half < 2; ++half)
        for (int l = 0; l < kGroup; ++l) {
            totals.sums[half * kGroup + l] = sums[half][l];
            totals.squares[half * kGroup + l] = squares[half][l];
            totals.crosses[half * kGroup + l] = crosses[half][l];
            totals.outside[half * kGroup + l] = outside[half][l] != 0;
        }
}

}  // namespace stitch
