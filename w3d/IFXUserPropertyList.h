// The user properties every node carries: a text of "key=value;" pairs, written as it stands into
// the node blocks (a single blank for a node nobody set), which Parse splits into keys and values.
#pragma once

#include <cstdint>

#include "w3d/CIFXStringBuffer.h"
#include "w3d/IFXComponent.h"

struct IFXUserPropertyList : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("35F48D82-16B8-11D4-8ED6-009027A6D7B4");

    virtual IFXResultCode SetText(const CIFXStringBuffer* text) = 0;
    virtual IFXResultCode GetText(CIFXStringBuffer* text) = 0;
    virtual IFXResultCode FindValue(const CIFXStringBuffer* key, CIFXStringBuffer* value) = 0;
    virtual IFXResultCode Parse() = 0;
    virtual IFXResultCode GetCount(uint32_t* count) = 0;
    virtual IFXResultCode GetKey(uint32_t index, CIFXStringBuffer* key) = 0;
    virtual IFXResultCode GetValue(uint32_t index, CIFXStringBuffer* value) = 0;
};
