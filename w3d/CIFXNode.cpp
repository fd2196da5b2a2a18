/*
 * Keeps nodes in a tree where a parent owns its first child and a child owns its next sibling,
 * while the links upward and backward are plain pointers. SetParent and Detach do the relinking
 * through setters that change one link each and repair nothing else. A node needs a scene graph
 * before it can be placed or marked, and its parent must belong to the same one. The getters for
 * child, sibling and parent hand out uncounted pointers; the scene graph, modifier chain and
 * property list come with a reference the caller must release.
 */
#include "w3d/CIFXNode.h"

#include <cstring>

#include "w3d/IFXClassIds.h"
#include "w3d/IFXLight.h"
#include "w3d/IFXModel.h"
#include "w3d/IFXSceneGraph.h"

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

template <class Itf>
CIFXNodeImpl<Itf>::CIFXNodeImpl() {
    std::memcpy(m_local, kIdentity, sizeof m_local);
}

template <class Itf>
CIFXNodeImpl<Itf>::~CIFXNodeImpl() {
    // Children outlive their parent only when somebody else holds them; they must not point back.
    while (m_firstChild) {
        // Detach makes the child's successor the new m_firstChild, which gives up this node's
        // reference; the local pointer keeps the child alive for the lines below.
        IFXPtr<IFXNode> child = m_firstChild;
        child->Detach();
        // A child whose links do not lead back here is let go all the same.
        if (m_firstChild.Get() == child.Get()) {
            child->SetParentLink(nullptr);
            m_firstChild = nullptr;
        }
    }
    m_properties = nullptr;
    m_modifiers = nullptr;
    if (m_mark.sceneGraph) m_mark.sceneGraph->UnregisterNode(Self());
}

template <class Itf>
IFXResultCode CIFXNodeImpl<Itf>::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<Itf>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

template <class Itf>
IFXResultCode CIFXNodeImpl<Itf>::SetSceneGraph(IFXSceneGraph* sceneGraph) {
    // The old graph is left before the new one is entered. A null graph only unregisters, after
    // which Mark, SetParent and GetSceneGraph answer IFX_E_NOT_INITIALIZED.
    if (m_mark.sceneGraph) m_mark.sceneGraph->UnregisterNode(Self());
    m_mark.sceneGraph = sceneGraph;
    if (m_modifiers) m_modifiers->SetSceneGraph(sceneGraph);
    if (sceneGraph) sceneGraph->RegisterNode(Self());
    return IFX_OK;
}

template <class Itf>
IFXResultCode CIFXNodeImpl<Itf>::ForgetSceneGraph(IFXSceneGraph* sceneGraph) {
    // A node that has since moved to another graph ignores the call.
    if (sceneGraph && m_mark.sceneGraph == sceneGraph) SetSceneGraph(nullptr);
    return IFX_OK;
}

template <class Itf>
IFXResultCode CIFXNodeImpl<Itf>::Mark() {
    if (!m_mark.sceneGraph) return IFX_E_NOT_INITIALIZED;
    IFXResultCode rc = m_mark.Mark();
    for (IFXNode* child = m_firstChild.Get(); child;) {
        rc = child->Mark();
        IFXNode* next = nullptr;
        child->GetNextSibling(&next);
        child = next;
    }
    return rc;
}

template <class Itf>
void CIFXNodeImpl<Itf>::SetPriority(uint32_t priority, uint32_t recursive, uint32_t lowerOnly) {
    m_mark.SetPriority(priority, lowerOnly);
    // Only the exact value 1 descends, and it is passed on so that the whole subtree is reached.
    if (recursive != 1) return;
    for (IFXNode* child = m_firstChild.Get(); child;) {
        child->SetPriority(priority, 1, lowerOnly);
        IFXNode* next = nullptr;
        child->GetNextSibling(&next);
        child = next;
    }
}

template <class Itf>
IFXResultCode CIFXNodeImpl<Itf>::AddModifier(IFXModifier* modifier) {
    if (!modifier) return IFX_E_INVALID_POINTER;
    if (!m_modifiers) {
        m_modifiers.Reset(modifier);
        return IFX_OK;
    }
    return m_modifiers->AppendModifier(modifier);
}

template <class Itf>
IFXResultCode CIFXNodeImpl<Itf>::GetModifierChain(IFXModifier** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    *out = m_modifiers.Get();
    if (*out) (*out)->AddRef();
    return IFX_OK;
}

template <class Itf>
IFXResultCode CIFXNodeImpl<Itf>::SetModifierChain(IFXModifier* modifier) {
    m_modifiers.Reset(modifier);
    return IFX_OK;
}

template <class Itf>
IFXResultCode CIFXNodeImpl<Itf>::GetFirstChild(IFXNode** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    *out = m_firstChild.Get();
    return IFX_OK;
}

template <class Itf>
IFXResultCode CIFXNodeImpl<Itf>::GetNextSibling(IFXNode** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    *out = m_next.Get();
    return IFX_OK;
}

template <class Itf>
IFXResultCode CIFXNodeImpl<Itf>::GetPreviousSibling(IFXNode** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    *out = m_previous;
    return IFX_OK;
}

template <class Itf>
IFXResultCode CIFXNodeImpl<Itf>::GetParent(IFXNode** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    *out = m_parent;
    return IFX_OK;
}

template <class Itf>
IFXResultCode CIFXNodeImpl<Itf>::GetSceneGraph(IFXSceneGraph** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (!m_mark.sceneGraph) return IFX_E_NOT_INITIALIZED;
    *out = m_mark.sceneGraph;
    (*out)->AddRef();
    return IFX_OK;
}

template <class Itf>
IFXResultCode CIFXNodeImpl<Itf>::GetUserPropertyList(IFXUserPropertyList** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (!m_properties) {
        IFXPtr<IFXUserPropertyList> list;
        IFXResultCode rc = IFXCreate(CLSID_CIFXUserPropertyList, list);
        const CIFXStringBuffer blank(" ");
        if (IFXSUCCESS(rc)) rc = list->SetText(&blank);
        if (IFXFAILURE(rc)) return rc;
        // The list is kept only once its text is set, so after a failure the next call starts
        // afresh.
        m_properties = std::move(list);
    }
    *out = m_properties.Get();
    (*out)->AddRef();
    return IFX_OK;
}

template <class Itf>
IFXResultCode CIFXNodeImpl<Itf>::SetUserPropertyList(IFXUserPropertyList* list) {
    m_properties.Reset(list);
    return IFX_OK;
}

template <class Itf>
IFXResultCode CIFXNodeImpl<Itf>::GetLocalMatrix(float* matrix16) {
    if (!matrix16) return IFX_E_INVALID_POINTER;
    std::memcpy(matrix16, m_local, sizeof m_local);
    return IFX_OK;
}

template <class Itf>
IFXResultCode CIFXNodeImpl<Itf>::SetLocalMatrix(const float* matrix16) {
    if (!matrix16) return IFX_E_INVALID_POINTER;
    // Only an affine transform can be written: the last column is forced to (0, 0, 0, 1).
    for (int i = 0; i < 16; ++i) m_local[i] = matrix16[i];
    m_local[3] = m_local[7] = m_local[11] = 0.0f;
    m_local[15] = 1.0f;
    return IFX_OK;
}

template <class Itf>
IFXResultCode CIFXNodeImpl<Itf>::SetTranslation(const float* xyz) {
    if (!xyz) return IFX_E_INVALID_POINTER;
    // Elements 12 to 14 hold the translation and are not among those SetLocalMatrix forces; the
    // rest of the matrix stays as it is.
    m_local[12] = xyz[0];
    m_local[13] = xyz[1];
    m_local[14] = xyz[2];
    return IFX_OK;
}

template <class Itf>
IFXResultCode CIFXNodeImpl<Itf>::SetParent(IFXNode* parent) {
    if (!m_mark.sceneGraph) return IFX_E_NOT_INITIALIZED;
    // A node cannot be placed below itself.
    for (IFXNode* above = parent; above;) {
        // Meeting this node on the way up from the new parent means the move would close a loop;
        // the call then returns IFX_OK with nothing changed.
        if (above == Self()) return IFX_OK;
        IFXNode* up = nullptr;
        above->GetParent(&up);
        above = up;
    }
    if (parent) {
        IFXPtr<IFXSceneGraph> theirs;
        const IFXResultCode rc = parent->GetSceneGraph(theirs.Receive());
        if (IFXFAILURE(rc)) return rc;
        if (theirs.Get() != m_mark.sceneGraph) return IFX_E_INVALID_POINTER;
    }
    // Detach drops the reference held by the old parent or sibling; until a new one takes over,
    // this may be all that keeps the node alive.
    IFXPtr<IFXNode> hold(Self());
    Detach();
    if (parent) {
        IFXNode* last = nullptr;
        parent->GetFirstChild(&last);
        if (last) {
            // New children go to the end: with children B and C, last moves on to C, which becomes
            // m_previous here and takes this node as its next. Setting the present parent again
            // therefore moves the node to the end.
            for (IFXNode* next = nullptr; IFXSUCCESS(last->GetNextSibling(&next)) && next;) last = next;
            m_previous = last;
            last->SetNextSibling(Self());
        } else {
            parent->SetFirstChild(Self());
        }
    }
    m_parent = parent;
    return IFX_OK;
}

template <class Itf>
IFXResultCode CIFXNodeImpl<Itf>::Detach() {
    // Taking B out of A, B, C gives A the next sibling C and C the previous sibling A; for a first
    // child the parent takes the successor instead. That replaces the counted link to this node,
    // hence the hold.
    IFXPtr<IFXNode> hold(Self());
    if (m_previous)
        m_previous->SetNextSibling(m_next.Get());
    else if (m_parent)
        m_parent->SetFirstChild(m_next.Get());
    if (m_next) m_next->SetPreviousSibling(m_previous);
    m_next = nullptr;
    m_parent = nullptr;
    m_previous = nullptr;
    return IFX_OK;
}

template <class Itf>
IFXResultCode CIFXNodeImpl<Itf>::SetFirstChild(IFXNode* node) {
    m_firstChild.Reset(node);
    return IFX_OK;
}

template <class Itf>
IFXResultCode CIFXNodeImpl<Itf>::SetNextSibling(IFXNode* node) {
    m_next.Reset(node);
    return IFX_OK;
}

template <class Itf>
IFXResultCode CIFXNodeImpl<Itf>::SetPreviousSibling(IFXNode* node) {
    m_previous = node;
    return IFX_OK;
}

template <class Itf>
IFXResultCode CIFXNodeImpl<Itf>::SetParentLink(IFXNode* node) {
    m_parent = node;
    return IFX_OK;
}

// The template bodies live in this file, so an interface without an instantiation here would leave
// its nodes unable to link.
template class CIFXNodeImpl<IFXNode>;
template class CIFXNodeImpl<IFXLight>;
template class CIFXNodeImpl<IFXModel>;
