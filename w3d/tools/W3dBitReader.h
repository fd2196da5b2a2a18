// The payload decoder of the file checker: it takes one block's payload apart value by value, the
// way the format's bit stream defines reading. Bits are numbered from the least significant bit of
// the first byte. Plain values (U8, U16, U32, F32, texts) are bytes taken straight from the stream
// while the arithmetic coder is clean; once a coded value has left the coder holding an interval,
// every byte is decoded as a uniform symbol of 256 instead. Coded values are decoded under their
// context: 1 to 1024 against an adaptive frequency table of that context, 1025 to 17406 uniformly
// over context - 1024 symbols, 0 and 17407 on as raw bytes.
//
// Everything the payload says is checked as it is read: a code outside the coder's interval, a
// symbol beyond its range or a read past the payload throws W3dCheckFailure, and Finish says
// whether the payload ends where its last value does. The writer closes a payload whose coder still
// holds an interval with a one bit (and the pending underflow bits as zeros), and pads to the byte
// with zeros.
//
// This decoder shares nothing with the writer's bit stream: it is the reader's own reading of the
// format, so that a fault on either side shows as a disagreement.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "w3d/tools/W3dFrequencyTable.h"

// Why a file is refused; the checker turns it into its message.
struct W3dCheckFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void W3dRefuse(const std::string& why);

class W3dBitReader {
public:
    W3dBitReader(const uint8_t* data, uint32_t size);
    ~W3dBitReader();

    uint8_t U8() { return static_cast<uint8_t>(Raw(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Raw(2)); }
    uint32_t U32() { return Raw(4); }
    float F32();
    std::string Text();
    uint32_t C32(uint32_t context) { return Coded(context, 4); }
    uint16_t C16(uint32_t context) { return static_cast<uint16_t>(Coded(context, 2)); }
    uint8_t C8(uint32_t context) { return static_cast<uint8_t>(Coded(context, 1)); }

    // Throws unless the payload ends right after the values read: the closing bit of a coder that
    // holds an interval, zero bits to the byte, and nothing more.
    void Finish() const;
    uint32_t size() const { return m_size; }
    const uint8_t* data() const { return m_data; }
    // Whether the coder holds no interval, so that plain values stand as plain bytes.
    bool Clean() const { return m_low == 0 && m_high == 0xFFFF && m_underflow == 0; }
    // The byte the next plain value starts at, while Clean.
    uint32_t ByteOffset() const { return static_cast<uint32_t>(m_position / 8); }

    // The work a payload may make the reader do is bounded by its size: every value read and every
    // link a caller follows for it costs one unit. Expect refuses a count of values before the
    // reader spends time or memory on them; Charge pays for other work.
    void Expect(uint64_t values) const;
    void Charge(uint64_t work);
    // Plain values take their bytes, a byte of eight bits also when it goes through the coder:
    // refuses plain content of more bytes than the payload has left.
    void ExpectBytes(uint64_t bytes) const;

private:
    uint32_t Bit(uint64_t position) const;
    // 32 bits of the stream from the position, the first in bit 0 (zeros past the payload).
    uint32_t Window(uint64_t position) const;
    void Consume(uint64_t bits);
    uint32_t Raw(int bytes);
    uint8_t RawByte();
    uint32_t Coded(uint32_t context, int bytes);
    uint32_t Code() const;
    uint32_t DecodeUniform(uint32_t range);
    uint32_t DecodeAdaptive(uint32_t context);
    // Sets the interval to the symbol's share [below, below + count) of total and shifts out the
    // bits that low and high now share.
    void Narrow(uint32_t below, uint32_t count, uint32_t total);
    W3dFrequencyTable& TableOf(uint32_t context);

    const uint8_t* m_data;
    uint32_t m_size;
    uint64_t m_position = 0;
    uint32_t m_low = 0;
    uint32_t m_high = 0xFFFF;
    uint32_t m_underflow = 0;
    uint64_t m_budget;
    std::vector<std::unique_ptr<W3dFrequencyTable>> m_tables;  // by context, made on first use
};
