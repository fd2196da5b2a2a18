/*
 * Provides the language queries of the file writer through one small object with two language
 * records. The factory makes the object, Initialize only checks its argument, and the getters copy
 * records out to the caller. The target record is kept between calls and changes only through
 * SetTargetLanguage, while the system record is filled again from a constant on each query.
 */
#include "w3d/CIFXLanguageTools.h"

#include <new>

IFXResultCode CIFXMoaLanguageTools::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXLanguageTools>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXMoaLanguageTools::Create(const IFXGUID&, void** out) {
    // The requested identifier has no influence: the object is made for the language tools
    // interface whatever the caller passes.
    return IFXMakeComponent<CIFXMoaLanguageTools>(IFXLanguageTools::kIID, out);
}

IFXResultCode CIFXMoaLanguageTools::Initialize(IFXCoreServices* coreServices) {
    return coreServices ? IFX_OK : IFX_E_INVALID_POINTER;
}

IFXResultCode CIFXMoaLanguageTools::GetLanguage(W3dLanguageRecord* out) {
    if (!out) return IFX_E_INVALID_POINTER;
    m_system = {0, kSystemLanguage};
    *out = m_system;
    return IFX_OK;
}

IFXResultCode CIFXMoaLanguageTools::GetTargetLanguage(W3dLanguageRecord* out) {
    if (!out) return IFX_E_INVALID_POINTER;
    *out = m_target;
    return IFX_OK;
}

IFXResultCode CIFXMoaLanguageTools::SetTargetLanguage(const W3dLanguageRecord* record) {
    if (!record) return IFX_E_INVALID_POINTER;
    m_target = *record;
    return IFX_OK;
}

IFXResultCode CIFXMoaLanguageTools::ConvertText(const CIFXStringBuffer* source, CIFXStringBuffer* destination) {
    if (!source || !destination) return IFX_E_INVALID_POINTER;
    // No code page is applied, neither the system nor the target one; the destination simply takes
    // the source's text.
    return destination->Assign(source);
}
