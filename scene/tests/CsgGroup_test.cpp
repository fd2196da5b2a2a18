// Scene nodes: the parent and child protocol, matrices through the tree, and bounds.
#include "scene/CsgGroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "scene/CsgMesh.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

using Vect = CqdVect3<double>;

TEST(CsgGroup, NewNodes) {
    CsgGroup group;
    EXPECT_TRUE(group.GetName().IsEmpty());
    EXPECT_TRUE(group.IsRoot());
    EXPECT_TRUE(CsgMatrix44::Equals(group.GetLocalMatrix(), CsgMatrix44::Identity()));
    EXPECT_EQ(group.GetRegisteredProperty(15000000), &group.GetTransformProperty());
    EXPECT_EQ(group.GetTransformProperty().GetName(), CqdString("Transform"));
    CsgMesh mesh;
    EXPECT_EQ(mesh.GetName(), CqdString("Mesh"));
}

TEST(CsgGroup, ParentAndChildStayInStep) {
    CsgGroup a, b;
    CsgTransformed x, y, z;
    EXPECT_EQ(a.AddChild(&x), 0);
    EXPECT_EQ(y.SetParent(&a), 1);
    EXPECT_EQ(x.GetParent(), &a);
    // The current parent again: nothing changes.
    EXPECT_EQ(x.SetParent(&a), -1);
    EXPECT_EQ(a.GetChildCount(), 2);
    // Adding a child of another group moves it; adding it again answers its index.
    EXPECT_EQ(b.AddChild(&x), 0);
    EXPECT_EQ(a.GetChildCount(), 1);
    EXPECT_EQ(a.GetChild(0), &y);
    EXPECT_EQ(b.AddChild(&x), 0);
    EXPECT_EQ(b.GetChildCount(), 1);
    // Itself as parent makes a root.
    EXPECT_EQ(y.SetParent(reinterpret_cast<CsgGroup*>(&y)), -1);
    EXPECT_TRUE(y.IsRoot());
    EXPECT_EQ(a.GetChildCount(), 0);
    EXPECT_EQ(a.AddChild(nullptr), -1);
    EXPECT_EQ(a.AddChild(&a), -1);
    EXPECT_EQ(a.GetChild(-1), nullptr);
    EXPECT_EQ(a.GetChild(5), nullptr);
    EXPECT_EQ(a.RemoveChild(&z), nullptr);
    EXPECT_EQ(b.RemoveChildAt(0), &x);
    EXPECT_TRUE(x.IsRoot());
}

TEST(CsgGroup, AGroupBelowANodeCannotBecomeItsParent) {
    CsgGroup top, middle, bottom;
    middle.SetParent(&top);
    bottom.SetParent(&middle);
    EXPECT_EQ(top.SetParent(&bottom), -1);
    EXPECT_EQ(bottom.AddChild(&top), -1);
    EXPECT_TRUE(top.IsRoot());
    EXPECT_EQ(bottom.GetChildCount(), 0);
}

TEST(CsgGroup, RemovingAllChildrenOrTheGroupLeavesRoots) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "group destroyed" : "children removed");
        CsgTransformed children[3];
        auto group = std::make_unique<CsgGroup>();
        for (auto& child : children) group->AddChild(&child);
        if (destroy)
            group.reset();
        else
            group->RemoveAllChildren();
        for (auto& child : children) EXPECT_TRUE(child.IsRoot());
        if (group) {
            EXPECT_EQ(group->GetChildCount(), 0);
        }
    }
    // A child that goes first leaves its parent's list.
    CsgGroup parent;
    {
        CsgTransformed child;
        child.SetParent(&parent);
    }
    EXPECT_EQ(parent.GetChildCount(), 0);
}

TEST(CsgGroup, WorldMatricesFollowTheTree) {
    CsgGroup parent, child;
    CsgTransformed leaf;
    child.SetParent(&parent);
    leaf.SetParent(&child);
    parent.GetTransform().SetTranslation({10, 0, 0});
    parent.GetTransform().SetRotation({0, 0, M_PI / 2});
    child.GetTransform().SetScaling({2, 2, 2});
    leaf.GetTransform().SetTranslation({1, 0, 0});
    EXPECT_TRUE(CsgMatrix44::Equals(parent.GetWorldMatrix(), parent.GetLocalMatrix()));
    EXPECT_TRUE(CsgMatrix44::Equals(parent.GetParentMatrix(), CsgMatrix44::Identity()));
    // The leaf's origin: moved by 1, scaled by 2, turned a quarter, moved by 10.
    ExpectNear(leaf.LocalToWorld({0, 0, 0}), {10, 2, 0});
    ExpectNear(leaf.ParentToWorld({1, 0, 0}), {10, 2, 0});
    ExpectNear(leaf.LocalToParent({0, 0, 0}), {1, 0, 0});
    const Vect p{0.3, -2, 5};
    ExpectNear(leaf.WorldToLocal(leaf.LocalToWorld(p)), p);
    ExpectNear(leaf.WorldToParent(leaf.ParentToWorld(p)), p);
    ExpectNear(leaf.ParentToLocal(leaf.LocalToParent(p)), p);
    ExpectNear(leaf.LocalToWorldDirection({1, 0, 0}), {0, 2, 0});
    ExpectNear(leaf.WorldToLocalDirection({0, 2, 0}), {1, 0, 0});
    const CsgVect4 w = leaf.TransformByWorld({0, 0, 0, 1});
    EXPECT_NEAR(w.x, 10, 1e-12);

    // A copy keeps the parent pointer without joining the parent's list.
    CsgTransformed copy;
    copy.CopyFrom(leaf);
    ExpectNear(copy.LocalToWorld({0, 0, 0}), {10, 2, 0});
    EXPECT_EQ(child.GetChildCount(), 1);
}

TEST(CsgGroup, Bounds) {
    // Two children offset along x.
    CsgGroup group;
    CsgMesh left, right;
    for (CsgMesh* m : {&left, &right}) {
        MeshBuilder b(m->GetTopoMesh());
        BuildCube(b);
        m->SetParent(&group);
    }
    left.GetTransform().SetTranslation({-3, 0, 0});
    right.GetTransform().SetTranslation({3, 0, 0});
    const CsgBoundingBox box = group.GetBounds();
    ExpectNear(box.GetLow(), {-3, 0, 0});
    ExpectNear(box.GetHigh(), {4, 1, 1});
    CsgGroup empty;
    EXPECT_EQ(empty.GetBounds(), CsgBoundingBox());

    // A mesh's box holds its origin, as a childless group's zero box is merged in.
    CsgMesh single;
    MeshBuilder b(single.GetTopoMesh());
    b.Vertex(5, 5, 5);
    b.Vertex(6, 5, 5);
    b.Vertex(5, 6, 5);
    b.Face({0, 1, 2});
    const CsgBoundingBox withOrigin = single.GetBounds();
    ExpectNear(withOrigin.GetCentre(), {3, 3, 2.5});
    ExpectNear(withOrigin.GetSize(), {6, 6, 5});
    // Without vertices a mesh adds nothing to its children's box.
    CsgMesh bare;
    EXPECT_EQ(bare.GetBounds(), CsgBoundingBox());
}

}  // namespace
