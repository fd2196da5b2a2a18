#include "project/CqdDatabase.h"

#include <algorithm>

bool CqdDatabase::Contains(const Selection& list, int32_t elementId) {
    return std::find(list.begin(), list.end(), elementId) != list.end();
}

bool CqdDatabase::HasSelection(int32_t type) const {
    auto found = m_selections.find(type);
    return found != m_selections.end() && !found->second.empty();
}

bool CqdDatabase::IsInCurrentSelection(int32_t elementId) { return Contains(m_selections[m_selectionType], elementId); }

bool CqdDatabase::IsSelected(int32_t elementId) { return Contains(m_selections[ElementTypeOf(elementId)], elementId); }

void CqdDatabase::SetSelection(int32_t elementId) {
    m_selectionType = ElementTypeOf(elementId);
    Selection& list = m_selections[m_selectionType];
    list.clear();
    list.push_back(elementId);
    m_modified = true;
}

void CqdDatabase::AddToSelection(int32_t elementId) {
    m_selectionType = ElementTypeOf(elementId);
    m_selections[m_selectionType].push_front(elementId);
    m_modified = true;
}

void CqdDatabase::ToggleSelection(int32_t elementId) {
    if (IsSelected(elementId))
        RemoveFromSelection(elementId);
    else
        AddToSelection(elementId);
}

void CqdDatabase::RemoveFromSelection(int32_t elementId) {
    Selection& list = m_selections[ElementTypeOf(elementId)];
    auto found = std::find(list.begin(), list.end(), elementId);
    if (found != list.end()) list.erase(found);
    m_modified = true;
}

void CqdDatabase::ClearSelection(int32_t type) {
    auto found = m_selections.find(type);
    if (found != m_selections.end()) found->second.clear();
    if (type == m_selectionType) m_selectionType = kNoElementType;
    m_modified = true;
}

void CqdDatabase::ClearAllSelections() {
    m_selections.clear();
    m_selectionType = kNoElementType;
    m_modified = true;
}
