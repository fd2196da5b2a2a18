// The editor's building blocks and its splits of edges and faces.
#include "scene/CqdTopoMeshEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdUV.h"
#include "scene/CqdVertex.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

using V = CqdVect3<double>;

// A unit square 0, 1, 2, 3 counter-clockwise in z = 0.
CqdFace* TopoMeshEditorBuildSquare(MeshBuilder& b, double size = 1.0) {
    // The face below names its corners by the builder's numbers, so these four must be the first
    // vertices made with the builder; a caller adds further ones afterwards, from number 4 on.
    b.Vertex(0, 0, 0);
    b.Vertex(size, 0, 0);
    b.Vertex(size, size, 0);
    b.Vertex(0, size, 0);
    return b.Face({0, 1, 2, 3});
}

TEST(CqdTopoMeshEditor, WithoutAMeshEveryOperationAnswersOne) {
    CqdTopoMeshEditor editor(nullptr);
    CqdVertex a;
    CqdVertex b;
    // The edge is null as well, yet the answer is kNoMesh: a missing mesh is reported ahead of a
    // bad argument.
    EXPECT_EQ(editor.SplitEdge(nullptr, 0.5f), CqdTopoMeshEditor::kNoMesh);
    EXPECT_EQ(editor.ConnectVertices(&a, &b), CqdTopoMeshEditor::kNoMesh);
    EXPECT_EQ(editor.ConnectVerticesAlong(&a, &b, {}), CqdTopoMeshEditor::kNoMesh);
    EXPECT_EQ(editor.SubdivideFaces(false), CqdTopoMeshEditor::kNoMesh);
    EXPECT_EQ(editor.MakeVertex(0, 0, 0), nullptr);
}

TEST(CqdTopoMeshEditor, AFaceIsNotMadeTwiceOverOneLoop) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    CqdFace* square = TopoMeshEditorBuildSquare(b);
    CqdCollection<CqdEdge*> loop;
    // GetEdges lists the sides in the square's own ring order. The order matters below, because
    // the list also tells which way round a new face runs, and so which side of each edge it
    // takes.
    square->GetEdges(loop);
    CqdTopoMeshEditor editor(&mesh);
    EXPECT_EQ(editor.MakeFaceFromEdges(loop), nullptr);
    EXPECT_EQ(mesh.CountFaces(), 1);
    // The other side of the same loop is free: a back face (the loop reversed) is made.
    CqdCollection<CqdEdge*> back;
    for (int i = loop.Count() - 1; i >= 0; --i) back.Append(loop.GetAt(i));
    CqdFace* made = editor.MakeFaceFromEdges(back);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(mesh.GetFace(1), made);
    // The square's normal points to +z. The reversed loop runs clockwise seen from above, which
    // turns the unit normal to z = -1, although both faces use the same four edges and vertices.
    EXPECT_NEAR(made->ComputeNormal().z, -1.0, 1e-12);
    EXPECT_TRUE(made->HasNoMaterial());
    // A third face over the loop has no free side left: nothing is appended.
    EXPECT_EQ(editor.MakeFaceFromEdges(back), nullptr);
    EXPECT_EQ(mesh.CountFaces(), 2);
    EXPECT_MESH_CONSISTENT(mesh);
}

// Edges that do not close one ring give no face: three edges meeting at one vertex, or a
// loop naming an edge twice (either would have left sides of a face without ring links).
TEST(CqdTopoMeshEditor, OnlyAClosedRingMakesAFace) {
    CqdTopoMesh mesh;
    CqdTopoMeshEditor editor(&mesh);
    CqdVertex* centre = editor.MakeVertex(0, 0, 0);
    std::vector<CqdEdge*> spokes;
    for (int i = 0; i < 3; ++i) {
        spokes.push_back(new CqdEdge(centre, editor.MakeVertex(std::cos(2 * i), std::sin(2 * i), 0)));
        mesh.AddEdge(spokes.back());
    }
    auto star = MakeList<CqdEdge*>({spokes[0], spokes[1], spokes[2]});
    EXPECT_EQ(editor.MakeFaceFromEdges(star), nullptr);
    // Every two neighbours in this list meet at the centre, the last and the first included, so a
    // test of neighbouring pairs alone would let it through. The repeated edges are what rule it
    // out.
    auto twice = MakeList<CqdEdge*>({spokes[0], spokes[1], spokes[0], spokes[1]});
    EXPECT_EQ(editor.MakeFaceFromEdges(twice), nullptr);
    EXPECT_EQ(mesh.CountFaces(), 0);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditor, FacesAreConnectedThroughSharedEdgesOnly) {
    // A strip of three squares 0-1-2 and a fourth square touching the last at a corner only.
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    // The vertices come in columns: x = i holds number 2i at y = 0 and 2i + 1 at y = 1. Numbers 8,
    // 9 and 10 follow for the fourth square, which shares just number 7, the point (3, 1), with
    // s2.
    for (int i = 0; i <= 3; ++i) {
        b.Vertex(i, 0, 0);
        b.Vertex(i, 1, 0);
    }
    b.Vertex(4, 1, 0);
    b.Vertex(4, 2, 0);
    b.Vertex(3, 2, 0);
    CqdFace* s0 = b.Face({0, 2, 3, 1});
    CqdFace* s1 = b.Face({2, 4, 5, 3});
    CqdFace* s2 = b.Face({4, 6, 7, 5});
    CqdFace* corner = b.Face({7, 8, 9, 10});
    ASSERT_TRUE(s0 && s1 && s2 && corner);
    CqdTopoMeshEditor editor(&mesh);
    // s2 and s0 stand next to each other in the list without being neighbours in the mesh, and s1,
    // which joins them, comes last. The answer must not depend on the order of the list.
    auto strip = MakeList<CqdFace*>({s2, s0, s1});
    EXPECT_TRUE(editor.IsConnectedFaceSet(strip));
    // A successful check leaves the current stamp on the listed faces, and removals refuse a face
    // whose mark equals the stamp. Code that wants to remove these faces next has to advance the
    // stamp first.
    for (CqdFace* f : strip) EXPECT_EQ(f->mark, mesh.GetStamp());
    auto touching = MakeList<CqdFace*>({s2, corner});
    EXPECT_FALSE(editor.IsConnectedFaceSet(touching));
    // Connected only through a face outside the list.
    auto apart = MakeList<CqdFace*>({s0, s2});
    EXPECT_FALSE(editor.IsConnectedFaceSet(apart));
    auto none = MakeList<CqdFace*>({});
    EXPECT_FALSE(editor.IsConnectedFaceSet(none));
}

TEST(CqdTopoMeshEditor, ResetMarksProtectEntitiesFromRemoval) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildTwoTriangles(b);
    CqdTopoMeshEditor editor(&mesh);
    auto faces = MakeList<CqdFace*>({mesh.GetFace(0), mesh.GetFace(1)});
    editor.ResetFaceMarks(faces);
    EXPECT_FALSE(mesh.RemoveFace(mesh.GetFace(0)));
    // Protection rests on the mark being equal to the stamp. One past the stamp is no longer
    // equal, so the face that was just refused can go.
    mesh.GetFace(0)->mark = mesh.GetStamp() + 1;
    EXPECT_TRUE(mesh.RemoveFace(mesh.GetFace(0)));
    EXPECT_EQ(mesh.CountFaces(), 1);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditor, AnEdgeIsSplitAtItsFraction) {
    struct Case {
        float t;
        double x;
    };
    // The edge made from a = (0, 0, 0) to b = (1, 0, 0): the new vertex at (1 - t)·b + t·a.
    const Case cases[] = {{0.25f, 0.75}, {1.5f, 0.5}, {-0.1f, 0.5}, {0.0f, 1.0}, {1.0f, 0.0}};
    // For t = 0.25 the new x is 0.75 · 1 + 0.25 · 0 = 0.75. Fractions outside 0 to 1, here 1.5 and
    // -0.1, are replaced by one half, while 0 and 1 themselves are taken as they are and put the
    // vertex onto b or a.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        CqdTopoMesh mesh;
        CqdTopoMeshCreator creator(mesh);
        CqdVertex* a = creator.MakeVertex(0, 0, 0);
        CqdVertex* bv = creator.MakeVertex(1, 0, 0);
        auto* e = new CqdEdge(a, bv);
        mesh.AddEdge(e);
        CqdTopoMeshEditor editor(&mesh);
        // A fraction that had to be replaced still gives kDone, so a caller cannot tell from the
        // answer that its value was not used.
        EXPECT_EQ(editor.SplitEdge(e, c.t), CqdTopoMeshEditor::kDone);
        ASSERT_EQ(mesh.CountVertices(), 3);
        ExpectNear(mesh.GetVertex(2)->GetPosition(), V(c.x, 0, 0));
        EXPECT_MESH_CONSISTENT(mesh);
    }
}

TEST(CqdTopoMeshEditor, ASplitEdgeHandsItsFlagsToTheNewEdge) {
    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        BuildTwoTriangles(b);
        CqdEdge* shared = FindEdge(b[1], b[2]);
        shared->sharp = true;
        mesh.SetEdgeSelected(mesh.IndexOfEdge(shared), selected);
        CqdTopoMeshEditor editor(&mesh);
        // The mesh's own lists are passed in, so the new edge and the new vertex are appended
        // there and can be read back as the last entries.
        ASSERT_TRUE(editor.SplitEdgeInto(shared, 0.5f, mesh.GetEdgeList(), mesh.GetVertexList()));
        CqdEdge* made = mesh.GetEdge(mesh.CountEdges() - 1);
        CqdVertex* middle = mesh.GetVertex(mesh.CountVertices() - 1);
        EXPECT_EQ(CommonVertex(shared, made), middle);
        ExpectNear(middle->GetPosition(), V(0.5, 0.5, 0));
        EXPECT_TRUE(made->sharp);
        EXPECT_EQ(made->selected, selected);
        EXPECT_EQ(mesh.CountEdges(), 6);
        // Both triangles are quads now.
        EXPECT_EQ(b.Ring(mesh.GetFace(0)).size() + b.Ring(mesh.GetFace(1)).size(), 8u);
        EXPECT_FALSE(editor.SplitEdgeInto(nullptr, 0.5f, mesh.GetEdgeList(), mesh.GetVertexList()));
        EXPECT_MESH_CONSISTENT(mesh);
    }
}

TEST(CqdTopoMeshEditor, AnEdgeIsSplitAtGivenVerticesInOrder) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    CqdFace* square = TopoMeshEditorBuildSquare(b, 3.0);
    // The edge from 1 to 0 (its first vertex 0... the edge made for the side 0-1 ends first at 0).
    CqdEdge* bottom = FindEdge(b[0], b[1]);
    CqdVertex* first = nullptr;
    CqdVertex* second = nullptr;
    // Which end comes first is read from the edge and not assumed, because the given vertices are
    // chained in list order from its first vertex to its second.
    bottom->GetVertices(first, second);
    const V from = first->GetPosition();
    const V to = second->GetPosition();
    auto* m = new CqdVertex(from.Add(to.Subtract(from).Scale(1.0 / 3)).x, 0, 0);
    auto* n = new CqdVertex(from.Add(to.Subtract(from).Scale(2.0 / 3)).x, 0, 0);
    CqdTopoMeshEditor editor(&mesh);
    auto given = MakeList<CqdVertex*>({m, n});
    ASSERT_TRUE(editor.SplitEdgeAtVertices(bottom, given, mesh.GetEdgeList(), mesh.GetVertexList()));
    EXPECT_EQ(mesh.GetVertex(4), m);
    EXPECT_EQ(mesh.GetVertex(5), n);
    EXPECT_NE(FindEdge(first, m), nullptr);
    EXPECT_NE(FindEdge(m, n), nullptr);
    EXPECT_NE(FindEdge(n, second), nullptr);
    EXPECT_EQ(FindEdge(first, second), nullptr);
    EXPECT_EQ(mesh.CountEdges(), 6);
    EXPECT_EQ(square->GetSideCount(), 4);  // the count the face was built with
    // Walking the ring meets 4 + 2 = 6 corners while GetSideCount still answers 4. After an edge
    // split the two are not interchangeable, and a loop over the corners has to follow the ring.
    EXPECT_EQ(b.Ring(square).size(), 6u);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditor, ConnectingTwoCornersOfAFace) {
    struct Case {
        const char* name;
        int p;
        int q;
        int result;
        int faces;
    };
    // The square 0, 1, 2, 3 beside a lone triangle 4, 5, 6.
    const Case cases[] = {
        {"opposite corners", 0, 2, CqdTopoMeshEditor::kDone, 3},
        {"neighbouring corners", 0, 1, CqdTopoMeshEditor::kAlreadyJoined, 2},
        {"one vertex", 2, 2, CqdTopoMeshEditor::kSameVertex, 2},
        {"no common face", 0, 4, CqdTopoMeshEditor::kNoCommonFace, 2},
        {"two corners of a triangle", 4, 6, CqdTopoMeshEditor::kAlreadyJoined, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        CqdFace* square = TopoMeshEditorBuildSquare(b);
        b.Vertex(5, 0, 0);
        b.Vertex(6, 0, 0);
        b.Vertex(5, 1, 0);
        b.Face({4, 5, 6});
        CqdTopoMeshEditor editor(&mesh);
        // Corners 0 and 2 are cut apart. 0 and 1 are joined by an edge already, and so are any two
        // corners of a triangle, which is why 4 and 6 get the same answer. 0 and 4 fail because
        // they lie in different faces. A refusal leaves the face count at 2.
        EXPECT_EQ(editor.ConnectVertices(b[c.p], b[c.q]), c.result);
        EXPECT_EQ(mesh.CountFaces(), c.faces);
        if (c.result == CqdTopoMeshEditor::kDone) {
            // The old record is the triangle p, x, q; the new one q, y, p comes last.
            EXPECT_EQ(Canonical(b.Ring(square)), (std::vector<int>{0, 1, 2}));
            // The ring 2, 3, 0 is the same cycle as 0, 2, 3. Comparing the order as well as the
            // members shows that the new face turns the same way as the old one.
            EXPECT_EQ(Canonical(b.Ring(mesh.GetFace(2))), (std::vector<int>{0, 2, 3}));
            EXPECT_NEAR(mesh.GetFace(2)->ComputeNormal().z, 1.0, 1e-12);
        }
        EXPECT_MESH_CONSISTENT(mesh);
    }
}

TEST(CqdTopoMeshEditor, ASplitFaceKeepsCornerCoordinatesMaterialsAndSelection) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    CqdFace* square = TopoMeshEditorBuildSquare(b);
    square->AddMaterialId(7);
    // Each corner gets its vertex's own x and y as texture coordinate, so a coordinate that lands
    // at the wrong corner in the split shows up as a wrong number.
    TextureByPosition(mesh);
    mesh.SetFaceSelected(0, true);
    CqdTopoMeshEditor editor(&mesh);
    ASSERT_TRUE(editor.SplitFace(square, b[1], b[3], mesh.GetFaceList(), mesh.GetEdgeList()));
    ASSERT_EQ(mesh.CountFaces(), 2);
    for (CqdFace* f : mesh.Faces()) {
        EXPECT_TRUE(f->HasMaterialId(7));
        EXPECT_TRUE(f->selected);
    }
    EXPECT_TRUE(FindEdge(b[1], b[3])->selected);
    for (CqdFace* f : mesh.Faces()) ExpectCornersTexturedByPosition(f, f->GetSideCount());
    // Neighbouring corners and a triangle are refused.
    EXPECT_FALSE(editor.SplitFace(square, b[1], b[3], mesh.GetFaceList(), mesh.GetEdgeList()));
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditor, AFaceIsCutAlongAPolyline) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    CqdFace* square = TopoMeshEditorBuildSquare(b, 3.0);
    TextureByPosition(mesh);
    CqdTopoMeshEditor editor(&mesh);
    auto points = MakeList<V>({V(1, 0.5, 0), V(2, 2.5, 0)});
    EXPECT_EQ(editor.ConnectVerticesAlong(b[0], b[2], points), CqdTopoMeshEditor::kDone);
    // Two points add two vertices, and the cut is three edges long: 4 + 2 = 6 and 4 + 3 = 7. Each
    // half has three old corners, since 0 and 2 belong to both, plus the two new ones, which makes
    // 5.
    EXPECT_EQ(mesh.CountVertices(), 6);
    EXPECT_EQ(mesh.CountEdges(), 7);
    ASSERT_EQ(mesh.CountFaces(), 2);
    EXPECT_EQ(b.Ring(square).size(), 5u);
    EXPECT_EQ(b.Ring(mesh.GetFace(1)).size(), 5u);
    ExpectNear(mesh.GetVertex(4)->GetPosition(), V(1, 0.5, 0));
    EXPECT_GT(square->ComputeNormal().z, 0.0);
    EXPECT_GT(mesh.GetFace(1)->ComputeNormal().z, 0.0);
    // The old corners keep their coordinates; the new vertices have none.
    for (int corner = 0; corner < 4; ++corner) {
        CqdCollection<CqdFace*> around;
        b[corner]->GetFaces(around);
        for (CqdFace* f : around) {
            V uv;
            CornerUV(f, b[corner], uv);
            ExpectNear(uv, V(b[corner]->x, b[corner]->y, 0));
        }
    }
    // The points in between do not change the answer: a cut cannot leave a corner and come back to
    // the same one.
    EXPECT_EQ(editor.ConnectVerticesAlong(b[0], b[0], points), CqdTopoMeshEditor::kSameVertex);
    EXPECT_MESH_CONSISTENT(mesh);

    // Without points between neighbouring corners the cut would double an edge: refused.
    EXPECT_FALSE(
        editor.SplitFaceAlong(square, b[0], b[1], {}, mesh.GetFaceList(), mesh.GetEdgeList(), mesh.GetVertexList()));
    EXPECT_EQ(mesh.CountFaces(), 2);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditor, NoVertexIsPlacedWhereNoNumberIs) {
    // Positions and vectors that are not numbers come from faces without area and edges without
    // length inside compound edits; a vertex placed there would make the mesh unsavable. The
    // operations refuse them with nothing changed.
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        int (*edit)(CqdTopoMeshEditor& editor, CqdTopoMesh& mesh, MeshBuilder& b, double bad);
        double bad;
    };
    const Case cases[] = {
        {"a cut through a point",
         [](CqdTopoMeshEditor& editor, CqdTopoMesh&, MeshBuilder& b, double bad) {
             return editor.ConnectVerticesAlong(b[0], b[2], MakeList<V>({V(0.5, bad, 0)}));
         },
         nan},
        {"a face split through a point",
         [](CqdTopoMeshEditor& editor, CqdTopoMesh& mesh, MeshBuilder& b, double bad) {
             // SplitFaceAlong answers true or false. Turning false into kOutOfRange lets this case
             // share the one expected answer of the table.
             const bool done = editor.SplitFaceAlong(mesh.GetFace(0), b[0], b[2], MakeList<V>({V(bad, 0.5, 0)}),
                                                     mesh.GetFaceList(), mesh.GetEdgeList(), mesh.GetVertexList());
             return done ? CqdTopoMeshEditor::kDone : CqdTopoMeshEditor::kOutOfRange;
         },
         inf},
        {"a face extruded",
         [](CqdTopoMeshEditor& editor, CqdTopoMesh& mesh, MeshBuilder&, double bad) {
             return editor.ExtrudeFace(mesh.GetFace(0), {0, 0, bad});
         },
         nan},
        {"a region extruded along a vector",
         [](CqdTopoMeshEditor& editor, CqdTopoMesh& mesh, MeshBuilder&, double bad) {
             auto faces = MakeList<CqdFace*>({mesh.GetFace(0)});
             return editor.ExtrudeFaces(faces, {bad, 0, 1}, 1.0);
         },
         -inf},
        {"a region extruded by a distance",
         [](CqdTopoMeshEditor& editor, CqdTopoMesh& mesh, MeshBuilder&, double bad) {
             auto faces = MakeList<CqdFace*>({mesh.GetFace(0)});
             // The vector is finite here, so the refusal has to come from the distance.
             return editor.ExtrudeFaces(faces, {0, 0, 0}, bad);
         },
         nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        BuildSquare(b);
        CqdTopoMeshEditor editor(&mesh);
        EXPECT_EQ(c.edit(editor, mesh, b, c.bad), CqdTopoMeshEditor::kOutOfRange);
        EXPECT_EQ(mesh.CountVertices(), 4);
        EXPECT_EQ(mesh.CountEdges(), 4);
        EXPECT_EQ(mesh.CountFaces(), 1);
        EXPECT_MESH_CONSISTENT(mesh);
    }

    // A compound edit that meets such values: an outline embossed on a face whose corners lie on
    // one line, along its own unit normal, which does not exist.
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    for (double x : {0.0, 1.0, 3.0, 4.0}) b.Vertex(x, 0, 0);
    CqdFace* flat = b.Face({0, 1, 2, 3});
    ASSERT_NE(flat, nullptr);
    // A new mesh refuses removals until its stamp has been advanced, so without this a removal
    // inside the edit could not happen.
    mesh.AdvanceStamp();
    auto outline = MakeList<V>({V(1, 0, 0), V(3, 0, 0), V(2, 0, 0), V(1.5, 0, 0)});
    // The result is not checked: the test asks for finite positions and a consistent mesh, whether
    // or not the outline could be embossed.
    CqdTopoMeshEditor(&mesh).EmbossOutlineOnFace(&outline, flat, 0.5);
    for (const CqdVertex* v : mesh.Vertices())
        EXPECT_TRUE(std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z));
    EXPECT_MESH_CONSISTENT(mesh);
}

}  // namespace
