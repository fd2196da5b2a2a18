// A light node: a node that names its light resource by id in the light palette.
#pragma once

#include "w3d/IFXNode.h"

struct IFXLightResource;

struct IFXLight : IFXNode {
    using Base = IFXNode;
    static constexpr IFXGUID kIID = IFXMakeGUID("4517C9F4-B31E-11D3-94B1-00A0C9A0FBAE");

    virtual IFXResultCode GetLightResource(IFXLightResource** out) = 0;
    virtual IFXResultCode GetLightResourceId(uint32_t* id) = 0;
    // Id 0, the default light, is refused with IFX_E_UNDEFINED.
    virtual IFXResultCode SetLightResourceId(uint32_t id) = 0;
};
