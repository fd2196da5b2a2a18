// Settings kept by name and id, as texture objects and image sources keep theirs: each property
// has a fixed size and a type (a four-byte flag or number, a byte, or a text copied with its 0).
#pragma once

#include <cstdint>

#include "w3d/IFXComponent.h"

enum IFXPropertyType : uint32_t {
    IFX_PROPERTY_FLAG = 1,
    IFX_PROPERTY_TEXT = 5,
    IFX_PROPERTY_BYTE = 6,
    IFX_PROPERTY_NUMBER = 8,
    IFX_PROPERTY_NOT_AVAILABLE = 99,
};

struct IFXPropertySet : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("DEC1B7A1-3DC7-11D3-81F4-0004AC2EDBCD");

    // IFX_E_UNKNOWN_PROPERTY for an unknown id, IFX_E_PROPERTY_SIZE for a buffer smaller than
    // the property (a text needs its length plus the terminator).
    virtual IFXResultCode GetProperty(uint32_t id, uint32_t size, void* out) = 0;
    // A non-text value must have exactly the property's size; a text takes size bytes and a 0.
    virtual IFXResultCode SetProperty(uint32_t id, uint32_t size, const void* value) = 0;
    virtual IFXResultCode GetPropertyType(uint32_t id, uint32_t* type) = 0;
    // The id of each name (0 for a name not in the table).
    virtual IFXResultCode GetPropertyIds(const char* const* names, uint32_t count, uint32_t* ids) = 0;
    virtual IFXResultCode GetPropertyIdByIndex(uint32_t index, uint32_t* id) = 0;
    // The bytes GetProperty writes: a text's length with its terminator, else the size.
    virtual IFXResultCode GetPropertySize(uint32_t id, uint32_t* size) = 0;
    virtual IFXResultCode GetPropertyCount(uint32_t* count) = 0;
};
