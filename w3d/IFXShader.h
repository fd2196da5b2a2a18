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

    // Setters by layer (IFX_E_INVALID_RANGE above layer 7).
    virtual IFXResultCode SetTextureFunction(uint32_t layer, uint32_t function) = 0;
    virtual IFXResultCode SetBlendSource(uint32_t layer, uint32_t source) = 0;
    virtual IFXResultCode SetBlendConstant(uint32_t layer, float constant) = 0;
    // Modes 0 to 6 select the layer's texture-coordinate mapping; a larger mode is stored but
    // refused (IFX_E_INVALID_RANGE) and leaves the mapping as it was.
    virtual IFXResultCode SetTextureMode(uint32_t layer, uint32_t mode) = 0;
    virtual IFXResultCode GetMappingMode(uint32_t layer, uint32_t* mapping) = 0;
    virtual IFXResultCode SetTextureTransform(uint32_t layer, const float* matrix16) = 0;
    virtual IFXResultCode SetWrapTransform(uint32_t layer, const float* matrix16) = 0;
    virtual IFXResultCode SetRepeat(uint32_t layer, uint32_t repeat) = 0;

    // The texture id and intensity by channel code: 4 (a spare value), 0x10002 (layer 0), 0x20020
    // (layer 1), 0x40040 (layer 2), 0x80010 (layer 3), 0x100080 (layer 4); other codes
    // IFX_E_INVALID_RANGE. Setting a texture through codes 0x20020 to 0x100080 also sets the
    // combining settings those channels stand for.
    virtual IFXResultCode GetChannelTexture(uint32_t code, uint32_t* id) = 0;
    virtual IFXResultCode SetChannelTexture(uint32_t code, uint32_t id) = 0;
    virtual IFXResultCode GetChannelIntensity(uint32_t code, float* intensity) = 0;
    virtual IFXResultCode SetChannelIntensity(uint32_t code, float intensity) = 0;
};

// The layer a channel code names for the other per-layer values: the lowest of bits 16 to 23.
// IFX_E_INVALID_RANGE for codes 4 and 8 and for codes without any of those bits.
inline IFXResultCode IFXShaderChannelLayer(uint32_t code, uint32_t* layer) {
    if (code == 4 || code == 8) return IFX_E_INVALID_RANGE;
    for (uint32_t l = 0; l < kIFXShaderLayers; ++l)
        if (code & (0x10000u << l)) {
            *layer = l;
            return IFX_OK;
        }
    return IFX_E_INVALID_RANGE;
}
