// Base of every scene object of a project (nodes, meshes, materials, textures): a named element
// with a table of built-in properties that the subclass registers and owns, a list of properties
// of its own that the entity owns, and three flags. Registered in the project database under ids
// of type 4. Properties are named values: int, double, bool or text, with a flag saying whether
// the project writer writes them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/CqdElement.h"
#include "core/CqdString.h"

class CqdProperty {
public:
    explicit CqdProperty(CqdString name = CqdString()) : m_name(std::move(name)) {}
    virtual ~CqdProperty() = default;

    const CqdString& GetName() const { return m_name; }
    void SetName(const CqdString& name) { m_name = name; }
    bool IsSaved() const { return m_saved; }
    void SetSaved(bool saved) { m_saved = saved; }

private:
    CqdString m_name;
    bool m_saved = true;
};

template <typename T>
class CqdValueProperty : public CqdProperty {
public:
    using CqdProperty::CqdProperty;
    const T& GetValue() const { return m_value; }
    void SetValue(const T& value) { m_value = value; }

private:
    T m_value{};
};

using CqdIntProperty = CqdValueProperty<int32_t>;
using CqdDoubleProperty = CqdValueProperty<double>;
using CqdBoolProperty = CqdValueProperty<bool>;
using CqdStringProperty = CqdValueProperty<CqdString>;

// Registered properties answer ids from this one up, in the order they were registered.
constexpr int32_t kFirstEntityPropertyId = 15000000;

enum EntityFlag : int {
    // Emptying the database deletes the entity; when clear it survives and is registered again.
    kEntityBelongsToProject = 0,
    // The project writer writes the entity.
    kEntityIsWritten = 1,
    kEntityFlag2 = 2,
};

class CqdEntity : public CqdElementNamed {
public:
    static constexpr int kFlagCount = 3;

    // Every flag set, no properties.
    CqdEntity() = default;
    CqdEntity(const CqdEntity&) = delete;
    CqdEntity& operator=(const CqdEntity&) = delete;
    ~CqdEntity() override = default;

    // Bits 0 to 2; other bit numbers read as clear and cannot be set.
    bool TestFlag(int bit) const;
    void SetFlag(int bit, bool value);

    // Appends to the registered table, which the subclass owns; `id` states the position it
    // takes (kFirstEntityPropertyId + the table's size).
    void RegisterProperty(int32_t id, CqdProperty* property);
    // Null for an id that no registered property answers.
    CqdProperty* GetRegisteredProperty(int32_t id) const;
    int GetRegisteredPropertyCount() const { return static_cast<int>(m_registered.size()); }

    // The entity owns the property from here on.
    void AddProperty(std::unique_ptr<CqdProperty> property, bool saved);
    int GetOwnPropertyCount() const { return static_cast<int>(m_own.size()); }
    // Null outside 0 .. count - 1.
    CqdProperty* GetOwnProperty(int index) const;
    // The first own property of exactly that name (case-sensitive), or null.
    CqdProperty* FindOwnProperty(const CqdString& name) const;
    // Its position, or the count when there is none.
    int IndexOfOwnProperty(const CqdString& name) const;

    // Element id, name and flags; not the properties.
    void CopyFrom(const CqdEntity& other);

private:
    std::vector<CqdProperty*> m_registered;
    std::vector<std::unique_ptr<CqdProperty>> m_own;
    unsigned m_flags = (1u << kFlagCount) - 1;
};
