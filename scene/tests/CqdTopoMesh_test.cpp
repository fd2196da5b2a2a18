// The mesh container: lookups and their cursors, removal cascades, selection, gathers, copies.
#include "scene/CqdTopoMesh.h"

#include <gtest/gtest.h>

#include <functional>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdUV.h"
#include "scene/CqdVertex.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

TEST(CqdTopoMesh, RemovalNeedsTheStampAdvancedFirst) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildTriangle(b);
    CqdFace* f = mesh.GetFace(0);
    // A mesh whose stamp was never advanced treats its new entities like ones marked with the
    // stamp: the removal is refused and the face stays. The same call goes through once
    // AdvanceStamp has run.
    EXPECT_FALSE(mesh.RemoveFace(f));
    EXPECT_EQ(mesh.CountFaces(), 1);
    mesh.AdvanceStamp();
    EXPECT_TRUE(mesh.RemoveFace(f));
    EXPECT_FALSE(mesh.RemoveFace(nullptr));
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMesh, RemovalCascades) {
    struct Case {
        const char* name;
        std::function<void(MeshBuilder&)> build;
        std::function<bool(CqdTopoMesh&, MeshBuilder&)> remove;
        int vertices, edges, faces;
    };
    const Case cases[] = {
        {"the only face of a lone triangle", BuildTriangle,
         [](CqdTopoMesh& m, MeshBuilder&) { return m.RemoveFace(m.GetFace(0)); }, 0, 0, 0},
        {"a lone triangle, keeping its vertices", BuildTriangle,
         [](CqdTopoMesh& m, MeshBuilder&) { return m.RemoveFaceKeepVertices(m.GetFace(0)); }, 3, 0, 0},
        {"one of two triangles", BuildTwoTriangles,
         [](CqdTopoMesh& m, MeshBuilder&) { return m.RemoveFace(m.GetFace(1)); }, 3, 3, 1},
        {"the shared edge of two triangles", BuildTwoTriangles,
         [](CqdTopoMesh& m, MeshBuilder& b) { return m.RemoveEdge(FindEdge(b[1], b[2])); }, 0, 0, 0},
        {"an outer edge of two triangles", BuildTwoTriangles,
         [](CqdTopoMesh& m, MeshBuilder& b) { return m.RemoveEdge(FindEdge(b[0], b[1])); }, 3, 3, 1},
        {"the centre of a closed fan", [](MeshBuilder& b) { BuildFan(b, 5, true); },
         [](CqdTopoMesh& m, MeshBuilder& b) { return m.RemoveVertex(b[0]); }, 0, 0, 0},
        {"the centre of an open fan", [](MeshBuilder& b) { BuildFan(b, 5, false); },
         [](CqdTopoMesh& m, MeshBuilder& b) { return m.RemoveVertex(b[0]); }, 0, 0, 0},
        {"a rim vertex of a closed fan", [](MeshBuilder& b) { BuildFan(b, 4, true); },
         [](CqdTopoMesh& m, MeshBuilder& b) { return m.RemoveVertex(b[1]); }, 4, 5, 2},
        {"a face detached from its edges", BuildTriangle,
         [](CqdTopoMesh& m, MeshBuilder&) { return m.DetachFace(m.GetFace(0)); }, 3, 3, 0},
        {"the shared vertex of two triangles, edge by edge", BuildTwoTriangles,
         [](CqdTopoMesh& m, MeshBuilder& b) { return m.RemoveVertexAt(m.IndexOfVertex(b[1])); }, 0, 0, 0},
        {"an interior edge by index", BuildTwoTriangles,
         [](CqdTopoMesh& m, MeshBuilder& b) { return m.RemoveEdgeAt(m.IndexOfEdge(FindEdge(b[1], b[2]))); }, 0, 0, 0},
        {"a boundary edge by index", BuildTwoTriangles,
         [](CqdTopoMesh& m, MeshBuilder& b) { return m.RemoveEdgeAt(m.IndexOfEdge(FindEdge(b[0], b[1]))); }, 3, 3, 1},
        {"a face by index, keeping its vertices", BuildTwoTriangles,
         [](CqdTopoMesh& m, MeshBuilder&) { return m.RemoveFaceAt(0); }, 4, 3, 1},
        {"a cube face", BuildCube, [](CqdTopoMesh& m, MeshBuilder&) { return m.RemoveFace(m.GetFace(0)); }, 8, 12, 5},
        {"a cube corner", BuildCube, [](CqdTopoMesh& m, MeshBuilder& b) { return m.RemoveVertex(b[0]); }, 7, 9, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the mesh exists, so the comparison after the inner scope covers what the
        // builder, the removal and the mesh's own destruction did with pooled records. Without
        // that scope the mesh would still be alive when they are counted.
        const std::size_t before = PooledRecordsInUse();
        {
            CqdTopoMesh mesh;
            MeshBuilder b(mesh);
            c.build(b);
            mesh.AdvanceStamp();
            // Entities go along once nothing holds them any more. Of two triangles with 4
            // vertices, 5 edges and 2 faces, removing one takes its two unshared edges and its
            // lone corner, leaving 3, 3 and 1. Removing the shared edge takes both faces, and with
            // them everything else.
            EXPECT_TRUE(c.remove(mesh, b));
            EXPECT_EQ(mesh.CountVertices(), c.vertices);
            // A cube corner is held by 3 edges and 3 faces: 12 - 3 = 9 edges and 6 - 3 = 3 faces
            // stay, and of the 8 vertices just the corner goes. A rim vertex of the closed fan of
            // four takes 2 faces and 3 edges, one spoke and two rim edges, so 8 edges become 5.
            EXPECT_EQ(mesh.CountEdges(), c.edges);
            EXPECT_EQ(mesh.CountFaces(), c.faces);
            EXPECT_MESH_CONSISTENT(mesh);
        }
        EXPECT_EQ(PooledRecordsInUse(), before);
    }
}

TEST(CqdTopoMesh, WireEdgesGoWithTheirVertex) {
    // A triangle with a wire edge from its vertex 0 to a vertex W outside it.
    for (bool removeVertex : {true, false}) {
        SCOPED_TRACE(removeVertex ? "RemoveVertex" : "RemoveFace");
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        BuildTriangle(b);
        const int w = b.Vertex(-1, -1, 0);
        CqdTopoMeshCreator(mesh).FindOrMakeEdge(b[0], b[w]);
        b.Adopt(w);
        mesh.AdvanceStamp();
        if (removeVertex) {
            EXPECT_TRUE(mesh.RemoveVertex(b[0]));
            // W goes too: once the wire edge is gone with vertex 0 nothing holds W, just as
            // vertices 1 and 2 go with the triangle. In the other branch the same loss leaves W in
            // place, so the two removals differ in how far they reach along a wire edge.
            EXPECT_EQ(mesh.CountVertices(), 0);
        } else {
            // Vertex 0 is left without a face: it goes, and its wire edge with it; W stays.
            EXPECT_TRUE(mesh.RemoveFace(mesh.GetFace(0)));
            EXPECT_EQ(mesh.CountVertices(), 1);
        }
        EXPECT_EQ(mesh.CountEdges(), 0);
        EXPECT_MESH_CONSISTENT(mesh);
    }
}

TEST(CqdTopoMesh, RemovalsRefuseWhatTheStampProtects) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildTwoTriangles(b);
    mesh.AdvanceStamp();
    CqdEdge* shared = FindEdge(b[1], b[2]);
    shared->mark = mesh.GetStamp();
    EXPECT_FALSE(mesh.RemoveEdge(shared));
    b[3]->mark = mesh.GetStamp();
    EXPECT_FALSE(mesh.RemoveVertex(b[3]));
    // A vertex marked with the stamp survives the cascade of a face removal.
    EXPECT_TRUE(mesh.RemoveFace(FirstCommonFace(b[1], b[3])));
    EXPECT_EQ(mesh.IndexOfVertex(b[3]), 3);
    EXPECT_EQ(mesh.CountFaces(), 1);
    EXPECT_FALSE(mesh.RemoveVertexAt(-1));
    EXPECT_FALSE(mesh.RemoveEdgeAt(99));
    EXPECT_FALSE(mesh.RemoveFaceAt(1));
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMesh, AVertexStaysWithAFaceThatRefusesItsRemoval) {
    // A closed fan of four triangles round vertex 0; the second triangle and its two spokes carry
    // the stamp, so the cascade refuses them. Destroying those spokes anyway would leave the
    // triangle's ring running through released half-edges.
    struct Case {
        const char* name;
        bool (*remove)(CqdTopoMesh& mesh, CqdVertex* centre);
    };
    const Case cases[] = {
        {"RemoveVertex", [](CqdTopoMesh& mesh, CqdVertex* centre) { return mesh.RemoveVertex(centre); }},
        {"RemoveVertexAt",
         [](CqdTopoMesh& mesh, CqdVertex* centre) { return mesh.RemoveVertexAt(mesh.IndexOfVertex(centre)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        BuildFan(b, 4, true);
        mesh.AdvanceStamp();
        CqdFace* kept = FirstCommonFace(b[2], b[3]);
        kept->mark = mesh.GetStamp();
        FindEdge(b[0], b[2])->mark = mesh.GetStamp();
        FindEdge(b[0], b[3])->mark = mesh.GetStamp();
        // False here does not mean that nothing happened. The three unmarked faces are gone, and
        // the centre stays for the marked one, with 3 of the fan's 8 edges left: spokes 2 and 3
        // and the rim edge between them. A caller must not go on as if the mesh were unchanged.
        EXPECT_FALSE(c.remove(mesh, b[0]));
        ASSERT_EQ(mesh.CountFaces(), 1);
        EXPECT_EQ(mesh.GetFace(0), kept);
        EXPECT_EQ(Canonical(b.Ring(kept)), std::vector<int>({0, 2, 3}));
        EXPECT_EQ(mesh.CountEdges(), 3);
        EXPECT_MESH_CONSISTENT(mesh);
    }
}

TEST(CqdTopoMesh, LookupsMoveTheListCursors) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildTwoTriangles(b);
    const CqdCollection<CqdVertex*>& vertices = mesh.Vertices();
    EXPECT_EQ(mesh.GetVertex(2), b[2]);
    EXPECT_EQ(vertices.GetCursor(), 2);
    // A negative index leaves the cursor where it was, while an index past the end, 4 in a list of
    // 4, is also answered with null but moves the cursor to 4. So a null answer does not tell
    // where the cursor stands.
    EXPECT_EQ(mesh.GetVertex(-1), nullptr);
    EXPECT_EQ(vertices.GetCursor(), 2);
    EXPECT_EQ(mesh.GetVertex(4), nullptr);
    EXPECT_EQ(vertices.GetCursor(), 4);
    EXPECT_EQ(mesh.IndexOfVertex(b[1]), 1);
    EXPECT_EQ(vertices.GetCursor(), 1);
    CqdVertex stranger;
    EXPECT_EQ(mesh.IndexOfVertex(&stranger), -1);
    EXPECT_EQ(vertices.GetCursor(), 4);
    EXPECT_FALSE(mesh.UnlistVertex(&stranger));
    EXPECT_EQ(vertices.GetCursor(), 4);
    // Unlisting takes the vertex out of the list without destroying it, and here puts the cursor
    // back to 0. The second triangle still uses the vertex, so it is added again; as it was the
    // last entry, it returns to index 3.
    EXPECT_TRUE(mesh.UnlistVertex(b[3]));
    EXPECT_EQ(vertices.GetCursor(), 0);
    mesh.AddVertex(b[3]);
    EXPECT_EQ(mesh.IndexOfVertex(b[3]), 3);
}

TEST(CqdTopoMesh, SelectionPropagates) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildTwoTriangles(b);
    const int first = mesh.IndexOfFace(FirstCommonFace(b[0], b[1]));
    const int second = mesh.IndexOfFace(FirstCommonFace(b[3], b[1]));
    CqdEdge* shared = FindEdge(b[1], b[2]);
    mesh.SetFaceSelected(first, true);
    mesh.SetFaceSelected(second, true);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(b[i]->selected);
    mesh.SetFaceSelected(first, false);
    // The other selected face still holds the shared edge and its two vertices.
    EXPECT_TRUE(shared->selected);
    EXPECT_TRUE(b[1]->selected);
    EXPECT_TRUE(b[2]->selected);
    EXPECT_FALSE(b[0]->selected);
    EXPECT_FALSE(FindEdge(b[0], b[1])->selected);

    mesh.ClearSelection();
    mesh.SetEdgeSelected(mesh.IndexOfEdge(shared), true);
    EXPECT_TRUE(b[1]->selected);
    mesh.SetEdgeSelected(mesh.IndexOfEdge(FindEdge(b[1], b[3])), true);
    // The rule for faces holds one level down: vertex 1 is still held by the selected edge 1-3,
    // while vertex 2 has no selected edge left.
    mesh.SetEdgeSelected(mesh.IndexOfEdge(shared), false);
    EXPECT_TRUE(b[1]->selected);
    EXPECT_FALSE(b[2]->selected);

    // Toggling touches one flag; an index outside the list does nothing.
    mesh.ClearSelection();
    mesh.ToggleFaceSelected(first);
    EXPECT_TRUE(mesh.GetFace(first)->selected);
    EXPECT_FALSE(b[0]->selected);
    mesh.SetFaceSelected(7, true);
    mesh.ToggleVertexSelected(-1);
}

TEST(CqdTopoMesh, SelectionBorderGrowsAndShrinks) {
    // A strip of four squares; the second is selected.
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    for (int i = 0; i <= 4; ++i) {
        b.Vertex(i, 0, 0);
        b.Vertex(i, 1, 0);
    }
    // Vertex numbers go in columns, 2i below and 2i + 1 above, so face i takes the columns i and i
    // + 1. Face 0 is 0, 2, 3, 1 and shares the edge 2-3 with face 1.
    for (int i = 0; i < 4; ++i) b.Face({2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
    // Writing the flag directly bypasses the propagation of SetFaceSelected, so the edges and
    // vertices stay unselected and the border functions have to answer from the faces' flags.
    mesh.GetFace(1)->selected = true;
    CqdCollection<CqdFace*> border;
    mesh.GetSelectionBorderFaces(border);
    EXPECT_EQ(ToVector(border), (std::vector<CqdFace*>{mesh.GetFace(1)}));
    // Edges with one selected face are border edges; at the rim the missing face counts as
    // unselected.
    EXPECT_TRUE(mesh.IsSelectionBorderEdge(FindEdge(b[2], b[3])));
    EXPECT_TRUE(mesh.IsSelectionBorderEdge(FindEdge(b[2], b[4])));
    EXPECT_FALSE(mesh.IsSelectionBorderEdge(FindEdge(b[0], b[2])));
    mesh.GrowFaceSelection();
    CqdCollection<CqdFace*> selected;
    mesh.GetSelectedFaces(selected);
    EXPECT_EQ(selected.Count(), 3);
    // Face 2 borders the unselected face 3 and is dropped. A missing face counts as unselected in
    // IsSelectionBorderEdge but not here, so growing and then shrinking does not lead back to the
    // starting selection when it meets the mesh's rim.
    mesh.ShrinkFaceSelection();
    selected.Clear();
    mesh.GetSelectedFaces(selected);
    // The end square has no unselected neighbour, so it is no border face and stays.
    EXPECT_EQ(ToVector(selected), (std::vector<CqdFace*>{mesh.GetFace(0), mesh.GetFace(1)}));
}

TEST(CqdTopoMesh, GathersListEachEntityOnceInMeshOrder) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildTwoTriangles(b);
    CqdFace* second = mesh.GetFace(1);
    CqdCollection<CqdFace*> faces = MakeList<CqdFace*>({second, second});
    CqdCollection<CqdVertex*> vertices;
    mesh.GetVerticesOfFaces(faces, vertices);
    EXPECT_EQ(ToVector(vertices), (std::vector<CqdVertex*>{b[1], b[2], b[3]}));
    CqdCollection<CqdEdge*> edges;
    mesh.GetEdgesOfFaces(faces, edges);
    EXPECT_EQ(edges.Count(), 3);

    mesh.SetFaceSelected(1, true);
    CqdCollection<std::int32_t> indices;
    mesh.GetVertexIndicesOfSelectedFaces(indices);
    EXPECT_EQ(ToVector(indices), (std::vector<std::int32_t>{1, 2, 3}));
    edges.Clear();
    mesh.GetEdgesOfSelectedFaces(edges);
    EXPECT_EQ(edges.Count(), 3);
    // The edges were never selected by hand. They carry the flag because SetFaceSelected passed it
    // on to them, and the vertex flags read below come about the same way.
    indices.Clear();
    mesh.GetVertexIndicesOfSelectedEdges(indices);
    EXPECT_EQ(indices.Count(), 3);
    indices.Clear();
    mesh.GetSelectedVertexIndices(indices);
    EXPECT_EQ(ToVector(indices), (std::vector<std::int32_t>{1, 2, 3}));

    mesh.GetFace(0)->AddMaterialId(4);
    mesh.GetFace(1)->AddMaterialId(4);
    faces.Clear();
    mesh.GetFacesWithMaterialId(4, faces);
    EXPECT_EQ(faces.Count(), 2);
}

TEST(CqdTopoMesh, TextureCoordinateRecordsAreCollectedOnceAndFreedWithTheirLastUser) {
    CqdTopoMesh mesh;
    CqdTopoMeshCreator creator(mesh);
    auto* shared = new CqdUV(0.5, 0.5, 1);
    auto* own = new CqdUV(0, 0, 1);
    CqdCollection<CqdVertex*> corners =
        MakeList<CqdVertex*>({new CqdVertex(0, 0, 0), new CqdVertex(1, 0, 0), new CqdVertex(0, 1, 0)});
    CqdCollection<CqdUV*> uvs = MakeList<CqdUV*>({shared, shared, own});
    ASSERT_NE(creator.MakeFace(corners, uvs), nullptr);
    // An unused record the mesh was given is dropped when the list is rebuilt.
    mesh.AddUV(new CqdUV(9, 9, 9));
    mesh.CollectUVs();
    EXPECT_EQ(ToVector(mesh.UVs()), (std::vector<CqdUV*>{shared, own}));
    // Two corners use the record and the count is 3, so one more reference is held besides theirs.
    EXPECT_EQ(shared->GetReferenceCount(), 3);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMesh, AssignMakesAnIndependentCopy) {
    CqdTopoMesh empty;
    CqdTopoMesh copyOfEmpty;
    copyOfEmpty.Assign(empty);
    EXPECT_EQ(copyOfEmpty.CountVertices(), 0);
    EXPECT_EQ(copyOfEmpty.GetEntryHalfEdge(), nullptr);

    // Declared outside the scope of the source, so the checks after that scope run when the source
    // is already destroyed and the copy has to stand on its own records.
    CqdTopoMesh copy;
    {
        CqdTopoMesh source;
        CqdTopoMeshCreator creator(source);
        auto* a = new CqdVertex(0, 0, 0);
        auto* b = new CqdVertex(1, 0, 0);
        auto* c = new CqdVertex(0, 1, 0);
        auto* d = new CqdVertex(1, 1, 0);
        CqdFace* f = creator.MakeTriangle(a, {0, 0, 0}, b, {1, 0, 0}, c, {0, 1, 0});
        creator.MakeTriangle(c, b, d);
        f->AddMaterialId(9);
        f->selected = true;
        FindEdge(b, c)->sharp = true;
        a->GetNormal();
        // Advanced twice so that the stamp differs from that of a new mesh; otherwise a copy that
        // left the stamp out would pass.
        source.AdvanceStamp();
        source.AdvanceStamp();
        copy.Assign(source);
        EXPECT_EQ(copy.GetStamp(), source.GetStamp());
        for (CqdUV* uv : copy.UVs()) EXPECT_FALSE(source.UVs().Contains(uv));
    }
    EXPECT_MESH_CONSISTENT(copy);
    EXPECT_EQ(copy.CountVertices(), 4);
    EXPECT_EQ(copy.CountEdges(), 5);
    EXPECT_EQ(copy.CountFaces(), 2);
    EXPECT_EQ(copy.CountUVs(), 3);
    EXPECT_EQ(copy.GetEntryHalfEdge(), copy.GetFace(0)->GetFirstHalfEdge());
    CqdFace* f = copy.GetFace(0);
    EXPECT_TRUE(f->HasMaterialId(9));
    EXPECT_TRUE(f->selected);
    ASSERT_EQ(f->GetCornerUVs().Count(), 3);
    // The corner list starts at the second vertex given to MakeTriangle: entry 0 is the coordinate
    // passed with b, (1, 0, 0), and not the one passed with a.
    EXPECT_EQ(f->GetCornerUVs().GetAt(0), (CqdVect3<double>{1, 0, 0}));
    EXPECT_NE(copy.GetVertex(0)->GetCachedNormal(), nullptr);
    EXPECT_TRUE(FindEdge(copy.GetVertex(1), copy.GetVertex(2))->sharp);
    // Every corner's record sits on channel 0 of its copied half-edge.
    CqdHalfEdge* h = f->GetFirstHalfEdge();
    for (int k = 0; k < 3; ++k, h = h->GetNext()) EXPECT_NE(h->GetUV(0), nullptr);
}

TEST(CqdTopoMesh, NormalSearches) {
    // A strip: two flat squares, one folded up by 59 degrees, one by 61 degrees beyond it (each
    // measured from the flat ones), and a last flat square beyond those.
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    const double angles[] = {0, 0, 59, 61, 0};
    double x = 0, z = 0;
    b.Vertex(x, 0, z);
    b.Vertex(x, 1, z);
    // Each angle is the slope of one square and not a turn added to the square before, so (x, z)
    // walks along the profile and the last square is level again.
    for (double a : angles) {
        x += std::cos(a * M_PI / 180);
        z += std::sin(a * M_PI / 180);
        b.Vertex(x, 0, z);
        b.Vertex(x, 1, z);
    }
    for (int i = 0; i < 5; ++i) b.Face({2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
    CqdFace* seed = mesh.GetFace(0);
    CqdCollection<CqdFace*> near;
    // The limit 0.5 lies between cos 61° ≈ 0.485 and cos 59° ≈ 0.515, so the square at 59 degrees
    // is accepted and the one at 61 is not. Faces are taken from the whole mesh, which is why the
    // level square at the end is found without a chain of accepted faces leading to it.
    mesh.GetFacesWithNormalNear(seed, 0.5, near);
    EXPECT_EQ(ToVector(near),
              (std::vector<CqdFace*>{mesh.GetFace(0), mesh.GetFace(1), mesh.GetFace(2), mesh.GetFace(4)}));
    CqdCollection<CqdFace*> flood;
    // Faces 2 and 3 differ by just 2 degrees, so a flood that compared neighbours would run on. It
    // stops because the normals are compared with the seed's.
    mesh.GetFacesByNormalFlood(seed, 0.5, flood);
    // The 61-degree face stops the flood: the flat face beyond it is not reached.
    EXPECT_EQ(ToVector(flood), (std::vector<CqdFace*>{mesh.GetFace(0), mesh.GetFace(1), mesh.GetFace(2)}));
    EXPECT_MESH_CONSISTENT(mesh);
}

}  // namespace
