// A scene node with an ordered list of child nodes. The group does not own its children: a
// child removed from the list, or left when the group is destroyed, becomes a root. The list
// never names a node twice.
#pragma once

#include <vector>

#include "scene/CsgTransformed.h"

class CsgGroup : public CsgTransformed {
public:
    CsgGroup() = default;
    // Detaches every child.
    ~CsgGroup() override;

    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    // Null for an index outside the list.
    CsgTransformed* GetChild(int index) const;
    // The position of node (searched from the end), or -1.
    int IndexOfChild(const CsgTransformed* node) const;
    // Makes node a child (leaving its former parent) and answers its index; -1 for null, the
    // group itself, or a node above the group.
    int AddChild(CsgTransformed* node);
    // The child removed from the list (now a root), or null.
    CsgTransformed* RemoveChildAt(int index);
    CsgTransformed* RemoveChild(CsgTransformed* node);
    void RemoveAllChildren();

    // The union of the children's boxes, each mapped through its child's local matrix; the zero
    // box without children.
    CsgBoundingBox GetBounds() const override;

private:
    std::vector<CsgTransformed*> m_children;
};
