// A shot's exposure equalisation: a look-up table whose entry i is the output level for input
// level i (256 entries for 8-bit levels, 65536 for 16-bit). The stitching engine sums the tables
// estimated against each neighbour and divides by their number; shots store their table in the
// binary form of Write and Read (32-bit little-endian count, presence flag, entries).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

class CqdEqualizationFunction {
public:
    // No entries: count 0 and absent.
    CqdEqualizationFunction() = default;
    // `count` entries, each i (identity) or `value`.
    CqdEqualizationFunction(int32_t count, bool identity, int32_t value);
    CqdEqualizationFunction(const CqdEqualizationFunction& other);
    CqdEqualizationFunction& operator=(const CqdEqualizationFunction& other);
    virtual ~CqdEqualizationFunction() = default;

    int32_t GetCount() const { return m_count; }
    bool HasValues() const { return m_values != nullptr; }
    // Entry i, for 0 <= i < count; only when the table has values.
    int32_t& operator[](int32_t i) { return m_values[size_t(i)]; }
    int32_t operator[](int32_t i) const { return m_values[size_t(i)]; }
    const int32_t* GetValues() const { return m_values.get(); }

    // Adds the other table entry by entry; tables of different counts are left as they are.
    CqdEqualizationFunction& Accumulate(const CqdEqualizationFunction& other);
    // Entry = factor x entry, truncated toward zero (and kept within 32 bits).
    CqdEqualizationFunction& Scale(double factor);
    // Entry = entry / divisor, truncated toward zero; a divisor of 0 leaves the table.
    CqdEqualizationFunction& Divide(double divisor);

    // False at the first incomplete write.
    bool Write(std::FILE* out) const;
    // True when a whole record was read. Counts other than 0, 256 and 65536 and short records
    // are refused, and then the table stays as it was.
    bool Read(std::FILE* in);

private:
    std::unique_ptr<int32_t[]> m_values;
    int32_t m_count = 0;
};

class CqdEqualizationFunction8bits : public CqdEqualizationFunction {
public:
    CqdEqualizationFunction8bits(bool identity, int32_t value) : CqdEqualizationFunction(256, identity, value) {}
};

class CqdEqualizationFunction16bits : public CqdEqualizationFunction {
public:
    CqdEqualizationFunction16bits(bool identity, int32_t value) : CqdEqualizationFunction(65536, identity, value) {}
};
