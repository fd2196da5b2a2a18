/*
 * Tests how scene nodes keep their matrices, their place in the tree and their tie to a scene
 * graph. Most tests make a scene graph, add named nodes to its node palette, link them with
 * SetParent and read the tree back through ChildrenOf. The scene graph has to exist before nodes
 * are linked, and nodes may outlive it as long as a test holds a pointer. A small stand-alone
 * modifier class serves to test the chain that a model keeps.
 */
#include "w3d/CIFXNode.h"

#include <gtest/gtest.h>

#include <vector>

#include "w3d/IFXLight.h"
#include "w3d/IFXModel.h"
#include "w3d/tests/W3dScene.h"

namespace {

// Follows the sibling links from the first child until they give null, and checks on the way that
// every child names this parent, so both directions of the link are tested. The list holds plain
// pointers without references; the nodes must be kept alive by the caller.
std::vector<IFXNode*> ChildrenOf(IFXNode* parent) {
    std::vector<IFXNode*> children;
    IFXNode* child = nullptr;
    parent->GetFirstChild(&child);
    while (child) {
        children.push_back(child);
        IFXNode* check = nullptr;
        child->GetParent(&check);
        EXPECT_EQ(check, parent);
        // The call overwrites the pointer it was made through, which is fine because the node
        // itself is no longer needed afterwards.
        child->GetNextSibling(&child);
    }
    return children;
}

IFXPtr<IFXNode> Group(IFXSceneGraph* sceneGraph, const char* name) {
    return AddToScene<IFXNode>(sceneGraph, IFX_PALETTE_NODE, CLSID_CIFXGroup, name);
}

TEST(CIFXNodeTest, LocalMatricesAreAffine) {
    IFXPtr<IFXNode> node;
    ASSERT_EQ(IFXCreate(CLSID_CIFXGroup, node), IFX_OK);
    float m[16];
    ASSERT_EQ(node->GetLocalMatrix(m), IFX_OK);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], identity[i]) << i;
    float given[16];
    // Every element starts out non-zero, so a value that gets replaced is visible: given[7] is 9
    // and must read back as 0, and given[15] is 2 and must read back as 1. The other twelve come
    // back unchanged.
    for (int i = 0; i < 16; ++i) given[i] = static_cast<float>(i + 2);
    given[3] = 5;
    given[15] = 2;
    ASSERT_EQ(node->SetLocalMatrix(given), IFX_OK);
    node->GetLocalMatrix(m);
    for (int i = 0; i < 16; ++i) {
        const float expected = (i == 3 || i == 7 || i == 11) ? 0.0f : (i == 15 ? 1.0f : given[i]);
        EXPECT_EQ(m[i], expected) << i;
    }
    const float move[3] = {7, 8, 9};
    ASSERT_EQ(node->SetTranslation(move), IFX_OK);
    node->GetLocalMatrix(m);
    // Elements 12 to 14 hold the translation, so moving a node leaves the rest of its matrix
    // alone.
    EXPECT_EQ(m[12], 7);
    EXPECT_EQ(m[14], 9);
    EXPECT_EQ(node->SetLocalMatrix(nullptr), IFX_E_INVALID_POINTER);
    EXPECT_EQ(node->GetLocalMatrix(nullptr), IFX_E_INVALID_POINTER);
}

TEST(CIFXNodeTest, ChildrenKeepTheOrderTheyWereAttachedIn) {
    IFXPtr<IFXSceneGraph> sceneGraph = MakeSceneGraph();
    IFXPtr<IFXNode> world = WorldOf(sceneGraph.Get());
    IFXPtr<IFXNode> a = Group(sceneGraph.Get(), "a"), b = Group(sceneGraph.Get(), "b"),
                    c = Group(sceneGraph.Get(), "c");
    for (IFXNode* n : {a.Get(), b.Get(), c.Get()}) ASSERT_EQ(n->SetParent(world.Get()), IFX_OK);
    EXPECT_EQ(ChildrenOf(world.Get()), (std::vector<IFXNode*>{a.Get(), b.Get(), c.Get()}));
    // Re-attaching moves a node to the end; detaching lets its next sibling take its place.
    ASSERT_EQ(a->SetParent(world.Get()), IFX_OK);
    EXPECT_EQ(ChildrenOf(world.Get()), (std::vector<IFXNode*>{b.Get(), c.Get(), a.Get()}));
    ASSERT_EQ(b->SetParent(nullptr), IFX_OK);
    EXPECT_EQ(ChildrenOf(world.Get()), (std::vector<IFXNode*>{c.Get(), a.Get()}));
    // Starts as a non-null pointer, so the check below also proves that GetParent writes null for
    // a detached node.
    IFXNode* parent = world.Get();
    b->GetParent(&parent);
    EXPECT_EQ(parent, nullptr);
    ASSERT_EQ(c->Detach(), IFX_OK);
    EXPECT_EQ(ChildrenOf(world.Get()), (std::vector<IFXNode*>{a.Get()}));
}

TEST(CIFXNodeTest, ANodeCannotBeAttachedBelowItself) {
    IFXPtr<IFXSceneGraph> sceneGraph = MakeSceneGraph();
    IFXPtr<IFXNode> world = WorldOf(sceneGraph.Get());
    IFXPtr<IFXNode> top = Group(sceneGraph.Get(), "top"), middle = Group(sceneGraph.Get(), "middle"),
                    bottom = Group(sceneGraph.Get(), "bottom");
    top->SetParent(world.Get());
    middle->SetParent(top.Get());
    bottom->SetParent(middle.Get());
    // Tries the node itself, its child and its grandchild. Each call reports success but changes
    // nothing, so a caller cannot tell from the result code that the move was ignored.
    for (IFXNode* below : {top.Get(), middle.Get(), bottom.Get()}) {
        EXPECT_EQ(top->SetParent(below), IFX_OK);
        IFXNode* parent = nullptr;
        top->GetParent(&parent);
        EXPECT_EQ(parent, world.Get());
        EXPECT_EQ(ChildrenOf(top.Get()), (std::vector<IFXNode*>{middle.Get()}));
    }
}

TEST(CIFXNodeTest, ParentsMustBelongToTheSameSceneGraph) {
    IFXPtr<IFXSceneGraph> one = MakeSceneGraph(), other = MakeSceneGraph();
    IFXPtr<IFXNode> node = Group(one.Get(), "node");
    // The error tells the cases apart: a parent from another scene graph is an invalid pointer,
    // while a node without a scene graph, whether as child or as parent, is reported as not
    // initialised.
    EXPECT_EQ(node->SetParent(WorldOf(other.Get()).Get()), IFX_E_INVALID_POINTER);
    IFXPtr<IFXNode> loose;
    ASSERT_EQ(IFXCreate(CLSID_CIFXGroup, loose), IFX_OK);
    EXPECT_EQ(loose->SetParent(WorldOf(one.Get()).Get()), IFX_E_NOT_INITIALIZED);
    EXPECT_EQ(node->SetParent(loose.Get()), IFX_E_NOT_INITIALIZED);
}

TEST(CIFXNodeTest, UserPropertiesStartAsOneBlank) {
    IFXPtr<IFXNode> node;
    ASSERT_EQ(IFXCreate(CLSID_CIFXGroup, node), IFX_OK);
    IFXPtr<IFXUserPropertyList> first, second;
    ASSERT_EQ(node->GetUserPropertyList(first.Receive()), IFX_OK);
    ASSERT_EQ(node->GetUserPropertyList(second.Receive()), IFX_OK);
    // Both calls must hand out the same list, since a change made through one pointer would
    // otherwise be lost to the other.
    EXPECT_EQ(first.Get(), second.Get());
    CIFXStringBuffer text;
    first->GetText(&text);
    EXPECT_EQ(text.ToString(), " ");
}

TEST(CIFXNodeTest, ANodeThatOutlivesItsSceneGraphForgetsIt) {
    IFXPtr<IFXSceneGraph> sceneGraph = MakeSceneGraph();
    IFXPtr<IFXNode> survivor = Group(sceneGraph.Get(), "survivor");
    IFXPtr<IFXLight> light = AddToScene<IFXLight>(sceneGraph.Get(), IFX_PALETTE_NODE, CLSID_CIFXLight, "light");
    survivor->SetParent(WorldOf(sceneGraph.Get()).Get());
    light->SetParent(survivor.Get());
    // Drops the last pointer this test holds to the scene graph. The pointers returned by WorldOf
    // were temporaries and are already gone, so only the two nodes stay alive.
    sceneGraph = nullptr;
    IFXPtr<IFXSceneGraph> gone;
    EXPECT_EQ(survivor->GetSceneGraph(gone.Receive()), IFX_E_NOT_INITIALIZED);
    EXPECT_EQ(survivor->Mark(), IFX_E_NOT_INITIALIZED);
    EXPECT_EQ(light->Mark(), IFX_E_NOT_INITIALIZED);
    uint32_t marked = 0;
    EXPECT_EQ(light->IsMarked(&marked), IFX_E_NOT_INITIALIZED);
    // Its old parent went with the scene: it has none now, but keeps its own child.
    IFXNode* parent = survivor.Get();
    // The pointer is preset to a live node, so null can only come from the call. A node that kept
    // its old parent here would point to a destroyed world.
    survivor->GetParent(&parent);
    EXPECT_EQ(parent, nullptr);
    EXPECT_EQ(ChildrenOf(survivor.Get()), (std::vector<IFXNode*>{light.Get()}));
}

TEST(CIFXNodeTest, MarkAndPriorityReachTheChildren) {
    IFXPtr<IFXSceneGraph> sceneGraph = MakeSceneGraph();
    IFXPtr<IFXNode> parent = Group(sceneGraph.Get(), "parent"), child = Group(sceneGraph.Get(), "child");
    child->SetParent(parent.Get());
    EXPECT_EQ(parent->Mark(), IFX_OK);
    EXPECT_EQ(IsMarked(child.Get()), 1u);
    // With 0 as the second argument the priority stays on the parent and the child keeps 256. With
    // 1 it is passed down, and both end at 30.
    parent->SetPriority(40, 0, 1);
    EXPECT_EQ(child->GetPriority(), 256u);
    parent->SetPriority(30, 1, 1);
    EXPECT_EQ(parent->GetPriority(), 30u);
    EXPECT_EQ(child->GetPriority(), 30u);
}

// A modifier that only chains.
class CFakeModifier final : public CIFXComponentImpl<IFXModifier> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override {
        if (!out) return IFX_E_INVALID_POINTER;
        if (IFXAnswer<IFXMarkable>(this, iid, out)) return IFX_OK;
        return IFXRefuse(out);
    }
    IFXResultCode SetSceneGraph(IFXSceneGraph* sceneGraph) override {
        m_sceneGraph = sceneGraph;
        return IFX_OK;
    }
    IFXResultCode Mark() override { return IFX_OK; }
    // Reports success without writing to the output, so a caller must not rely on the value.
    IFXResultCode IsMarked(uint32_t*) override { return IFX_OK; }
    uint32_t GetPriority() override { return 0; }
    void SetPriority(uint32_t, uint32_t, uint32_t) override {}
    uint32_t GetSpareValue() override { return 0; }
    void SetSpareValue(uint32_t) override {}
    // Passes the modifier along until it reaches the end, so the chain keeps the order of the
    // calls. This recurses once per link, and appending a modifier to a chain that already
    // contains it would close a loop.
    IFXResultCode AppendModifier(IFXModifier* modifier) override {
        if (m_next) return m_next->AppendModifier(modifier);
        m_next.Reset(modifier);
        return IFX_OK;
    }
    // The reference added here belongs to the caller, who takes it over through Receive. At the
    // end of the chain the result is null and still a success.
    IFXResultCode GetNextModifier(IFXModifier** out) override {
        *out = m_next.Get();
        if (*out) (*out)->AddRef();
        return IFX_OK;
    }
    // Public so that the test can read it, and a plain pointer: it holds no reference and does not
    // keep the scene graph alive.
    IFXSceneGraph* m_sceneGraph = nullptr;

private:
    IFXPtr<IFXModifier> m_next;
};

TEST(CIFXNodeTest, ModifiersChainBehindTheFirstAndFollowTheSceneGraph) {
    IFXPtr<IFXSceneGraph> sceneGraph = MakeSceneGraph();
    IFXPtr<IFXModel> model;
    ASSERT_EQ(IFXCreate(CLSID_CIFXModel, model), IFX_OK);
    IFXPtr<CFakeModifier> first(new CFakeModifier), second(new CFakeModifier);
    EXPECT_EQ(model->AddModifier(nullptr), IFX_E_INVALID_POINTER);
    ASSERT_EQ(model->AddModifier(first.Get()), IFX_OK);
    ASSERT_EQ(model->AddModifier(second.Get()), IFX_OK);
    IFXPtr<IFXModifier> chain, next;
    model->GetModifierChain(chain.Receive());
    EXPECT_EQ(chain.Get(), first.Get());
    chain->GetNextModifier(next.Receive());
    EXPECT_EQ(next.Get(), second.Get());
    // The modifiers were added while the model had no scene graph, so this call has to hand it on
    // to the chain afterwards.
    model->SetSceneGraph(sceneGraph.Get());
    EXPECT_EQ(first->m_sceneGraph, sceneGraph.Get());
    // Another resource drops the chain.
    ASSERT_EQ(model->SetResourceId(3), IFX_OK);
    model->GetModifierChain(chain.Receive());
    EXPECT_FALSE(chain);
}

}  // namespace
