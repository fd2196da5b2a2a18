// The shader data component (see IFXShaderData.h).
#pragma once

#include "w3d/IFXShaderData.h"

// Keeps its values inline. All start at 0, even those that SetValue will not let a caller set to
// 0.
class CIFXShaderData final : public CIFXComponentImpl<IFXShaderData> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode GetValue(uint32_t index, uint32_t* value) override;
    IFXResultCode SetValue(uint32_t index, uint32_t value) override;

private:
    uint32_t m_values[kValueCount] = {};
};
