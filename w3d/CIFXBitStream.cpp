/*
 * Packs values into 32-bit words, lowest bit first, and reads them back, mixing plain bytes with a
 * 16-bit arithmetic coder. A compressed value becomes a symbol, the symbol narrows the interval
 * from m_low to m_high by its share of a histogram or of a fixed range, and Renormalise then moves
 * the settled bits to or from the words. A value without a usable symbol is coded as the escape
 * and follows raw. Writer and reader must make matching calls in the same order with the same
 * contexts, because the histograms and the interval change as values pass.
 */
#include "w3d/CIFXBitStream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "w3d/IFXClassIds.h"
#include "w3d/IFXDataBlock.h"

namespace {

// Raw bytes written while the coder holds an interval are coded uniformly over 256 symbols,
// bit-reversed, which from a clean coder gives exactly the bits a plain write gives.
constexpr uint32_t kByteRange = 256;

// Needed because the coder emits an interval's top bit first while plain bytes go lowest bit
// first: 0x0D becomes 0xB0.
uint8_t ReverseBits(uint8_t value) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | (((value >> i) & 1) << (7 - i)));
    return r;
}

bool IsAdaptive(uint32_t context) { return context >= 1 && context <= kW3dLastAdaptiveContext; }
// A context that passes neither test is static: its symbols are equally likely and their number is
// the context minus 1024.
bool IsRaw(uint32_t context) { return context == kW3dContextRaw || context >= kW3dFirstRawContext; }

}  // namespace

// The escape starts at 1 so that a first value has something to code. The extra group lets
// Cumulative index group symbol / 4 even when symbol equals the capacity.
CIFXAdaptiveHistogram::CIFXAdaptiveHistogram(uint32_t limit) : m_counts(100, 0), m_groups(100 / 4 + 1, 0), m_limit(limit) {
    m_counts[0] = 1;
    m_groups[0] = 1;
}

// Takes the total minus the group's sum, which is all that lies below the group, and adds the
// counts ahead of the symbol. Symbol 6 gives the total minus group sum 1, plus counts 4 and 5.
uint32_t CIFXAdaptiveHistogram::Cumulative(uint32_t symbol) const {
    if (symbol > m_counts.size()) return Total();
    const uint32_t group = symbol / 4;
    uint32_t sum = Total() - m_groups[group];
    for (uint32_t s = group * 4; s < symbol; ++s) sum += m_counts[s];
    return sum;
}

// Symbols with a zero count are stepped over, as they do not raise the running sum. With counts 2,
// 0, 1 a target of 1 gives symbol 0 and a target of 2 gives symbol 2.
uint32_t CIFXAdaptiveHistogram::Find(uint32_t target) const {
    // Skip whole groups while the next group still starts at or below the target.
    uint32_t group = 0;
    const uint32_t total = Total();
    while (group + 1 < m_groups.size() && total - m_groups[group + 1] <= target) ++group;
    uint32_t symbol = group * 4;
    uint32_t below = total - m_groups[group];
    while (symbol + 1 < m_counts.size() && below + m_counts[symbol] <= target) below += m_counts[symbol++];
    return symbol;
}

IFXResultCode CIFXAdaptiveHistogram::Increment(uint32_t symbol) {
    // Values with larger symbols keep a zero count and so take the escape each time.
    if (symbol > 0xFFFF) return IFX_OK;
    try {
        // The halving walks down from the last symbol, so suffix is the sum from s upward and can
        // be stored at each group's first symbol. Counts of 1 fall to 0, and those symbols need
        // the escape again.
        if (Total() >= m_limit) {
            uint32_t suffix = 0;
            for (size_t s = m_counts.size(); s-- > 0;) {
                m_counts[s] = static_cast<uint16_t>(m_counts[s] / 2);
                suffix += m_counts[s];
                if (s % 4 == 0) m_groups[s / 4] = static_cast<uint16_t>(suffix);
            }
            // A capacity that is a multiple of four has a last group with no symbols.
            if (m_counts.size() % 4 == 0) m_groups[m_counts.size() / 4] = 0;
            // Keeps the escape's count above zero after halving; without it an uncounted symbol
            // could not be coded.
            ++m_counts[0];
            ++m_groups[0];
        }
        if (symbol >= m_counts.size()) {
            m_counts.resize(symbol + 100, 0);
            m_groups.resize(m_counts.size() / 4 + 1, 0);
        }
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    ++m_counts[symbol];
    // A group sum covers its own symbols and those above, so counting symbol 9 raises sums 0, 1
    // and 2.
    for (uint32_t g = 0; g <= symbol / 4; ++g) ++m_groups[g];
    return IFX_OK;
}

IFXResultCode CIFXBitStream::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXBitStream>(this, iid, out)) return IFX_OK;
    if (iid == IFXBitStream::kIIDCompressed) return IFXGrant<IFXBitStream>(this, out);
    return IFXRefuse(out);
}

void CIFXBitStream::Reserve() {
    const uint64_t word = m_position / 32;
    // New words are zero, which PutRawByte relies on when it ORs bits in. The resize may throw
    // std::bad_alloc, which the encoding methods turn into IFX_E_OUT_OF_MEMORY.
    if (word + 2 > m_words.size()) m_words.resize(word + kGrowth, 0);
}

void CIFXBitStream::PutBit(uint32_t bit) {
    Reserve();
    uint32_t& word = m_words[m_position / 32];
    const uint32_t mask = 1u << (m_position % 32);
    word = bit ? (word | mask) : (word & ~mask);
    ++m_position;
}

uint32_t CIFXBitStream::BitAt(uint64_t position) const {
    // Past the array a reader sees zero bits, as a payload's slack words hold.
    const uint64_t word = position / 32;
    if (word >= m_words.size()) return 0;
    return (m_words[word] >> (position % 32)) & 1;
}

void CIFXBitStream::Advance(uint64_t bits) {
    m_position += bits;
    // Only consumed bits count: PeekCode may look past the end without marking the stream, and
    // stopping exactly on the last bit is allowed.
    if (m_reading && m_position > m_payloadBits) m_corrupt = true;
}

// m_high must be set first because both formulas start from the old m_low. From the full interval
// 0 to 0xFFFF, cumulative 1, frequency 1 and total 4 give 0x4000 to 0x7FFF.
void CIFXBitStream::Narrow(uint32_t cumulative, uint32_t frequency, uint32_t total) {
    const uint64_t width = static_cast<uint64_t>(m_high) - m_low + 1;
    m_high = static_cast<uint32_t>(m_low + (static_cast<uint64_t>(cumulative) + frequency) * width / total - 1);
    m_low = static_cast<uint32_t>(m_low + static_cast<uint64_t>(cumulative) * width / total);
}

void CIFXBitStream::Renormalise(bool reading) {
    while (((m_low ^ m_high) & 0x8000) == 0) {
        const uint32_t bit = (m_low >> 15) & 1;
        // The writer put one bit plus the pending underflow bits here, so the reader steps over
        // the same number.
        if (reading) {
            Advance(1 + static_cast<uint64_t>(m_underflow));
        } else {
            PutBit(bit);
            // Delayed bits are the opposite of the bit that settles them: an interval around the
            // middle that ends in the upper half writes 1, then zeros.
            for (; m_underflow > 0; --m_underflow) PutBit(bit ^ 1);
        }
        m_underflow = 0;
        m_low = (m_low & 0x7FFF) << 1;
        m_high = ((m_high & 0x7FFF) << 1) | 1;
    }
    // Bounds starting 01 and 10 close in on the middle without sharing a top bit, so the second
    // bit is dropped and counted. 0x6000 to 0x9FFF becomes 0x4000 to 0xBFFF, then 0 to 0xFFFF,
    // with m_underflow raised by 2.
    while ((m_low & 0x4000) && !(m_high & 0x4000)) {
        ++m_underflow;
        m_low = (m_low & 0x3FFF) << 1;
        m_high = ((m_high & 0x7FFF) << 1) | 0x8001;
    }
}

// Tables are made on first use. The vector holds pointers, so growing it for a higher context does
// not move existing tables.
IFXResultCode CIFXBitStream::Histogram(uint32_t context, CIFXAdaptiveHistogram** out) {
    try {
        if (context >= m_histograms.size()) m_histograms.resize(context + 37);
        if (!m_histograms[context]) m_histograms[context] = std::make_unique<CIFXAdaptiveHistogram>(m_histogramLimit);
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    *out = m_histograms[context].get();
    return IFX_OK;
}

IFXResultCode CIFXBitStream::EncodeAdaptive(uint32_t context, uint32_t symbol) {
    CIFXAdaptiveHistogram* histogram = nullptr;
    IFXResultCode rc = Histogram(context, &histogram);
    if (IFXFAILURE(rc)) return rc;
    // The value 0xFFFFFFFF arrives as symbol 0, so the escape must be reported although its count
    // is not zero.
    bool escape = symbol == 0;
    // An uncounted symbol has no share of the interval. In a fresh context value 5 is symbol 6
    // with count 0, so the escape is coded; as the only counted symbol it narrows nothing and
    // costs no bits.
    if (histogram->Count(symbol) == 0) {
        symbol = 0;
        escape = true;
    }
    try {
        // Uses the table as it stood before this symbol, since the reader must decode the symbol
        // before it can count it.
        Narrow(histogram->Cumulative(symbol), histogram->Count(symbol), histogram->Total());
        rc = histogram->Increment(symbol);
        Renormalise(false);
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    if (IFXFAILURE(rc)) return rc;
    return escape ? IFX_W_ESCAPE : IFX_OK;
}

IFXResultCode CIFXBitStream::EncodeStatic(uint32_t range, uint32_t symbol) {
    // With range 9 the values 0 to 7 are symbols 1 to 8; value 8 would be symbol 9 and takes the
    // escape.
    const bool escape = symbol == 0 || symbol >= range;
    if (escape) symbol = 0;
    try {
        Narrow(symbol, 1, range);
        Renormalise(false);
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    return escape ? IFX_W_ESCAPE : IFX_OK;
}

// Builds the 16-bit code from the bit at the position and the 15 bits after the pending underflow
// bits, which the interval has already dropped. With two pending at position 10 it takes bit 10,
// then bits 13 to 27.
uint32_t CIFXBitStream::PeekCode() const {
    uint32_t code = BitAt(m_position);
    const uint64_t rest = m_position + 1 + m_underflow;
    for (uint64_t i = 0; i < 15; ++i) code = (code << 1) | BitAt(rest + i);
    return code;
}

uint32_t CIFXBitStream::DecodeStatic(uint32_t range) {
    uint32_t code = PeekCode();
    // A code outside the interval, or a symbol beyond the range, cannot come from a writer; the
    // reader goes on with the nearest symbol so that it stays in bounds.
    if (code < m_low || code > m_high) {
        m_corrupt = true;
        code = std::clamp(code, m_low, m_high);
    }
    const uint64_t width = static_cast<uint64_t>(m_high) - m_low + 1;
    // Inverts Narrow: in the full interval, code 0x5000 with range 4 gives (20481 * 4 - 1) / 65536
    // = 1, the quarter from 0x4000 to 0x7FFF.
    uint64_t symbol = ((static_cast<uint64_t>(code) - m_low + 1) * range - 1) / width;
    if (symbol >= range) {
        m_corrupt = true;
        symbol = range - 1;
    }
    Narrow(static_cast<uint32_t>(symbol), 1, range);
    Renormalise(true);
    return static_cast<uint32_t>(symbol);
}

IFXResultCode CIFXBitStream::DecodeAdaptive(uint32_t context, uint32_t* symbol) {
    CIFXAdaptiveHistogram* histogram = nullptr;
    IFXResultCode rc = Histogram(context, &histogram);
    if (IFXFAILURE(rc)) return rc;
    uint32_t code = PeekCode();
    if (code < m_low || code > m_high) {
        m_corrupt = true;
        code = std::clamp(code, m_low, m_high);
    }
    const uint64_t width = static_cast<uint64_t>(m_high) - m_low + 1;
    const uint32_t total = histogram->Total();
    const uint64_t target = ((static_cast<uint64_t>(code) - m_low + 1) * total - 1) / width;
    const uint32_t s = target >= total ? 0 : histogram->Find(static_cast<uint32_t>(target));
    // The counts must be read before Increment, which may halve the whole table.
    Narrow(histogram->Cumulative(s), histogram->Count(s), total);
    rc = histogram->Increment(s);
    Renormalise(true);
    *symbol = s;
    return rc;
}

IFXResultCode CIFXBitStream::PutRawByte(uint8_t value) {
    if (!IsClean()) {
        // The escape this reports for a zero byte is no failure: the byte is coded as it is.
        const IFXResultCode rc = EncodeStatic(kByteRange, ReverseBits(value));
        return IFXFAILURE(rc) ? rc : IFX_OK;
    }
    try {
        Reserve();
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    const uint64_t word = m_position / 32;
    const uint32_t offset = static_cast<uint32_t>(m_position % 32);
    // Bits ahead of the position are still zero: the byte is ORed into place.
    m_words[word] |= static_cast<uint32_t>(value) << offset;
    // At offset 28 the low four bits fill the current word and value >> 4 opens the next, which
    // Reserve provided. The test also keeps offset 0 from shifting by 32, which is undefined.
    if (offset > 24) m_words[word + 1] |= static_cast<uint32_t>(value) >> (32 - offset);
    m_position += 8;
    return IFX_OK;
}

uint8_t CIFXBitStream::TakeRawByte() {
    if (!IsClean()) return ReverseBits(static_cast<uint8_t>(DecodeStatic(kByteRange)));
    uint8_t value = 0;
    for (int i = 0; i < 8; ++i) value = static_cast<uint8_t>(value | (BitAt(m_position + i) << i));
    Advance(8);
    return value;
}

// Sends the low byte first, so 0x1234 in two bytes goes out as 0x34, 0x12.
IFXResultCode CIFXBitStream::WriteRawValue(uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        const IFXResultCode rc = PutRawByte(static_cast<uint8_t>(value >> (8 * i)));
        if (IFXFAILURE(rc)) return rc;
    }
    return IFX_OK;
}

uint32_t CIFXBitStream::ReadRawValue(int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(TakeRawByte()) << (8 * i);
    return value;
}

// Rounds the position up to a multiple of 4: 5 becomes 8, and 8 stays.
IFXResultCode CIFXBitStream::AlignToHalfByte() {
    m_position = (m_position + 3) & ~uint64_t{3};
    return IFX_OK;
}

IFXResultCode CIFXBitStream::AlignToWord() {
    m_position = (m_position + 31) & ~uint64_t{31};
    return IFX_OK;
}

IFXResultCode CIFXBitStream::WriteU8(uint8_t value) { return WriteRawValue(value, 1); }
IFXResultCode CIFXBitStream::WriteU16(uint16_t value) { return WriteRawValue(value, 2); }
IFXResultCode CIFXBitStream::WriteU32(uint32_t value) { return WriteRawValue(value, 4); }
IFXResultCode CIFXBitStream::WriteI32(int32_t value) { return WriteRawValue(static_cast<uint32_t>(value), 4); }
IFXResultCode CIFXBitStream::WriteF32(float value) { return WriteRawValue(std::bit_cast<uint32_t>(value), 4); }

IFXResultCode CIFXBitStream::WriteString(const CIFXStringBuffer* text) {
    if (!text) return IFX_E_INVALID_POINTER;
    uint32_t length = 0;
    const IFXResultCode rc = text->GetLength(&length);
    if (IFXFAILURE(rc)) return rc;
    IFXResultCode written = WriteU16(static_cast<uint16_t>(length));
    for (uint32_t i = 0; i < length && IFXSUCCESS(written); ++i)
        written = WriteU8(static_cast<uint8_t>(text->GetChars()[i]));
    return written;
}

IFXResultCode CIFXBitStream::ReadU8(uint8_t* value) {
    if (!value) return IFX_E_INVALID_POINTER;
    *value = static_cast<uint8_t>(ReadRawValue(1));
    return IFX_OK;
}

IFXResultCode CIFXBitStream::ReadU16(uint16_t* value) {
    if (!value) return IFX_E_INVALID_POINTER;
    *value = static_cast<uint16_t>(ReadRawValue(2));
    return IFX_OK;
}

IFXResultCode CIFXBitStream::ReadU32(uint32_t* value) {
    if (!value) return IFX_E_INVALID_POINTER;
    *value = ReadRawValue(4);
    return IFX_OK;
}

IFXResultCode CIFXBitStream::ReadI32(int32_t* value) {
    if (!value) return IFX_E_INVALID_POINTER;
    *value = static_cast<int32_t>(ReadRawValue(4));
    return IFX_OK;
}

IFXResultCode CIFXBitStream::ReadF32(float* value) {
    if (!value) return IFX_E_INVALID_POINTER;
    *value = std::bit_cast<float>(ReadRawValue(4));
    return IFX_OK;
}

IFXResultCode CIFXBitStream::ReadString(CIFXStringBuffer* text) {
    if (!text) return IFX_E_INVALID_POINTER;
    // The two-byte length bounds the loop at 65535 characters even when the payload ends early;
    // reads past its end mark the stream corrupt.
    const uint32_t length = ReadRawValue(2);
    std::string bytes(length, '\0');
    for (uint32_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(TakeRawByte());
    IFXResultCode rc = text->Assign(bytes.c_str());
    if (IFXFAILURE(rc) || !m_converter) return rc;
    // text is also the destination of the conversion, so the input gets its own buffer.
    const CIFXStringBuffer source(*text);
    return m_converter->ConvertText(&source, text);
}

IFXResultCode CIFXBitStream::SetTextConverter(IFXLanguageTools* converter) {
    m_converter.Reset(converter);
    return IFX_OK;
}

uint64_t CIFXBitStream::FinishedBits() const {
    // A coder that holds an interval is closed with a one bit and its pending underflow bits (as
    // zeros): the code then reads 0x8000 followed by zeros, which lies inside every interval the
    // coder can end with (low below 0x8000, high at or above it), so the last value decodes.
    return IsClean() ? m_position : m_position + 1 + m_underflow;
}

IFXResultCode CIFXBitStream::GetFinishedSize(uint32_t* bytes) {
    if (!bytes) return IFX_E_INVALID_POINTER;
    // Rounds up to whole bytes: position 6 with an open interval and two pending underflow bits
    // needs 9 bits, so 2 bytes.
    const uint64_t size = (FinishedBits() + 7) / 8;
    if (size > 0xFFFFFFFFull) return IFX_E_INVALID_RANGE;
    *bytes = static_cast<uint32_t>(size);
    return IFX_OK;
}

// Closes the coder only in the copied bytes, so the stream's position and interval stay as they
// are and writing can go on.
IFXResultCode CIFXBitStream::GetDataBlock(IFXDataBlock** block) {
    if (!block) return IFX_E_INVALID_POINTER;
    *block = nullptr;
    uint32_t size = 0;
    IFXResultCode rc = GetFinishedSize(&size);
    if (IFXFAILURE(rc)) return rc;
    IFXPtr<IFXDataBlock> made;
    rc = IFXCreate(CLSID_CIFXDataBlock, made);
    if (IFXSUCCESS(rc)) rc = made->SetSize(size);
    if (IFXFAILURE(rc)) return rc;
    uint8_t* data = nullptr;
    made->GetData(&data);
    if (size > 0) {
        const uint64_t end = m_position;
        for (uint32_t i = 0; i < size; ++i) {
            const uint64_t word = i / 4;
            // Aligning moves the position without making room, so the payload may reach past the
            // words; such bytes are zero.
            data[i] = word < m_words.size() ? static_cast<uint8_t>(m_words[word] >> (8 * (i % 4))) : 0;
        }
        // Nothing past the written bits belongs to the payload, except the closing one bit.
        if (end % 8 != 0) data[end / 8] &= static_cast<uint8_t>((1u << (end % 8)) - 1);
        for (uint64_t i = (end + 7) / 8; i < size; ++i) data[i] = 0;
        // With end at 13 the mask above keeps five bits of byte 1 and this sets 0x20. An open
        // interval adds at least one bit to the size, so the byte exists.
        if (!IsClean()) data[end / 8] |= static_cast<uint8_t>(1u << (end % 8));
    }
    *block = made.Detach();
    return IFX_OK;
}

IFXResultCode CIFXBitStream::SetDataBlock(IFXDataBlock* block) {
    if (!block) return IFX_E_INVALID_POINTER;
    uint32_t size = 0;
    uint8_t* data = nullptr;
    block->GetSize(&size);
    block->GetData(&data);
    if (size > 0 && !data) return IFX_E_INVALID_POINTER;
    // The words are built aside and moved in last, so a failed allocation leaves the current
    // payload in place.
    try {
        // Zero words follow the payload, so a reader that looks ahead finds zeros.
        std::vector<uint32_t> words(std::max<size_t>((static_cast<size_t>(size) + 3) / 4 + 5, 2), 0);
        for (uint32_t i = 0; i < size; ++i) words[i / 4] |= static_cast<uint32_t>(data[i]) << (8 * (i % 4));
        m_words = std::move(words);
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    m_position = 0;
    m_payloadBits = static_cast<uint64_t>(size) * 8;
    m_reading = true;
    return IFX_OK;
}

IFXResultCode CIFXBitStream::WriteCompressed(uint32_t context, uint32_t value, int bytes) {
    if (IsRaw(context)) return WriteRawValue(value, bytes);
    // Shifting a 32-bit one by 32 is undefined, so four bytes get their mask directly. Adding 1
    // below keeps symbol 0 free for the escape.
    const uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    const uint32_t symbol = (value & mask) + 1;  // wraps to 0 (the escape) for 0xFFFFFFFF
    IFXResultCode rc = IsAdaptive(context) ? EncodeAdaptive(context, symbol) : EncodeStatic(context - 1024, symbol);
    if (rc != IFX_W_ESCAPE) return rc;
    rc = WriteRawValue(value, bytes);
    if (IFXFAILURE(rc)) return rc;
    if (IsAdaptive(context)) {
        CIFXAdaptiveHistogram* histogram = nullptr;
        rc = Histogram(context, &histogram);
        // EncodeAdaptive counted only the escape; counting the value's own symbol lets its next
        // occurrence be coded directly. In a fresh context value 5 leaves the escape at 2 and
        // symbol 6 at 1.
        if (IFXSUCCESS(rc)) rc = histogram->Increment(symbol);
        if (IFXFAILURE(rc)) return rc;
    }
    return IFX_W_ESCAPE;
}

IFXResultCode CIFXBitStream::ReadCompressed(uint32_t context, uint32_t* value, int bytes) {
    if (IsRaw(context)) {
        *value = ReadRawValue(bytes);
        return IFX_OK;
    }
    uint32_t symbol = 0;
    if (IsAdaptive(context)) {
        const IFXResultCode rc = DecodeAdaptive(context, &symbol);
        if (IFXFAILURE(rc)) return rc;
    } else {
        symbol = DecodeStatic(context - 1024);
    }
    if (symbol != 0) {
        *value = symbol - 1;
        return IFX_OK;
    }
    *value = ReadRawValue(bytes);
    if (!IsAdaptive(context)) return IFX_OK;
    const uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    CIFXAdaptiveHistogram* histogram = nullptr;
    IFXResultCode rc = Histogram(context, &histogram);
    // Mirrors the second count in WriteCompressed; without it the two tables would drift apart and
    // later values would decode wrongly.
    if (IFXSUCCESS(rc)) rc = histogram->Increment((*value & mask) + 1);
    return rc;
}

IFXResultCode CIFXBitStream::WriteCompressedU32(uint32_t context, uint32_t value) {
    return WriteCompressed(context, value, 4);
}
IFXResultCode CIFXBitStream::WriteCompressedU16(uint32_t context, uint16_t value) {
    return WriteCompressed(context, value, 2);
}
IFXResultCode CIFXBitStream::WriteCompressedU8(uint32_t context, uint8_t value) {
    return WriteCompressed(context, value, 1);
}

IFXResultCode CIFXBitStream::ReadCompressedU32(uint32_t context, uint32_t* value) {
    if (!value) return IFX_E_INVALID_POINTER;
    return ReadCompressed(context, value, 4);
}

IFXResultCode CIFXBitStream::ReadCompressedU16(uint32_t context, uint16_t* value) {
    if (!value) return IFX_E_INVALID_POINTER;
    uint32_t wide = 0;
    const IFXResultCode rc = ReadCompressed(context, &wide, 2);
    *value = static_cast<uint16_t>(wide);
    return rc;
}

IFXResultCode CIFXBitStream::ReadCompressedU8(uint32_t context, uint8_t* value) {
    if (!value) return IFX_E_INVALID_POINTER;
    uint32_t wide = 0;
    const IFXResultCode rc = ReadCompressed(context, &wide, 1);
    *value = static_cast<uint8_t>(wide);
    return rc;
}

// A table copies the limit when it is made, so a change affects only contexts not used yet. Reader
// and writer need the same limit, or their tables would halve at different moments.
IFXResultCode CIFXBitStream::SetHistogramLimit(uint32_t limit) {
    // A total above the narrowest interval (16385 after renormalisation) would give some symbols
    // an empty range, and their values could not be read back.
    m_histogramLimit = std::clamp<uint32_t>(limit, 1, 0x4000);
    return IFX_OK;
}
