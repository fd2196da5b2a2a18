// A motion resource (motion palette): the key frames of an animation, carrying a name of its own.
// The export writes none; the scene graph's default entry is one named "DefaultMotion".
#pragma once

#include "w3d/CIFXStringBuffer.h"
#include "w3d/IFXMarkable.h"

struct IFXMotionResource : IFXMarkable {
    using Base = IFXMarkable;
    static constexpr IFXGUID kIID = IFXMakeGUID("5CC4FF83-1794-11D4-8ED6-009027A6D7B4");

    virtual IFXResultCode SetName(const CIFXStringBuffer* name) = 0;
    virtual IFXResultCode GetName(CIFXStringBuffer* name) = 0;
};
