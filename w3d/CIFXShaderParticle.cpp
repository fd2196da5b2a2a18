#include "w3d/CIFXShaderParticle.h"

#include "w3d/CIFXSceneGraph.h"

IFXResultCode CIFXShaderParticle::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    // Its own interface starts with the scene graph slot, as the markable one does.
    if (IFXAnswer<IFXMarkable>(this, iid, out)) return IFX_OK;
    if (iid == IID_IFXShaderParticle) return IFXGrant<IFXMarkable>(this, out);
    return IFXRefuse(out);
}
