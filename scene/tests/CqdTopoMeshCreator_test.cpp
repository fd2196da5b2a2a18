// The creator: faces from vertex lists sharing their edges, and what it refuses.
#include "scene/CqdTopoMeshCreator.h"

#include <gtest/gtest.h>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdUV.h"
#include "scene/CqdVertex.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

TEST(CqdTopoMeshCreator, NeighbouringFacesShareTheirEdge) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildTwoTriangles(b);
    ASSERT_EQ(mesh.CountFaces(), 2);
    CqdFace* second = mesh.GetFace(1);
    EXPECT_EQ(mesh.CountEdges(), 5);
    EXPECT_EQ(b.Ring(second), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(mesh.GetEntryHalfEdge(), nullptr);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshCreator, ATakenSideRefusesTheFaceUnlessDuplicateEdgesAreAllowed) {
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow ? "duplicates allowed" : "duplicates refused");
        CqdTopoMesh mesh;
        mesh.SetAllowDuplicateEdges(allow);
        MeshBuilder b(mesh);
        BuildTriangle(b);
        ASSERT_EQ(mesh.CountFaces(), 1);
        CqdFace* again = b.Face({0, 1, 2});
        EXPECT_EQ(again != nullptr, allow);
        EXPECT_EQ(mesh.CountEdges(), allow ? 6 : 3);
        EXPECT_EQ(mesh.CountFaces(), allow ? 2 : 1);
        EXPECT_EQ(mesh.CountVertices(), 3);
        // The same face the other way round takes the free sides of the same edges: the chain
        // test lets it through (free sides match first), and the triangle gets a back.
        if (!allow) {
            EXPECT_NE(b.Face({2, 1, 0}), nullptr);
            EXPECT_EQ(mesh.CountEdges(), 3);
        }
        EXPECT_MESH_CONSISTENT(mesh);
    }
}

TEST(CqdTopoMeshCreator, FindOrMakeEdgeListsNewVerticesOnce) {
    CqdTopoMesh mesh;
    CqdTopoMeshCreator creator(mesh);
    auto* a = new CqdVertex(0, 0, 0);
    auto* b = new CqdVertex(1, 0, 0);
    auto* c = new CqdVertex(2, 0, 0);
    CqdEdge* ab = creator.FindOrMakeEdge(a, b);
    EXPECT_EQ(ToVector(mesh.Vertices()), (std::vector<CqdVertex*>{a, b}));
    EXPECT_EQ(creator.FindOrMakeEdge(b, a), ab);
    creator.FindOrMakeEdge(b, c);
    // Two vertices that already have edges but none between them: only the edge is new.
    CqdEdge* ac = creator.FindOrMakeEdge(a, c);
    EXPECT_NE(ac, nullptr);
    EXPECT_EQ(mesh.CountVertices(), 3);
    EXPECT_EQ(mesh.CountEdges(), 3);
    EXPECT_EQ(creator.FindOrMakeEdge(a, a), nullptr);
    EXPECT_EQ(creator.FindOrMakeEdge(a, nullptr), nullptr);
    EXPECT_MESH_CONSISTENT(mesh);

    // A vertex no edge reaches stays out of the list.
    CqdVertex loner;
    EXPECT_EQ(mesh.IndexOfVertex(&loner), -1);
}

TEST(CqdTopoMeshCreator, CornersTakeTheirCoordinates) {
    for (int extra : {0, 1}) {
        SCOPED_TRACE(extra ? "one record too many" : "one record a corner");
        CqdTopoMesh mesh;
        CqdTopoMeshCreator creator(mesh);
        CqdCollection<CqdVertex*> corners =
            MakeList<CqdVertex*>({new CqdVertex(0, 0, 0), new CqdVertex(1, 0, 0), new CqdVertex(0, 1, 0)});
        CqdCollection<CqdUV*> uvs;
        for (int i = 0; i < 3 + extra; ++i) uvs.Append(new CqdUV(i, 10 * i, 1));
        CqdFace* f = creator.MakeFace(corners, uvs);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(FaceHalfEdgeEndingAt(f, corners.GetAt(0))->GetUV(), uvs.GetAt(0));
        EXPECT_EQ(FaceHalfEdgeEndingAt(f, corners.GetAt(2))->GetUV(), uvs.GetAt(2));
        const auto& cornerUVs = f->GetCornerUVs();
        ASSERT_EQ(cornerUVs.Count(), 3);
        EXPECT_EQ(cornerUVs.GetAt(0).x, 1);
        EXPECT_EQ(cornerUVs.GetAt(1).x, 2);
        EXPECT_EQ(cornerUVs.GetAt(2).x, 0);
        // The creator does not list records; an unused one is still the caller's.
        EXPECT_EQ(mesh.CountUVs(), 0);
        if (extra) delete uvs.GetAt(3);
        EXPECT_MESH_CONSISTENT(mesh);
    }
}

TEST(CqdTopoMeshCreator, RefusesCornerListsThatMakeNoFaceBeforeMakingAnything) {
    const struct {
        const char* name;
        std::vector<int> corners;
    } cases[] = {
        {"no corners", {}},
        {"two corners", {0, 1}},
        {"a corner repeated in a row", {0, 1, 1, 2}},
        {"the first corner closing the list again", {0, 1, 2, 0}},
        {"three corners naming two vertices", {0, 1, 0}},
        {"a corner repeated further on", {0, 1, 2, 3, 1}},
        {"a corner repeated in a long list", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        for (int i = 0; i < 12; ++i) b.Vertex(i, i * i, 0);
        CqdCollection<CqdVertex*> corners;
        for (int n : c.corners) corners.Append(b[n]);
        EXPECT_EQ(CqdTopoMeshCreator(mesh).MakeFace(corners), nullptr);
        EXPECT_EQ(mesh.CountVertices(), 0);
        EXPECT_EQ(mesh.CountEdges(), 0);
    }
}

TEST(CqdTopoMeshCreator, TriangleKeepsTheEdgesMadeBeforeItFailed) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    b.Vertex(0, 0, 0);
    b.Vertex(1, 0, 0);
    b.Vertex(0, 1, 0);
    b.Vertex(-1, -1, 0);
    ASSERT_NE(b.Face({0, 1, 2}), nullptr);
    // All three edges are asked for first: (3, 2) and (0, 3) are made, while the side from 2 to
    // 0 is taken by the first face, so the triangle is refused and the two new edges stay.
    CqdTopoMeshCreator creator(mesh);
    EXPECT_EQ(creator.MakeTriangle(b[3], b[2], b[0]), nullptr);
    b.Adopt(3);
    EXPECT_EQ(mesh.CountEdges(), 5);
    EXPECT_EQ(mesh.CountFaces(), 1);
    EXPECT_MESH_CONSISTENT(mesh);

    // With coordinates: each corner gets a record of its own on channel 0.
    CqdFace* textured = creator.MakeTriangle(b[3], {0.3, 0, 1}, b[1], {0.1, 0, 1}, b[0], {0.0, 0, 1});
    ASSERT_NE(textured, nullptr);
    EXPECT_EQ(FaceHalfEdgeEndingAt(textured, b[1])->GetUV()->u, 0.1);
    EXPECT_EQ(FaceHalfEdgeEndingAt(textured, b[3])->GetUV()->u, 0.3);
    EXPECT_EQ(textured->GetCornerUVs().Count(), 3);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshCreator, FaceFromExistingEdges) {
    CqdTopoMesh mesh;
    CqdTopoMeshCreator creator(mesh);
    auto* a = new CqdVertex(0, 0, 0);
    auto* b = new CqdVertex(1, 0, 0);
    auto* c = new CqdVertex(1, 1, 0);
    auto* d = new CqdVertex(0, 1, 0);
    CqdCollection<CqdEdge*> square = MakeList<CqdEdge*>({creator.FindOrMakeEdge(a, b), creator.FindOrMakeEdge(b, c),
                                                         creator.FindOrMakeEdge(c, d), creator.FindOrMakeEdge(d, a)});
    CqdFace* f = creator.MakeFaceFromEdges(square);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetSideCount(), 4);
    // The chain test passes the same chain again (its free sides match first), but the sides a
    // second face would take are held by the first: refused, nothing relinked.
    EXPECT_EQ(creator.MakeFaceFromEdges(square), nullptr);
    EXPECT_EQ(mesh.CountFaces(), 1);
    EXPECT_MESH_CONSISTENT(mesh);
}

}  // namespace
