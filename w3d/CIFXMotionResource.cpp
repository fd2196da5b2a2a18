#include "w3d/CIFXMotionResource.h"

IFXResultCode CIFXMotionResource::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXMotionResource>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXMotionResource::SetName(const CIFXStringBuffer* name) {
    if (!name) return IFX_E_INVALID_POINTER;
    return m_name.Assign(name);
}

IFXResultCode CIFXMotionResource::GetName(CIFXStringBuffer* name) {
    if (!name) return IFX_E_INVALID_POINTER;
    return name->Assign(&m_name);
}
