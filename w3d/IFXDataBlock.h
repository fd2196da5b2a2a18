// A block of the ".w3d" file as the block writers make it (type, priority, payload bytes), the
// first-in first-out queue that holds blocks until a consumer takes them, and the buffers bytes
// are read from and written to at explicit positions (a block's payload, the output file). Each
// block stored in a queue carries one reference that the queue owns and hands over with the block.
#pragma once

#include <cstdint>

#include "w3d/IFXComponent.h"

struct IFXDataBlock : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("9DCB6A23-9DE3-11D3-98A5-00A0C9902D25");

    // Grows the capacity when needed (new bytes are 0), then sets the size.
    virtual IFXResultCode SetSize(uint32_t size) = 0;
    virtual IFXResultCode GetSize(uint32_t* size) = 0;
    virtual IFXResultCode SetBlockType(uint32_t type) = 0;
    virtual IFXResultCode GetBlockType(uint32_t* type) = 0;
    // Null while nothing was ever allocated.
    virtual IFXResultCode GetData(uint8_t** data) = 0;
    virtual uint32_t GetPriority() = 0;
    virtual void SetPriority(uint32_t priority) = 0;
};

struct IFXDataBlockQueue : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("4AC57843-EB76-11D3-9519-00A0C90AB136");

    // Releases the blocks not yet handed out.
    virtual IFXResultCode Clear() = 0;
    // The oldest block with the queue's reference: IFX_W_LAST_BLOCK with the last one (the queue
    // then empties itself), IFX_E_QUEUE_EMPTY and null when there is none.
    virtual IFXResultCode GetNext(IFXDataBlock** block) = 0;
    virtual IFXResultCode Append(IFXDataBlock* block) = 0;
    // A new queue sharing the remaining blocks.
    virtual IFXResultCode Clone(IFXDataBlockQueue** out) = 0;
};

// Bytes read from a source at explicit positions.
struct IFXReadBuffer : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("DEC1B7A3-3DC7-11D3-81F4-0004AC2EDBCD");

    // Copies length bytes from position; IFX_W_END_OF_DATA and nothing copied when they are not all
    // there.
    virtual IFXResultCode Read(uint8_t* destination, uint32_t position, uint32_t length) = 0;
    // Not offered by the writer's buffers.
    virtual IFXResultCode ReadAhead(uint8_t* destination, uint32_t length) = 0;
    virtual IFXResultCode GetTotalSize(uint32_t* size) = 0;
};

// Bytes written to a target at explicit positions; writing the same position again replaces them.
struct IFXWriteBuffer : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("5CFFC224-CEA4-11D3-9519-00A0C90AB136");

    virtual IFXResultCode Write(const uint8_t* data, uint32_t position, uint32_t size) = 0;
};

// The output file behind a write buffer.
struct IFXStdioWriteBuffer : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("4AC57844-EB76-11D3-9519-00A0C90AB136");

    // Creates or truncates the named file (a file still open is closed first).
    virtual IFXResultCode Open(const char* fileName) = 0;
    // Closes the file once; without an open file IFX_OK.
    virtual IFXResultCode Close() = 0;
};
