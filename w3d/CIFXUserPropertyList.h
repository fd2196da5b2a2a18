// The user property list (see IFXUserPropertyList.h).
#pragma once

#include <vector>

#include "w3d/IFXUserPropertyList.h"

class CIFXUserPropertyList final : public CIFXComponentImpl<IFXUserPropertyList> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode SetText(const CIFXStringBuffer* text) override;
    IFXResultCode GetText(CIFXStringBuffer* text) override;
    IFXResultCode FindValue(const CIFXStringBuffer* key, CIFXStringBuffer* value) override;
    IFXResultCode Parse() override;
    IFXResultCode GetCount(uint32_t* count) override;
    IFXResultCode GetKey(uint32_t index, CIFXStringBuffer* key) override;
    IFXResultCode GetValue(uint32_t index, CIFXStringBuffer* value) override;

private:
    // The raw text, which FindValue searches directly.
    CIFXStringBuffer m_text;
    // Filled by Parse in step with m_values, so that one index names a key and its value. Equal
    // lengths matter because GetCount reports the size of m_keys alone, yet callers use that count
    // for both lists.
    std::vector<CIFXStringBuffer> m_keys;
    std::vector<CIFXStringBuffer> m_values;
};
