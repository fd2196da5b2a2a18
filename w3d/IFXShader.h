// The shaders the shader writer knows. Every shader answers IFXShader: its attribute word and the
// next shader of the chain it heads. The lit-texture shader, the one the export uses, has its own
// interface with a material and eight texture layers; the other kinds hand their settings to the
// writer as records (W3dBlockRecords.h).
#pragma once

#include <cstdint>

#include "w3d/IFXMarkable.h"

struct IFXShader : IFXMarkable {
    using Base = IFXMarkable;
    static constexpr IFXGUID kIID = IFXMakeGUID("C941D4E1-CF85-11D3-94BC-00A0C9A0FBAE");

    // The following shader of the chain with a reference; null at the end.
    virtual IFXResultCode GetNextShader(IFXShader** out) = 0;
    virtual IFXResultCode SetNextShader(IFXShader* next) = 0;
    virtual uint32_t GetFlags() = 0;
    virtual IFXResultCode SetFlags(uint32_t flags) = 0;
};

// The particle shader's own interface (laid out as IFXShader); the scene graph's built-in shader.
inline constexpr IFXGUID IID_IFXShaderParticle = IFXMakeGUID("F8A913C2-2929-11D4-94DF-00A0C9A0FBAE");

// Flag bits of a lit-texture shader: bit 0 the material applies, bits 16 to 23 layers 0 to 7.
inline constexpr uint32_t kIFXShaderMaterial = 1;
constexpr uint32_t IFXShaderLayerBit(uint32_t layer) { return 0x10000u << layer; }
inline constexpr uint32_t kIFXShaderLayers = 8;

// Per-layer getters answer IFX_E_INVALID_RANGE for a layer above 7 and IFX_E_INVALID_POINTER for
// a null out.
struct IFXShaderLitTexture : IFXShader {
    using Base = IFXShader;
    static constexpr IFXGUID kIID = IFXMakeGUID("90656A62-0366-11D4-8905-444553540000");

    virtual uint32_t GetAlphaMask() = 0;
    virtual IFXResultCode SetAlphaMask(uint32_t mask) = 0;
    virtual uint32_t GetMaterialId() = 0;
    virtual IFXResultCode SetMaterialId(uint32_t id) = 0;
    virtual IFXResultCode GetTextureId(uint32_t layer, uint32_t* id) = 0;
    virtual IFXResultCode SetTextureId(uint32_t layer, uint32_t id) = 0;
    virtual IFXResultCode GetIntensity(uint32_t layer, float* intensity) = 0;
    virtual IFXResultCode SetIntensity(uint32_t layer, float intensity) = 0;
    // 0 replace, 1 add, 2 modulate, 3 blend.
    virtual IFXResultCode GetTextureFunction(uint32_t layer, uint32_t* function) = 0;
    virtual IFXResultCode GetBlendSource(uint32_t layer, uint32_t* source) = 0;
    virtual IFXResultCode GetBlendConstant(uint32_t layer, float* constant) = 0;
    virtual IFXResultCode GetTextureMode(uint32_t layer, uint32_t* mode) = 0;
    // The layer's two 4 x 4 transforms, sixteen values row by row, owned by the shader.
    virtual IFXResultCode GetTextureTransform(uint32_t layer, const float** matrix16) = 0;
    virtual IFXResultCode GetWrapTransform(uint32_t layer, const float** matrix16) = 0;
    virtual IFXResultCode GetRepeat(uint32_t layer, uint32_t* repeat) = 0;
};
