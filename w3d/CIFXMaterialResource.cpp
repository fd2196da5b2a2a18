/*
 * Stores the values of a material and checks only those that have a range. The colour setters
 * share Set, opacity and shininess share SetUnit, and the other values are stored as given.
 */
#include "w3d/CIFXMaterialResource.h"

IFXResultCode CIFXMaterialResource::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXMaterialResource>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXMaterialResource::SetAttributes(uint32_t attributes) {
    m_attributes = attributes;
    return IFX_OK;
}

IFXResultCode CIFXMaterialResource::GetTransparent(uint32_t* out) { return Get(m_transparent, out); }

IFXResultCode CIFXMaterialResource::SetTransparent(uint32_t transparent) {
    m_transparent = transparent;
    return IFX_OK;
}

IFXResultCode CIFXMaterialResource::SetExtraFactor(float factor) {
    m_extraFactor = factor;
    return IFX_OK;
}

// Alpha is left as it was, so a colour keeps the 1.0 it was built with whatever fourth value a
// caller passes.
IFXResultCode CIFXMaterialResource::Set(IFXColor& colour, float r, float g, float b) {
    colour.r = r;
    colour.g = g;
    colour.b = b;
    return IFX_OK;
}

IFXResultCode CIFXMaterialResource::SetUnit(float& value, float v) {
    // Written as the negation so that a NaN is refused too.
    if (!(v >= 0.0f && v <= 1.0f)) return IFX_E_INVALID_RANGE;
    value = v;
    return IFX_OK;
}
