// The values behind an IFXPropertySet: a constant table of property descriptors and, per
// property, its current value (a number of the property's size, or a text).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "w3d/CIFXMarkable.h"
#include "w3d/IFXPropertySet.h"

struct IFXPropertyDescriptor {
    const char* name;
    uint32_t id;
    uint32_t size;
    uint32_t type;
    uint32_t defaultValue;  // numbers only; texts start empty
};

class CIFXPropertyTable {
public:
    explicit CIFXPropertyTable(std::span<const IFXPropertyDescriptor> table);

    IFXResultCode Get(uint32_t id, uint32_t size, void* out) const;
    IFXResultCode Set(uint32_t id, uint32_t size, const void* value);
    IFXResultCode GetType(uint32_t id, uint32_t* type) const;
    IFXResultCode GetIds(const char* const* names, uint32_t count, uint32_t* ids) const;
    IFXResultCode GetIdByIndex(uint32_t index, uint32_t* id) const;
    IFXResultCode GetSize(uint32_t id, uint32_t* size) const;
    uint32_t GetCount() const { return static_cast<uint32_t>(m_table.size()); }

    // Direct access for the owner (no size rules).
    uint32_t GetNumber(uint32_t id) const;
    void SetNumber(uint32_t id, uint32_t value);

private:
    int IndexOf(uint32_t id) const;

    std::span<const IFXPropertyDescriptor> m_table;
    std::vector<uint32_t> m_numbers;
    std::vector<std::string> m_texts;
};

// A markable component that answers IFXPropertySet from a property table of its own.
template <class... Interfaces>
class CIFXPropertiesImpl : public CIFXMarkableImpl<Interfaces...> {
public:
    explicit CIFXPropertiesImpl(std::span<const IFXPropertyDescriptor> table) : m_properties(table) {}

    IFXResultCode GetProperty(uint32_t id, uint32_t size, void* out) override {
        return m_properties.Get(id, size, out);
    }
    IFXResultCode SetProperty(uint32_t id, uint32_t size, const void* value) override {
        return m_properties.Set(id, size, value);
    }
    IFXResultCode GetPropertyType(uint32_t id, uint32_t* type) override { return m_properties.GetType(id, type); }
    IFXResultCode GetPropertyIds(const char* const* names, uint32_t count, uint32_t* ids) override {
        return m_properties.GetIds(names, count, ids);
    }
    IFXResultCode GetPropertyIdByIndex(uint32_t index, uint32_t* id) override {
        return m_properties.GetIdByIndex(index, id);
    }
    IFXResultCode GetPropertySize(uint32_t id, uint32_t* size) override { return m_properties.GetSize(id, size); }
    IFXResultCode GetPropertyCount(uint32_t* count) override {
        if (!count) return IFX_E_INVALID_POINTER;
        *count = m_properties.GetCount();
        return IFX_OK;
    }

protected:
    CIFXPropertyTable m_properties;
};
