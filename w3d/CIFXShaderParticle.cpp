/*
 * Answers interface queries for a shader and keeps its next shader and its flags word, neither of
 * which influences anything else here.
 */
#include "w3d/CIFXShaderParticle.h"

#include "w3d/CIFXSceneGraph.h"

IFXResultCode CIFXShaderParticle::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    // Its own interface starts with the scene graph slot, as the markable one does.
    if (IFXAnswer<IFXShader>(this, iid, out)) return IFX_OK;
    if (iid == IID_IFXShaderParticle) return IFXGrant<IFXShader>(this, out);
    return IFXRefuse(out);
}

IFXResultCode CIFXShaderParticle::GetNextShader(IFXShader** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    *out = m_next.Get();
    // The caller must release the reference added here; having no next shader also counts as
    // success.
    if (*out) (*out)->AddRef();
    return IFX_OK;
}

IFXResultCode CIFXShaderParticle::SetNextShader(IFXShader* next) {
    m_next.Reset(next);
    return IFX_OK;
}

IFXResultCode CIFXShaderParticle::SetFlags(uint32_t flags) {
    m_flags = flags;
    return IFX_OK;
}
