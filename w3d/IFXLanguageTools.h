// The language tools the core services keep for the language block of the file: they tell the
// language of the texts the file carries, and convert texts read back from a file between that
// language and a target language.
#pragma once

#include <cstdint>

#include "w3d/CIFXStringBuffer.h"
#include "w3d/IFXComponent.h"

struct IFXCoreServices;

struct W3dLanguageRecord {
    uint8_t kind = 0;  // 0 the system language
    uint16_t value = 0;
};

struct IFXLanguageTools : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("30455731-3E3D-4435-9D18-33132C3B827F");

    virtual IFXResultCode Initialize(IFXCoreServices* coreServices) = 0;
    // The system's language: kind 0 and its 16-bit language identifier.
    virtual IFXResultCode GetLanguage(W3dLanguageRecord* out) = 0;
    virtual IFXResultCode GetTargetLanguage(W3dLanguageRecord* out) = 0;
    virtual IFXResultCode SetTargetLanguage(const W3dLanguageRecord* record) = 0;
    // Puts the source text, converted to the target language, into the destination.
    virtual IFXResultCode ConvertText(const CIFXStringBuffer* source, CIFXStringBuffer* destination) = 0;
};
