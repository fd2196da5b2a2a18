// The lit-texture shader (see IFXShader.h): a material id and eight texture layers with their
// combining and texture-coordinate settings, switched on by the flags word. The export gives each
// cube face one, with the face's material and its picture in layer 0.
#pragma once

#include "w3d/CIFXMarkable.h"
#include "w3d/IFXShader.h"

class CIFXShaderLitTexture final : public CIFXMarkableImpl<IFXShaderLitTexture> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    // Marks the shader, its material and its textures; entries missing from the palettes count as
    // marked.
    IFXResultCode Mark() override;
    // The material gets the same priority, the textures four times it.
    void SetPriority(uint32_t priority, uint32_t recursive, uint32_t lowerOnly) override;
    IFXResultCode GetNextShader(IFXShader** out) override;
    IFXResultCode SetNextShader(IFXShader* next) override;
    uint32_t GetFlags() override { return m_flags; }
    IFXResultCode SetFlags(uint32_t flags) override;
    uint32_t GetAlphaMask() override { return m_alpha; }
    IFXResultCode SetAlphaMask(uint32_t mask) override;
    uint32_t GetMaterialId() override { return m_material; }
    IFXResultCode SetMaterialId(uint32_t id) override;
    IFXResultCode GetTextureId(uint32_t layer, uint32_t* id) override;
    IFXResultCode SetTextureId(uint32_t layer, uint32_t id) override;
    IFXResultCode GetIntensity(uint32_t layer, float* intensity) override;
    IFXResultCode SetIntensity(uint32_t layer, float intensity) override;
    IFXResultCode GetTextureFunction(uint32_t layer, uint32_t* function) override;
    IFXResultCode GetBlendSource(uint32_t layer, uint32_t* source) override;
    IFXResultCode GetBlendConstant(uint32_t layer, float* constant) override;
    IFXResultCode GetTextureMode(uint32_t layer, uint32_t* mode) override;
    IFXResultCode GetTextureTransform(uint32_t layer, const float** matrix16) override;
    IFXResultCode GetWrapTransform(uint32_t layer, const float** matrix16) override;
    IFXResultCode GetRepeat(uint32_t layer, uint32_t* repeat) override;
    IFXResultCode SetTextureFunction(uint32_t layer, uint32_t function) override;
    IFXResultCode SetBlendSource(uint32_t layer, uint32_t source) override;
    IFXResultCode SetBlendConstant(uint32_t layer, float constant) override;
    IFXResultCode SetTextureMode(uint32_t layer, uint32_t mode) override;
    IFXResultCode GetMappingMode(uint32_t layer, uint32_t* mapping) override;
    IFXResultCode SetTextureTransform(uint32_t layer, const float* matrix16) override;
    IFXResultCode SetWrapTransform(uint32_t layer, const float* matrix16) override;
    IFXResultCode SetRepeat(uint32_t layer, uint32_t repeat) override;
    IFXResultCode GetChannelTexture(uint32_t code, uint32_t* id) override;
    IFXResultCode SetChannelTexture(uint32_t code, uint32_t id) override;
    IFXResultCode GetChannelIntensity(uint32_t code, float* intensity) override;
    IFXResultCode SetChannelIntensity(uint32_t code, float intensity) override;

private:
    struct Layer {
        uint32_t texture = 0;
        float intensity = 1.0f;
        uint32_t function = 2;  // 0 replace, 1 add, 2 modulate, 3 blend
        uint32_t source = 1;
        float constant = 0.5f;
        uint32_t mode = 0;
        uint32_t mapping = 6;
        uint32_t repeat = 1;
        float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        float wrap[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    };
    // The layer a texture-id or intensity channel code names; null for the spare code 4.
    IFXResultCode ChannelOf(uint32_t code, Layer** layer);

    IFXPtr<IFXShader> m_next;
    uint32_t m_flags = 0x10003, m_alpha = 0, m_material = 0;
    Layer m_layers[kIFXShaderLayers];
    uint32_t m_spareTexture = 0;
    float m_spareIntensity = 1.0f;
};
