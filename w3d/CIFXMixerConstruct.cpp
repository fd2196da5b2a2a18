/*
 * Answers interface requests for the mixer as an IFXMarkable and refuses others.
 */
#include "w3d/CIFXMixerConstruct.h"

IFXResultCode CIFXMixerConstruct::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXMarkable>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}
