// The language tools component (see IFXLanguageTools.h). The file's texts are UTF-8 on every
// system this writer runs on, so the system language is one fixed identifier (0x0409) and texts
// read back convert unchanged.
#pragma once

#include "w3d/IFXLanguageTools.h"

class CIFXMoaLanguageTools final : public CIFXComponentImpl<IFXLanguageTools> {
public:
    static constexpr uint16_t kSystemLanguage = 0x0409;

    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Initialize(IFXCoreServices* coreServices) override;
    IFXResultCode GetLanguage(W3dLanguageRecord* out) override;
    IFXResultCode GetTargetLanguage(W3dLanguageRecord* out) override;
    IFXResultCode SetTargetLanguage(const W3dLanguageRecord* record) override;
    IFXResultCode ConvertText(const CIFXStringBuffer* source, CIFXStringBuffer* destination) override;

    // The factory: the language tools whatever interface is asked for.
    static IFXResultCode Create(const IFXGUID& iid, void** out);

private:
    W3dLanguageRecord m_system;
    W3dLanguageRecord m_target{0, 932};
};
