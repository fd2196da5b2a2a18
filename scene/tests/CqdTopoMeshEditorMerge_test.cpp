// Merging faces and edges, in pairs and in sets.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMeshEditor.h"
#include "scene/CqdUV.h"
#include "scene/CqdVertex.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

using V = CqdVect3<double>;

std::vector<CqdFace*> TopoMeshEditorMergeBuildGrid(MeshBuilder& b, int nx, int ny) {
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) b.Vertex(i, j, 0);
    std::vector<CqdFace*> faces;
    const auto at = [nx](int i, int j) { return j * (nx + 1) + i; };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) faces.push_back(b.Face({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)}));
    return faces;
}

TEST(CqdTopoMeshEditorMerge, TwoQuadsBecomeAHexagon) {
    for (bool bothSelected : {false, true}) {
        SCOPED_TRACE(bothSelected ? "both selected" : "one selected");
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        std::vector<CqdFace*> quads = TopoMeshEditorMergeBuildGrid(b, 2, 1);
        quads[0]->AddMaterialId(5);
        quads[0]->AddMaterialId(6);
        quads[1]->AddMaterialId(5);
        mesh.SetFaceSelected(0, true);
        if (bothSelected) mesh.SetFaceSelected(1, true);
        CqdTopoMeshEditor editor(&mesh);
        EXPECT_EQ(editor.MergeFaces(quads[0], quads[1]), CqdTopoMeshEditor::kDone);
        ASSERT_EQ(mesh.CountFaces(), 1);
        EXPECT_EQ(mesh.CountEdges(), 6);
        EXPECT_EQ(mesh.CountVertices(), 6);
        CqdFace* hexagon = mesh.GetFace(0);
        EXPECT_EQ(Canonical(b.Ring(hexagon)), (std::vector<int>{0, 1, 2, 5, 4, 3}));
        EXPECT_NEAR(hexagon->ComputeNormal().z, 1.0, 1e-12);
        EXPECT_EQ(hexagon->selected, bothSelected);
        EXPECT_TRUE(hexagon->HasMaterialId(5));
        EXPECT_TRUE(hexagon->HasMaterialId(6));
        EXPECT_MESH_CONSISTENT(mesh);
    }
}

TEST(CqdTopoMeshEditorMerge, APolylineCutIsMergedAway) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    TopoMeshEditorMergeBuildGrid(b, 1, 1);
    TextureByPosition(mesh);
    CqdTopoMeshEditor editor(&mesh);
    auto points = MakeList<V>({V(0.4, 0.6, 0)});
    ASSERT_EQ(editor.ConnectVerticesAlong(b[0], b[3], points), CqdTopoMeshEditor::kDone);
    ASSERT_EQ(mesh.CountFaces(), 2);
    EXPECT_EQ(editor.MergeFaces(mesh.GetFace(0), mesh.GetFace(1)), CqdTopoMeshEditor::kDone);
    ASSERT_EQ(mesh.CountFaces(), 1);
    EXPECT_EQ(mesh.CountVertices(), 4);
    EXPECT_EQ(mesh.CountEdges(), 4);
    EXPECT_EQ(Canonical(b.Ring(mesh.GetFace(0))), (std::vector<int>{0, 1, 3, 2}));
    // Every corner still has its coordinate.
    EXPECT_EQ(mesh.GetFace(0)->GetCornerUVs().Count(), 4);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorMerge, PairsThatCannotMerge) {
    // A square ring split into two C shapes: they share two edges that do not follow each other.
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    for (const V& p :
         {V(0, 0, 0), V(3, 0, 0), V(3, 3, 0),
          V(0, 3, 0), V(1, 1, 0), V(2, 1, 0),
          V(2, 2, 0), V(1, 2, 0), V(1.5, 0, 0),
          V(1.5, 3, 0), V(1.5, 1, 0), V(1.5, 2, 0)})
        b.Vertex(p.x, p.y, p.z);
    CqdFace* left = b.Face({0, 8, 10, 4, 7, 11, 9, 3});
    CqdFace* right = b.Face({8, 1, 2, 9, 11, 6, 5, 10});
    ASSERT_TRUE(left && right);
    b.Vertex(5, 0, 0);
    b.Vertex(6, 0, 0);
    b.Vertex(5, 1, 0);
    CqdFace* lone = b.Face({12, 13, 14});
    CqdTopoMeshEditor editor(&mesh);
    EXPECT_EQ(editor.MergeFaces(left, right), CqdTopoMeshEditor::kBadArrangement);
    EXPECT_EQ(editor.MergeFaces(left, lone), CqdTopoMeshEditor::kNotConnected);
    EXPECT_EQ(mesh.CountFaces(), 3);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorMerge, FacesMustShareAMaterial) {
    struct Case {
        const char* name;
        std::vector<int> first;
        std::vector<int> second;
        int result;
    };
    const Case cases[] = {
        {"no materials", {}, {}, CqdTopoMeshEditor::kDone},
        {"different", {1}, {2}, CqdTopoMeshEditor::kMaterials},
        {"one shared", {1, 2}, {2}, CqdTopoMeshEditor::kDone},
        {"only the first has one", {1}, {}, CqdTopoMeshEditor::kMaterials},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        std::vector<CqdFace*> quads = TopoMeshEditorMergeBuildGrid(b, 2, 1);
        for (int id : c.first) quads[0]->AddMaterialId(id);
        for (int id : c.second) quads[1]->AddMaterialId(id);
        CqdTopoMeshEditor editor(&mesh);
        EXPECT_EQ(editor.MergeFaces(quads[0], quads[1]), c.result);
        EXPECT_EQ(mesh.CountFaces(), c.result == CqdTopoMeshEditor::kDone ? 1 : 2);
        EXPECT_MESH_CONSISTENT(mesh);
    }
}

TEST(CqdTopoMeshEditorMerge, ABlockOfQuadsBecomesItsOutline) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    std::vector<CqdFace*> quads = TopoMeshEditorMergeBuildGrid(b, 2, 2);
    CqdTopoMeshEditor editor(&mesh);
    auto set = MakeList<CqdFace*>({quads[0], quads[1], quads[2], quads[3]});
    EXPECT_EQ(editor.MergeFaceSet(set), CqdTopoMeshEditor::kDone);
    ASSERT_EQ(mesh.CountFaces(), 1);
    EXPECT_EQ(b.Ring(mesh.GetFace(0)).size(), 8u);
    EXPECT_EQ(mesh.CountVertices(), 8);
    EXPECT_EQ(mesh.CountEdges(), 8);
    EXPECT_EQ(mesh.IndexOfVertex(b[4]), -1);
    EXPECT_EQ(mesh.GetFace(0)->mark, mesh.GetStamp());
    EXPECT_NEAR(mesh.GetFace(0)->ComputeNormal().z, 1.0, 1e-12);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorMerge, SetsThatCannotMerge) {
    // A 4 x 4 grid. Cell (i, j) is face 4j + i.
    const auto run = [](std::vector<int> cells, int expected) {
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        std::vector<CqdFace*> grid = TopoMeshEditorMergeBuildGrid(b, 4, 4);
        CqdCollection<CqdFace*> set;
        for (int c : cells) set.Append(grid[static_cast<std::size_t>(c)]);
        CqdTopoMeshEditor editor(&mesh);
        EXPECT_EQ(editor.MergeFaceSet(set), expected);
        for (CqdFace* f : mesh.Faces()) EXPECT_NE(f->mark, mesh.GetStamp() + 1);
        EXPECT_MESH_CONSISTENT(mesh);
        return mesh.CountFaces();
    };
    // Two groups meeting at the vertex (2, 2): (1,1) and (2,2) joined the long way round.
    EXPECT_EQ(run({5, 4, 8, 12, 13, 14, 10}, CqdTopoMeshEditor::kVertexTwice), 16);
    EXPECT_EQ(run({5}, CqdTopoMeshEditor::kNotConnected), 16);
    EXPECT_EQ(run({0, 5}, CqdTopoMeshEditor::kNotConnected), 16);
    // A ring of eight around a hole: its outline passes no vertex twice, but no one face can
    // cover a ring.
    EXPECT_EQ(run({0, 1, 2, 4, 6, 8, 9, 10}, CqdTopoMeshEditor::kBadArrangement), 16);
}

TEST(CqdTopoMeshEditorMerge, ARegionThatIsNotADiscIsRefusedUntouched) {
    // Regions whose rim passes no vertex twice but that no one face can cover; merged, each came
    // out as one face and V - E + F of the mesh went up.
    struct Case {
        const char* name;
        void (*build)(MeshBuilder& b);
        std::vector<int> region;
    };
    const Case cases[] = {
        // Triangles 0..2 close round vertex 0; face 3 runs back from their rim edge 2-3 to vertex
        // 0 along edges of its own.
        {"a fan closed round a vertex that the rim passes too",
         [](MeshBuilder& b) {
             for (const auto& [x, y, z] : std::vector<std::array<double, 3>>{
                      {0, 0, 0}, {-1, -1, 0}, {1, -1, 0}, {0, 1, 0}, {1, 2, 1}, {-1, 2, 1}})
                 b.Vertex(x, y, z);
             b.Face({0, 1, 2});
             b.Face({0, 2, 3});
             b.Face({0, 3, 1});
             b.Face({3, 2, 4, 0, 5});
         },
         {0, 1, 2, 3}},
        // Two faces closing round vertex 0 by themselves, and a third touching it from the rim.
        {"two faces closed round a vertex that the rim passes too",
         [](MeshBuilder& b) {
             for (const auto& [x, y, z] : std::vector<std::array<double, 3>>{
                      {0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}, {1, 1, -1}, {-1, 1, 0}, {-1, -1, 0}})
                 b.Vertex(x, y, z);
             b.Face({1, 0, 3, 4});
             b.Face({0, 1, 2, 3});
             b.Face({4, 3, 5, 0, 6});
         },
         {0, 1, 2}},
        {"a closed box", [](MeshBuilder& b) { BuildCube(b); }, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        c.build(b);
        ASSERT_EQ(mesh.CountFaces(), static_cast<std::int32_t>(c.region.size()));
        std::vector<std::vector<int>> rings;
        for (const CqdFace* f : mesh.Faces()) rings.push_back(b.Ring(f));
        const std::int32_t vertices = mesh.CountVertices();
        const std::int32_t edges = mesh.CountEdges();
        CqdCollection<CqdFace*> set;
        for (int k : c.region) set.Append(mesh.GetFace(k));
        EXPECT_EQ(CqdTopoMeshEditor(&mesh).MergeFaceSet(set), CqdTopoMeshEditor::kBadArrangement);
        std::vector<std::vector<int>> after;
        for (const CqdFace* f : mesh.Faces()) after.push_back(b.Ring(f));
        EXPECT_EQ(after, rings);
        EXPECT_EQ(mesh.CountVertices(), vertices);
        EXPECT_EQ(mesh.CountEdges(), edges);
        for (const CqdFace* f : mesh.Faces()) EXPECT_EQ(f->mark, mesh.GetStamp());
        EXPECT_MESH_CONSISTENT(mesh);
    }
}

TEST(CqdTopoMeshEditorMerge, TheHalvesOfASplitEdgeBecomeOneAgain) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    std::vector<CqdFace*> quads = TopoMeshEditorMergeBuildGrid(b, 2, 1);
    b.Vertex(5, 0, 0);
    b.Vertex(6, 0, 0);
    b.Vertex(5, 1, 0);
    b.Face({6, 7, 8});
    CqdEdge* shared = FindEdge(b[1], b[4]);
    CqdTopoMeshEditor editor(&mesh);
    editor.SplitEdge(shared, 0.5f);
    CqdEdge* half = mesh.GetEdge(mesh.CountEdges() - 1);
    CqdVertex* middle = mesh.GetVertex(mesh.CountVertices() - 1);
    EXPECT_EQ(editor.MergeEdges(shared, half), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(mesh.IndexOfVertex(middle), -1);
    EXPECT_EQ(mesh.CountVertices(), 9);
    EXPECT_EQ(mesh.CountEdges(), 10);
    ASSERT_EQ(mesh.CountFaces(), 3);
    // The two quads keep their places in the face list, ahead of the triangle.
    EXPECT_EQ(Canonical(b.Ring(mesh.GetFace(0))), (std::vector<int>{0, 1, 4, 3}));
    EXPECT_EQ(Canonical(b.Ring(mesh.GetFace(1))), (std::vector<int>{1, 2, 5, 4}));
    EXPECT_EQ(b.Ring(mesh.GetFace(2)).size(), 3u);
    EXPECT_NE(FindEdge(b[1], b[4]), nullptr);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorMerge, EdgesThatCannotMerge) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    std::vector<CqdFace*> quads = TopoMeshEditorMergeBuildGrid(b, 2, 1);
    b.Vertex(5, 0, 0);
    b.Vertex(6, 0, 0);
    b.Vertex(5, 1, 0);
    b.Face({6, 7, 8});
    CqdTopoMeshEditor editor(&mesh);
    // Meeting at vertex 1, but one in each quad.
    EXPECT_EQ(editor.MergeEdges(FindEdge(b[0], b[1]), FindEdge(b[1], b[2])), CqdTopoMeshEditor::kBadArrangement);
    EXPECT_EQ(editor.MergeEdges(FindEdge(b[0], b[1]), FindEdge(b[4], b[5])), CqdTopoMeshEditor::kEdgesApart);
    // Two sides of a triangle would leave a face of two sides.
    EXPECT_EQ(editor.MergeEdges(FindEdge(b[6], b[7]), FindEdge(b[7], b[8])), CqdTopoMeshEditor::kBadArrangement);
    // As a set, the same pair stops the set with the pair's answer; no other edge stands in
    // for a merged one.
    auto sides = MakeList<CqdEdge*>({FindEdge(b[6], b[7]), FindEdge(b[7], b[8])});
    EXPECT_EQ(editor.MergeEdgeSet(sides), CqdTopoMeshEditor::kBadArrangement);
    for (CqdEdge* e : mesh.Edges()) EXPECT_NE(e->mark, mesh.GetStamp() + 1);
    EXPECT_EQ(mesh.CountEdges(), 10);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorMerge, FacesWithTheirBackFacesAreMergedIntoTwo) {
    // Two squares side by side and the hexagon behind them over their outline (a closed pillow):
    // the merged front runs over the same edges as the back, which is no reason to leave it out.
    struct Case {
        const char* name;
        void (*merge)(CqdTopoMeshEditor& editor, const std::vector<CqdVertex*>& v, const std::vector<CqdFace*>& faces);
    };
    const Case cases[] = {
        {"the squares merged",
         [](CqdTopoMeshEditor& editor, const std::vector<CqdVertex*>&, const std::vector<CqdFace*>& faces) {
             EXPECT_EQ(editor.MergeFaces(faces[0], faces[1]), CqdTopoMeshEditor::kDone);
         }},
        {"then the two edges at a corner of the outline that lies in a line",
         [](CqdTopoMeshEditor& editor, const std::vector<CqdVertex*>& v, const std::vector<CqdFace*>& faces) {
             EXPECT_EQ(editor.MergeFaces(faces[0], faces[1]), CqdTopoMeshEditor::kDone);
             EXPECT_EQ(editor.MergeEdges(FindEdge(v[1], v[0]), FindEdge(v[1], v[2])), CqdTopoMeshEditor::kDone);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CqdTopoMesh mesh;
        CqdTopoMeshEditor editor(&mesh);
        // Vertex (i, j) is number j * 3 + i. The outline's edges run the way the hexagon goes round
        // (each one's first half-edge is the hexagon's), the way the face test finds it; the faces
        // are built over the edges directly.
        std::vector<CqdVertex*> v;
        for (int j = 0; j <= 1; ++j)
            for (int i = 0; i <= 2; ++i) v.push_back(editor.MakeVertex(i, j, 0));
        for (const auto& [a, b] :
             std::vector<std::pair<int, int>>{{3, 0}, {4, 3}, {5, 4}, {2, 5}, {1, 2}, {0, 1}, {1, 4}})
            mesh.AddEdge(new CqdEdge(v[static_cast<std::size_t>(a)], v[static_cast<std::size_t>(b)]));
        std::vector<CqdFace*> faces;
        for (const std::vector<int>& corners : {std::vector<int>{0, 1, 4, 3}, {1, 2, 5, 4}, {0, 3, 4, 5, 2, 1}}) {
            CqdCollection<CqdEdge*> loop;
            for (std::size_t k = 0; k < corners.size(); ++k)
                loop.Append(FindEdge(v[static_cast<std::size_t>(corners[k])],
                                     v[static_cast<std::size_t>(corners[(k + 1) % corners.size()])]));
            faces.push_back(new CqdFace(loop));
            ASSERT_NE(faces.back()->GetFirstHalfEdge(), nullptr);
            mesh.AddFace(faces.back());
        }
        c.merge(editor, v, faces);
        EXPECT_EQ(mesh.CountFaces(), 2);
        EXPECT_MESH_CONSISTENT(mesh);
    }
}

TEST(CqdTopoMeshEditorMerge, AChainOfEdgesBecomesOneEdge) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    TopoMeshEditorMergeBuildGrid(b, 2, 1);
    CqdEdge* shared = FindEdge(b[1], b[4]);
    CqdTopoMeshEditor editor(&mesh);
    editor.SplitEdge(shared, 0.25f);
    CqdEdge* second = mesh.GetEdge(mesh.CountEdges() - 1);
    editor.SplitEdge(second, 0.5f);
    CqdEdge* third = mesh.GetEdge(mesh.CountEdges() - 1);
    ASSERT_EQ(mesh.CountVertices(), 8);
    auto chain = MakeList<CqdEdge*>({third, shared, second});
    EXPECT_EQ(editor.MergeEdgeSet(chain), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(mesh.CountVertices(), 6);
    EXPECT_EQ(mesh.CountEdges(), 7);
    EXPECT_NE(FindEdge(b[1], b[4]), nullptr);
    for (CqdEdge* e : mesh.Edges()) EXPECT_NE(e->mark, mesh.GetStamp() + 1);
    EXPECT_MESH_CONSISTENT(mesh);

    // A lone edge has no neighbour in its set.
    auto lone = MakeList<CqdEdge*>({FindEdge(b[0], b[1])});
    EXPECT_EQ(editor.MergeEdgeSet(lone), CqdTopoMeshEditor::kEdgesApart);
    EXPECT_EQ(FindEdge(b[0], b[1])->mark, mesh.GetStamp());
}

}  // namespace
