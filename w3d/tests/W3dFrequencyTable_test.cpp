#include "w3d/tools/W3dFrequencyTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPlainLimit = 8191;
constexpr uint32_t kPlainSymbols = 0x10000;

// The table as the format defines it, one count per symbol, every sum taken by walking them.
struct PlainTable {
    std::vector<uint32_t> counts = std::vector<uint32_t>(kPlainSymbols, 0);
    uint32_t total = 1;
    int halvings = 0;

    PlainTable() { counts[0] = 1; }
    void Add(uint32_t symbol) {
        if (symbol >= kPlainSymbols) return;
        if (total >= kPlainLimit) {
            total = 0;
            for (uint32_t& count : counts) total += count /= 2;
            ++counts[0];
            ++total;
            ++halvings;
        }
        ++counts[symbol];
        ++total;
    }
};

// Compares the counts of every symbol the plain table counts, of those next to them, and of the
// largest counted symbol and those beyond it, and the symbol found at both ends of every counted
// symbol's share of the total.
void ExpectSameAsPlainTable(const W3dFrequencyTable& table, const PlainTable& plain, const std::string& where) {
    ASSERT_EQ(table.Total(), plain.total) << where;
    for (const uint32_t s : {kPlainSymbols - 1, kPlainSymbols, 0xFFFFFFFFu})
        ASSERT_EQ(table.Count(s), s < kPlainSymbols ? plain.counts[s] : 0) << where << ", symbol " << s;
    uint32_t below = 0;
    for (uint32_t s = 0; s < kPlainSymbols; ++s) {
        const uint32_t count = plain.counts[s];
        if (count == 0) continue;
        for (const uint32_t probe : {s - 1, s, s + 1}) {
            if (probe < kPlainSymbols) {
                ASSERT_EQ(table.Count(probe), plain.counts[probe]) << where << ", symbol " << probe;
            }
        }
        for (const uint32_t target : {below, below + count - 1}) {
            uint32_t found_below = 0;
            ASSERT_EQ(table.Find(target, &found_below), s) << where << ", target " << target;
            ASSERT_EQ(found_below, below) << where << ", target " << target;
        }
        below += count;
    }
}

TEST(W3dFrequencyTableTest, CountsSumsAndFindsAsAPlainTableOfEverySymbol) {
    std::mt19937 rng(7);
    struct Case {
        const char* name;
        int length;
        std::function<uint32_t(int)> symbol;  // of the i-th step
    } cases[] = {
        {"escapes only, past a halving", 9000, [](int) { return 0u; }},
        {"one symbol, over several halvings", 20000, [](int) { return 1u; }},
        {"the largest counted symbol and those never counted", 15000,
         [](int i) {
             static constexpr uint32_t kCycle[] = {0xFFFF, 0x10000, 0xFFFFFFFFu, 0xFFFE, 2};
             return kCycle[i % 5];
         }},
        {"new symbols, each below the ones before", 3000, [](int i) { return 0xFFFFu - 21u * i; }},
        {"new symbols, each above the ones before", 3000, [](int i) { return 1u + 21u * i; }},
        {"a few frequent symbols and many rare ones anywhere, over halvings", 30000,
         [&rng](int) { return rng() % 2 ? rng() % 4 : rng() % 0x10400; }},
    };
    for (const Case& c : cases) {
        W3dFrequencyTable table;
        PlainTable plain;
        ExpectSameAsPlainTable(table, plain, std::string(c.name) + ", new");
        for (int i = 0; i < c.length && !::testing::Test::HasFatalFailure(); ++i) {
            const int halvings = plain.halvings;
            const uint32_t symbol = c.symbol(i);
            table.Add(symbol);
            plain.Add(symbol);
            ASSERT_EQ(table.Total(), plain.total) << c.name << ", step " << i;
            // Every table through its first steps, and every one just after it halves.
            if (i < 12 || plain.halvings != halvings || i + 1 == c.length)
                ExpectSameAsPlainTable(table, plain, std::string(c.name) + ", step " + std::to_string(i));
        }
        // The long cases reach the halvings they are there for.
        EXPECT_EQ(plain.halvings > 0, c.length > 8000) << c.name;
    }
}

}  // namespace
