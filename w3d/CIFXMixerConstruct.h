// A motion mixer: the scene graph's default entry of the mixer palette. Animation playback lies
// outside this writer, so the mixer only takes part in marking.
#pragma once

#include "w3d/CIFXMarkable.h"

class CIFXMixerConstruct final : public CIFXMarkableImpl<IFXMarkable> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
};
