// A block of the ".w3d" file as the block writers make it (type, priority, payload bytes), and
// the first-in first-out queue that holds blocks until a consumer takes them. Each stored block
// carries one reference that the queue owns and hands over with the block.
#pragma once

#include <cstdint>

#include "w3d/IFXComponent.h"

struct IFXDataBlock : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("9DCB6A23-9DE3-11D3-98A5-00A0C9902D25");

    virtual IFXResultCode SetSize(uint32_t size) = 0;
    virtual IFXResultCode GetSize(uint32_t* size) = 0;
    virtual IFXResultCode SetBlockType(uint32_t type) = 0;
    virtual IFXResultCode GetBlockType(uint32_t* type) = 0;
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
