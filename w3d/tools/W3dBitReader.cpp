#include "w3d/tools/W3dBitReader.h"

#include <bit>

namespace {

// Contexts of coded values.
constexpr uint32_t kLastAdaptive = 1024;
constexpr uint32_t kFirstRaw = 17407;
// Plain bytes while the coder holds an interval: uniform over 256 symbols, bits reversed.
constexpr uint32_t kByteSymbols = 256;
// The cheapest coded value costs log2(8191 / 8190) of a bit, about 1/5677, and only just before its
// table halves: over a run of the same value the tables go from about 4096 to 8191 and back, and
// the values cost 1/4100 of a bit on average. No payload holds more values than this many per byte
// (plus a few for short blocks).
constexpr uint64_t kValuesPerByte = 32768;
constexpr uint64_t kValueSlack = 65536;

uint8_t Reversed(uint32_t symbol) {
    uint8_t byte = 0;
    for (int i = 0; i < 8; ++i) byte = static_cast<uint8_t>(byte | (((symbol >> i) & 1u) << (7 - i)));
    return byte;
}

}  // namespace

void W3dRefuse(const std::string& why) { throw W3dCheckFailure(why); }

W3dBitReader::W3dBitReader(const uint8_t* data, uint32_t size)
    : m_data(data), m_size(size), m_budget(kValueSlack + kValuesPerByte * size) {}

W3dBitReader::~W3dBitReader() = default;

uint32_t W3dBitReader::Bit(uint64_t position) const {
    // Past the payload a reader finds zero bits: the writer does not store the bits that the coder
    // still held when the payload was taken, and decoding the last value looks ahead into them.
    if (position >= uint64_t{m_size} * 8) return 0;
    return (m_data[position / 8] >> (position % 8)) & 1u;
}

void W3dBitReader::Consume(uint64_t bits) {
    m_position += bits;
    if (m_position > uint64_t{m_size} * 8) W3dRefuse("its fields run past the end of the block");
}

void W3dBitReader::Expect(uint64_t values) const {
    if (values > m_budget) W3dRefuse("it claims more values than its bytes can hold");
}

void W3dBitReader::ExpectBytes(uint64_t bytes) const {
    // Allowing for the bits the coder holds back: its interval's sixteen and the pending underflow.
    const uint64_t left = (uint64_t{m_size} * 8 - m_position + 16 + m_underflow + 7) / 8;
    if (bytes > left) W3dRefuse("its fields run past the end of the block");
}

void W3dBitReader::Charge(uint64_t work) {
    Expect(work);
    m_budget -= work;
}

uint8_t W3dBitReader::RawByte() {
    Charge(1);
    if (!Clean()) return Reversed(DecodeUniform(kByteSymbols));
    const uint8_t byte = static_cast<uint8_t>(Window(m_position));
    Consume(8);
    return byte;
}

uint32_t W3dBitReader::Raw(int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint32_t{RawByte()} << (8 * i);
    return value;
}

float W3dBitReader::F32() { return std::bit_cast<float>(Raw(4)); }

std::string W3dBitReader::Text() {
    const uint16_t length = U16();
    ExpectBytes(length);
    std::string text(length, '\0');
    for (char& c : text) c = static_cast<char>(RawByte());
    return text;
}

uint32_t W3dBitReader::Window(uint64_t position) const {
    const uint64_t first = position / 8;
    uint64_t bytes = 0;
    for (uint64_t i = 0; i < 5; ++i)
        if (first + i < m_size) bytes |= uint64_t{m_data[first + i]} << (8 * i);
    return static_cast<uint32_t>(bytes >> (position % 8));
}

uint32_t W3dBitReader::Code() const {
    // The bit at the position, then, past the pending underflow bits, the next fifteen, the first
    // of them most significant.
    uint32_t code = Window(m_position) & 1;
    const uint32_t rest = Window(m_position + 1 + m_underflow);
    for (int i = 0; i < 15; ++i) code = (code << 1) | ((rest >> i) & 1);
    return code;
}

void W3dBitReader::Narrow(uint32_t below, uint32_t count, uint32_t total) {
    const uint64_t width = uint64_t{m_high} - m_low + 1;
    m_high = static_cast<uint32_t>(m_low + (uint64_t{below} + count) * width / total - 1);
    m_low = static_cast<uint32_t>(m_low + uint64_t{below} * width / total);
    // The bits low and high share are decided: the writer wrote them (the first behind the
    // underflow bits it held back), and the reader steps over them.
    while (((m_low ^ m_high) & 0x8000) == 0) {
        Consume(1 + uint64_t{m_underflow});
        m_underflow = 0;
        m_low = (m_low & 0x7FFF) << 1;
        m_high = ((m_high & 0x7FFF) << 1) | 1;
    }
    // An interval closing in on the middle is widened, and the bit it postpones is counted.
    while ((m_low & 0x4000) && !(m_high & 0x4000)) {
        ++m_underflow;
        m_low = (m_low & 0x3FFF) << 1;
        m_high = ((m_high & 0x3FFF) << 1) | 0x8001;
    }
}

uint32_t W3dBitReader::DecodeUniform(uint32_t range) {
    const uint32_t code = Code();
    if (code < m_low || code > m_high) W3dRefuse("its coded values do not decode");
    const uint64_t width = uint64_t{m_high} - m_low + 1;
    const uint64_t symbol = ((uint64_t{code} - m_low + 1) * range - 1) / width;
    if (symbol >= range) W3dRefuse("its coded values do not decode");
    Narrow(static_cast<uint32_t>(symbol), 1, range);
    return static_cast<uint32_t>(symbol);
}

W3dFrequencyTable& W3dBitReader::TableOf(uint32_t context) {
    if (m_tables.size() <= context) m_tables.resize(size_t{context} + 1);
    if (!m_tables[context]) m_tables[context] = std::make_unique<W3dFrequencyTable>();
    return *m_tables[context];
}

uint32_t W3dBitReader::DecodeAdaptive(uint32_t context) {
    W3dFrequencyTable& table = TableOf(context);
    const uint32_t code = Code();
    if (code < m_low || code > m_high) W3dRefuse("its coded values do not decode");
    const uint64_t width = uint64_t{m_high} - m_low + 1;
    const uint32_t total = table.Total();
    const uint64_t target = ((uint64_t{code} - m_low + 1) * total - 1) / width;
    uint32_t below = 0;
    const uint32_t symbol = target >= total ? 0 : table.Find(static_cast<uint32_t>(target), &below);
    Narrow(below, table.Count(symbol), total);
    table.Add(symbol);
    return symbol;
}

uint32_t W3dBitReader::Coded(uint32_t context, int bytes) {
    Charge(1);
    if (context == 0 || context >= kFirstRaw) return Raw(bytes);
    const bool adaptive = context <= kLastAdaptive;
    const uint32_t symbol = adaptive ? DecodeAdaptive(context) : DecodeUniform(context - kLastAdaptive);
    const uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    if (symbol != 0) {
        if (symbol - 1 > mask) W3dRefuse("a coded value does not fit its field");
        return symbol - 1;
    }
    // The escape: the value follows as plain bytes, and counts in the table from now on.
    const uint32_t value = Raw(bytes);
    if (adaptive) TableOf(context).Add((value & mask) + 1);
    return value;
}

void W3dBitReader::Finish() const {
    uint64_t end = m_position;
    if (!Clean()) {
        if (!Bit(m_position)) W3dRefuse("its coded values are not closed after the last one");
        end = m_position + 1 + m_underflow;
    }
    const uint64_t bytes = (end + 7) / 8;
    if (bytes > m_size) W3dRefuse("its fields run past the end of the block");
    if (bytes < m_size) W3dRefuse(std::to_string(m_size - bytes) + " bytes follow its last field");
    for (uint64_t p = Clean() ? m_position : m_position + 1; p < uint64_t{m_size} * 8; ++p)
        if (Bit(p)) W3dRefuse("bits follow its last field");
}
