// Big-endian fields for the movie layer's file forms (movie atoms, atom containers, sample
// descriptions): an appending writer whose atoms patch their own size when closed, and a bounded
// reader that never reads past its span and remembers the first overrun instead of throwing.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace MvQt {

class BeWriter {
public:
    explicit BeWriter(std::vector<uint8_t>& out) : m_out(out) {}

    void U8(uint32_t v) { m_out.push_back(uint8_t(v)); }
    void U16(uint32_t v) {
        U8(v >> 8);
        U8(v);
    }
    void U32(uint32_t v) {
        U16(v >> 16);
        U16(v);
    }
    void U64(uint64_t v) {
        U32(uint32_t(v >> 32));
        U32(uint32_t(v));
    }
    void Zeros(size_t count) { m_out.insert(m_out.end(), count, 0); }
    void Bytes(const void* data, size_t count) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        if (count) m_out.insert(m_out.end(), p, p + count);
    }
    // A Pascal string in a field of `field` bytes (0: just as long as the text needs); texts
    // longer than the field allows are cut.
    void PascalString(const char* text, size_t field) {
        size_t length = std::strlen(text);
        const size_t room = field ? field - 1 : 255;
        if (length > room) length = room;
        U8(uint32_t(length));
        Bytes(text, length);
        if (field) Zeros(field - 1 - length);
    }

    // Opens an atom of a 32-bit size (patched by End) and the type; answers where it starts.
    size_t Begin(uint32_t type) {
        const size_t start = m_out.size();
        U32(0);
        U32(type);
        return start;
    }
    // A full atom: Begin, then the 8-bit version and 24-bit flags.
    size_t BeginFull(uint32_t type, uint32_t version, uint32_t flags) {
        const size_t start = Begin(type);
        U32(version << 24 | (flags & 0xFFFFFF));
        return start;
    }
    void End(size_t start) { Patch32(start, uint32_t(m_out.size() - start)); }
    void Patch32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) m_out[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    }
    size_t Size() const { return m_out.size(); }

private:
    std::vector<uint8_t>& m_out;
};

inline uint32_t ReadBe32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline uint16_t ReadBe16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline void WriteBe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}
inline void WriteBe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

class BeReader {
public:
    BeReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Ok() const { return m_ok; }
    size_t Position() const { return m_pos; }
    size_t Remaining() const { return m_size - m_pos; }
    const uint8_t* Here() const { return m_data + m_pos; }

    uint32_t U8() { return Take(1) ? m_data[m_pos - 1] : 0; }
    uint32_t U16() { return Take(2) ? ReadBe16(m_data + m_pos - 2) : 0; }
    uint32_t U32() { return Take(4) ? ReadBe32(m_data + m_pos - 4) : 0; }
    uint64_t U64() {
        const uint64_t high = U32();
        return high << 32 | U32();
    }
    bool Skip(size_t count) { return Take(count); }
    // The next `count` bytes, or null (and the reader failed) when fewer remain.
    const uint8_t* Bytes(size_t count) { return Take(count) ? m_data + m_pos - count : nullptr; }

private:
    bool Take(size_t count) {
        if (!m_ok || count > m_size - m_pos) {
            m_ok = false;
            return false;
        }
        m_pos += count;
        return true;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_ok = true;
};

}  // namespace MvQt
