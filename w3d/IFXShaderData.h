// The shader data every model resource owns: seven 32-bit values whose meaning lies with a
// renderer; the export never reads or sets them.
#pragma once

#include <cstdint>

#include "w3d/IFXComponent.h"

struct IFXShaderData : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("A56112B2-18CD-11D4-94D6-00A0C9A0FBAE");
    static constexpr uint32_t kValueCount = 7;

    virtual IFXResultCode GetValue(uint32_t index, uint32_t* value) = 0;
    virtual IFXResultCode SetValue(uint32_t index, uint32_t value) = 0;
};
