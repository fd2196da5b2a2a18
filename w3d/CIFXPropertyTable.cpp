/*
 * Keeps the current values of a fixed set of properties and copies them to and from callers'
 * untyped buffers. The descriptor table, the numbers and the texts run in parallel, so the one
 * index that IndexOf finds from an id serves all three. Get and Set check in the same order: known
 * id, available type, pointer, then size. The descriptors are only viewed, not copied, so the
 * table must outlive this object.
 */
#include "w3d/CIFXPropertyTable.h"

#include <cstring>
#include <new>

CIFXPropertyTable::CIFXPropertyTable(std::span<const IFXPropertyDescriptor> table)
    : m_table(table), m_numbers(table.size()), m_texts(table.size()) {
    for (size_t i = 0; i < table.size(); ++i) m_numbers[i] = table[i].defaultValue;
}

int CIFXPropertyTable::IndexOf(uint32_t id) const {
    for (size_t i = 0; i < m_table.size(); ++i)
        if (m_table[i].id == id) return static_cast<int>(i);
    return -1;
}

IFXResultCode CIFXPropertyTable::Get(uint32_t id, uint32_t size, void* out) const {
    const int i = IndexOf(id);
    if (i < 0) return IFX_E_UNKNOWN_PROPERTY;
    const IFXPropertyDescriptor& d = m_table[i];
    if (d.type == IFX_PROPERTY_NOT_AVAILABLE) return IFX_E_UNSUPPORTED;
    if (!out) return IFX_E_INVALID_POINTER;
    if (d.type == IFX_PROPERTY_TEXT) {
        const std::string& text = m_texts[i];
        // The ending 0 has to fit as well: "abc" needs a buffer of 4 bytes, and with 3 nothing is
        // written.
        if (size < text.size() + 1) return IFX_E_PROPERTY_SIZE;
        std::memcpy(out, text.c_str(), text.size() + 1);
        return IFX_OK;
    }
    if (size < d.size) return IFX_E_PROPERTY_SIZE;
    // Numbers travel little-endian in the property's own width (a byte or four).
    const uint32_t v = m_numbers[i];
    auto* bytes = static_cast<uint8_t*>(out);
    // With a size of 4, 0x01020304 goes out as 04 03 02 01. The bound of 4 keeps the shift below
    // 32 bits, beyond which it would be undefined.
    for (uint32_t k = 0; k < d.size && k < 4; ++k) bytes[k] = static_cast<uint8_t>(v >> (8 * k));
    return IFX_OK;
}

IFXResultCode CIFXPropertyTable::Set(uint32_t id, uint32_t size, const void* value) {
    const int i = IndexOf(id);
    if (i < 0) return IFX_E_UNKNOWN_PROPERTY;
    const IFXPropertyDescriptor& d = m_table[i];
    if (d.type == IFX_PROPERTY_NOT_AVAILABLE) return IFX_E_UNSUPPORTED;
    if (!value) return IFX_E_INVALID_POINTER;
    if (d.type == IFX_PROPERTY_TEXT) {
        try {
            // A text stops at its first 0 even when the size claims more.
            const auto* chars = static_cast<const char*>(value);
            m_texts[i].assign(chars, strnlen(chars, size));
        } catch (const std::bad_alloc&) {
            return IFX_E_OUT_OF_MEMORY;
        }
        return IFX_OK;
    }
    // A number must come in its exact width, whereas Get also accepts a larger buffer and fills
    // only its first bytes.
    if (size != d.size) return IFX_E_PROPERTY_SIZE;
    const auto* bytes = static_cast<const uint8_t*>(value);
    uint32_t v = 0;
    for (uint32_t k = 0; k < d.size && k < 4; ++k) v |= static_cast<uint32_t>(bytes[k]) << (8 * k);
    m_numbers[i] = v;
    return IFX_OK;
}

IFXResultCode CIFXPropertyTable::GetType(uint32_t id, uint32_t* type) const {
    const int i = IndexOf(id);
    if (i < 0) return IFX_E_UNKNOWN_PROPERTY;
    if (!type) return IFX_E_INVALID_POINTER;
    *type = m_table[i].type;
    return IFX_OK;
}

IFXResultCode CIFXPropertyTable::GetIds(const char* const* names, uint32_t count, uint32_t* ids) const {
    if (!names || !ids) return IFX_E_INVALID_POINTER;
    for (uint32_t n = 0; n < count; ++n) {
        // A name that is null or not in the table yields id 0 and the call still succeeds, so
        // callers have to test each id. The inner loop runs to the end, so of two equal names the
        // later one wins.
        ids[n] = 0;
        for (const IFXPropertyDescriptor& d : m_table)
            if (names[n] && std::strcmp(names[n], d.name) == 0) ids[n] = d.id;
    }
    return IFX_OK;
}

IFXResultCode CIFXPropertyTable::GetIdByIndex(uint32_t index, uint32_t* id) const {
    if (!id) return IFX_E_INVALID_POINTER;
    if (index >= m_table.size()) return IFX_E_INVALID_RANGE;
    *id = m_table[index].id;
    return IFX_OK;
}

IFXResultCode CIFXPropertyTable::GetSize(uint32_t id, uint32_t* size) const {
    const int i = IndexOf(id);
    if (i < 0) return IFX_E_UNKNOWN_PROPERTY;
    if (!size) return IFX_E_INVALID_POINTER;
    *size = m_table[i].type == IFX_PROPERTY_TEXT ? static_cast<uint32_t>(m_texts[i].size() + 1) : m_table[i].size;
    return IFX_OK;
}

uint32_t CIFXPropertyTable::GetNumber(uint32_t id) const {
    const int i = IndexOf(id);
    // An unknown id reads as 0, which cannot be told from a stored 0.
    return i < 0 ? 0 : m_numbers[i];
}

void CIFXPropertyTable::SetNumber(uint32_t id, uint32_t value) {
    const int i = IndexOf(id);
    if (i >= 0) m_numbers[i] = value;
}
