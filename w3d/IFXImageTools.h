// The image tools the core services share with every texture: they code one texture image into
// the declaration and data blocks of the file and append them to a queue, and decode such blocks
// into the image again.
#pragma once

#include <cstdint>

#include "w3d/IFXComponent.h"
#include "w3d/W3dImageDescriptor.h"

struct IFXCoreServices;
struct IFXDataBlockQueue;

struct IFXImageTools : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("F8ED322A-4935-11D4-A13D-00A0C9A0F93B");

    virtual IFXResultCode Initialize(uint32_t unused, IFXCoreServices* coreServices) = 0;
    // Appends the texture's blocks to the queue; the descriptor then describes the coded image.
    virtual IFXResultCode Compress(IFXDataBlockQueue* queue, W3dImageDescriptor* descriptor, const uint8_t* pixels,
                                   uint32_t priority) = 0;
    // The way back: takes a texture's blocks from the queue (its declaration, then its JPEG and
    // zlib data) and makes the pixels again, in the layout Compress takes them, in a buffer the
    // caller frees with IFXDeallocate; the descriptor gets the name, size and format (its quality
    // stays, its kind becomes 0). IFX_E_INVALID_RANGE for blocks that do not make a whole image,
    // IFX_E_JPEG for JPEG data that does not decode.
    virtual IFXResultCode Decompress(IFXDataBlockQueue* queue, W3dImageDescriptor* descriptor, uint8_t** pixels) = 0;
};
