// A model node: a node that draws a model resource (by id in the model-resource palette) with a
// style of that resource's style palette. The style is named, not numbered, so a model keeps its
// shading when it is given another resource: the style of that name is found, or made there from
// the old one.
#pragma once

#include <cstdint>

#include "w3d/CIFXStringBuffer.h"
#include "w3d/IFXNode.h"
#include "w3d/IFXTypes.h"

struct IFXModel : IFXNode {
    using Base = IFXNode;
    static constexpr IFXGUID kIID = IFXMakeGUID("4517C9F5-B31E-11D3-94B1-00A0C9A0FBAE");
    static constexpr uint32_t kNone = 0xFFFFFFFFu;  // no resource, or style not resolved

    virtual IFXResultCode GetShaderId(uint32_t* id) = 0;
    virtual IFXResultCode SetShaderId(uint32_t id) = 0;
    virtual IFXResultCode GetResourceId(uint32_t* id) = 0;
    virtual IFXResultCode SetResourceId(uint32_t id) = 0;
    virtual IFXResultCode GetStyleId(uint32_t* id) = 0;
    virtual IFXResultCode SetStyleId(uint32_t id) = 0;
    virtual IFXResultCode GetStyleName(CIFXStringBuffer* name) = 0;
    virtual IFXResultCode SetStyleName(const CIFXStringBuffer* name) = 0;
    // Which faces are drawn: 1 front, 2 back, 3 both.
    virtual IFXResultCode GetVisibility(uint32_t* visibility) = 0;
    virtual IFXResultCode SetVisibility(uint32_t visibility) = 0;
    virtual IFXResultCode GetBoundingSphere(IFXSphere* sphere) = 0;
};
