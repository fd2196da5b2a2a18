// The texture manager (see IFXTextureManager in IFXTexture.h). At most one exists at a time: the
// core services, the scene graph and the export all get the same one from the factory while any
// of them holds it.
#pragma once

#include "w3d/IFXTexture.h"

class CIFXTextureManager final : public CIFXComponentImpl<IFXTextureManager> {
public:
    // The factory of the component table: the existing manager with one more reference, or a new
    // one.
    static IFXResultCode Create(const IFXGUID& iid, void** out);

    CIFXTextureManager();

    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Tick() override;
    IFXResultCode SetTickPeriod(uint32_t period) override;
    IFXResultCode CreateTextureObject(IFXTextureObject** out) override;
    IFXResultCode CreateOtherImageSource(IFXTextureObject* texture, uint32_t kind, IFXTextureImage** out) override;
    IFXResultCode CreateImageSource(IFXTextureObject* texture, uint32_t kind, IFXTextureImage** out) override;

    uint32_t GetTickCounter() const { return m_tickCounter; }

private:
    ~CIFXTextureManager() override;

    uint32_t m_tickPeriod = 30;
    uint32_t m_tickCounter = 0;
};
