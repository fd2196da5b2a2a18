// The base shared by the group, light and model nodes (see IFXNode.h): hierarchy, local matrix,
// user properties, marking, modifier chain and the registration with the scene graph. It is a
// template over the node's main interface so that one count serves every interface of a node;
// it is instantiated for IFXNode, IFXLight and IFXModel.
#pragma once

#include "w3d/CIFXMarkable.h"
#include "w3d/IFXNode.h"
#include "w3d/IFXUserPropertyList.h"

template <class Itf>
class CIFXNodeImpl : public CIFXComponentImpl<Itf> {
public:
    // The node's own interface and those it extends (IFXNode, IFXMarkable, IFXComponent).
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode SetSceneGraph(IFXSceneGraph* sceneGraph) override;
    IFXResultCode Mark() override;
    IFXResultCode IsMarked(uint32_t* marked) override { return m_mark.IsMarked(marked); }
    uint32_t GetPriority() override { return m_mark.priority; }
    void SetPriority(uint32_t priority, uint32_t recursive, uint32_t lowerOnly) override;
    uint32_t GetSpareValue() override { return m_mark.spare; }
    void SetSpareValue(uint32_t value) override { m_mark.spare = value; }

    IFXResultCode AddModifier(IFXModifier* modifier) override;
    IFXResultCode GetModifierChain(IFXModifier** out) override;
    IFXResultCode SetModifierChain(IFXModifier* modifier) override;
    IFXResultCode GetFirstChild(IFXNode** out) override;
    IFXResultCode GetNextSibling(IFXNode** out) override;
    IFXResultCode GetPreviousSibling(IFXNode** out) override;
    IFXResultCode GetParent(IFXNode** out) override;
    IFXResultCode GetSceneGraph(IFXSceneGraph** out) override;
    IFXResultCode GetUserPropertyList(IFXUserPropertyList** out) override;
    IFXResultCode SetUserPropertyList(IFXUserPropertyList* list) override;
    IFXResultCode GetLocalMatrix(float* matrix16) override;
    IFXResultCode SetLocalMatrix(const float* matrix16) override;
    IFXResultCode SetTranslation(const float* xyz) override;
    IFXResultCode SetParent(IFXNode* parent) override;
    IFXResultCode Detach() override;
    IFXResultCode SetFirstChild(IFXNode* node) override;
    IFXResultCode SetNextSibling(IFXNode* node) override;
    IFXResultCode SetPreviousSibling(IFXNode* node) override;
    IFXResultCode SetParentLink(IFXNode* node) override;
    IFXResultCode ForgetSceneGraph(IFXSceneGraph* sceneGraph) override;

protected:
    CIFXNodeImpl();
    ~CIFXNodeImpl() override;

    IFXNode* Self() { return static_cast<IFXNode*>(this); }

    CIFXMarkState m_mark;

private:
    IFXPtr<IFXModifier> m_modifiers;
    IFXNode* m_parent = nullptr;    // not counted
    IFXPtr<IFXNode> m_next;         // counted: a parent keeps its children through this chain
    IFXNode* m_previous = nullptr;  // not counted
    IFXPtr<IFXNode> m_firstChild;   // counted
    float m_local[16];
    IFXPtr<IFXUserPropertyList> m_properties;
};

extern template class CIFXNodeImpl<IFXNode>;

class CIFXGroup final : public CIFXNodeImpl<IFXNode> {};
