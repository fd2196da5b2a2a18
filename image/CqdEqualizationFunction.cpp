/*
 * Level look-up tables held as an optional heap array of 32-bit entries and a count. Accumulate,
 * Scale and Divide compute in double and return to integers through Truncate, so results saturate
 * instead of wrapping. Write and Read pass single bytes through WriteI32 and ReadI32, which makes
 * the stored form independent of the machine's byte order.
 */
#include "image/CqdEqualizationFunction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

bool WriteI32(std::FILE* out, int32_t v) {
    const uint32_t u = uint32_t(v);
    const uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    return std::fwrite(b, 1, 4, out) == 4;
}

bool ReadI32(std::FILE* in, int32_t& v) {
    uint8_t b[4];
    if (std::fread(b, 1, 4, in) != 4) return false;
    v = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
}

// Truncation toward zero of a result that may leave the 32-bit range (or be NaN).
int32_t Truncate(double v) {
    if (std::isnan(v)) return 0;
    // A double holds both limits exactly, so the conversion below stays defined: 3e9 becomes
    // 2147483647 and -2.7 becomes -2.
    v = std::clamp(v, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max()));
    return int32_t(v);
}

}  // namespace

CqdEqualizationFunction::CqdEqualizationFunction(int32_t count, bool identity, int32_t value) {
    // A count of zero or less leaves the table absent, with m_count at 0 rather than the number
    // asked for.
    if (count <= 0) return;
    m_values = std::make_unique<int32_t[]>(size_t(count));
    m_count = count;
    for (int32_t i = 0; i < count; ++i) m_values[size_t(i)] = identity ? i : value;
}

CqdEqualizationFunction::CqdEqualizationFunction(const CqdEqualizationFunction& other) : m_count(other.m_count) {
    if (other.m_values) {
        m_values = std::make_unique<int32_t[]>(size_t(m_count));
        std::memcpy(m_values.get(), other.m_values.get(), sizeof(int32_t) * size_t(m_count));
    }
}

CqdEqualizationFunction& CqdEqualizationFunction::operator=(const CqdEqualizationFunction& other) {
    if (this != &other) {
        // Copying first means that a failed allocation throws before this table has changed.
        CqdEqualizationFunction copy(other);
        m_values = std::move(copy.m_values);
        m_count = copy.m_count;
    }
    return *this;
}

CqdEqualizationFunction& CqdEqualizationFunction::Accumulate(const CqdEqualizationFunction& other) {
    // An absent table does not take over the other's entries, so a running sum has to start as a
    // table of zeros with the same count.
    if (!m_values || !other.m_values || other.m_count != m_count) return *this;
    for (int32_t i = 0; i < m_count; ++i)
        m_values[size_t(i)] = Truncate(double(m_values[size_t(i)]) + double(other.m_values[size_t(i)]));
    return *this;
}

CqdEqualizationFunction& CqdEqualizationFunction::Scale(double factor) {
    if (!m_values) return *this;
    for (int32_t i = 0; i < m_count; ++i) m_values[size_t(i)] = Truncate(factor * m_values[size_t(i)]);
    return *this;
}

CqdEqualizationFunction& CqdEqualizationFunction::Divide(double divisor) {
    if (!m_values || divisor == 0) return *this;
    for (int32_t i = 0; i < m_count; ++i) m_values[size_t(i)] = Truncate(m_values[size_t(i)] / divisor);
    return *this;
}

bool CqdEqualizationFunction::Write(std::FILE* out) const {
    if (!out || !WriteI32(out, m_count) || !WriteI32(out, m_values ? 1 : 0)) return false;
    if (m_values)
        for (int32_t i = 0; i < m_count; ++i)
            if (!WriteI32(out, m_values[size_t(i)])) return false;
    return true;
}

bool CqdEqualizationFunction::Read(std::FILE* in) {
    int32_t count, present;
    if (!in || !ReadI32(in, count) || !ReadI32(in, present)) return false;
    // Tested before the allocation, so a damaged count cannot ask for a huge or negative size.
    if (count != 0 && count != 256 && count != 65536) return false;
    std::unique_ptr<int32_t[]> values;
    if (present != 0 && count > 0) {
        values = std::make_unique<int32_t[]>(size_t(count));
        for (int32_t i = 0; i < count; ++i)
            if (!ReadI32(in, values[size_t(i)])) return false;
    }
    m_values = std::move(values);
    // A record with count 256 and flag 0 is accepted, so GetCount can be 256 while HasValues is
    // false.
    m_count = count;
    return true;
}
