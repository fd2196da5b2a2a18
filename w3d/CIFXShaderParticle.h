// The scene graph's built-in shader. Particles are never drawn or written by this writer; the
// shader exists because the scene graph counts as initialised only once it holds one.
#pragma once

#include "w3d/CIFXMarkable.h"

class CIFXShaderParticle final : public CIFXMarkableImpl<IFXMarkable> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
};
