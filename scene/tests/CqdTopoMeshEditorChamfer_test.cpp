// The edge chamfer and the face-edge chamfer built on it.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdTopoMeshEditor.h"
#include "scene/CqdVertex.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

using V = CqdVect3<double>;

int CountSelectedEdges(const CqdTopoMesh& mesh) {
    CqdCollection<CqdEdge*> selected;
    mesh.GetSelectedEdges(selected);
    return selected.Count();
}

TEST(CqdTopoMeshEditorChamfer, OneEdgeOfABoxIsBevelled) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildCube(b);
    CqdTopoMeshEditor editor(&mesh);
    // The edge from (1, 1, 1) to (0, 1, 1): the top face and the back face meet there.
    CqdEdge* edge = FindEdge(b[6], b[7]);
    EXPECT_EQ(editor.ChamferEdges(MakeList<CqdEdge*>({edge}), 0.25, 1), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(mesh.CountVertices(), 10);
    EXPECT_EQ(mesh.CountEdges(), 15);
    EXPECT_EQ(mesh.CountFaces(), 7);
    EXPECT_EQ(mesh.IndexOfVertex(b[6]), -1);
    EXPECT_EQ(mesh.IndexOfVertex(b[7]), -1);
    // The two chamfer lines are the selection, a quarter from the old edge in its two faces.
    ASSERT_EQ(CountSelectedEdges(mesh), 2);
    CqdCollection<CqdEdge*> lines;
    mesh.GetSelectedEdges(lines);
    for (CqdEdge* e : lines) {
        CqdVertex* p = nullptr;
        CqdVertex* q = nullptr;
        e->GetVertices(p, q);
        EXPECT_NEAR(std::fabs(p->x - q->x), 1.0, 1e-6);
        EXPECT_TRUE((std::fabs(p->y - 0.75) < 1e-6 && p->z == 1.0) || (std::fabs(p->z - 0.75) < 1e-6 && p->y == 1.0));
    }
    EXPECT_TRUE(IsClosed(mesh));
    EXPECT_NEAR(SignedVolume(mesh), 1.0 - 0.25 * 0.25 / 2, 1e-6);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorChamfer, WhatAnEdgeChamferRefuses) {
    struct Case {
        const char* name;
        double x;
        int n;
        int result;
    };
    for (const Case& c :
         {Case{"x 0", 0.0, 1, CqdTopoMeshEditor::kOutOfRange}, Case{"x 1", 1.0, 1, CqdTopoMeshEditor::kOutOfRange},
          Case{"no pass", 0.25, 0, CqdTopoMeshEditor::kOutOfRange},
          Case{"x not a number", std::nan(""), 1, CqdTopoMeshEditor::kOutOfRange}}) {
        SCOPED_TRACE(c.name);
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        BuildCube(b);
        CqdTopoMeshEditor editor(&mesh);
        EXPECT_EQ(editor.ChamferEdges(MakeList<CqdEdge*>({FindEdge(b[6], b[7])}), c.x, c.n), c.result);
        EXPECT_EQ(mesh.CountEdges(), 12);
    }
    // An edge on the border of an open mesh.
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildTwoTriangles(b);
    CqdTopoMeshEditor editor(&mesh);
    CqdEdge* border = FindEdge(b[0], b[1]);
    EXPECT_EQ(editor.ChamferEdges(MakeList<CqdEdge*>({FindEdge(b[1], b[2]), border}), 0.25, 1),
              CqdTopoMeshEditor::kBorderEdge);
    for (CqdEdge* e : mesh.Edges()) EXPECT_EQ(e->mark, mesh.GetStamp());
    EXPECT_EQ(mesh.CountEdges(), 5);
    // An empty set changes nothing but the selection.
    mesh.SetEdgeSelected(0, true);
    EXPECT_EQ(editor.ChamferEdges({}, 0.25, 1), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(CountSelectedEdges(mesh), 0);
    EXPECT_EQ(editor.ChamferEdges({}, 0.25, 3), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(mesh.CountEdges(), 5);
}

TEST(CqdTopoMeshEditorChamfer, AContourEndingWhereTwoFansMeetKeepsTheOtherFan) {
    // A 2 x 2 grid of unit squares, and a triangle hanging below it that touches it only at the
    // middle of its lower border (1, 0). The chamfered edge runs from the grid's centre to that
    // border vertex, which the chamfer removes at the end with the faces round it; faces of the
    // other fan there refuse their removal, and an edge they hold must not be destroyed under
    // them.
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    const auto at = [](int i, int j) { return j * 3 + i; };
    for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= 2; ++i) b.Vertex(i, j, 0);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) b.Face({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
    const int p = b.Vertex(1.3, -1, 0);
    const int q = b.Vertex(0.7, -1, 0);
    ASSERT_NE(b.Face({at(1, 0), q, p}), nullptr);
    CqdTopoMeshEditor editor(&mesh);
    EXPECT_EQ(editor.ChamferEdges(MakeList<CqdEdge*>({FindEdge(b[at(1, 1)], b[at(1, 0)])}), 0.25, 1),
              CqdTopoMeshEditor::kDone);
    EXPECT_MESH_CONSISTENT(mesh);
    // The grid's corners are far from the chamfer and stay.
    for (int corner : {at(0, 0), at(2, 0), at(0, 2), at(2, 2)}) EXPECT_NE(mesh.IndexOfVertex(b[corner]), -1);
}

TEST(CqdTopoMeshEditorChamfer, APassGoesOnOnlyWithEdgesThatOutlivedItsRemovals) {
    // Five vertices on one point and two off it: a quad, a pentagon and a face without size
    // around the quad's ring, which is chamfered twice. The first pass chooses the next pass's
    // edges, then removes the border vertices where its contours met the border of the mesh;
    // those removals take some of the chosen edges with them, and the second pass must not be
    // given them.
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    for (int i = 0; i < 5; ++i) b.Vertex(2, 2, 2);
    b.Vertex(1.85, 1.39, 1.04);
    b.Vertex(-0.3, -1.9, -1.6);
    for (const std::vector<int>& face : {std::vector<int>{4, 3, 6, 5}, {2, 3, 4, 1}, {3, 0, 4, 5, 6}})
        ASSERT_NE(b.Face(face), nullptr);
    mesh.AdvanceStamp();
    CqdTopoMeshEditor editor(&mesh);
    const auto quad =
        MakeList<CqdEdge*>({FindEdge(b[3], b[4]), FindEdge(b[4], b[5]), FindEdge(b[5], b[6]), FindEdge(b[6], b[3])});
    EXPECT_EQ(editor.ChamferEdges(quad, 0.5, 2), CqdTopoMeshEditor::kDone);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorChamfer, SeveralPassesRoundTheEdge) {
    for (int passes : {2, 3}) {
        SCOPED_TRACE(passes);
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        BuildCube(b);
        CqdTopoMeshEditor editor(&mesh);
        EXPECT_EQ(editor.ChamferEdges(MakeList<CqdEdge*>({FindEdge(b[6], b[7])}), 0.25, passes),
                  CqdTopoMeshEditor::kDone);
        EXPECT_TRUE(IsClosed(mesh));
        EXPECT_GT(SignedVolume(mesh), 0.95);
        EXPECT_LT(SignedVolume(mesh), 1.0);
        EXPECT_MESH_CONSISTENT(mesh);
    }
}

TEST(CqdTopoMeshEditorChamfer, TheEdgesOfAFaceAreChamferedOnce) {
    CqdTopoMesh mesh;
    CqdTopoMeshCreator(mesh).MakeBox(1, 1, 1, 1);
    CqdTopoMeshEditor editor(&mesh);
    auto faces = MakeList<CqdFace*>({mesh.GetFace(0), mesh.GetFace(2)});
    EXPECT_EQ(editor.ChamferFaceEdges(faces, 1.0), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(mesh.CountEdges(), 12);
    EXPECT_EQ(editor.ChamferFaceEdges(faces, 0.2), CqdTopoMeshEditor::kDone);
    EXPECT_TRUE(IsClosed(mesh));
    EXPECT_GT(SignedVolume(mesh), 0.9);
    EXPECT_MESH_CONSISTENT(mesh);
}

}  // namespace
