// Neighbourhood queries: edges between vertices, the face an edge chain bounds, boundaries and
// what entities share.
#include "scene/CqdMeshAdjacency.h"

#include <gtest/gtest.h>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdVertex.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

TEST(CqdMeshAdjacency, FindEdgeInEitherDirection) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildFan(b, 3, true);
    CqdEdge* spoke = FindEdge(b[0], b[1]);
    ASSERT_NE(spoke, nullptr);
    EXPECT_EQ(FindEdge(b[1], b[0]), spoke);
    // A vertex paired with itself does not give null but the edge of its first incoming half-edge.
    // Callers that mean a real pair must exclude equal vertices themselves.
    EXPECT_EQ(FindEdge(b[0], b[0]), b[0]->GetIncoming().GetAt(0)->GetEdge());
    EXPECT_EQ(FindEdge(b[0], nullptr), nullptr);
    // A half-edge is identified by the vertex it ends at, so an edge has one answer for either of
    // its ends and null for a vertex it does not touch.
    EXPECT_EQ(HalfEdgeEndingAt(spoke, b[1])->GetVertex(), b[1]);
    EXPECT_EQ(HalfEdgeEndingAt(spoke, b[2]), nullptr);
    EXPECT_EQ(CommonVertex(spoke, FindEdge(b[0], b[2])), b[0]);
    EXPECT_EQ(CommonVertex(spoke, FindEdge(b[2], b[3])), nullptr);
    EXPECT_TRUE(EdgesShareVertex(spoke, FindEdge(b[1], b[2])));
}

// The apex of a fan has many edges and each rim vertex few, so the search may start from either
// end; a pair joined twice must still answer the edge made first, from either end.
TEST(CqdMeshAdjacency, FindEdgeAnswersTheSameFromTheBusierOrTheQuieterEnd) {
    for (const bool joinedTwice : {false, true}) {
        SCOPED_TRACE(joinedTwice ? "apex and rim joined twice" : "joined once");
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        BuildFan(b, 8, true);
        CqdEdge* spoke = FindEdge(b[1], b[0]);
        ASSERT_NE(spoke, nullptr);
        // Adding an edge directly skips the search for an existing one, so apex and rim vertex 1
        // are now joined by two edges. The spoke made with the fan must still be the answer.
        if (joinedTwice) mesh.AddEdge(new CqdEdge(b[0], b[1]));
        // The apex meets 8 spokes, while a rim vertex meets one spoke and two rim edges. Without
        // this difference the two directions below would not exercise a search that picks its
        // starting end by edge count.
        ASSERT_GT(b[0]->GetIncoming().Count(), b[1]->GetIncoming().Count());
        EXPECT_EQ(FindEdge(b[0], b[1]), spoke);
        EXPECT_EQ(FindEdge(b[1], b[0]), spoke);
        EXPECT_EQ(FindEdge(b[0], b[5]), FindEdge(b[5], b[0]));
        EXPECT_EQ(FindEdge(b[1], b[5]), nullptr);
    }
}

// The outcome depends on which way round the edges were made, not just on the face being there:
// the same triangle is found in two rows and missed in the other two. A null answer therefore does
// not prove that the chain bounds no face.
TEST(CqdMeshAdjacency, FaceOfEdgeChainFollowsTheSidesTheFaceIsOn) {
    // A triangle A, B, C made from three edges given each way round; "along" edges have their
    // first half-edge in the ring A to B to C.
    const struct {
        const char* name;
        bool firstAlong, secondAlong, thirdAlong;
        bool found;
    } cases[] = {
        {"every edge against the ring: free sides match first", false, false, false, false},
        {"second and third along the ring", false, true, true, true},
        {"every edge along the ring", true, true, true, true},
        {"only the first along the ring", true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CqdTopoMesh mesh;
        auto* a = new CqdVertex(0, 0, 0);
        auto* bv = new CqdVertex(1, 0, 0);
        auto* cv = new CqdVertex(0, 1, 0);
        for (CqdVertex* v : {a, bv, cv}) mesh.AddVertex(v);
        // An edge (P, Q) has its first half-edge ending at P: along the ring from Q to P.
        auto* ab = c.firstAlong ? new CqdEdge(bv, a) : new CqdEdge(a, bv);
        auto* bc = c.secondAlong ? new CqdEdge(cv, bv) : new CqdEdge(bv, cv);
        auto* ca = c.thirdAlong ? new CqdEdge(a, cv) : new CqdEdge(cv, a);
        for (CqdEdge* e : {ab, bc, ca}) mesh.AddEdge(e);
        // The edges are passed in ring order A to B, B to C, C to A, whichever way round each was
        // made, so the rows differ in half-edge order alone and not in shape.
        auto* f = new CqdFace(ab, bc, ca);
        mesh.AddFace(f);
        EXPECT_MESH_CONSISTENT(mesh);
        CqdCollection<CqdEdge*> chain = MakeList<CqdEdge*>({ab, bc, ca});
        EXPECT_EQ(FaceOfEdgeChain(chain), c.found ? f : nullptr);
        // The vertices name the same ring as the edge chain, so both queries have to agree in each
        // row, including the rows where the face is missed.
        CqdCollection<CqdVertex*> loop = MakeList<CqdVertex*>({a, bv, cv});
        EXPECT_EQ(FaceOfVertexLoop(loop), c.found ? f : nullptr);
    }
}

TEST(CqdMeshAdjacency, EdgesWithFacesOnBothSidesBoundNoNewFace) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildFan(b, 3, true);
    // In a closed fan both spokes already have a face on either side, so neither has a free side
    // left, and the chain gives null.
    CqdCollection<CqdEdge*> spokes = MakeList<CqdEdge*>({FindEdge(b[0], b[1]), FindEdge(b[0], b[2])});
    EXPECT_EQ(FaceOfEdgeChain(spokes), nullptr);
    CqdCollection<CqdEdge*> single = MakeList<CqdEdge*>({FindEdge(b[1], b[2])});
    EXPECT_EQ(FaceOfEdgeChain(single), nullptr);
    // The pairs 1-2, 2-3 and 3-0 are joined by edges. The last vertex added belongs to another
    // mesh, so no edge leads to it or back from it, and one missing edge makes the whole loop
    // fail.
    CqdCollection<CqdVertex*> missing = MakeList<CqdVertex*>({b[1], b[2], b[3], b[0]});
    CqdTopoMesh other;
    MeshBuilder far(other);
    far.Vertex(5, 5, 5);
    missing.Append(far[0]);
    EXPECT_EQ(FaceOfVertexLoop(missing), nullptr);
}

TEST(CqdMeshAdjacency, BoundaryAndSharing) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildFan(b, 4, false);
    CqdEdge* inner = FindEdge(b[0], b[2]);
    CqdEdge* rim = FindEdge(b[1], b[2]);
    CqdEdge* openSpoke = FindEdge(b[0], b[1]);
    EXPECT_FALSE(IsBoundaryEdge(inner));
    EXPECT_TRUE(IsBoundaryEdge(rim));
    // The fan is open, so its first spoke has a face on one side only, and that makes the apex a
    // boundary vertex although the spoke to vertex 2 is interior.
    EXPECT_TRUE(IsBoundaryVertex(b[0]));
    // This is the triangle of apex, vertex 1 and vertex 2. It holds both the open spoke and the
    // rim edge, which is why the two count as sharing a face below, while vertices 1 and 3 lie in
    // different triangles.
    CqdFace* f = FirstCommonFace(b[1], b[2]);
    EXPECT_TRUE(HasBoundaryEdge(f));
    EXPECT_FALSE(IsInteriorFace(f));
    EXPECT_TRUE(EdgesShareFace(inner, rim));
    EXPECT_TRUE(EdgesShareFace(openSpoke, rim));
    EXPECT_TRUE(ShareFace(b[1], b[2]));
    EXPECT_FALSE(ShareFace(b[1], b[3]));
    EXPECT_EQ(FaceHalfEdgeEndingAt(f, b[2])->GetVertex(), b[2]);
    EXPECT_EQ(HalfEdgeInFace(f, rim)->GetFace(), f);

    CqdCollection<CqdFace*> faces;
    b[0]->GetFaces(faces);
    CqdCollection<CqdEdge*> backward;
    EdgesAroundBackward(b[0], backward);
    EXPECT_FALSE(backward.IsEmpty());

    // Two wire edges from one vertex share no face: free sides never count.
    CqdTopoMesh wires;
    CqdTopoMeshCreator creator(wires);
    auto* centre = new CqdVertex;
    CqdEdge* w1 = creator.FindOrMakeEdge(centre, new CqdVertex(1, 0, 0));
    CqdEdge* w2 = creator.FindOrMakeEdge(centre, new CqdVertex(0, 1, 0));
    // The free sides of both wires have no face. Comparing the face pointers without leaving out
    // null would find them equal and report a shared face.
    EXPECT_FALSE(EdgesShareFace(w1, w2));
    EXPECT_TRUE(EdgesShareVertex(w1, w2));
    EXPECT_MESH_CONSISTENT(wires);
}

// Two faces without any material count as sharing one, but a face without material never matches a
// face that has some. Otherwise a single common id is enough, wherever it stands in the lists: {1,
// 3} and {5, 3} match on 3.
TEST(CqdMeshAdjacency, FacesShareMaterial) {
    const struct {
        const char* name;
        std::vector<int> first, second;
        bool shared;
    } cases[] = {
        {"neither has a material", {}, {}, true},    {"only the first has one", {3}, {}, false},
        {"only the second has one", {}, {3}, false}, {"one in common", {1, 3}, {5, 3}, true},
        {"none in common", {1}, {2}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The faces have no edges and belong to no mesh; the comparison needs nothing but their
        // material ids.
        CqdFace f1, f2;
        for (int id : c.first) f1.AddMaterialId(id);
        for (int id : c.second) f2.AddMaterialId(id);
        EXPECT_EQ(FacesShareMaterial(&f1, &f2), c.shared);
    }
}

}  // namespace
