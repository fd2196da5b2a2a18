// A node of the scene: its place in the hierarchy (parent, children in the order they were
// attached), its local transform, its user properties, its marking and its modifier chain. Nodes
// live in the node palette under their names; a parent keeps its children alive through its first
// child and each child's next sibling, and refers back to nothing it owns.
//
// The local matrix is 16 floats in the order the node blocks write them: elements 0-2, 4-6 and
// 8-10 the linear part, 12-14 the translation, 3, 7 and 11 always 0 and 15 always 1.
#pragma once

#include <cstdint>

#include "w3d/IFXMarkable.h"

struct IFXSceneGraph;
struct IFXUserPropertyList;

// An element of a node's modifier chain (none in the export's scenes).
struct IFXModifier : IFXMarkable {
    using Base = IFXMarkable;
    // Appends a modifier at the end of the chain that starts here.
    virtual IFXResultCode AppendModifier(IFXModifier* modifier) = 0;
    // The next modifier with a reference; null at the end.
    virtual IFXResultCode GetNextModifier(IFXModifier** out) = 0;
};

struct IFXNode : IFXMarkable {
    using Base = IFXMarkable;
    static constexpr IFXGUID kIID = IFXMakeGUID("4517C9F3-B31E-11D3-94B1-00A0C9A0FBAE");

    virtual IFXResultCode AddModifier(IFXModifier* modifier) = 0;
    // The first modifier with a reference, or null.
    virtual IFXResultCode GetModifierChain(IFXModifier** out) = 0;
    virtual IFXResultCode SetModifierChain(IFXModifier* modifier) = 0;

    // Hierarchy links are handed out without a reference.
    virtual IFXResultCode GetFirstChild(IFXNode** out) = 0;
    virtual IFXResultCode GetNextSibling(IFXNode** out) = 0;
    virtual IFXResultCode GetPreviousSibling(IFXNode** out) = 0;
    virtual IFXResultCode GetParent(IFXNode** out) = 0;
    // With a reference; IFX_E_NOT_INITIALIZED without a scene graph.
    virtual IFXResultCode GetSceneGraph(IFXSceneGraph** out) = 0;
    // Made on first request with the text " ", handed out with a reference.
    virtual IFXResultCode GetUserPropertyList(IFXUserPropertyList** out) = 0;
    virtual IFXResultCode SetUserPropertyList(IFXUserPropertyList* list) = 0;

    virtual IFXResultCode GetLocalMatrix(float* matrix16) = 0;
    virtual IFXResultCode SetLocalMatrix(const float* matrix16) = 0;
    virtual IFXResultCode SetTranslation(const float* xyz) = 0;

    // Makes the node the last child of the parent (null: no parent). Refuses, changing nothing and
    // answering IFX_OK, a parent that is the node itself or below it; IFX_E_INVALID_POINTER for a
    // parent of another scene graph.
    virtual IFXResultCode SetParent(IFXNode* parent) = 0;
    // Removes the node from its parent's children.
    virtual IFXResultCode Detach() = 0;
    // Raw link setters the hierarchy operations use on the nodes around them.
    virtual IFXResultCode SetFirstChild(IFXNode* node) = 0;   // counted
    virtual IFXResultCode SetNextSibling(IFXNode* node) = 0;  // counted
    virtual IFXResultCode SetPreviousSibling(IFXNode* node) = 0;
    virtual IFXResultCode SetParentLink(IFXNode* node) = 0;

    // Called by a scene graph that goes away: a node of that scene graph drops it.
    virtual IFXResultCode ForgetSceneGraph(IFXSceneGraph* sceneGraph) = 0;
};
