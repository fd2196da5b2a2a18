#include "w3d/tools/W3dFrequencyTable.h"

namespace {

// A table's counts are halved when their total reaches this.
constexpr uint32_t kLimit = 8191;
// Symbols above this are never counted.
constexpr uint32_t kLargestCounted = 0xFFFF;

// Binary indexed trees over N values (N a power of two), node i (1-based) holding the sum of
// values i - LowestBit(i) .. i - 1. No sum exceeds the limit, so 16 bits hold every node.
size_t LowestBit(size_t i) { return i & (~i + 1); }

// The most values whose sum is at most target, which is below the sum of all (so never all of
// them); *left is what the target exceeds their sum by.
template <size_t N>
size_t TreeDescend(const std::array<uint16_t, N + 1>& tree, uint32_t target, uint32_t* left) {
    size_t at = 0;
    for (size_t step = N / 2; step > 0; step >>= 1)
        if (tree[at + step] <= target) {
            at += step;
            target -= tree[at];
        }
    *left = target;
    return at;
}

template <size_t N>
void TreeRaise(std::array<uint16_t, N + 1>& tree, size_t index) {
    for (size_t i = index + 1; i <= N; i += LowestBit(i)) ++tree[i];
}

template <size_t N>
void TreeBuild(std::array<uint16_t, N + 1>& tree, const uint16_t* values) {
    tree[0] = 0;
    for (size_t i = 1; i <= N; ++i) tree[i] = values[i - 1];
    for (size_t i = 1; i <= N; ++i)
        if (i + LowestBit(i) <= N) tree[i + LowestBit(i)] = static_cast<uint16_t>(tree[i + LowestBit(i)] + tree[i]);
}

}  // namespace

W3dFrequencyTable::W3dFrequencyTable() {
    m_pages[0] = std::make_unique<Page>();
    m_pages[0]->counts[0] = 1;
    TreeRaise<kPageSymbols>(m_pages[0]->tree, 0);
    TreeRaise<kPages>(m_pageTree, 0);
    m_total = 1;
}

W3dFrequencyTable::~W3dFrequencyTable() = default;

uint32_t W3dFrequencyTable::Count(uint32_t symbol) const {
    if (symbol > kLargestCounted) return 0;
    const Page* page = m_pages[symbol / kPageSymbols].get();
    return page ? page->counts[symbol % kPageSymbols] : 0;
}

uint32_t W3dFrequencyTable::Find(uint32_t target, uint32_t* below) const {
    // The page whose share holds the target has a count, so it has been made.
    uint32_t left = 0;
    const size_t page = TreeDescend<kPages>(m_pageTree, target, &left);
    const size_t symbol = TreeDescend<kPageSymbols>(m_pages[page]->tree, left, &left);
    *below = target - left;
    return static_cast<uint32_t>(page * kPageSymbols + symbol);
}

void W3dFrequencyTable::Add(uint32_t symbol) {
    if (symbol > kLargestCounted) return;
    if (m_total >= kLimit) Halve();
    std::unique_ptr<Page>& page = m_pages[symbol / kPageSymbols];
    if (!page) page = std::make_unique<Page>();
    ++page->counts[symbol % kPageSymbols];
    TreeRaise<kPageSymbols>(page->tree, symbol % kPageSymbols);
    TreeRaise<kPages>(m_pageTree, symbol / kPageSymbols);
    ++m_total;
}

void W3dFrequencyTable::Halve() {
    std::array<uint16_t, kPages> totals{};
    for (size_t p = 0; p < kPages; ++p) {
        Page* page = m_pages[p].get();
        if (!page) continue;
        for (uint16_t& count : page->counts) count = static_cast<uint16_t>(count / 2);
        TreeBuild<kPageSymbols>(page->tree, page->counts.data());
        totals[p] = page->tree[kPageSymbols];
    }
    // The escape's count never falls to 0.
    ++m_pages[0]->counts[0];
    TreeRaise<kPageSymbols>(m_pages[0]->tree, 0);
    ++totals[0];
    TreeBuild<kPages>(m_pageTree, totals.data());
    m_total = m_pageTree[kPages];
}
