// A model resource (model-resource palette): compiled, progressive geometry. It owns its model
// data, the resolution controller and the update record the geometry compiler made for it, and a
// shader data object. Marking a model resource also marks the shaders its styles name.
#pragma once

#include <cstdint>
#include <memory>

#include "w3d/IFXMarkable.h"
#include "w3d/IFXModelRecords.h"

struct IFXModelData;
struct IFXModifier;
struct IFXPalette;
struct IFXStyle;

// What owns a model data: a model resource or a primitive generator.
struct IFXModelDataSource : IFXMarkable {
    using Base = IFXMarkable;
    static constexpr IFXGUID kIID = IFXMakeGUID("30A93241-0B87-11D4-8479-00A0C939B104");

    // The model data with a reference; IFX_E_NOT_INITIALIZED when there is none.
    virtual IFXResultCode GetModelData(IFXModelData** out) = 0;
    // The first modifier chained behind the source, with a reference; null when there is none.
    virtual IFXResultCode GetModifierChain(IFXModifier** out) = 0;
    virtual IFXResultCode SetModifierChain(IFXModifier* modifier) = 0;
};

struct IFXModelResource : IFXModelDataSource {
    using Base = IFXModelDataSource;
    static constexpr IFXGUID kIID = IFXMakeGUID("CA165396-B33D-11D3-94B1-00A0C9A0FBAE");

    virtual IFXResultCode GetMaxResolution(uint32_t* out) = 0;
    virtual IFXResultCode GetResolutionFactor(float* out) = 0;
    // A factor in [0, 1]; moves the controller to that share of its highest resolution.
    virtual IFXResultCode SetResolutionFactor(float factor) = 0;
    // Owned by the resource.
    virtual IFXResultCode GetResolutionController(IFXResolutionController** out) = 0;
    virtual IFXResultCode GetUpdateRecord(IFXUpdateRecord** out) = 0;
    // Holds the model data and becomes its source; takes the controller (required) and the
    // update record (may be null).
    virtual IFXResultCode SetModelData(IFXModelData* modelData, std::unique_ptr<IFXResolutionController> controller,
                                       std::unique_ptr<IFXUpdateRecord> updateRecord) = 0;
    virtual IFXResultCode GetStylePalette(IFXPalette** out) = 0;
    virtual IFXResultCode GetStyle(uint32_t id, IFXStyle** out) = 0;
    // A factor of the resource (1.0 unless set) that its declaration block carries; a negative
    // value is refused.
    virtual IFXResultCode GetResourceValue(float* out) = 0;
    virtual IFXResultCode SetResourceValue(float value) = 0;
};
