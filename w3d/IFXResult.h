// The result codes of every operation of the Shockwave 3D writer's components. Zero is success, a
// positive value is success with a remark (the caller may go on), a negative value is a failure
// after which the caller stops and releases what it made. The writer never throws; every code the
// kit can return is declared here once.
#pragma once

#include <cstdint>

enum IFXResultCode : int32_t {
    IFX_OK = 0,
    // A palette entry of that name exists already; its id is handed back.
    IFX_W_ALREADY_EXISTS = 4,
    // Reading past the end of a data block copied nothing.
    IFX_W_END_OF_DATA = 0x02040001,
    // The block handed out was the last one of its queue.
    IFX_W_LAST_BLOCK = 0x02080007,
    // A coded value did not fit its context and follows raw.
    IFX_W_ESCAPE = 0x0208000E,
    // A block writer has no more blocks.
    IFX_W_WRITER_DONE = 0x020A0007,

    IFX_E_UNDEFINED = static_cast<int32_t>(0x80000000u),
    IFX_E_UNSUPPORTED = static_cast<int32_t>(0x80000001u),
    IFX_E_OUT_OF_MEMORY = static_cast<int32_t>(0x80000002u),
    IFX_E_FILE = static_cast<int32_t>(0x80000003u),
    IFX_E_BAD_PALETTE_NUMBER = static_cast<int32_t>(0x80000004u),
    IFX_E_INVALID_POINTER = static_cast<int32_t>(0x80000005u),
    IFX_E_INVALID_RANGE = static_cast<int32_t>(0x80000006u),
    IFX_E_ALREADY_INITIALIZED = static_cast<int32_t>(0x80000007u),
    IFX_E_NOT_INITIALIZED = static_cast<int32_t>(0x80000008u),
    // Entry 0 of a palette belongs to its owner; also a text that does not convert.
    IFX_E_CANNOT_CHANGE = static_cast<int32_t>(0x80000009u),
    IFX_E_ABORTED = static_cast<int32_t>(0x8000000Au),
    IFX_E_WRITE_FAILED = static_cast<int32_t>(0x8000000Bu),
    IFX_E_NOT_FOUND = static_cast<int32_t>(0x8000000Du),
    IFX_E_COMPONENT_NOT_FOUND = static_cast<int32_t>(0x80002000u),

    IFX_E_MATERIAL_ID_RANGE = static_cast<int32_t>(0x81070001u),
    IFX_E_MISSING_TEXCOORD = static_cast<int32_t>(0x81070002u),

    // Textures and their image sources.
    IFX_E_IMAGE_SOURCE_KIND = static_cast<int32_t>(0x8202000Au),
    IFX_E_NO_ROOM_FOR_SOURCE = static_cast<int32_t>(0x8202000Cu),
    IFX_E_NULL_TEXTURE = static_cast<int32_t>(0x8202000Du),
    IFX_E_SOURCE_INDEX = static_cast<int32_t>(0x8202000Eu),
    IFX_E_NULL_SOURCE = static_cast<int32_t>(0x8202000Fu),
    IFX_E_SOURCE_PRESENT = static_cast<int32_t>(0x82020010u),
    IFX_E_NULL_SOURCE_OUT = static_cast<int32_t>(0x82020011u),
    IFX_E_NO_SOURCE = static_cast<int32_t>(0x82020012u),
    IFX_E_NO_PIXELS = static_cast<int32_t>(0x82020013u),
    IFX_E_ZERO_IMAGE_SIZE = static_cast<int32_t>(0x82020014u),
    IFX_E_PIXEL_FORMAT = static_cast<int32_t>(0x82020015u),
    IFX_E_UNKNOWN_PROPERTY = static_cast<int32_t>(0x82020017u),
    IFX_E_PROPERTY_SIZE = static_cast<int32_t>(0x82020019u),
    IFX_E_JPEG = static_cast<int32_t>(0x8202001Cu),

    // Palette iteration.
    IFX_E_PALETTE_END = static_cast<int32_t>(0x82030001u),
    IFX_E_PALETTE_NO_RESOURCE = static_cast<int32_t>(0x82030002u),

    IFX_E_QUEUE_EMPTY = static_cast<int32_t>(0x82080008u),

    // User property texts.
    IFX_E_PROPERTY_KEY_NOT_FOUND = static_cast<int32_t>(0x820BA001u),
    IFX_E_PROPERTY_VALUE_MISSING = static_cast<int32_t>(0x820BA002u),
    IFX_E_PROPERTY_INDEX = static_cast<int32_t>(0x820BA003u),
    IFX_E_PROPERTY_NO_EQUALS = static_cast<int32_t>(0x820BA004u),
};

constexpr bool IFXSUCCESS(IFXResultCode rc) { return rc >= 0; }
constexpr bool IFXFAILURE(IFXResultCode rc) { return rc < 0; }
