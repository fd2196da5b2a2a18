#include "toolkit/CtkResources.h"

const CtkCursorResource* CtkResources::FindCursor(int id) const {
    auto it = m_cursors.find(id);
    return it == m_cursors.end() ? nullptr : &it->second;
}

const std::vector<CtkMenuItem>* CtkResources::FindMenu(int id) const {
    auto it = m_menus.find(id);
    return it == m_menus.end() ? nullptr : &it->second;
}
