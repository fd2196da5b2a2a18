/*
 * Keeps an entity's flags as bits of one word and its properties in two vectors: bare pointers
 * looked up by id, and owned ones looked up by position or name.
 */
#include "project/CqdEntity.h"

bool CqdEntity::TestFlag(int bit) const { return bit >= 0 && bit < kFlagCount && (m_flags >> bit & 1u) != 0; }

void CqdEntity::SetFlag(int bit, bool value) {
    if (bit < 0 || bit >= kFlagCount) return;
    if (value)
        m_flags |= 1u << bit;
    else
        m_flags &= ~(1u << bit);
}

// The id argument is ignored: call order alone decides which id answers, so the first property
// registered gets 15000000.
void CqdEntity::RegisterProperty(int32_t, CqdProperty* property) { m_registered.push_back(property); }

CqdProperty* CqdEntity::GetRegisteredProperty(int32_t id) const {
    // Widened to 64 bits because the subtraction would overflow int32_t for a very negative id;
    // 15000002 gives index 2.
    const int64_t index = int64_t{id} - kFirstEntityPropertyId;
    if (index < 0 || index >= static_cast<int64_t>(m_registered.size())) return nullptr;
    return m_registered[static_cast<size_t>(index)];
}

void CqdEntity::AddProperty(std::unique_ptr<CqdProperty> property, bool saved) {
    if (!property) return;
    property->SetSaved(saved);
    m_own.push_back(std::move(property));
}

CqdProperty* CqdEntity::GetOwnProperty(int index) const {
    if (index < 0 || index >= GetOwnPropertyCount()) return nullptr;
    return m_own[static_cast<size_t>(index)].get();
}

CqdProperty* CqdEntity::FindOwnProperty(const CqdString& name) const {
    return GetOwnProperty(IndexOfOwnProperty(name));
}

int CqdEntity::IndexOfOwnProperty(const CqdString& name) const {
    for (size_t i = 0; i < m_own.size(); ++i)
        if (m_own[i]->GetName() == name) return static_cast<int>(i);
    // One past the last index, so on a miss FindOwnProperty gets null from GetOwnProperty's range
    // check.
    return GetOwnPropertyCount();
}

void CqdEntity::CopyFrom(const CqdEntity& other) {
    SetElementId(other.GetElementId());
    SetName(other.GetName());
    m_flags = other.m_flags;
}
