// The image tools: they turn one texture image into the blocks the file carries for it, a
// declaration (name, size, pixel format) and one or two data blocks: the colour as JPEG, a single
// channel (a grey image, or the alpha split off a colour image) packed with zlib; and those blocks
// back into the image. Pixels come as rows without padding, the last row of the buffer being the
// top row of the picture, each pixel 1 (grey), 3 (red, green, blue) or 4 (red, green, blue, alpha)
// bytes.
//
// One implementation serves two class identifiers: CIFXLocalImageTools answers the interfaces
// asked for, CIFXMoaImageTools (the one the core services make) always hands out the image tools.
#pragma once

#include <cstddef>
#include <vector>

#include "w3d/IFXDataBlock.h"
#include "w3d/IFXImageTools.h"

class CIFXLocalImageTools final : public CIFXComponentImpl<IFXImageTools> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Initialize(uint32_t unused, IFXCoreServices* coreServices) override;
    // Appends the declaration, then the JPEG block (colour), then the zlib block (one channel).
    // Blocks appended before a failure stay in the queue.
    IFXResultCode Compress(IFXDataBlockQueue* queue, W3dImageDescriptor* descriptor, const uint8_t* pixels,
                           uint32_t priority) override;
    IFXResultCode Decompress(IFXDataBlockQueue* queue, W3dImageDescriptor* descriptor, uint8_t** pixels) override;

    // The factory of CIFXMoaImageTools.
    static IFXResultCode CreateMoa(const IFXGUID& iid, void** out);

    // Baseline JPEG of an RGB picture (rows bottom first, as above) at quality min(quality, 100),
    // into a destination that grows as needed. IFX_E_JPEG for any library error.
    static IFXResultCode EncodeJpeg(const uint8_t* rgb, uint32_t width, uint32_t height, uint32_t quality,
                                    std::vector<uint8_t>* out);
    // Decodes a JPEG stream of a width x height colour picture into rgb (width x height x 3 bytes,
    // the top row last). IFX_E_JPEG for a damaged stream or one of another size or colour space.
    static IFXResultCode DecodeJpeg(const uint8_t* jpeg, size_t size, uint32_t width, uint32_t height, uint8_t* rgb);
    // zlib at level 9; IFX_E_WRITE_FAILED when zlib fails.
    static IFXResultCode PackChannel(const uint8_t* bytes, size_t size, std::vector<uint8_t>* out);

private:
    IFXResultCode WriteTextureBlock(IFXDataBlockQueue* queue, const W3dImageDescriptor& part,
                                    const std::vector<uint8_t>& coded, uint32_t priority);

    IFXCoreServices* m_coreServices = nullptr;  // not counted: the core services own this object
};
