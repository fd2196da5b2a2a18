// The model resource component (see IFXModelResource.h).
#pragma once

#include <functional>

#include "w3d/CIFXMarkable.h"
#include "w3d/IFXModelData.h"
#include "w3d/IFXModelResource.h"
#include "w3d/IFXNode.h"
#include "w3d/IFXShaderData.h"

// Holds the model data through a counted pointer, while the data points back without counting, so
// the two do not keep each other alive. The controller and the update record are owned outright
// and change hands together in SetModelData.
class CIFXModelResource final : public CIFXMarkableImpl<IFXModelResource> {
public:
    CIFXModelResource();

    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode SetSceneGraph(IFXSceneGraph* sceneGraph) override;
    IFXResultCode Mark() override;
    void SetPriority(uint32_t priority, uint32_t recursive, uint32_t lowerOnly) override;

    IFXResultCode GetModelData(IFXModelData** out) override;
    IFXResultCode GetMaxResolution(uint32_t* out) override;
    IFXResultCode GetResolutionFactor(float* out) override;
    IFXResultCode SetResolutionFactor(float factor) override;
    IFXResultCode GetResolutionController(IFXResolutionController** out) override;
    IFXResultCode GetUpdateRecord(IFXUpdateRecord** out) override;
    IFXResultCode SetModelData(IFXModelData* modelData, std::unique_ptr<IFXResolutionController> controller,
                               std::unique_ptr<IFXUpdateRecord> updateRecord) override;
    IFXResultCode GetStylePalette(IFXPalette** out) override;
    IFXResultCode GetStyle(uint32_t id, IFXStyle** out) override;
    IFXResultCode GetModifierChain(IFXModifier** out) override;
    IFXResultCode SetModifierChain(IFXModifier* modifier) override;
    IFXResultCode GetResourceValue(float* out) override;
    IFXResultCode SetResourceValue(float value) override;

private:
    // Calls f with the shader id of every mesh of every style.
    void ForEachStyleShader(const std::function<void(uint32_t shaderId)>& f);

    // Null before SetSceneGraph; most operations on styles and resolution depend on it.
    IFXPtr<IFXModelData> m_modelData;
    IFXPtr<IFXShaderData> m_shaderData;
    // Null until SetModelData, which insists on one; GetMaxResolution and GetResolutionController
    // fail before that.
    std::unique_ptr<IFXResolutionController> m_controller;
    // May stay null even after SetModelData.
    std::unique_ptr<IFXUpdateRecord> m_updateRecord;
    // Share of the controller's maximum resolution, from 0 to 1; stored even when there is no
    // controller yet.
    float m_resolutionFactor = 1.0f;
    IFXPtr<IFXModifier> m_modifiers;
    // Kept at zero or above by SetResourceValue.
    float m_resourceValue = 1.0f;
};
