// A style: for each mesh of a model resource, the id of the shader (shader palette) that draws
// it. Styles live in the style palette of the resource's model data.
#pragma once

#include <cstdint>

#include "w3d/CIFXStringBuffer.h"
#include "w3d/IFXComponent.h"

struct IFXSceneGraph;

struct IFXStyle : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("1A588CF2-D2C3-11D3-A106-00A0C9A0F93B");

    // Resizes to count ids, keeping the ids both sizes have and filling new ones with 0.
    virtual IFXResultCode Allocate(uint32_t count, IFXSceneGraph* sceneGraph) = 0;
    virtual IFXResultCode GetShaderId(uint32_t index, uint32_t* id) = 0;
    virtual IFXResultCode GetShaderName(uint32_t index, CIFXStringBuffer* name) = 0;
    virtual IFXResultCode GetShaderNameBuffer(uint32_t index, uint32_t* length, char* buffer, uint32_t capacity) = 0;
    virtual IFXResultCode SetShaderId(uint32_t index, uint32_t id) = 0;
    virtual uint32_t GetCount() = 0;
};
