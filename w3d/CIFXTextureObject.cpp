/*
 * Represents a texture as a table of settings plus a single slot for an image source.
 * SetImageSource fills the slot only while it is empty, so replacing a source takes
 * ReleaseImageSources first. The maximum and current counts answered here are what the texture
 * manager compares before it makes a new source.
 */
#include "w3d/CIFXTextureObject.h"

namespace {

// The settings a renderer reads (sizes, filter and mipmap modes); the export only stores them.
constexpr IFXPropertyDescriptor kTextureProperties[] = {
    {"width", 1, 4, IFX_PROPERTY_NUMBER, 0},           {"height", 2, 4, IFX_PROPERTY_NUMBER, 0},
    {"animated", 3, 4, IFX_PROPERTY_FLAG, 0},          {"format", 4, 4, IFX_PROPERTY_NUMBER, 4},
    {"magmode", 5, 4, IFX_PROPERTY_NUMBER, 1},         {"minmode", 6, 4, IFX_PROPERTY_NUMBER, 1},
    {"mipmode", 7, 4, IFX_PROPERTY_NUMBER, 1},         {"moasource", 8, 1, IFX_PROPERTY_BYTE, 1},
    {"memberID", 9, 16, IFX_PROPERTY_TEXT, 0},         {"renderformat", 10, 1, IFX_PROPERTY_BYTE, 0},
    {"keepDecompressed", 11, 4, IFX_PROPERTY_FLAG, 0},
};

}  // namespace

CIFXTextureObject::CIFXTextureObject() : CIFXPropertiesImpl(kTextureProperties) { m_mark.priority = 1024; }

IFXResultCode CIFXTextureObject::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXTextureObject>(this, iid, out)) return IFX_OK;
    // The alternate id leads to the same interface as the main one.
    if (iid == IFXTextureObject::kIIDAlt) return IFXGrant<IFXTextureObject>(this, out);
    // Interfaces of a renderer, reduced here to the base operations.
    if (iid == IID_IFXTextureBase || iid == IID_IFXTextureRenderer)
        return IFXGrant<IFXComponent>(static_cast<IFXTextureObject*>(this), out);
    if (IFXAnswer<IFXMarkable>(this, iid, out)) return IFX_OK;
    if (IFXAnswer<IFXPropertySet>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

// Gives up only the texture's own hold on the source; one that is still referenced elsewhere lives
// on.
IFXResultCode CIFXTextureObject::ReleaseImageSources() {
    m_source = nullptr;
    return IFX_OK;
}

IFXResultCode CIFXTextureObject::GetMaxImageSources(uint32_t* count) {
    if (!count) return IFX_E_INVALID_POINTER;
    *count = 1;
    return IFX_OK;
}

IFXResultCode CIFXTextureObject::GetImageSourceCount(uint32_t* count) {
    if (!count) return IFX_E_INVALID_POINTER;
    *count = m_source ? 1 : 0;
    return IFX_OK;
}

IFXResultCode CIFXTextureObject::SetImageSource(uint32_t index, IFXTextureImage* source) {
    if (index != 0) return IFX_E_SOURCE_INDEX;
    if (!source) return IFX_E_NULL_SOURCE;
    if (m_source) return IFX_E_SOURCE_PRESENT;
    m_source.Reset(source);
    return IFX_OK;
}

// The caller receives a reference of its own and has to release it. On failure *out is not
// written, so it must not be read then.
IFXResultCode CIFXTextureObject::GetImageSource(uint32_t index, IFXTextureImage** out) {
    if (index != 0) return IFX_E_SOURCE_INDEX;
    if (!out) return IFX_E_NULL_SOURCE_OUT;
    if (!m_source) return IFX_E_NO_SOURCE;
    *out = m_source.Get();
    (*out)->AddRef();
    return IFX_OK;
}

// Unlike GetImageSource this adds no reference, so the caller must not release the result.
IFXResultCode CIFXTextureObject::GetSceneGraph(IFXSceneGraph** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    *out = m_mark.sceneGraph;
    return IFX_OK;
}
