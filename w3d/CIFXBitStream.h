// The bit stream component (see IFXBitStream.h) and the adaptive frequency table of one context.
#pragma once

#include <memory>
#include <vector>

#include "w3d/IFXBitStream.h"
#include "w3d/IFXLanguageTools.h"

// Symbol counts of one adaptive context. Symbol s stands for the value s - 1; symbol 0 is the
// escape, after which the value follows raw. Besides the counts, one sum per group of four symbols
// (the counts of every symbol at or above the group's first) lets the coder find a symbol's
// cumulative count from one sum and at most three counts; group sum 0 is the total.
class CIFXAdaptiveHistogram {
public:
    // Escape count 1, every other count 0. Throws std::bad_alloc.
    explicit CIFXAdaptiveHistogram(uint32_t limit);

    uint32_t Total() const { return m_groups[0]; }
    uint32_t Count(uint32_t symbol) const { return symbol < m_counts.size() ? m_counts[symbol] : 0; }
    // The counts of the symbols below `symbol`.
    uint32_t Cumulative(uint32_t symbol) const;
    // The symbol whose cumulative range holds target (target below the total).
    uint32_t Find(uint32_t target) const;
    // Counts one occurrence; halves the table first once the total has reached the limit. Symbols
    // above 0xFFFF are not counted. IFX_E_OUT_OF_MEMORY when the table cannot grow.
    IFXResultCode Increment(uint32_t symbol);

private:
    std::vector<uint16_t> m_counts;
    std::vector<uint16_t> m_groups;
    uint32_t m_limit;
};

class CIFXBitStream final : public CIFXComponentImpl<IFXBitStream> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;

    IFXResultCode AlignToHalfByte() override;
    IFXResultCode AlignToWord() override;
    IFXResultCode WriteU8(uint8_t value) override;
    IFXResultCode WriteU16(uint16_t value) override;
    IFXResultCode WriteU32(uint32_t value) override;
    IFXResultCode WriteI32(int32_t value) override;
    IFXResultCode WriteF32(float value) override;
    IFXResultCode WriteString(const CIFXStringBuffer* text) override;
    IFXResultCode ReadU8(uint8_t* value) override;
    IFXResultCode ReadU16(uint16_t* value) override;
    IFXResultCode ReadU32(uint32_t* value) override;
    IFXResultCode ReadI32(int32_t* value) override;
    IFXResultCode ReadF32(float* value) override;
    IFXResultCode ReadString(CIFXStringBuffer* text) override;
    IFXResultCode SetTextConverter(IFXLanguageTools* converter) override;
    IFXResultCode GetDataBlock(IFXDataBlock** block) override;
    IFXResultCode SetDataBlock(IFXDataBlock* block) override;
    IFXResultCode WriteCompressedU32(uint32_t context, uint32_t value) override;
    IFXResultCode WriteCompressedU16(uint32_t context, uint16_t value) override;
    IFXResultCode WriteCompressedU8(uint32_t context, uint8_t value) override;
    IFXResultCode ReadCompressedU32(uint32_t context, uint32_t* value) override;
    IFXResultCode ReadCompressedU16(uint32_t context, uint16_t* value) override;
    IFXResultCode ReadCompressedU8(uint32_t context, uint8_t* value) override;
    IFXResultCode SetHistogramLimit(uint32_t limit) override;
    IFXResultCode GetFinishedSize(uint32_t* bytes) override;
    uint32_t IsCorrupt() override { return m_corrupt ? 1 : 0; }

private:
    static constexpr uint32_t kGrowth = 9210;

    bool IsClean() const { return m_high == 0xFFFF && m_low == 0 && m_underflow == 0; }
    // Makes room for the word at the position and the one after it.
    void Reserve();
    void PutBit(uint32_t bit);
    uint32_t BitAt(uint64_t position) const;
    void Advance(uint64_t bits);
    // Both directions of the coder's interval arithmetic; the reader consumes the bits a writer's
    // renormalisation writes.
    void Narrow(uint32_t cumulative, uint32_t frequency, uint32_t total);
    void Renormalise(bool reading);
    IFXResultCode EncodeAdaptive(uint32_t context, uint32_t symbol);
    IFXResultCode EncodeStatic(uint32_t range, uint32_t symbol);
    uint32_t PeekCode() const;
    uint32_t DecodeStatic(uint32_t range);
    IFXResultCode DecodeAdaptive(uint32_t context, uint32_t* symbol);
    IFXResultCode Histogram(uint32_t context, CIFXAdaptiveHistogram** out);
    IFXResultCode PutRawByte(uint8_t value);
    uint8_t TakeRawByte();
    IFXResultCode WriteRawValue(uint32_t value, int bytes);
    uint32_t ReadRawValue(int bytes);
    IFXResultCode WriteCompressed(uint32_t context, uint32_t value, int bytes);
    IFXResultCode ReadCompressed(uint32_t context, uint32_t* value, int bytes);
    uint64_t FinishedBits() const;

    std::vector<uint32_t> m_words;
    uint64_t m_position = 0;  // bits
    uint32_t m_high = 0xFFFF;
    uint32_t m_low = 0;
    uint32_t m_underflow = 0;
    std::vector<std::unique_ptr<CIFXAdaptiveHistogram>> m_histograms;
    uint32_t m_histogramLimit = 8191;
    IFXPtr<IFXLanguageTools> m_converter;
    // Reading: the payload's length in bits, and whether a read went wrong.
    uint64_t m_payloadBits = 0;
    bool m_reading = false;
    bool m_corrupt = false;
};
