// The texture writer. During the write manager's pass it has every marked texture's image source
// encode its blocks and keeps the sources in a palette of its own under the texture's name; when
// drained it serves one block from each texture in turn, so that every declaration (the first
// block of each texture) comes before the first image data.
#pragma once

#include "w3d/CIFXWriterBase.h"

class CIFXWriterTexture final : public CIFXComponentImpl<IFXWriter> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Initialize(IFXCoreServices* coreServices) override;
    IFXResultCode Write(IFXComponent* entry, const CIFXStringBuffer* name) override;
    IFXResultCode GetNextBlock(IFXDataBlock** block) override;

private:
    IFXPtr<IFXCoreServices> m_coreServices;
    IFXPtr<IFXPalette> m_sources;
    uint32_t m_served = 0;
};
