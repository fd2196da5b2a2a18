// The bit stream: how every block payload of a ".w3d" file is composed and taken apart again. A
// payload is a sequence of bits (bit k in byte k/8 at bit position k mod 8): plain 8-, 16- and
// 32-bit values, texts, and compressed values that an arithmetic coder codes under a context:
// 0 and 17407 and above raw, 1 to 1024 against an adaptive frequency table of that context, 1025
// to 17406 uniformly over c - 1024 symbols. Once a value went through the coder, later plain
// values of the stream go through it too, so a reader must repeat the writer's operations and
// contexts in order.
//
// A writer makes one stream per block, writes its fields and takes the payload with GetDataBlock;
// a reader gives the block to a new stream with SetDataBlock and reads the fields back.
#pragma once

#include <cstdint>

#include "w3d/CIFXStringBuffer.h"
#include "w3d/IFXComponent.h"

struct IFXDataBlock;
struct IFXLanguageTools;

// Contexts of compressed values.
inline constexpr uint32_t kW3dContextRaw = 0;
inline constexpr uint32_t kW3dLastAdaptiveContext = 1024;
inline constexpr uint32_t kW3dFirstRawContext = 17407;
// The static context of range r.
constexpr uint32_t W3dStaticContext(uint32_t range) { return 1024 + range; }

struct IFXBitStream : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("0157C622-CD00-11D3-9519-00A0C90AB136");
    // The same object under the name readers of compressed payloads ask for.
    static constexpr IFXGUID kIIDCompressed = IFXMakeGUID("6E0A3A10-010B-11D4-964B-009027A6DC3A");

    // Rounds the position up to a multiple of 4 bits.
    virtual IFXResultCode AlignToHalfByte() = 0;
    // Moves to the next 32-bit word unless already at the start of one.
    virtual IFXResultCode AlignToWord() = 0;
    virtual IFXResultCode WriteU8(uint8_t value) = 0;
    virtual IFXResultCode WriteU16(uint16_t value) = 0;
    virtual IFXResultCode WriteU32(uint32_t value) = 0;
    virtual IFXResultCode WriteI32(int32_t value) = 0;
    virtual IFXResultCode WriteF32(float value) = 0;
    // U16 byte count, then the bytes (no terminator); IFX_E_NOT_INITIALIZED for a text without buffer.
    virtual IFXResultCode WriteString(const CIFXStringBuffer* text) = 0;
    virtual IFXResultCode ReadU8(uint8_t* value) = 0;
    virtual IFXResultCode ReadU16(uint16_t* value) = 0;
    virtual IFXResultCode ReadU32(uint32_t* value) = 0;
    virtual IFXResultCode ReadI32(int32_t* value) = 0;
    virtual IFXResultCode ReadF32(float* value) = 0;
    virtual IFXResultCode ReadString(CIFXStringBuffer* text) = 0;
    // Texts read afterwards pass through the converter's ConvertText. Held with a reference; null
    // removes the one held.
    virtual IFXResultCode SetTextConverter(IFXLanguageTools* converter) = 0;
    // A new data block holding the payload written so far, finished so that its last coded value
    // can be read back; the stream itself is left as it was.
    virtual IFXResultCode GetDataBlock(IFXDataBlock** block) = 0;
    // Reads the block's payload from bit 0.
    virtual IFXResultCode SetDataBlock(IFXDataBlock* block) = 0;
    // Results of zero and above are success, IFX_W_ESCAPE among them (the value went raw).
    virtual IFXResultCode WriteCompressedU32(uint32_t context, uint32_t value) = 0;
    virtual IFXResultCode WriteCompressedU16(uint32_t context, uint16_t value) = 0;
    virtual IFXResultCode WriteCompressedU8(uint32_t context, uint8_t value) = 0;
    virtual IFXResultCode ReadCompressedU32(uint32_t context, uint32_t* value) = 0;
    virtual IFXResultCode ReadCompressedU16(uint32_t context, uint16_t* value) = 0;
    virtual IFXResultCode ReadCompressedU8(uint32_t context, uint8_t* value) = 0;
    // The total at which the tables of contexts made afterwards halve their counts (8191 unless
    // set; at most 16384, so that every symbol keeps room in the coder's narrowest interval).
    virtual IFXResultCode SetHistogramLimit(uint32_t limit) = 0;

    // The byte size of a payload finished at the current position. For a stream being read: the
    // size the payload has when every bit it holds has been read, so a reader that compares it
    // with the block's size knows whether the payload held exactly the fields it read.
    virtual IFXResultCode GetFinishedSize(uint32_t* bytes) = 0;
    // 1 once a read consumed bits past the payload or met a code no writer produces.
    virtual uint32_t IsCorrupt() = 0;
};
