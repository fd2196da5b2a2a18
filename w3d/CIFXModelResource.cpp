/*
 * Ties a model data object to the scene graph and to its resolution controls. SetSceneGraph must
 * come first: it stores the graph used for marking and creates fresh model data, which
 * SetModelData may later replace along with a controller and an update record. Style requests are
 * passed on to the model data. Marking and recursive priorities go down through ForEachStyleShader
 * to the shaders that the styles name for the meshes.
 */
#include "w3d/CIFXModelResource.h"

#include "w3d/IFXClassIds.h"
#include "w3d/IFXPalette.h"
#include "w3d/IFXSceneGraph.h"
#include "w3d/IFXStyle.h"

CIFXModelResource::CIFXModelResource() { IFXCreate(CLSID_CIFXShaderData, m_shaderData); }

IFXResultCode CIFXModelResource::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXModelResource>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

// Makes the new model data point back to this resource. Until this or SetModelData has succeeded,
// calls that need model data answer IFX_E_NOT_INITIALIZED.
IFXResultCode CIFXModelResource::SetSceneGraph(IFXSceneGraph* sceneGraph) {
    m_mark.sceneGraph = sceneGraph;
    m_modelData = nullptr;
    const IFXResultCode rc = IFXCreate(CLSID_CIFXModelData, m_modelData);
    if (IFXFAILURE(rc)) return rc;
    return m_modelData->SetSource(this);
}

// Two styles over three meshes give up to six calls, and a shader used more than once is passed
// each time, so f must tolerate repeats. Styles or shader ids that cannot be read are skipped.
// Without meshes f is not called.
void CIFXModelResource::ForEachStyleShader(const std::function<void(uint32_t)>& f) {
    if (!m_modelData) return;
    IFXPtr<IFXPalette> styles;
    IFXMeshList* meshes = nullptr;
    if (IFXFAILURE(m_modelData->GetStylePalette(styles.Receive()))) return;
    m_modelData->GetMeshGroup(&meshes);
    const uint32_t meshCount = meshes ? meshes->GetMeshCount() : 0;
    uint32_t id = 0;
    for (IFXResultCode walk = styles->First(&id); IFXSUCCESS(walk); walk = styles->Next(&id)) {
        IFXPtr<IFXStyle> style;
        if (IFXFAILURE(IFXGetResourceAs(styles.Get(), id, style))) continue;
        for (uint32_t mesh = 0; mesh < meshCount; ++mesh) {
            uint32_t shader = 0;
            if (IFXSUCCESS(style->GetShaderId(mesh, &shader))) f(shader);
        }
    }
}

// A failure to mark the resource itself stops here. A failing shader does not keep the others from
// being marked, and the last such failure is returned.
IFXResultCode CIFXModelResource::Mark() {
    IFXResultCode rc = m_mark.Mark();
    if (IFXFAILURE(rc)) return rc;
    ForEachStyleShader([&](uint32_t shader) {
        const IFXResultCode marked = IFXMarkPaletteEntry(m_mark.sceneGraph, IFX_PALETTE_SHADER, shader);
        if (IFXFAILURE(marked)) rc = marked;
    });
    return rc;
}

// Unlike CIFXModel, which always asks its resource to lower only, this passes the caller's
// lowerOnly on to the shaders.
void CIFXModelResource::SetPriority(uint32_t priority, uint32_t recursive, uint32_t lowerOnly) {
    m_mark.SetPriority(priority, lowerOnly);
    if (recursive != 1 || !m_mark.sceneGraph) return;
    ForEachStyleShader([&](uint32_t shader) {
        IFXSetPaletteEntryPriority(m_mark.sceneGraph, IFX_PALETTE_SHADER, shader, priority, 1, lowerOnly);
    });
}

IFXResultCode CIFXModelResource::GetModelData(IFXModelData** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (!m_modelData) return IFX_E_NOT_INITIALIZED;
    *out = m_modelData.Get();
    (*out)->AddRef();
    return IFX_OK;
}

IFXResultCode CIFXModelResource::GetMaxResolution(uint32_t* out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (!m_controller) return IFX_E_NOT_INITIALIZED;
    *out = m_controller->GetMaxResolution();
    return IFX_OK;
}

IFXResultCode CIFXModelResource::GetResolutionFactor(float* out) {
    if (!out) return IFX_E_INVALID_POINTER;
    *out = m_resolutionFactor;
    return IFX_OK;
}

IFXResultCode CIFXModelResource::SetResolutionFactor(float factor) {
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(factor >= 0.0f && factor <= 1.0f)) return IFX_E_INVALID_RANGE;
    if (!m_modelData) return IFX_E_NOT_INITIALIZED;
    m_resolutionFactor = factor;
    if (m_controller) {
        // The cast truncates: with a maximum of 25, factor 0.5 gives 12.5 and so 12. Moving on to
        // 0.51 gives 12.75, again 12, so neither the controller nor the change flags are touched.
        const auto target = static_cast<uint32_t>(factor * static_cast<float>(m_controller->GetMaxResolution()));
        if (target != m_controller->GetResolution()) {
            m_modelData->AddChangeFlags(0x20);
            m_controller->SetResolution(target);
        }
    }
    return IFX_OK;
}

// The controller stays owned by the resource, so the pointer is good only until SetModelData
// replaces it.
IFXResultCode CIFXModelResource::GetResolutionController(IFXResolutionController** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (!m_controller) return IFX_E_NOT_INITIALIZED;
    *out = m_controller.get();
    return IFX_OK;
}

IFXResultCode CIFXModelResource::GetUpdateRecord(IFXUpdateRecord** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (!m_updateRecord) return IFX_E_NOT_INITIALIZED;
    *out = m_updateRecord.get();
    return IFX_OK;
}

// Both required arguments are checked before anything is changed. The update record may be null,
// in which case GetUpdateRecord answers IFX_E_NOT_INITIALIZED. Marking the bounds dirty makes the
// data compute its sphere anew if its automatic bounds are on.
IFXResultCode CIFXModelResource::SetModelData(IFXModelData* modelData,
                                              std::unique_ptr<IFXResolutionController> controller,
                                              std::unique_ptr<IFXUpdateRecord> updateRecord) {
    if (!modelData || !controller) return IFX_E_INVALID_POINTER;
    m_modelData.Reset(modelData);
    modelData->SetSource(this);
    m_controller = std::move(controller);
    m_updateRecord = std::move(updateRecord);
    modelData->MarkBoundsDirty();
    return IFX_OK;
}

IFXResultCode CIFXModelResource::GetStylePalette(IFXPalette** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (!m_modelData) return IFX_E_NOT_INITIALIZED;
    return m_modelData->GetStylePalette(out);
}

// Clears out when there is no model data, while GetModelData and GetStylePalette leave it
// untouched in that case.
IFXResultCode CIFXModelResource::GetStyle(uint32_t id, IFXStyle** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (!m_modelData) {
        *out = nullptr;
        return IFX_E_NOT_INITIALIZED;
    }
    return m_modelData->GetStyle(id, out);
}

// Having no modifiers is a success with a null result, so callers must test the pointer as well as
// the code. A chain that is returned carries a reference for the caller.
IFXResultCode CIFXModelResource::GetModifierChain(IFXModifier** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    *out = m_modifiers.Get();
    if (*out) (*out)->AddRef();
    return IFX_OK;
}

IFXResultCode CIFXModelResource::SetModifierChain(IFXModifier* modifier) {
    m_modifiers.Reset(modifier);
    return IFX_OK;
}

IFXResultCode CIFXModelResource::GetResourceValue(float* out) {
    if (!out) return IFX_E_INVALID_POINTER;
    *out = m_resourceValue;
    return IFX_OK;
}

// Refuses negative values and NaN but sets no upper limit.
IFXResultCode CIFXModelResource::SetResourceValue(float value) {
    if (!(value >= 0.0f)) return IFX_E_INVALID_RANGE;
    m_resourceValue = value;
    return IFX_OK;
}
