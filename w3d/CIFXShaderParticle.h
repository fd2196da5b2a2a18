// The scene graph's built-in shader. Particles are never drawn by this writer; the shader exists
// because the scene graph counts as initialised only once it holds one. As a shader it heads no
// chain and has no attributes of its own.
#pragma once

#include "w3d/CIFXMarkable.h"
#include "w3d/IFXShader.h"

class CIFXShaderParticle final : public CIFXMarkableImpl<IFXShader> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode GetNextShader(IFXShader** out) override;
    IFXResultCode SetNextShader(IFXShader* next) override;
    uint32_t GetFlags() override { return m_flags; }
    IFXResultCode SetFlags(uint32_t flags) override;

private:
    IFXPtr<IFXShader> m_next;
    uint32_t m_flags = 0;
};
