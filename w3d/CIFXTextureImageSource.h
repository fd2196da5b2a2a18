// The image source of a texture: it keeps the pixels in a texture map, codes them once through
// the core services' image tools into an encoded queue of finished file blocks (dropping the raw
// pixels), and each time the file is written rebuilds an output queue from that encoded queue and
// hands its blocks out one by one. Once compressed, the image is decoded from those blocks when it
// is asked for, and back into the texture map when compression is switched off. Made only by the
// texture manager.
#pragma once

#include "w3d/CIFXMarkable.h"
#include "w3d/CIFXPropertyTable.h"
#include "w3d/IFXCoreServices.h"
#include "w3d/IFXDataBlock.h"
#include "w3d/IFXTexture.h"

class CIFXTextureImageSource final
    : public CIFXPropertiesImpl<IFXTextureImage, IFXServicesInit, IFXBlockSource, IFXMarkable, IFXPropertySet> {
public:
    CIFXTextureImageSource();

    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;

    IFXResultCode Initialize(IFXCoreServices* coreServices) override;

    IFXResultCode SetImage(const W3dImageDescriptor* descriptor, const uint8_t* pixels) override;
    IFXResultCode GetImage(W3dImageDescriptor* descriptor, uint8_t** pixels) override;
    IFXResultCode SetCompressed(uint32_t state) override;
    IFXResultCode IsCompressed(uint32_t* state) override;

    IFXResultCode Encode() override;
    IFXResultCode GetNextBlock(IFXDataBlock** block) override;
    IFXResultCode IsDone(uint32_t* done) override;

    IFXResultCode SetProperty(uint32_t id, uint32_t size, const void* value) override;

    // The queues are created through this function (IFXCreateComponent unless set otherwise).
    void SetComponentCreator(IFXComponentCreator creator) { m_create = std::move(creator); }
    // The pixel buffer, as far as it is kept.
    IFXTextureMap* GetTextureMap() const { return m_map.Get(); }

private:
    IFXResultCode CopyOut(W3dImageDescriptor* descriptor, uint8_t** pixels);
    // The image made again from the encoded queue, in a buffer the caller frees.
    IFXResultCode Decode(W3dImageDescriptor* descriptor, uint8_t** pixels);
    // The raw pixels made again from the encoded queue, into the texture map.
    IFXResultCode RestorePixels();
    IFXResultCode EncodeInto(IFXDataBlockQueue* queue);
    void ClearQueues();

    IFXPtr<IFXTextureMap> m_map;
    CIFXStringBuffer m_name;
    uint32_t m_size = 0;
    uint8_t m_quality = 0;
    uint8_t m_kind = 0;
    IFXPtr<IFXCoreServices> m_coreServices;
    IFXPtr<IFXDataBlockQueue> m_encoded;
    IFXPtr<IFXDataBlockQueue> m_output;
    bool m_initialized = false;
    bool m_newerPixels = false;
    bool m_pixelsDropped = false;
    bool m_rebuildOutput = true;
    bool m_compressed = false;
    IFXComponentCreator m_create;
};
