// The light resource (see IFXLightResource.h), with the defaults of a new light: a point light
// of grey 0.75 with constant attenuation 1.
#pragma once

#include "w3d/CIFXMarkable.h"
#include "w3d/IFXLightResource.h"

class CIFXLightResource final : public CIFXMarkableImpl<IFXLightResource> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;

    uint32_t GetType() override { return m_type; }
    IFXResultCode SetType(uint32_t type) override;
    uint8_t GetFlags() override { return m_flags; }
    IFXResultCode SetFlags(uint32_t flags) override;
    IFXColor GetColor() override { return m_color; }
    IFXResultCode SetColor(float r, float g, float b, float a) override;
    float GetSpotAngle() override { return m_spotAngle; }
    IFXResultCode SetSpotAngle(float degrees) override;
    IFXResultCode GetAttenuation(float* out3) override;
    IFXResultCode SetAttenuation(const float* attenuation3) override;
    uint32_t GetCount() override { return m_count; }
    IFXResultCode SetCount(uint32_t count) override;
    float GetRange() override { return m_range; }

    // The distance at which k0 + k1 d + k2 d^2 reaches 10, capped at 1e9, times the brightest
    // colour channel.
    static float ComputeRange(const float attenuation[3], const IFXColor& color);

private:
    uint32_t m_type = IFX_LIGHT_POINT;
    uint8_t m_flags = 3;
    IFXColor m_color{0.75f, 0.75f, 0.75f, 1.0f};
    float m_attenuation[3] = {1.0f, 0.0f, 0.0f};
    float m_spotAngle = 90.0f;
    uint32_t m_count = 1;
    float m_range = 1000000000.0f;
};
