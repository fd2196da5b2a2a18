// A material resource (material palette): the colours and factors of a surface, named by the
// shaders that draw with it. The attribute mask says which properties the material block carries.
#pragma once

#include <cstdint>

#include "w3d/IFXMarkable.h"
#include "w3d/IFXTypes.h"

enum IFXMaterialAttribute : uint32_t {
    IFX_MATERIAL_AMBIENT = 1,
    IFX_MATERIAL_DIFFUSE = 2,
    IFX_MATERIAL_SPECULAR = 4,
    IFX_MATERIAL_EMISSION = 8,
    IFX_MATERIAL_SHININESS = 0x10,
    IFX_MATERIAL_OPACITY = 0x20,
    IFX_MATERIAL_ZERO_FACTOR = 0x40,
    IFX_MATERIAL_EXTRA_FACTOR = 0x80,
};

struct IFXMaterialResource : IFXMarkable {
    using Base = IFXMarkable;
    static constexpr IFXGUID kIID = IFXMakeGUID("CA165395-B33D-11D3-94B1-00A0C9A0FBAE");

    virtual uint32_t GetAttributes() = 0;
    virtual IFXResultCode SetAttributes(uint32_t attributes) = 0;
    // The colour getters give red, green, blue and the colour's fourth value (1.0); the setters
    // store red, green and blue.
    virtual IFXResultCode GetAmbient(IFXColor* out) = 0;
    virtual IFXResultCode SetAmbient(float r, float g, float b, float a) = 0;
    virtual IFXResultCode GetDiffuse(IFXColor* out) = 0;
    virtual IFXResultCode SetDiffuse(float r, float g, float b, float a) = 0;
    virtual IFXResultCode GetSpecular(IFXColor* out) = 0;
    virtual IFXResultCode SetSpecular(float r, float g, float b, float a) = 0;
    virtual IFXResultCode GetEmission(IFXColor* out) = 0;
    virtual IFXResultCode SetEmission(float r, float g, float b, float a) = 0;
    // Opacity and shininess lie in [0, 1]; anything else (NaN too) is refused.
    virtual IFXResultCode GetOpacity(float* out) = 0;
    virtual IFXResultCode SetOpacity(float opacity) = 0;
    virtual IFXResultCode GetTransparent(uint32_t* out) = 0;
    virtual IFXResultCode SetTransparent(uint32_t transparent) = 0;
    virtual IFXResultCode GetShininess(float* out) = 0;
    virtual IFXResultCode SetShininess(float shininess) = 0;
    virtual IFXResultCode GetExtraFactor(float* out) = 0;
    virtual IFXResultCode SetExtraFactor(float factor) = 0;
};
