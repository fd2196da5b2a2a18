/*
 * Checks the equalization table: its binary file form, its integer arithmetic and its copying.
 * Record builds the file form by hand (count, flag, then the entries, all 32-bit little-endian),
 * and Stream carries such bytes to Read or collects what Write produced. A refused read has to
 * leave the table as it was, and arithmetic that cannot apply has to change nothing.
 */
#include "image/CqdEqualizationFunction.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Owns one temporary file and closes it at the end of the scope, so it must not be copied: both
// copies would close the same file.
struct Stream {
    std::FILE* f = std::tmpfile();
    ~Stream() { std::fclose(f); }
    // Returns what was written so far. The file position serves as the length, so call it straight
    // after writing; the rewind is also what C requires between writing and reading. Afterwards
    // the position is at the end again.
    std::vector<uint8_t> Bytes() {
        std::vector<uint8_t> b(size_t(std::ftell(f)));
        std::rewind(f);
        b.resize(std::fread(b.data(), 1, b.size(), f));
        return b;
    }
    // Leaves the position at the start, ready for Read.
    void Put(const std::vector<uint8_t>& b) {
        if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
        std::rewind(f);
    }
};

// The number of entries is separate from the count, so that a record can promise more than it
// holds. Entry i is 3 * i, which makes entry 10 equal to 30.
std::vector<uint8_t> Record(int32_t count, int32_t flag, int entries) {
    std::vector<uint8_t> b;
    auto put = [&](uint32_t v) {
        for (int s = 0; s < 32; s += 8) b.push_back(uint8_t(v >> s));
    };
    put(uint32_t(count));
    put(uint32_t(flag));
    for (int i = 0; i < entries; ++i) put(uint32_t(i * 3));
    return b;
}

std::vector<uint8_t> Prefix(std::vector<uint8_t> bytes, size_t n) {
    bytes.resize(n);
    return bytes;
}

TEST(CqdEqualizationFunction, FileFormOfIdentityAndDefaultTables) {
    Stream s;
    // With true the table is the identity; with false, as in later tests, each entry gets the
    // second argument.
    ASSERT_TRUE(CqdEqualizationFunction8bits(true, 0).Write(s.f));
    std::vector<uint8_t> bytes = s.Bytes();
    // Two 4-byte fields and 256 entries of 4 bytes: 8 + 1024.
    ASSERT_EQ(bytes.size(), 1032u);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x01);  // count 256, little-endian
    EXPECT_EQ(bytes[4], 1);     // present
    EXPECT_EQ(bytes[8 + 4 * 255], 255);

    Stream d;
    ASSERT_TRUE(CqdEqualizationFunction().Write(d.f));
    EXPECT_EQ(d.Bytes(), std::vector<uint8_t>(8, 0));
    std::rewind(d.f);
    // Starts as a filled table, so the read has to clear it rather than just leave it empty.
    CqdEqualizationFunction back(256, true, 0);
    ASSERT_TRUE(back.Read(d.f));
    EXPECT_EQ(back.GetCount(), 0);
    EXPECT_FALSE(back.HasValues());
}

TEST(CqdEqualizationFunction, ReadAcceptsWholeValidRecordsOnly) {
    struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        int32_t count;
        // A count of 0, 256 or 65536 is accepted and 300 is not, although all its entries are
        // there. With count 0 the flag of 1 still gives no values.
        bool values;
    } cases[] = {
        {"full 256", Record(256, 1, 256), true, 256, true},
        {"count without values", Record(256, 0, 0), true, 256, false},
        {"16-bit levels", Record(65536, 1, 65536), true, 65536, true},
        {"empty", Record(0, 1, 0), true, 0, false},
        {"cut after count", Prefix(Record(256, 1, 0), 4), false, 0, false},
        {"entries cut short", Record(256, 1, 100), false, 0, false},
        {"absurd count", Record(0x7FFFFFFF, 1, 4), false, 0, false},
        {"negative count", Record(-5, 1, 4), false, 0, false},
        {"count not a table size", Record(300, 1, 300), false, 0, false},
    };
    for (auto& c : cases) {
        Stream s;
        s.Put(c.bytes);
        CqdEqualizationFunction table;
        EXPECT_EQ(table.Read(s.f), c.ok) << c.name;
        // A refused record leaves the table as it was (here the default).
        EXPECT_EQ(table.GetCount(), c.count) << c.name;
        EXPECT_EQ(table.HasValues(), c.values) << c.name;
        if (c.values) {
            EXPECT_EQ(table[10], 30) << c.name;
        }
    }
}

TEST(CqdEqualizationFunction, FailedReadKeepsThePreviousTable) {
    Stream s;
    // One entry short: the record ends 4 bytes before its promised length.
    s.Put(Record(256, 1, 255));
    CqdEqualizationFunction8bits table(false, 7);
    EXPECT_FALSE(table.Read(s.f));
    ASSERT_TRUE(table.HasValues());
    EXPECT_EQ(table[255], 7);
}

TEST(CqdEqualizationFunction, CountWithoutValuesIsWrittenBackTheSame) {
    Stream s;
    s.Put(Record(256, 0, 0));
    CqdEqualizationFunction table;
    ASSERT_TRUE(table.Read(s.f));
    // A table with a count but no values goes through all three operations unchanged, even when
    // added to itself.
    table.Accumulate(table).Scale(2).Divide(3);
    EXPECT_FALSE(table.HasValues());
    Stream out;
    ASSERT_TRUE(table.Write(out.f));
    EXPECT_EQ(out.Bytes(), Record(256, 0, 0));
}

TEST(CqdEqualizationFunction, ArithmeticTruncatesTowardZero) {
    CqdEqualizationFunction t(3, false, 0);
    // Halving gives 1, 2, -1, where rounding down would give -2 for the last. Times 2.9 these are
    // 2.9, 5.8 and -2.9, cut to 2, 5 and -2.
    t[0] = 3, t[1] = 5, t[2] = -3;
    t.Divide(2);
    EXPECT_EQ(std::vector<int>({t[0], t[1], t[2]}), std::vector<int>({1, 2, -1}));
    t.Scale(2.9);
    EXPECT_EQ(std::vector<int>({t[0], t[1], t[2]}), std::vector<int>({2, 5, -2}));
    t.Divide(0);  // no change rather than an undefined result
    EXPECT_EQ(t[1], 5);

    // Averaging neighbour estimates: sum into zeros, divide by their number.
    CqdEqualizationFunction8bits sum(false, 0), a(true, 0), b(false, 10);
    // Entry i becomes (i + 0 + 10) / 2, so entry 255 is 265 / 2 = 132.
    sum.Accumulate(a).Accumulate(b).Divide(2);
    EXPECT_EQ(sum[0], 5);
    EXPECT_EQ(sum[255], 132);
    CqdEqualizationFunction other(16, true, 0);
    sum.Accumulate(other);  // different counts: left alone
    EXPECT_EQ(sum[255], 132);
}

TEST(CqdEqualizationFunction, CopiesAreIndependent) {
    CqdEqualizationFunction8bits a(true, 0);
    CqdEqualizationFunction b(a);
    b[3] = 99;
    EXPECT_EQ(a[3], 3);
    CqdEqualizationFunction c;
    c = b;
    // Self-assignment must not release the values before they are copied.
    c = c;
    EXPECT_EQ(c[3], 99);
    EXPECT_EQ(c.GetCount(), 256);
}

}  // namespace
