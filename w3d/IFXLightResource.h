// A light resource (light palette): a light's kind, colour and attenuation, named by light nodes.
// Its range is where the attenuation reaches 10, capped at 1e9 and scaled by the brightest
// colour channel.
#pragma once

#include <cstdint>

#include "w3d/IFXMarkable.h"
#include "w3d/IFXTypes.h"

enum IFXLightType : uint32_t {
    IFX_LIGHT_AMBIENT = 0,
    IFX_LIGHT_DIRECTIONAL = 1,
    IFX_LIGHT_POINT = 2,
    IFX_LIGHT_SPOT = 3,
};

struct IFXLightResource : IFXMarkable {
    using Base = IFXMarkable;
    static constexpr IFXGUID kIID = IFXMakeGUID("CA165394-B33D-11D3-94B1-00A0C9A0FBAE");

    virtual uint32_t GetType() = 0;
    virtual IFXResultCode SetType(uint32_t type) = 0;
    virtual uint8_t GetFlags() = 0;
    virtual IFXResultCode SetFlags(uint32_t flags) = 0;  // the low byte is kept
    virtual IFXColor GetColor() = 0;
    virtual IFXResultCode SetColor(float r, float g, float b, float a) = 0;
    virtual float GetSpotAngle() = 0;
    virtual IFXResultCode SetSpotAngle(float degrees) = 0;
    // Constant, linear, quadratic.
    virtual IFXResultCode GetAttenuation(float* out3) = 0;
    // All three at least 0 with a positive sum; anything else is refused.
    virtual IFXResultCode SetAttenuation(const float* attenuation3) = 0;
    virtual uint32_t GetCount() = 0;
    virtual IFXResultCode SetCount(uint32_t count) = 0;
    virtual float GetRange() = 0;
};
