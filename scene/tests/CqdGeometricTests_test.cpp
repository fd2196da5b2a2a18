// The geometric predicates: segment crossings, points inside faces and the projection of a
// cutting segment onto an edge.
#include "scene/CqdGeometricTests.h"

#include <gtest/gtest.h>

#include "scene/CqdFace.h"
#include "scene/CqdVertex.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

using V = CqdVect3<double>;

TEST(CqdGeometricTests, SegmentCrossingsInBothForms) {
    struct Case {
        const char* name;
        V p1, p2, q1, q2;
        bool strict;
        bool closed;
        V at;
    };
    const Case cases[] = {
        {"inside both", {0, 0, 0}, {2, 0, 0}, {1, -1, 0}, {1, 1, 0}, true, true, {1, 0, 0}},
        {"at an end point", {0, 0, 0}, {1, 0, 0}, {1, -1, 0}, {1, 1, 0}, false, true, {1, 0, 0}},
        {"parallel", {0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}, false, false, {}},
        {"collinear", {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0}, false, false, {}},
        // Skew: the crossing is where the projections onto (x, y) cross.
        {"skew", {0, 0, 0}, {2, 0, 0}, {1, -1, 5}, {1, 1, 5}, true, true, {1, 0, 0}},
        {"apart", {0, 0, 0}, {1, 0, 0}, {3, -1, 0}, {3, 1, 0}, false, false, {}},
        // In the xz plane the first divisor vanishes and the second is used.
        {"in the xz plane", {0, 0, 0}, {2, 0, 2}, {0, 0, 2}, {2, 0, 0}, true, true, {1, 0, 1}},
        {"in the yz plane", {0, 0, 0}, {0, 2, 2}, {0, 0, 2}, {0, 2, 0}, true, true, {0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V strictAt{-9, -9, -9};
        V closedAt{-9, -9, -9};
        EXPECT_EQ(SegmentsCrossStrict(c.p1, c.p2, c.q1, c.q2, strictAt), c.strict);
        EXPECT_EQ(SegmentsCross(c.p1, c.p2, c.q1, c.q2, closedAt), c.closed);
        if (c.strict) ExpectNear(strictAt, c.at);
        if (c.closed) ExpectNear(closedAt, c.at);
    }
}

TEST(CqdGeometricTests, APointIsInsideAFaceOnlyStrictly) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    b.Vertex(0, 0, 0);
    b.Vertex(1, 0, 0);
    b.Vertex(1, 1, 0);
    b.Vertex(0, 1, 0);
    CqdFace* square = b.Face({0, 1, 2, 3});
    EXPECT_TRUE(IsPointInFace({0.5, 0.5, 0}, square));
    EXPECT_FALSE(IsPointInFace({0.5, 0, 0}, square));
    EXPECT_FALSE(IsPointInFace({0, 0, 0}, square));
    EXPECT_FALSE(IsPointInFace({1.5, 0.5, 0}, square));
    // Seen along the normal: the height above the face does not matter.
    EXPECT_TRUE(IsPointInFace({0.25, 0.75, 3}, square));

    // One corner on each projected axis of the centre.
    CqdTopoMesh diamondMesh;
    MeshBuilder d(diamondMesh);
    d.Vertex(1, 0, 0);
    d.Vertex(0, 1, 0);
    d.Vertex(-1, 0, 0);
    d.Vertex(0, -1, 0);
    CqdFace* diamond = d.Face({0, 1, 2, 3});
    EXPECT_TRUE(IsPointInFace({0, 0, 0}, diamond));
    EXPECT_FALSE(IsPointInFace({0.9, 0.9, 0}, diamond));

    // A face in a vertical plane (normal along x) is seen in (y, z).
    CqdTopoMesh wallMesh;
    MeshBuilder w(wallMesh);
    w.Vertex(2, 0, 0);
    w.Vertex(2, 1, 0);
    w.Vertex(2, 1, 1);
    w.Vertex(2, 0, 1);
    CqdFace* wall = w.Face({0, 1, 2, 3});
    EXPECT_TRUE(IsPointInFace({2, 0.5, 0.5}, wall));
    EXPECT_FALSE(IsPointInFace({2, 1.5, 0.5}, wall));
    // L-shaped: the notch is outside.
    CqdTopoMesh lMesh;
    MeshBuilder l(lMesh);
    for (const V& p : {V(0, 0, 0), V(2, 0, 0), V(2, 1, 0), V(1, 1, 0), V(1, 2, 0), V(0, 2, 0)}) l.Vertex(p.x, p.y, p.z);
    CqdFace* ell = l.Face({0, 1, 2, 3, 4, 5});
    EXPECT_TRUE(IsPointInFace({0.5, 1.5, 0}, ell));
    EXPECT_FALSE(IsPointInFace({1.5, 1.5, 0}, ell));
}

TEST(CqdGeometricTests, ACuttingSegmentIsProjectedOntoTheEdgeItCrosses) {
    // Two squares side by side in z = 0; their shared edge runs from (1, 0) to (1, 1).
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    for (const V& p : {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0), V(2, 0, 0), V(2, 1, 0)}) b.Vertex(p.x, p.y, p.z);
    b.Face({0, 1, 2, 3});
    b.Face({1, 4, 5, 2});
    V at;
    ASSERT_TRUE(ProjectOntoEdge(b[1], b[2], {0.5, 0.25, 0}, {1.5, 0.25, 0}, at));
    ExpectNear(at, V(1, 0.25, 0));
    // Either direction of travel: the plane is oriented by the segment's start.
    ASSERT_TRUE(ProjectOntoEdge(b[1], b[2], {1.5, 0.75, 0}, {0.5, 0.75, 0}, at));
    ExpectNear(at, V(1, 0.75, 0));
    // A segment that stays on one side, and one that crosses beside the edge.
    EXPECT_FALSE(ProjectOntoEdge(b[1], b[2], {0.5, 0.25, 0}, {0.8, 0.25, 0}, at));
    EXPECT_FALSE(ProjectOntoEdge(b[1], b[2], {0.5, 1.5, 0}, {1.5, 1.5, 0}, at));
    // An end on the plane counts as crossing.
    ASSERT_TRUE(ProjectOntoEdge(b[1], b[2], {0.5, 0.5, 0}, {1, 0.5, 0}, at));
    ExpectNear(at, V(1, 0.5, 0));
}

}  // namespace
