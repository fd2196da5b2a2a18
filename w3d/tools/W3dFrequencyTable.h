// The adaptive frequency table of one coded context, as the file checker's decoder keeps it. Symbol
// s stands for the value s - 1; symbol 0 is the escape, after which a value follows as plain bytes.
// The table starts with the escape counted once and every other symbol not at all; each symbol
// decoded is counted (none above 0xFFFF), and once the total has reached 8191 every count is halved
// (rounding down) and the escape counted once more before the next symbol is.
//
// The symbols are counted in pages of 256, a page made when a symbol of it is first counted, so
// that a table costs memory by where its symbols lie rather than by the largest of them: one that
// has seen symbol 60000 costs two pages, not room for 60000 counts. A binary indexed tree over each
// page's counts and one over the pages' totals find the symbol at a cumulative count in sixteen
// steps; counting a symbol takes as many, and a halving a pass over the pages made.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

class W3dFrequencyTable {
public:
    W3dFrequencyTable();
    ~W3dFrequencyTable();

    uint32_t Total() const { return m_total; }
    uint32_t Count(uint32_t symbol) const;
    // The symbol s whose share of the total holds the target (below <= target < below + Count(s),
    // below the sum of the counts of the symbols before s), and that sum in *below; target is below
    // the total.
    uint32_t Find(uint32_t target, uint32_t* below) const;
    // Counts one occurrence of the symbol, halving the table first when its total has reached the
    // limit.
    void Add(uint32_t symbol);

private:
    static constexpr uint32_t kPageSymbols = 256;
    static constexpr uint32_t kPages = 256;
    // The counts of a page's symbols, and the binary indexed tree over them (1-based).
    struct Page {
        std::array<uint16_t, kPageSymbols> counts{};
        std::array<uint16_t, kPageSymbols + 1> tree{};
    };

    void Halve();

    std::array<std::unique_ptr<Page>, kPages> m_pages;  // made on first use
    std::array<uint16_t, kPages + 1> m_pageTree{};      // over the pages' totals, 1-based
    uint32_t m_total = 0;
};
