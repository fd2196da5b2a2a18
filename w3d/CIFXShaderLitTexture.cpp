/*
 * Stores a material id and the settings of each texture layer, and carries marking and priority on
 * to the palette entries they name. Settings are reached by layer number, or by a channel code
 * that ChannelOf turns into one of the first five layers or into the spare fields. Setting a
 * channel's texture can also change how layers combine, so settings meant to differ must be made
 * after it. Ids are stored without a lookup, and 0 stands for no entry.
 */
#include "w3d/CIFXShaderLitTexture.h"

#include <algorithm>

#include "w3d/IFXSceneGraph.h"

namespace {

// Texture mode to the mapping of texture coordinates it selects.
constexpr uint32_t kMapping[7] = {6, 0, 2, 1, 3, 4, 5};

}  // namespace

IFXResultCode CIFXShaderLitTexture::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXShaderLitTexture>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

// A failure of m_mark ends the call at once. After that the material goes first and the layers
// follow in order; once one fails, the later ones are skipped and its code is returned.
IFXResultCode CIFXShaderLitTexture::Mark() {
    IFXResultCode rc = m_mark.Mark();
    if (IFXFAILURE(rc)) return rc;
    if (m_material != 0) rc = IFXMarkPaletteEntry(m_mark.sceneGraph, IFX_PALETTE_MATERIAL, m_material);
    for (const Layer& layer : m_layers)
        if (IFXSUCCESS(rc) && layer.texture != 0)
            rc = IFXMarkPaletteEntry(m_mark.sceneGraph, IFX_PALETTE_TEXTURE, layer.texture);
    return rc;
}

// The largest priority that can be multiplied by 4 is 0x3FFFFFFF, giving 0xFFFFFFFC. The next one,
// 0x40000000, would wrap to 0 and is given 0xFFFFFFFF instead.
void CIFXShaderLitTexture::SetPriority(uint32_t priority, uint32_t recursive, uint32_t lowerOnly) {
    m_mark.SetPriority(priority, lowerOnly);
    // Without a scene graph there are no palettes to look in, so only the shader's own priority
    // changes.
    if (!m_mark.sceneGraph) return;
    if (m_material != 0)
        IFXSetPaletteEntryPriority(m_mark.sceneGraph, IFX_PALETTE_MATERIAL, m_material, priority, recursive, lowerOnly);
    // Textures come after the geometry they cover; held at the top rather than wrapped.
    const uint32_t texturePriority = priority > 0x3FFFFFFFu ? 0xFFFFFFFFu : priority * 4;
    for (const Layer& layer : m_layers)
        if (layer.texture != 0)
            IFXSetPaletteEntryPriority(m_mark.sceneGraph, IFX_PALETTE_TEXTURE, layer.texture, texturePriority,
                                       recursive, lowerOnly);
}

IFXResultCode CIFXShaderLitTexture::GetNextShader(IFXShader** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    *out = m_next.Get();
    // The reference added here belongs to the caller, who must release it. A null result with
    // IFX_OK means that no shader follows.
    if (*out) (*out)->AddRef();
    return IFX_OK;
}

IFXResultCode CIFXShaderLitTexture::SetNextShader(IFXShader* next) {
    m_next.Reset(next);
    return IFX_OK;
}

IFXResultCode CIFXShaderLitTexture::SetFlags(uint32_t flags) {
    m_flags = flags;
    return IFX_OK;
}

IFXResultCode CIFXShaderLitTexture::SetAlphaMask(uint32_t mask) {
    m_alpha = mask;
    return IFX_OK;
}

IFXResultCode CIFXShaderLitTexture::SetMaterialId(uint32_t id) {
    m_material = id;
    return IFX_OK;
}

// For the two matrices the caller receives a pointer into the layer itself, not a copy: it shows
// later changes and must not be used after the shader is gone.
#define W3D_LAYER_GET(Name, Type, member)                                 \
    IFXResultCode CIFXShaderLitTexture::Name(uint32_t layer, Type* out) { \
        if (layer >= kIFXShaderLayers) return IFX_E_INVALID_RANGE;        \
        if (!out) return IFX_E_INVALID_POINTER;                           \
        *out = m_layers[layer].member;                                    \
        return IFX_OK;                                                    \
    }
// Only the layer number is checked; the value is stored as given. The mode and matrix setters are
// written out below because they do more than one plain assignment.
#define W3D_LAYER_SET(Name, Type, member)                                  \
    IFXResultCode CIFXShaderLitTexture::Name(uint32_t layer, Type value) { \
        if (layer >= kIFXShaderLayers) return IFX_E_INVALID_RANGE;         \
        m_layers[layer].member = value;                                    \
        return IFX_OK;                                                     \
    }
W3D_LAYER_GET(GetTextureId, uint32_t, texture)
W3D_LAYER_SET(SetTextureId, uint32_t, texture)
W3D_LAYER_GET(GetIntensity, float, intensity)
W3D_LAYER_SET(SetIntensity, float, intensity)
W3D_LAYER_GET(GetTextureFunction, uint32_t, function)
W3D_LAYER_SET(SetTextureFunction, uint32_t, function)
W3D_LAYER_GET(GetBlendSource, uint32_t, source)
W3D_LAYER_SET(SetBlendSource, uint32_t, source)
W3D_LAYER_GET(GetBlendConstant, float, constant)
W3D_LAYER_SET(SetBlendConstant, float, constant)
W3D_LAYER_GET(GetTextureMode, uint32_t, mode)
W3D_LAYER_GET(GetMappingMode, uint32_t, mapping)
W3D_LAYER_GET(GetRepeat, uint32_t, repeat)
W3D_LAYER_SET(SetRepeat, uint32_t, repeat)
W3D_LAYER_GET(GetTextureTransform, const float*, transform)
W3D_LAYER_GET(GetWrapTransform, const float*, wrap)
#undef W3D_LAYER_GET
#undef W3D_LAYER_SET

IFXResultCode CIFXShaderLitTexture::SetTextureMode(uint32_t layer, uint32_t mode) {
    if (layer >= kIFXShaderLayers) return IFX_E_INVALID_RANGE;
    m_layers[layer].mode = mode;
    if (mode >= std::size(kMapping)) return IFX_E_INVALID_RANGE;
    // The mapping follows from the mode: mode 0 gives mapping 6, the pair a new layer starts with,
    // and mode 5 gives mapping 4.
    m_layers[layer].mapping = kMapping[mode];
    return IFX_OK;
}

// The matrix is copied, so the caller's array need not outlive the call, but it must hold 16
// floats.
IFXResultCode CIFXShaderLitTexture::SetTextureTransform(uint32_t layer, const float* matrix16) {
    if (layer >= kIFXShaderLayers) return IFX_E_INVALID_RANGE;
    if (!matrix16) return IFX_E_INVALID_POINTER;
    std::copy_n(matrix16, 16, m_layers[layer].transform);
    return IFX_OK;
}

IFXResultCode CIFXShaderLitTexture::SetWrapTransform(uint32_t layer, const float* matrix16) {
    if (layer >= kIFXShaderLayers) return IFX_E_INVALID_RANGE;
    if (!matrix16) return IFX_E_INVALID_POINTER;
    std::copy_n(matrix16, 16, m_layers[layer].wrap);
    return IFX_OK;
}

// A code must match as a whole: 0x20020 gives layer 1, while 0x20000 or 0x20 alone is refused.
// Since success can come with a null layer, callers test the result code first and the pointer
// second. On failure *layer is left as it was.
IFXResultCode CIFXShaderLitTexture::ChannelOf(uint32_t code, Layer** layer) {
    switch (code) {
        case 4:
            *layer = nullptr;
            return IFX_OK;
        case 0x10002:
            *layer = &m_layers[0];
            return IFX_OK;
        case 0x20020:
            *layer = &m_layers[1];
            return IFX_OK;
        case 0x40040:
            *layer = &m_layers[2];
            return IFX_OK;
        case 0x80010:
            *layer = &m_layers[3];
            return IFX_OK;
        case 0x100080:
            *layer = &m_layers[4];
            return IFX_OK;
        default:
            return IFX_E_INVALID_RANGE;
    }
}

IFXResultCode CIFXShaderLitTexture::GetChannelTexture(uint32_t code, uint32_t* id) {
    if (!id) return IFX_E_INVALID_POINTER;
    Layer* layer = nullptr;
    const IFXResultCode rc = ChannelOf(code, &layer);
    // An unknown code leaves *id untouched.
    if (IFXSUCCESS(rc)) *id = layer ? layer->texture : m_spareTexture;
    return rc;
}

IFXResultCode CIFXShaderLitTexture::SetChannelTexture(uint32_t code, uint32_t id) {
    Layer* layer = nullptr;
    const IFXResultCode rc = ChannelOf(code, &layer);
    if (IFXFAILURE(rc)) return rc;
    // The spare id belongs to no layer, so there is nothing to combine.
    if (!layer) {
        m_spareTexture = id;
        return IFX_OK;
    }
    // An id of 0 is stored too, and the settings below are then applied just the same.
    layer->texture = id;
    // Each channel stands for a way of combining its layer with the ones below.
    switch (code) {
        case 0x20020:
            // Layer 1 modulates, with mode 5 and so mapping 4, over a layer 0 set to replace.
            SetTextureFunction(1, 2), SetTextureMode(1, 5), SetTextureFunction(0, 0);
            break;
        case 0x40040:
            // Layer 2 blends with a constant of one half; mode 4 gives mapping 3. Layer 0 keeps
            // its function.
            SetTextureFunction(2, 3), SetBlendSource(2, 1), SetBlendConstant(2, 0.5f), SetTextureMode(2, 4);
            break;
        case 0x80010:
            SetTextureFunction(3, 2), SetTextureMode(3, 0);
            break;
        case 0x100080:
            // Layer 4 is added, with mode 6 and so mapping 5, over a layer 0 set to replace.
            SetTextureFunction(4, 1), SetTextureMode(4, 6), SetTextureFunction(0, 0);
            break;
        // Code 0x10002 ends here: layer 0 gets its texture and keeps its other settings.
        default:
            break;
    }
    return IFX_OK;
}

IFXResultCode CIFXShaderLitTexture::GetChannelIntensity(uint32_t code, float* intensity) {
    if (!intensity) return IFX_E_INVALID_POINTER;
    Layer* layer = nullptr;
    const IFXResultCode rc = ChannelOf(code, &layer);
    if (IFXSUCCESS(rc)) *intensity = layer ? layer->intensity : m_spareIntensity;
    return rc;
}

IFXResultCode CIFXShaderLitTexture::SetChannelIntensity(uint32_t code, float intensity) {
    Layer* layer = nullptr;
    const IFXResultCode rc = ChannelOf(code, &layer);
    // Both branches name a variable, so one assignment serves the layer and the spare field.
    // Unlike the texture setter, this changes no combining settings.
    if (IFXSUCCESS(rc)) (layer ? layer->intensity : m_spareIntensity) = intensity;
    return rc;
}
