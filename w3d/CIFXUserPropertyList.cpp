/*
 * Keeps a text of "key=value;" pairs and offers two ways to read it. FindValue searches the raw
 * text on each call and needs no preparation, while GetCount, GetKey and GetValue read the two
 * lists that Parse builds. SetText leaves those lists alone, so they describe the text as it was
 * at the last Parse.
 */
#include "w3d/CIFXUserPropertyList.h"

#include <new>
#include <string>

IFXResultCode CIFXUserPropertyList::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXUserPropertyList>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXUserPropertyList::SetText(const CIFXStringBuffer* text) {
    if (!text) return IFX_E_INVALID_POINTER;
    return m_text.Assign(text);
}

IFXResultCode CIFXUserPropertyList::GetText(CIFXStringBuffer* text) {
    if (!text) return IFX_E_INVALID_POINTER;
    return text->Assign(&m_text);
}

IFXResultCode CIFXUserPropertyList::FindValue(const CIFXStringBuffer* key, CIFXStringBuffer* value) {
    if (!key || !value) return IFX_E_INVALID_POINTER;
    const std::string text = m_text.ToString();
    const size_t at = text.find(key->ToString());
    if (at == std::string::npos) return IFX_E_PROPERTY_KEY_NOT_FOUND;
    // With the text "a=1;b=22;" and the key "b", at is 4, equals is 5 and end is 8, so the value
    // is the two characters from position 6, "22".
    const size_t equals = text.find('=', at);
    if (equals == std::string::npos) return IFX_E_PROPERTY_KEY_NOT_FOUND;
    const size_t end = text.find(';', equals);
    if (end == std::string::npos || end == equals + 1) return IFX_E_PROPERTY_VALUE_MISSING;
    return value->Assign(text.substr(equals + 1, end - equals - 1).c_str());
}

IFXResultCode CIFXUserPropertyList::Parse() {
    const std::string text = m_text.ToString();
    size_t slots = 0;
    for (char c : text)
        if (c == '=') ++slots;
    m_keys.clear();
    m_values.clear();
    try {
        size_t at = 0;
        // Each pair uses up at least one '=', so the count of them bounds the loop. A value may
        // hold further ones: "a=b=c;" gives the key "a" and the value "b=c".
        while (m_keys.size() < slots) {
            while (at < text.size() && (text[at] == ' ' || text[at] == '\r' || text[at] == '\n')) ++at;
            const size_t equals = text.find('=', at);
            if (equals == std::string::npos) break;
            const size_t end = text.find(';', equals);
            // An empty value or a missing ';' ends the parse with success and keeps the pairs
            // before it: "a=1;b=;c=3;" yields just "a".
            if (end == std::string::npos || end == equals + 1) break;
            m_keys.emplace_back(text.substr(at, equals - at).c_str());
            m_values.emplace_back(text.substr(equals + 1, end - equals - 1).c_str());
            at = end + 1;
        }
    } catch (const std::bad_alloc&) {
        // If memory ran out between the two appends, there is a key without a value. Dropping it
        // keeps both lists the same length.
        m_keys.resize(m_values.size());
        return IFX_E_OUT_OF_MEMORY;
    }
    return IFX_OK;
}

IFXResultCode CIFXUserPropertyList::GetCount(uint32_t* count) {
    if (!count) return IFX_E_NOT_INITIALIZED;
    *count = static_cast<uint32_t>(m_keys.size());
    return IFX_OK;
}

IFXResultCode CIFXUserPropertyList::GetKey(uint32_t index, CIFXStringBuffer* key) {
    if (!key) return IFX_E_NOT_INITIALIZED;
    if (index >= m_keys.size()) return IFX_E_PROPERTY_INDEX;
    return key->Assign(&m_keys[index]);
}

IFXResultCode CIFXUserPropertyList::GetValue(uint32_t index, CIFXStringBuffer* value) {
    if (!value) return IFX_E_NOT_INITIALIZED;
    if (index >= m_values.size()) return IFX_E_PROPERTY_INDEX;
    return value->Assign(&m_values[index]);
}
