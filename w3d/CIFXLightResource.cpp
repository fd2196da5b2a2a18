/*
 * Holds the parameters of a light and keeps one derived value, the range, in step with them. The
 * range depends on attenuation and colour together, so both setters store their input and then
 * compute it again, and GetRange just returns the stored number. The other setters store their
 * value without checking it and always succeed.
 */
#include "w3d/CIFXLightResource.h"

#include <algorithm>
#include <cmath>

IFXResultCode CIFXLightResource::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXLightResource>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXLightResource::SetType(uint32_t type) {
    m_type = type;
    return IFX_OK;
}

IFXResultCode CIFXLightResource::SetFlags(uint32_t flags) {
    // Only the low 8 bits are kept: 0x103 is stored as 3.
    m_flags = static_cast<uint8_t>(flags & 0xFF);
    return IFX_OK;
}

// The fourth argument is ignored and the stored alpha stays as it was. The range follows the
// brightest channel, so it is computed again here.
IFXResultCode CIFXLightResource::SetColor(float r, float g, float b, float) {
    m_color.r = r;
    m_color.g = g;
    m_color.b = b;
    m_range = ComputeRange(m_attenuation, m_color);
    return IFX_OK;
}

IFXResultCode CIFXLightResource::SetSpotAngle(float degrees) {
    m_spotAngle = degrees;
    return IFX_OK;
}

IFXResultCode CIFXLightResource::GetAttenuation(float* out3) {
    if (!out3) return IFX_E_INVALID_POINTER;
    for (int i = 0; i < 3; ++i) out3[i] = m_attenuation[i];
    return IFX_OK;
}

IFXResultCode CIFXLightResource::SetAttenuation(const float* attenuation3) {
    if (!attenuation3) return IFX_E_INVALID_POINTER;
    const float k0 = attenuation3[0], k1 = attenuation3[1], k2 = attenuation3[2];
    // Written as a negated condition so that NaN is refused as well. The sum must be above 0, and
    // the check comes before any store, so a refused call leaves the old attenuation and range.
    if (!(k0 >= 0.0f && k1 >= 0.0f && k2 >= 0.0f && k0 + k1 + k2 > 0.0f)) return IFX_E_INVALID_RANGE;
    m_attenuation[0] = k0;
    m_attenuation[1] = k1;
    m_attenuation[2] = k2;
    m_range = ComputeRange(m_attenuation, m_color);
    return IFX_OK;
}

IFXResultCode CIFXLightResource::SetCount(uint32_t count) {
    m_count = count;
    return IFX_OK;
}

float CIFXLightResource::ComputeRange(const float attenuation[3], const IFXColor& color) {
    const float k0 = attenuation[0], k1 = attenuation[1], k2 = attenuation[2];
    const float cap = 1000000000.0f;
    float range = cap;
    // The positive root of 0.1 k2 d^2 + 0.1 k1 d + (0.1 k0 - 1) = 0. With k0 = k1 = 0 and k2 = 0.1
    // it is 0.2 / 0.02 = 10, and a brightest channel of 0.75 makes the result 7.5. Without k2 the
    // equation is linear: k0 = 1 and k1 = 0.1 give 0.9 / 0.01 = 90.
    if (k2 > 0.0f)
        range = (-0.1f * k1 + std::sqrt((0.1f * k1) * (0.1f * k1) - 0.4f * k2 * (0.1f * k0 - 1.0f))) / (0.2f * k2);
    else if (k1 > 0.0f)
        range = (1.0f - 0.1f * k0) / (0.1f * k1);
    // The cap is applied before the colour factor, so a channel above 1 can still lift the result
    // over 1e9.
    range = std::min(range, cap);
    return range * std::max({color.r, color.g, color.b});
}
