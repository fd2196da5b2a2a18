// The style component (see IFXStyle.h).
#pragma once

#include <vector>

#include "w3d/IFXStyle.h"

class CIFXStyle final : public CIFXComponentImpl<IFXStyle> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Allocate(uint32_t count, IFXSceneGraph* sceneGraph) override;
    IFXResultCode GetShaderId(uint32_t index, uint32_t* id) override;
    IFXResultCode GetShaderName(uint32_t index, CIFXStringBuffer* name) override;
    IFXResultCode GetShaderNameBuffer(uint32_t index, uint32_t* length, char* buffer, uint32_t capacity) override;
    IFXResultCode SetShaderId(uint32_t index, uint32_t id) override;
    uint32_t GetCount() override { return static_cast<uint32_t>(m_shaders.size()); }

private:
    // The graph has to outlive the name lookups made through this style, as nothing here keeps it
    // alive.
    IFXSceneGraph* m_sceneGraph = nullptr;  // not counted
    // One shader id per slot, 0 until SetShaderId fills it; the length of this list is the bound
    // for each index check.
    std::vector<uint32_t> m_shaders;
};
