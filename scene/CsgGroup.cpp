/*
 * Keeps a group's child list in step with its children's parent pointers and computes the group's
 * box. Adding and removing both go through the child's SetParent, and the list itself changes only
 * once the child's parent pointer agrees: it names this group for an append and no longer names it
 * for an erase. Child boxes are combined in the group's own coordinates.
 */
#include "scene/CsgGroup.h"

CsgGroup::~CsgGroup() { RemoveAllChildren(); }

CsgTransformed* CsgGroup::GetChild(int index) const {
    if (index < 0 || index >= GetChildCount()) return nullptr;
    return m_children[static_cast<std::size_t>(index)];
}

int CsgGroup::IndexOfChild(const CsgTransformed* node) const {
    for (int i = GetChildCount() - 1; i >= 0; --i)
        if (m_children[static_cast<std::size_t>(i)] == node) return i;
    return -1;
}

int CsgGroup::AddChild(CsgTransformed* node) {
    if (!node || node == this) return -1;
    if (node->m_parent != this) return node->SetParent(this);
    const int at = IndexOfChild(node);
    if (at >= 0) return at;
    m_children.push_back(node);
    return GetChildCount() - 1;
}

CsgTransformed* CsgGroup::RemoveChildAt(int index) {
    CsgTransformed* child = GetChild(index);
    if (!child) return nullptr;
    // Leaving the parent takes the child out of this list (through RemoveChild).
    if (child->m_parent == this)
        child->SetParent(nullptr);
    else
        m_children.erase(m_children.begin() + index);
    return child;
}

CsgTransformed* CsgGroup::RemoveChild(CsgTransformed* node) {
    const int at = IndexOfChild(node);
    return at < 0 ? nullptr : RemoveChildAt(at);
}

void CsgGroup::RemoveAllChildren() {
    // Going from the end keeps the remaining indices valid, since a removal shifts only the
    // entries behind it.
    for (int i = GetChildCount() - 1; i >= 0; --i) RemoveChildAt(i);
}

CsgBoundingBox CsgGroup::GetBounds() const {
    CsgBoundingBox bounds;
    bool first = true;
    for (int i = GetChildCount() - 1; i >= 0; --i) {
        const CsgTransformed* child = m_children[static_cast<std::size_t>(i)];
        const CsgBoundingBox placed = child->GetBounds().Transformed(child->GetLocalMatrix());
        // The first box replaces the cleared start value instead of being merged with it.
        if (first)
            bounds = placed;
        else
            bounds.Merge(placed);
        first = false;
    }
    return bounds;
}
