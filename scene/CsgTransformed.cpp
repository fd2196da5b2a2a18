/*
 * Links nodes to parent groups and gathers matrices up the chain of parents. SetParent changes the
 * node's own pointer and has the groups update their child lists, and the destructor uses it to
 * leave the tree. The matrix methods follow the same pointers and stop at a root, so the chain
 * must never loop.
 */
#include "scene/CsgTransformed.h"

#include "scene/CsgGroup.h"

CsgTransformed::CsgTransformed() : m_transform("Transform") { RegisterProperty(kTransformPropertyId, &m_transform); }

CsgTransformed::~CsgTransformed() { SetParent(nullptr); }

void CsgTransformed::CopyFrom(const CsgTransformed& node) {
    SetElementId(node.GetElementId());
    SetName(node.GetName());
    GetTransform().CopyFrom(node.GetTransform());
    m_selected = node.m_selected;
    m_parent = node.m_parent;
}

bool CsgTransformed::IsRoot() const { return !m_parent || static_cast<const CsgTransformed*>(m_parent) == this; }

int CsgTransformed::SetParent(CsgGroup* group) {
    if (group == m_parent) return -1;
    // A group below this node cannot become its parent: the tree would close into a loop.
    for (const CsgTransformed* above = group; above; above = above->m_parent) {
        // The node itself given as group passes this test and becomes a root further down.
        if (above == this && above != group) return -1;
        if (above->IsRoot()) break;
    }
    CsgGroup* old = m_parent;
    // Cleared first, so that code run from RemoveChild already sees a node without a parent.
    m_parent = nullptr;
    if (old) old->RemoveChild(this);
    if (static_cast<CsgTransformed*>(group) == this) group = nullptr;
    m_parent = group;
    return group ? group->AddChild(this) : -1;
}

CsgMatrix44 CsgTransformed::GetWorldMatrix() const {
    // Up the chain of parents, without recursion: scene trees may be deep.
    CsgMatrix44 world = GetLocalMatrix();
    for (const CsgTransformed* node = this; !node->IsRoot();) {
        node = node->m_parent;
        // The parent's matrix goes on the right because it acts after the node's own.
        world = world * node->GetLocalMatrix();
    }
    return world;
}

CsgMatrix44 CsgTransformed::GetParentMatrix() const {
    return IsRoot() ? CsgMatrix44::Identity() : m_parent->GetWorldMatrix();
}
