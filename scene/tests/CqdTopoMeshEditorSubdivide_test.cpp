// Fan triangulation and quad subdivision.
#include <gtest/gtest.h>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdTopoMeshEditor.h"
#include "scene/CqdUV.h"
#include "scene/CqdVertex.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

using V = CqdVect3<double>;

// A regular polygon of n corners around the origin in z = 0, counter-clockwise.
CqdFace* BuildPolygon(MeshBuilder& b, int n) {
    std::vector<int> corners;
    for (int i = 0; i < n; ++i) corners.push_back(b.Vertex(std::cos(2 * M_PI * i / n), std::sin(2 * M_PI * i / n), 0));
    return b.Face(corners);
}

TEST(CqdTopoMeshEditorTriangulate, AFaceIsFannedAroundItsLastCorner) {
    for (int n : {4, 5, 8}) {
        SCOPED_TRACE(n);
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        CqdFace* face = BuildPolygon(b, n);
        face->AddMaterialId(3);
        mesh.SetFaceSelected(0, true);
        // The ring starts at the half-edge from corner 0 to 1: corner n-1 ... the first half-edge
        // ends at x0 = corner 1 and the fan is around x(n-1) = corner 0.
        const std::vector<int> ring = b.Ring(face);
        CqdTopoMeshEditor editor(&mesh);
        ASSERT_TRUE(editor.TriangulateFace(face, mesh.GetFaceList(), mesh.GetEdgeList()));
        EXPECT_EQ(mesh.CountFaces(), n - 2);
        EXPECT_EQ(mesh.CountEdges(), n + n - 3);
        EXPECT_EQ(mesh.CountVertices(), n);
        for (CqdFace* f : mesh.Faces()) {
            EXPECT_EQ(b.Ring(f).size(), 3u);
            EXPECT_NEAR(f->ComputeNormal().z, 1.0, 1e-12);
        }
        // The new triangle first, around the ring's start; the face's record is the last one.
        EXPECT_EQ(Canonical(b.Ring(mesh.GetFace(1))), Canonical({ring[0], ring[1], ring[2]}));
        EXPECT_EQ(Canonical(b.Ring(face)), Canonical({ring[0], ring[n - 2], ring[n - 1]}));
        EXPECT_TRUE(face->HasMaterialId(3));
        EXPECT_FALSE(face->selected);
        EXPECT_TRUE(mesh.GetFace(1)->HasNoMaterial());
        EXPECT_MESH_CONSISTENT(mesh);
    }
}

TEST(CqdTopoMeshEditorTriangulate, ATriangleIsLeftAsItIs) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildTriangle(b);
    CqdTopoMeshEditor editor(&mesh);
    EXPECT_FALSE(editor.TriangulateFace(mesh.GetFace(0), mesh.GetFaceList(), mesh.GetEdgeList()));
    EXPECT_EQ(mesh.CountFaces(), 1);
    EXPECT_EQ(mesh.CountEdges(), 3);
}

// Every triangle keeps the face's coordinate at each of its three corners, the ones on the new
// diagonals included.
TEST(CqdTopoMeshEditorTriangulate, EveryTriangleKeepsTheCornerCoordinates) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    CqdFace* face = BuildPolygon(b, 6);
    TextureByPosition(mesh);
    CqdTopoMeshEditor editor(&mesh);
    ASSERT_TRUE(editor.TriangulateFace(face, mesh.GetFaceList(), mesh.GetEdgeList()));
    for (CqdFace* f : mesh.Faces()) ExpectCornersTexturedByPosition(f, 3);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorTriangulate, AFaceIsFannedAroundAnApex) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    CqdFace* face = BuildPolygon(b, 4);
    TextureByPosition(mesh);
    CqdTopoMeshEditor editor(&mesh);
    CqdVertex* apex = editor.MakeVertex(0, 0, 0);
    ASSERT_TRUE(editor.TriangulateFaceAround(face, apex, mesh.GetFaceList(), mesh.GetEdgeList()));
    EXPECT_EQ(mesh.CountFaces(), 4);
    EXPECT_EQ(mesh.CountEdges(), 8);
    EXPECT_EQ(mesh.GetFace(0), face);
    for (CqdFace* f : mesh.Faces()) {
        EXPECT_NEAR(f->ComputeNormal().z, 1.0, 1e-12);
        // Two corners on the old ring carry the face's coordinates; the apex has none.
        EXPECT_EQ(f->GetCornerUVs().Count(), 2);
        CqdCollection<CqdVertex*> corners;
        f->GetVertices(corners);
        for (CqdVertex* v : corners) {
            if (v == apex) continue;
            V uv{-9, -9, -9};
            CornerUV(f, v, uv);
            ExpectNear(uv, V(v->x, v->y, 0));
        }
    }
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorSubdivide, SquaresBecomeFourQuadsEach) {
    struct Case {
        const char* name;
        int squares;
        int vertices;
        int edges;
    };
    const Case cases[] = {{"one square", 1, 9, 12}, {"two squares sharing an edge", 2, 15, 22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        for (int i = 0; i <= c.squares; ++i) {
            b.Vertex(i, 0, 0);
            b.Vertex(i, 1, 0);
        }
        for (int i = 0; i < c.squares; ++i) b.Face({2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1})->AddMaterialId(i + 1);
        // Creases survive: the border edges are kept, and the halves of a split edge both sharp.
        for (CqdEdge* e : mesh.Edges()) e->sharp = true;
        const int sharpHalves = 2 * mesh.CountEdges();
        const std::int32_t stamp = mesh.GetStamp();
        CqdTopoMeshEditor editor(&mesh);
        EXPECT_EQ(editor.SubdivideFaces(false), CqdTopoMeshEditor::kDone);
        EXPECT_EQ(mesh.CountFaces(), 4 * c.squares);
        EXPECT_EQ(mesh.CountVertices(), c.vertices);
        EXPECT_EQ(mesh.CountEdges(), c.edges);
        EXPECT_EQ(CountSharpEdges(mesh), sharpHalves);
        EXPECT_EQ(mesh.GetStamp(), stamp + 1);
        for (CqdFace* f : mesh.Faces()) {
            EXPECT_EQ(b.Ring(f).size(), 4u);
            EXPECT_NEAR(f->ComputeNormal().z, 1.0, 1e-12);
            EXPECT_FALSE(f->selected);
            EXPECT_EQ(f->MaterialIds().Count(), 1);
        }
        for (CqdEdge* e : mesh.Edges()) EXPECT_EQ(e->mark, mesh.GetStamp());
        for (CqdVertex* v : mesh.Vertices()) EXPECT_EQ(v->mark, mesh.GetStamp());
        EXPECT_MESH_CONSISTENT(mesh);
    }
}

TEST(CqdTopoMeshEditorSubdivide, TheSelectionChoosesTheFaces) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    for (int i = 0; i <= 2; ++i) {
        b.Vertex(i, 0, 0);
        b.Vertex(i, 1, 0);
    }
    b.Face({0, 2, 3, 1});
    CqdFace* second = b.Face({2, 4, 5, 3});
    CqdTopoMeshEditor editor(&mesh);
    const std::int32_t stamp = mesh.GetStamp();
    EXPECT_EQ(editor.SubdivideFaces(true), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(mesh.CountFaces(), 2);
    EXPECT_EQ(mesh.CountEdges(), 7);
    EXPECT_EQ(mesh.GetStamp(), stamp + 1);
    for (CqdEdge* e : mesh.Edges()) EXPECT_EQ(e->mark, mesh.GetStamp());

    mesh.SetFaceSelected(1, true);
    EXPECT_EQ(editor.SubdivideFaces(true), CqdTopoMeshEditor::kDone);
    // The first square keeps its place and gains a midpoint on the shared edge; the second's
    // quads follow it, all selected.
    ASSERT_EQ(mesh.CountFaces(), 5);
    EXPECT_NE(mesh.GetFace(0), second);
    EXPECT_EQ(b.Ring(mesh.GetFace(0)).size(), 5u);
    for (int i = 1; i < 5; ++i) EXPECT_TRUE(mesh.GetFace(i)->selected);
    EXPECT_FALSE(mesh.GetFace(0)->selected);
    EXPECT_EQ(mesh.CountVertices(), 6 + 4 + 1);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorSubdivide, TextureCoordinatesReachTheNewCorners) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    b.Vertex(0, 0, 0);
    b.Vertex(1, 0, 0);
    b.Vertex(1, 1, 0);
    b.Vertex(0, 1, 0);
    b.Face({0, 1, 2, 3});
    TextureByPosition(mesh);
    CqdTopoMeshEditor editor(&mesh);
    ASSERT_EQ(editor.SubdivideFaces(false), CqdTopoMeshEditor::kDone);
    // Midpoints take the mean of their edge's ends, the centre (0.5, 0.5): the position again.
    for (CqdFace* f : mesh.Faces()) ExpectCornersTexturedByPosition(f, 4);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorSubdivide, AClosedSurfaceStaysClosedAndOutward) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildCube(b);
    CqdTopoMeshEditor editor(&mesh);
    for (int level = 1; level <= 2; ++level) {
        ASSERT_EQ(editor.SubdivideFaces(false), CqdTopoMeshEditor::kDone);
        EXPECT_MESH_CONSISTENT(mesh);
        EXPECT_TRUE(IsClosed(mesh));
        EXPECT_GT(SignedVolume(mesh), 0.0);
    }
    // Faces 6 x 16, vertices by Euler's formula V - E + F = 2 with E = 2F for quads.
    EXPECT_EQ(mesh.CountFaces(), 96);
    EXPECT_EQ(mesh.CountEdges(), 192);
    EXPECT_EQ(mesh.CountVertices(), 98);
    EXPECT_NEAR(SignedVolume(mesh), 1.0, 1e-12);
}

TEST(CqdTopoMeshEditorSubdivide, ATriangleBecomesThreeQuads) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildTriangle(b);
    CqdTopoMeshEditor editor(&mesh);
    ASSERT_EQ(editor.SubdivideFaces(false), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(mesh.CountFaces(), 3);
    EXPECT_EQ(mesh.CountVertices(), 7);
    EXPECT_EQ(mesh.CountEdges(), 9);
    EXPECT_FALSE(editor.SubdivideFace(nullptr));
    EXPECT_MESH_CONSISTENT(mesh);
}

}  // namespace
