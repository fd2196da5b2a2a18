/*
 * Gives access by index to a fixed array of numbers, testing the index before the pointer or the
 * value and refusing 0 for the entries that must not have it.
 */
#include "w3d/CIFXShaderData.h"

IFXResultCode CIFXShaderData::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXShaderData>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXShaderData::GetValue(uint32_t index, uint32_t* value) {
    if (index >= kValueCount) return IFX_E_INVALID_RANGE;
    if (!value) return IFX_E_INVALID_POINTER;
    *value = m_values[index];
    return IFX_OK;
}

IFXResultCode CIFXShaderData::SetValue(uint32_t index, uint32_t value) {
    if (index >= kValueCount) return IFX_E_INVALID_RANGE;
    // The first three values, the fifth and the sixth name things and cannot be 0.
    if (value == 0 && (index <= 2 || index == 4 || index == 5)) return IFX_E_INVALID_POINTER;
    // A zero gets this far only for index 3 or an index above 5.
    m_values[index] = value;
    return IFX_OK;
}
