// Sweeping faces along a path, bridging loops, and chamfering vertices.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdTopoMeshEditor.h"
#include "scene/CqdVertex.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

using V = CqdVect3<double>;

// Builds a unit square at height z. Corner numbers start at whatever number the builder gives the
// first vertex, so a second square can go into the same mesh. Seen from above, the up form runs
// counterclockwise and its normal is +z. The other form keeps the first corner and reverses the
// rest, so it faces down while vertex base + i stands at the same x and y in both.
CqdFace* TopoMeshEditorSweepBuildSquare(MeshBuilder& b, double z = 0, bool up = true) {
    const int base = b.Vertex(0, 0, z);
    b.Vertex(1, 0, z);
    b.Vertex(1, 1, z);
    b.Vertex(0, 1, z);
    return up ? b.Face({base, base + 1, base + 2, base + 3}) : b.Face({base, base + 3, base + 2, base + 1});
}

// Three path points make three rings of four vertices, hence 12. The edges are 3 * 4 around the
// rings plus 2 * 4 uprights, hence 20. The faces are 2 * 4 walls plus one cap, hence 9: nothing
// closes the column at its start.
TEST(CqdTopoMeshEditorSweep, AStraightPathMakesAColumn) {
    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        CqdFace* square = TopoMeshEditorSweepBuildSquare(b);
        mesh.SetFaceSelected(0, selected);
        CqdTopoMeshEditor editor(&mesh);
        auto faces = MakeList<CqdFace*>({square});
        auto path = MakeList<V>(
            {V(0, 0, 0), V(0, 0, 1), V(0, 0, 2)});
        EXPECT_EQ(editor.SweepFaces(&faces, &path), CqdTopoMeshEditor::kDone);
        EXPECT_EQ(mesh.CountVertices(), 12);
        EXPECT_EQ(mesh.CountEdges(), 20);
        ASSERT_EQ(mesh.CountFaces(), 9);
        // The cap is the last of the nine faces. It carries on the selection state of the swept
        // square, while the walls stay unselected, so the count of picked faces is 1 or 0.
        CqdFace* cap = mesh.GetFace(8);
        EXPECT_NEAR(cap->GetCentroid().z, 2.0, 1e-12);
        EXPECT_EQ(cap->selected, selected);
        CqdCollection<CqdFace*> picked;
        mesh.GetSelectedFaces(picked);
        EXPECT_EQ(picked.Count(), selected ? 1 : 0);
        // The point (0.5, 0.5, 1) is the middle of the column. A positive product means that the
        // face points away from it, so this catches a wall wound the wrong way round.
        for (CqdFace* f : mesh.Faces()) EXPECT_GT(f->ComputeNormal().Dot(f->GetCentroid().Subtract({0.5, 0.5, 1})), 0);
        EXPECT_MESH_CONSISTENT(mesh);
    }
}

// The path goes up by 1 and then along x by 1. The cap's centre is carried by the whole offset (1,
// 0, 1), from (0.5, 0.5, 0) to (1.5, 0.5, 1). Its normal ends halfway between the two steps, (h,
// 0, h) with h = sqrt(0.5), so the turn leaves the centre where it is.
TEST(CqdTopoMeshEditorSweep, ABentPathTurnsTheCapOntoTheBisector) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    CqdFace* square = TopoMeshEditorSweepBuildSquare(b);
    CqdTopoMeshEditor editor(&mesh);
    auto faces = MakeList<CqdFace*>({square});
    auto path = MakeList<V>(
        {V(0, 0, 0), V(0, 0, 1), V(1, 0, 1)});
    EXPECT_EQ(editor.SweepFaces(&faces, &path), CqdTopoMeshEditor::kDone);
    CqdFace* cap = mesh.GetFace(mesh.CountFaces() - 1);
    const double h = std::sqrt(0.5);
    ExpectNear(cap->ComputeNormal(), V(h, 0, h), 1e-12);
    ExpectNear(cap->GetCentroid(), V(1.5, 0.5, 1), 1e-12);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorSweep, ARegionIsSweptAsOnePiece) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    // Two squares side by side: vertex 2 * i is at (i, 0) and vertex 2 * i + 1 at (i, 1). Both
    // faces use the edge between vertices 2 and 3.
    for (int i = 0; i <= 2; ++i) {
        b.Vertex(i, 0, 0);
        b.Vertex(i, 1, 0);
    }
    CqdFace* f0 = b.Face({0, 2, 3, 1});
    CqdFace* f1 = b.Face({2, 4, 5, 3});
    CqdTopoMeshEditor editor(&mesh);
    auto faces = MakeList<CqdFace*>({f0, f1});
    auto path = MakeList<V>(
        {V(0, 0, 0), V(0, 0, 1), V(0, 0, 3)});
    EXPECT_EQ(editor.SweepFaces(&faces, &path), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(mesh.CountVertices(), 6 * 3);
    // The region has six border edges, so a step adds six walls, and two caps end the sweep. The
    // inner edge between vertices 2 and 3 gets no wall; one there would raise the count above 14.
    EXPECT_EQ(mesh.CountFaces(), 2 + 6 + 6);
    int caps = 0;
    for (CqdFace* f : mesh.Faces()) {
        // The walls stand upright and have a normal with z = 0, so only the caps get past this
        // line. The path ends at z = 3, and both caps must be there.
        if (f->ComputeNormal().z < 0.5) continue;
        EXPECT_NEAR(f->GetCentroid().z, 3.0, 1e-12);
        ++caps;
    }
    EXPECT_EQ(caps, 2);
    EXPECT_MESH_CONSISTENT(mesh);
}

// A step straight back has no bisector with the one before: nothing is turned, and no vertex
// goes to a place that is not finite.
TEST(CqdTopoMeshEditorSweep, AStepBackTurnsNothing) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    CqdFace* square = TopoMeshEditorSweepBuildSquare(b);
    CqdTopoMeshEditor editor(&mesh);
    auto faces = MakeList<CqdFace*>({square});
    auto path = MakeList<V>(
        {V(0, 0, 0), V(0, 0, 1), V(0, 0, 0)});
    EXPECT_EQ(editor.SweepFaces(&faces, &path), CqdTopoMeshEditor::kDone);
    for (CqdVertex* v : mesh.Vertices()) {
        // The directions (0, 0, 1) and (0, 0, -1) add up to the zero vector, which has no length
        // to divide by. Scaling it to unit length would give values that are not finite.
        EXPECT_TRUE(std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z));
        // The path never leaves the z axis, so x can differ from 0 and 1 only if a ring was
        // turned.
        EXPECT_TRUE(v->x == 0 || v->x == 1);
    }
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorSweep, WhatASweepRefuses) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    CqdFace* square = TopoMeshEditorSweepBuildSquare(b);
    mesh.SetFaceSelected(0, true);
    CqdTopoMeshEditor editor(&mesh);
    auto faces = MakeList<CqdFace*>({square});
    auto none = MakeList<CqdFace*>({});
    // A single point gives no step to sweep along. The path below it is the shortest that has one.
    auto onePoint = MakeList<V>({V(0, 0, 0)});
    auto path = MakeList<V>({V(0, 0, 0), V(0, 0, 1)});
    EXPECT_EQ(editor.SweepFaces(&faces, &onePoint), CqdTopoMeshEditor::kOutOfRange);
    EXPECT_EQ(editor.SweepFaces(&none, &path), CqdTopoMeshEditor::kOutOfRange);
    // A refused sweep must leave the mesh as it was: the square keeps its selection and no face is
    // added.
    EXPECT_TRUE(square->selected);
    EXPECT_EQ(mesh.CountFaces(), 1);
}

TEST(CqdTopoMeshEditorBridge, FacingSquaresBecomeATube) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    // The lower square faces up and the upper one down, so they look at each other, which
    // BridgeFaces requires.
    CqdFace* bottom = TopoMeshEditorSweepBuildSquare(b, 0, true);
    CqdFace* top = TopoMeshEditorSweepBuildSquare(b, 1, false);
    CqdTopoMeshEditor editor(&mesh);
    EXPECT_EQ(editor.BridgeFaces(bottom, top), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(mesh.CountVertices(), 8);
    // Four edges around each square and four uprights make 12. Both given faces are used up, so
    // only the four walls remain.
    EXPECT_EQ(mesh.CountEdges(), 12);
    ASSERT_EQ(mesh.CountFaces(), 4);
    for (CqdFace* f : mesh.Faces()) {
        EXPECT_EQ(CornerPositions(f).size(), 4u);
        EXPECT_GT(f->ComputeNormal().Dot(f->GetCentroid().Subtract({0.5, 0.5, 0.5})), 0.0);
    }
    // Each corner of the bottom is joined to the corner straight above it.
    for (int i = 0; i < 4; ++i) EXPECT_NE(FindEdge(b[i], b[4 + i]), nullptr);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorBridge, FacesThatCannotBeBridged) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    CqdFace* bottom = TopoMeshEditorSweepBuildSquare(b, 0, true);
    // This square faces up like the one below it, so the pair is refused although the corner
    // counts match.
    CqdFace* top = TopoMeshEditorSweepBuildSquare(b, 1, true);
    CqdTopoMeshEditor editor(&mesh);
    EXPECT_EQ(editor.BridgeFaces(bottom, top), CqdTopoMeshEditor::kNotFacing);
    // The squares are faces 0 and 1, so the box has faces 2 to 7 and vertices 8 to 15. Face 2 is
    // its bottom and face 4 a side sharing an edge with it.
    BuildBox(b, {5, 0, 0}, 1.0);
    EXPECT_EQ(editor.BridgeFaces(mesh.GetFace(2), mesh.GetFace(4)), CqdTopoMeshEditor::kAlreadyJoined);
    // A loop whose neighbours are not joined by edges (against the box's bottom, which faces it).
    auto apart = MakeList<CqdVertex*>({b[0], b[2], b[1], b[3]});
    // The other loop, 0, 2, 1, 3, steps across the square's diagonals, where no edge runs. This
    // one is a proper loop, so the refusal can only come from the first.
    auto loop = MakeList<CqdVertex*>({b[8], b[11], b[10], b[9]});
    EXPECT_EQ(editor.BridgeLoops(&apart, &loop), CqdTopoMeshEditor::kOutOfRange);
    EXPECT_EQ(mesh.CountFaces(), 8);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorBridge, TheRimsOfTwoHolesAreJoined) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    // The last argument is the number of the face left out: 1 is the top, 0 the bottom. The rims
    // of these two holes lie at z = 1 and z = 2.
    BuildBox(b, {0, 0, 0}, 1.0, 1);
    BuildBox(b, {0, 0, 2}, 1.0, 0);
    auto lower = MakeList<CqdVertex*>({b[4], b[5], b[6], b[7]});
    auto upper = MakeList<CqdVertex*>({b[8], b[11], b[10], b[9]});
    CqdTopoMeshEditor editor(&mesh);
    const std::int32_t stamp = mesh.GetStamp();
    EXPECT_EQ(editor.BridgeLoops(&lower, &upper), CqdTopoMeshEditor::kDone);
    // Five faces from each open box and four walls between the rims make 14. The volume is 3
    // because the tube fills the gap of height 1 between two unit boxes.
    EXPECT_EQ(mesh.CountFaces(), 14);
    EXPECT_TRUE(IsClosed(mesh));
    EXPECT_NEAR(SignedVolume(mesh), 3.0, 1e-12);
    // Bridging leaves the mesh's stamp alone, so code that compares stamps does not learn of the
    // new faces from it.
    EXPECT_EQ(mesh.GetStamp(), stamp);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorBridge, LoopsOfDifferentLengths) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    CqdFace* square = TopoMeshEditorSweepBuildSquare(b, 0, true);
    b.Vertex(0.5, 0.1, 1);
    b.Vertex(0.1, 0.9, 1);
    b.Vertex(0.9, 0.9, 1);
    CqdFace* triangle = b.Face({4, 5, 6});
    // The triangle has to face down at the square. Otherwise BridgeFaces would answer kNotFacing
    // and the test would say nothing about unequal lengths.
    ASSERT_LT(triangle->ComputeNormal().z, 0.0);
    CqdTopoMeshEditor editor(&mesh);
    EXPECT_EQ(editor.BridgeFaces(square, triangle), CqdTopoMeshEditor::kDone);
    ASSERT_EQ(mesh.CountFaces(), 4);
    int triangles = 0;
    for (CqdFace* f : mesh.Faces()) triangles += CornerPositions(f).size() == 3 ? 1 : 0;
    // The triangle has only three edges to offer the square's four, so at least one wall must
    // narrow to a single corner there.
    EXPECT_GE(triangles, 1);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorBridge, TheWeldFormsPlaceTheMergedCorners) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    CqdFace* bottom = TopoMeshEditorSweepBuildSquare(b, 0, true);
    CqdFace* top = TopoMeshEditorSweepBuildSquare(b, 1, false);
    CqdCollection<CqdVertex*> a;
    CqdCollection<CqdVertex*> c;
    bottom->GetVertices(a);
    top->GetVertices(c);
    CqdTopoMeshEditor editor(&mesh);
    EXPECT_EQ(editor.WeldLoopsAtMidpoints(&a, &c), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(mesh.CountVertices(), 4);
    // Halfway between 0 and 1 is exactly 0.5 in binary, so no tolerance is needed. The two squares
    // are themselves the faces within the loops and are gone after the weld, while the four merged
    // corners stay in the mesh.
    for (CqdVertex* v : mesh.Vertices()) EXPECT_EQ(v->z, 0.5);
    EXPECT_EQ(mesh.CountFaces(), 0);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorChamferVertices, ACubeCornerBecomesATriangle) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildCube(b);
    CqdTopoMeshEditor editor(&mesh);
    EXPECT_EQ(editor.ChamferVertices(MakeList<CqdVertex*>({b[6]}), 0.25), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(mesh.IndexOfVertex(b[6]), -1);
    // The corner gives way to one new vertex on each of its three edges: 8 - 1 + 3 = 10. The new
    // triangle adds three edges and one face, and the three squares that met at the corner gain a
    // side.
    EXPECT_EQ(mesh.CountVertices(), 10);
    EXPECT_EQ(mesh.CountEdges(), 15);
    ASSERT_EQ(mesh.CountFaces(), 7);
    int triangles = 0;
    int pentagons = 0;
    for (CqdFace* f : mesh.Faces()) {
        triangles += CornerPositions(f).size() == 3 ? 1 : 0;
        pentagons += CornerPositions(f).size() == 5 ? 1 : 0;
    }
    EXPECT_EQ(triangles, 1);
    EXPECT_EQ(pentagons, 3);
    EXPECT_TRUE(IsClosed(mesh));
    // The part cut off is a pyramid with three perpendicular edges of 0.25, whose volume is 0.25
    // cubed over 6, about 0.0026.
    EXPECT_NEAR(SignedVolume(mesh), 1.0 - 0.25 * 0.25 * 0.25 / 6, 1e-6);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorChamferVertices, AnEdgeBetweenTwoChosenCornersKeepsItsMiddle) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildCube(b);
    CqdTopoMeshEditor editor(&mesh);
    EXPECT_EQ(editor.ChamferVertices(MakeList<CqdVertex*>({b[6], b[7]}), 0.25), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(mesh.CountVertices(), 12);
    int middles = 0;
    for (CqdEdge* e : mesh.Edges()) {
        CqdVertex* p = nullptr;
        CqdVertex* q = nullptr;
        e->GetVertices(p, q);
        // Picks out what is left of the edge between the two chosen corners, the one along x at y
        // = 1 and z = 1. It was 1 long and loses 0.25 at both ends, so 0.5 remains.
        if (p->y == 1 && q->y == 1 && p->z == 1 && q->z == 1) {
            EXPECT_NEAR(std::fabs(p->x - q->x), 0.5, 1e-6);
            ++middles;
        }
    }
    EXPECT_EQ(middles, 1);
    EXPECT_TRUE(IsClosed(mesh));
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorChamferVertices, ABorderCornerJoinsItsBorderPieces) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    for (int i = 0; i <= 2; ++i) {
        b.Vertex(i, 0, 0);
        b.Vertex(i, 1, 0);
    }
    b.Face({0, 2, 3, 1});
    b.Face({2, 4, 5, 3});
    CqdTopoMeshEditor editor(&mesh);
    EXPECT_EQ(editor.ChamferVertices(MakeList<CqdVertex*>({b[2]}), 0.25), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(mesh.IndexOfVertex(b[2]), -1);
    // The border now runs straight between the two cuts.
    bool joined = false;
    for (CqdEdge* e : mesh.Edges()) {
        CqdVertex* p = nullptr;
        CqdVertex* q = nullptr;
        e->GetVertices(p, q);
        // The cuts on the border lie at x = 0.75 and x = 1.25. The pieces left on either side are
        // 0.75 long, so the length 0.5 singles out the new edge between the cuts.
        if (p->y == 0 && q->y == 0 && std::fabs(std::fabs(p->x - q->x) - 0.5) < 1e-6) joined = true;
    }
    EXPECT_TRUE(joined);
    // The two squares remain, and the third face is the triangle between the two border cuts and
    // the cut on the inner edge.
    EXPECT_EQ(mesh.CountFaces(), 3);
    EXPECT_MESH_CONSISTENT(mesh);
}

}  // namespace
