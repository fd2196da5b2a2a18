// Extrusion of one face and of connected regions.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMeshEditor.h"
#include "scene/CqdUV.h"
#include "scene/CqdVertex.h"
#include "scene/CsgMesh.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

using V = CqdVect3<double>;

// An n x n grid of unit squares in z = 0, facing +z; vertex (i, j) is number j * (n + 1) + i.
std::vector<CqdFace*> BuildGrid(MeshBuilder& b, int n) {
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) b.Vertex(i, j, 0);
    std::vector<CqdFace*> faces;
    const auto at = [n](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) faces.push_back(b.Face({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)}));
    return faces;
}

// The face's normal points away from the point.
void ExpectFacingAwayFrom(const CqdFace* f, const V& inside) {
    EXPECT_GT(f->ComputeNormal().Dot(f->GetCentroid().Subtract(inside)), 0.0);
}

TEST(CqdTopoMeshEditorExtrude, ASquareBecomesABoxOpenAtTheBottom) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    CqdFace* square = BuildGrid(b, 1)[0];
    square->AddMaterialId(4);
    TextureByPosition(mesh);
    mesh.SetFaceSelected(0, true);
    CqdTopoMeshEditor editor(&mesh);
    EXPECT_EQ(editor.ExtrudeFace(square, {0, 0, 1}), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(mesh.CountVertices(), 8);
    EXPECT_EQ(mesh.CountEdges(), 12);
    ASSERT_EQ(mesh.CountFaces(), 5);
    EXPECT_EQ(CountSharpEdges(mesh), 12);
    for (CqdFace* f : mesh.Faces()) ExpectFacingAwayFrom(f, {0.5, 0.5, 0.5});
    CqdFace* top = mesh.GetFace(4);
    EXPECT_NEAR(top->GetCentroid().z, 1.0, 1e-12);
    EXPECT_TRUE(top->HasMaterialId(4));
    EXPECT_TRUE(top->selected);
    ExpectCornersTexturedByPosition(top, 4);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(mesh.GetFace(i)->selected);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorExtrude, AVectorInTheFacesPlaneIsRefused) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    CqdFace* square = BuildGrid(b, 1)[0];
    CqdTopoMeshEditor editor(&mesh);
    EXPECT_EQ(editor.ExtrudeFace(square, {1, 0, 0}), CqdTopoMeshEditor::kPerpendicular);
    EXPECT_EQ(mesh.CountFaces(), 1);
    EXPECT_EQ(mesh.CountEdges(), 4);
    EXPECT_EQ(mesh.CountVertices(), 4);
    auto faces = MakeList<CqdFace*>({square});
    EXPECT_EQ(editor.ExtrudeFaces(faces, {1, 0, 0}, 1.0), CqdTopoMeshEditor::kPerpendicular);
    EXPECT_EQ(square->mark, mesh.GetStamp());
    EXPECT_EQ(mesh.CountFaces(), 1);
    EXPECT_EQ(editor.ExtrudeFace(nullptr, {0, 0, 1}), CqdTopoMeshEditor::kOutOfRange);
}

TEST(CqdTopoMeshEditorExtrude, ExtrudingAFaceOfAClosedBoxKeepsItClosed) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildCube(b);
    CqdTopoMeshEditor editor(&mesh);
    // Face 1 is the top (z = 1).
    EXPECT_EQ(editor.ExtrudeFace(mesh.GetFace(1), {0, 0, 1}), CqdTopoMeshEditor::kDone);
    EXPECT_TRUE(IsClosed(mesh));
    EXPECT_NEAR(SignedVolume(mesh), 2.0, 1e-12);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorExtrude, RegionsMoveAsOnePiece) {
    struct Case {
        const char* name;
        int n;
        int vertices;
        int edges;
        int faces;
    };
    // n x n squares: (n+1)^2 - (n-1)^2 rim and inner vertices, inner ones deleted, copies made.
    const Case cases[] = {{"two squares", 2, 12, 19, 8}, {"a 3 x 3 block", 3, 28, 48, 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        std::vector<CqdFace*> grid = BuildGrid(b, c.n == 2 ? 2 : 3);
        if (c.n == 2) {
            // Only the first two squares of the row (the grid's 2 x 2 minus its upper row).
            for (int k : {3, 2}) {
                mesh.AdvanceStamp();
                mesh.RemoveFace(grid[static_cast<std::size_t>(k)]);
            }
            grid.resize(2);
        }
        auto faces = MakeList<CqdFace*>({});
        for (CqdFace* f : grid) faces.Append(f);
        CqdTopoMeshEditor editor(&mesh);
        EXPECT_EQ(editor.ExtrudeFaces(faces, {0, 0, 1}, 2.0), CqdTopoMeshEditor::kDone);
        EXPECT_EQ(mesh.CountVertices(), c.vertices);
        EXPECT_EQ(mesh.CountEdges(), c.edges);
        EXPECT_EQ(mesh.CountFaces(), c.faces);
        const int tops = c.n == 2 ? 2 : 9;
        for (int i = 0; i < tops; ++i) {
            EXPECT_NEAR(mesh.GetFace(i)->GetCentroid().z, 2.0, 1e-12);
            EXPECT_NEAR(mesh.GetFace(i)->ComputeNormal().z, 1.0, 1e-12);
        }
        const V centre{c.n == 2 ? 1.0 : 1.5, c.n == 2 ? 0.5 : 1.5, 1.0};
        for (int i = tops; i < mesh.CountFaces(); ++i) ExpectFacingAwayFrom(mesh.GetFace(i), centre);
        EXPECT_MESH_CONSISTENT(mesh);
    }
}

TEST(CqdTopoMeshEditorExtrude, AFaceNamedTwiceIsMovedOnce) {
    // Two squares of a 2 x 2 grid, the first named again at the end: its record must not be met
    // again after it was moved (it would be read after release, or stand for a new face made in
    // its place).
    struct Case {
        const char* name;
        int (*extrude)(CsgMesh& node, CqdCollection<CqdFace*>& faces);
    };
    const Case cases[] = {
        {"along a vector",
         [](CsgMesh& node, CqdCollection<CqdFace*>& faces) {
             return CqdTopoMeshEditor(&node.GetTopoMesh()).ExtrudeFaces(faces, {0, 0, 1}, 1.0);
         }},
        {"the node's, along the normals",
         [](CsgMesh& node, CqdCollection<CqdFace*>& faces) { return node.ExtrudeFaces(faces, 1.0); }},
        {"a sweep of one step",
         [](CsgMesh& node, CqdCollection<CqdFace*>& faces) {
             auto path = MakeList<V>({{0, 0, 0}, {0, 0, 1}});
             return node.SweepFaces(faces, path);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CsgMesh node;
        CqdTopoMesh& mesh = node.GetTopoMesh();
        MeshBuilder b(mesh);
        const std::vector<CqdFace*> grid = BuildGrid(b, 2);
        auto faces = MakeList<CqdFace*>({grid[0], grid[1], grid[0]});
        EXPECT_EQ(c.extrude(node, faces), CqdTopoMeshEditor::kDone);
        // Two squares left flat, two tops, six sides.
        EXPECT_EQ(mesh.CountVertices(), 15);
        EXPECT_EQ(mesh.CountEdges(), 24);
        ASSERT_EQ(mesh.CountFaces(), 10);
        int tops = 0;
        for (const CqdFace* f : mesh.Faces()) {
            bool raised = true;
            for (const V& p : CornerPositions(f)) raised = raised && std::fabs(p.z - 1.0) < 1e-12;
            tops += raised ? 1 : 0;
        }
        EXPECT_EQ(tops, 2);
        EXPECT_MESH_CONSISTENT(mesh);
    }
}

TEST(CqdTopoMeshEditorExtrude, AlongNormalsEachVertexFollowsTheMeanNormal) {
    // Two squares meeting at a right angle along the edge from (0, 0, 0) to (0, 1, 0): one in
    // z = 0 facing +z, one in x = 0 facing -x... turned so both face outward from the fold.
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    b.Vertex(0, 0, 0);
    b.Vertex(0, 1, 0);
    b.Vertex(1, 0, 0);
    b.Vertex(1, 1, 0);
    b.Vertex(0, 0, -1);
    b.Vertex(0, 1, -1);
    CqdFace* flat = b.Face({0, 2, 3, 1});
    CqdFace* wall = b.Face({0, 1, 5, 4});
    ASSERT_NEAR(flat->ComputeNormal().z, 1.0, 1e-12);
    ASSERT_NEAR(wall->ComputeNormal().x, -1.0, 1e-12);
    CqdTopoMeshEditor editor(&mesh);
    auto faces = MakeList<CqdFace*>({flat, wall});
    EXPECT_EQ(editor.ExtrudeFaces(faces, {0, 0, 0}, 1.0), CqdTopoMeshEditor::kDone);
    // The copies come in the order of the region's vertices: corners of flat, then of wall.
    const double h = std::sqrt(0.5);
    ExpectNear(mesh.GetVertex(6)->GetPosition(), V(1, 0, 1));
    ExpectNear(mesh.GetVertex(7)->GetPosition(), V(1, 1, 1));
    ExpectNear(mesh.GetVertex(8)->GetPosition(), V(-h, 1, h));
    ExpectNear(mesh.GetVertex(9)->GetPosition(), V(-h, 0, h));
    ExpectNear(mesh.GetVertex(10)->GetPosition(), V(-1, 1, -1));
    ExpectNear(mesh.GetVertex(11)->GetPosition(), V(-1, 0, -1));
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorExtrude, NormalsThatCancelOutLeaveTheCopyInPlace) {
    // A square and its back face: every vertex's normals cancel out. The region has no rim, so
    // both faces are moved over the same new edges and no wall is made, whichever comes first.
    for (bool backFirst : {false, true}) {
        SCOPED_TRACE(backFirst ? "back face first" : "front face first");
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        CqdFace* front = BuildGrid(b, 1)[0];
        CqdFace* back = b.Face({0, 2, 3, 1});
        ASSERT_NE(back, nullptr);
        CqdTopoMeshEditor editor(&mesh);
        auto faces = backFirst ? MakeList<CqdFace*>({back, front}) : MakeList<CqdFace*>({front, back});
        EXPECT_EQ(editor.ExtrudeFaces(faces, {0, 0, 0}, 1.0), CqdTopoMeshEditor::kDone);
        for (CqdVertex* v : mesh.Vertices()) {
            EXPECT_TRUE(std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z));
            EXPECT_EQ(v->z, 0.0);
        }
        EXPECT_EQ(mesh.CountFaces(), 2);
        EXPECT_EQ(mesh.CountEdges(), 4);
        EXPECT_MESH_CONSISTENT(mesh);
    }
}

TEST(CqdTopoMeshEditorExtrude, FacesTouchingAtACornerAreNoRegion) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    std::vector<CqdFace*> grid = BuildGrid(b, 2);
    CqdTopoMeshEditor editor(&mesh);
    auto faces = MakeList<CqdFace*>({grid[0], grid[3]});
    EXPECT_EQ(editor.ExtrudeFaces(faces, {0, 0, 1}, 1.0), CqdTopoMeshEditor::kNotConnected);
    EXPECT_EQ(mesh.CountFaces(), 4);
    EXPECT_MESH_CONSISTENT(mesh);
}

}  // namespace
