/*
 * Creates a model data object on construction, links it back to the generator and hands it out
 * with a counted reference, while options, modifier chain and settings are plain stored values.
 * Each interface the generator answers is listed in QueryInterface.
 */
#include "w3d/CIFXPlaneGenerator.h"

#include "w3d/IFXClassIds.h"

CIFXPlaneGenerator::CIFXPlaneGenerator() {
    // A constructor cannot return a code, so a failed creation just leaves m_modelData null and
    // GetModelData reports it later.
    if (IFXSUCCESS(IFXCreate(CLSID_CIFXModelData, m_modelData))) m_modelData->SetSource(this);
}

IFXResultCode CIFXPlaneGenerator::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXModelDataSource>(this, iid, out)) return IFX_OK;
    if (iid == IID_IFXPlaneGenerator) return IFXGrant<IFXPlaneGenerator>(this, out);
    if (IFXAnswer<IFXGeneratorOptions>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXPlaneGenerator::GetModelData(IFXModelData** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (!m_modelData) return IFX_E_NOT_INITIALIZED;
    *out = m_modelData.Get();
    (*out)->AddRef();
    return IFX_OK;
}

IFXResultCode CIFXPlaneGenerator::SetOptions(uint32_t options) {
    m_options = options;
    return IFX_OK;
}

IFXResultCode CIFXPlaneGenerator::GetModifierChain(IFXModifier** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    *out = m_modifiers.Get();
    // Having no chain is a valid state: the caller gets success and a null pointer, so it must
    // test the pointer too.
    if (*out) (*out)->AddRef();
    return IFX_OK;
}

IFXResultCode CIFXPlaneGenerator::SetModifierChain(IFXModifier* modifier) {
    m_modifiers.Reset(modifier);
    return IFX_OK;
}

IFXResultCode CIFXPlaneGenerator::GetRecord(W3dPlaneGeneratorSettings* out) {
    if (!out) return IFX_E_INVALID_POINTER;
    *out = m_settings;
    return IFX_OK;
}
