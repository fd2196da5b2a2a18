// The material resource (see IFXMaterialResource.h), with the defaults of a new material.
#pragma once

#include "w3d/CIFXMarkable.h"
#include "w3d/IFXMaterialResource.h"

// Holds plain values behind result codes: the getters that take a pointer copy a member out
// through Get, and the setters write through Set or SetUnit or straight to the member. Marking,
// priority and the scene graph pointer come from CIFXMarkableImpl unchanged, as a material passes
// nothing on to other resources.
class CIFXMaterialResource final : public CIFXMarkableImpl<IFXMaterialResource> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;

    uint32_t GetAttributes() override { return m_attributes; }
    IFXResultCode SetAttributes(uint32_t attributes) override;
    IFXResultCode GetAmbient(IFXColor* out) override { return Get(m_ambient, out); }
    // The unnamed fourth value is accepted and ignored, here and in the three colour setters
    // below.
    IFXResultCode SetAmbient(float r, float g, float b, float) override { return Set(m_ambient, r, g, b); }
    IFXResultCode GetDiffuse(IFXColor* out) override { return Get(m_diffuse, out); }
    IFXResultCode SetDiffuse(float r, float g, float b, float) override { return Set(m_diffuse, r, g, b); }
    IFXResultCode GetSpecular(IFXColor* out) override { return Get(m_specular, out); }
    IFXResultCode SetSpecular(float r, float g, float b, float) override { return Set(m_specular, r, g, b); }
    IFXResultCode GetEmission(IFXColor* out) override { return Get(m_emission, out); }
    IFXResultCode SetEmission(float r, float g, float b, float) override { return Set(m_emission, r, g, b); }
    IFXResultCode GetOpacity(float* out) override { return Get(m_opacity, out); }
    // Outside 0 to 1 the call fails and the old value stays: 1.2 after 0.5 leaves 0.5.
    IFXResultCode SetOpacity(float opacity) override { return SetUnit(m_opacity, opacity); }
    IFXResultCode GetTransparent(uint32_t* out) override;
    IFXResultCode SetTransparent(uint32_t transparent) override;
    IFXResultCode GetShininess(float* out) override { return Get(m_shininess, out); }
    IFXResultCode SetShininess(float shininess) override { return SetUnit(m_shininess, shininess); }
    IFXResultCode GetExtraFactor(float* out) override { return Get(m_extraFactor, out); }
    IFXResultCode SetExtraFactor(float factor) override;

private:
    // One template serves colours, floats and integers; the member and the out pointer must have
    // the same type, or T can't be deduced.
    template <class T>
    static IFXResultCode Get(const T& value, T* out) {
        if (!out) return IFX_E_INVALID_POINTER;
        *out = value;
        return IFX_OK;
    }
    static IFXResultCode Set(IFXColor& colour, float r, float g, float b);
    static IFXResultCode SetUnit(float& value, float v);

    uint32_t m_attributes = 63;
    IFXColor m_ambient{0.25f, 0.25f, 0.25f, 1.0f};
    IFXColor m_diffuse{0.5f, 0.5f, 0.5f, 1.0f};
    IFXColor m_specular{1.0f, 1.0f, 1.0f, 1.0f};
    IFXColor m_emission{0.0f, 0.0f, 0.0f, 1.0f};
    // Initialisers bypass SetUnit, so a new default for opacity or shininess must be kept within 0
    // to 1 by hand.
    float m_opacity = 1.0f;
    float m_shininess = 0.3f;
    float m_extraFactor = 0.5f;
    uint32_t m_transparent = 1;
};
