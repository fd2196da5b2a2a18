// Welding vertices, edges, faces and loops, and the whole-mesh rebuilds.
#include <gtest/gtest.h>

#include <cmath>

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

// Counts the edges still open on a side. Sewing two border edges together takes both off this
// count, which tells a full weld from one that only moved vertices together.
int TopoMeshEditorWeldCountBorderEdges(const CqdTopoMesh& mesh) {
    int count = 0;
    for (const CqdEdge* e : mesh.Edges()) count += IsBoundaryEdge(e) ? 1 : 0;
    return count;
}

TEST(CqdTopoMeshEditorWeld, TwoTrianglesAreSewnAlongTheirFacingEdges) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    b.Vertex(0, 0, 0);
    b.Vertex(1, 0, 0);
    b.Vertex(1, 1, 0);
    b.Face({0, 1, 2});
    b.Vertex(1.2, 0, 0);
    b.Vertex(2, 0.5, 0);
    b.Vertex(1.2, 1, 0);
    b.Face({3, 4, 5});
    CqdTopoMeshEditor editor(&mesh);
    // The edges are named in opposite directions, as neighbours run along a shared edge. Vertex 1
    // therefore meets 3 and vertex 2 meets 5, and the pairs end midway between x = 1 and x = 1.2.
    // The vertices of the first edge survive.
    EXPECT_EQ(editor.SewEdges(FindEdge(b[1], b[2]), FindEdge(b[5], b[3])), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(mesh.CountVertices(), 4);
    // Two triangles have six edges, and the sewn pair becomes one.
    EXPECT_EQ(mesh.CountEdges(), 5);
    EXPECT_EQ(mesh.CountFaces(), 2);
    ExpectNear(b[1]->GetPosition(), V(1.1, 0, 0));
    ExpectNear(b[2]->GetPosition(), V(1.1, 1, 0));
    EXPECT_FALSE(IsBoundaryEdge(FindEdge(b[1], b[2])));
    for (CqdFace* f : mesh.Faces()) EXPECT_NEAR(f->ComputeNormal().z, 1.0, 1e-12);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorWeld, WhatMergeVerticesRefuses) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildTriangle(b);
    BuildBox(b, {5, 0, 0}, 1.0);
    CqdTopoMeshEditor editor(&mesh);
    EXPECT_EQ(editor.MergeVertices(b[0], b[1], {0, 0, 0}), CqdTopoMeshEditor::kOnCommonFace);
    // A corner of the closed box is on no border.
    EXPECT_EQ(editor.MergeVertices(b[0], b[3], {0, 0, 0}), CqdTopoMeshEditor::kOutOfRange);
    EXPECT_EQ(editor.SewEdges(FindEdge(b[0], b[1]), FindEdge(b[1], b[2])), CqdTopoMeshEditor::kOnCommonFace);
    // These are edges of the closed box, so neither is on a border, yet the answer is
    // kOnCommonFace: the shared face is reported ahead of the missing border. The next pair lies
    // on opposite sides of the box and shares no face, so there the border decides.
    EXPECT_EQ(editor.SewEdges(FindEdge(b[3], b[4]), FindEdge(b[4], b[5])), CqdTopoMeshEditor::kOnCommonFace);
    EXPECT_EQ(editor.SewEdges(FindEdge(b[3], b[4]), FindEdge(b[9], b[10])), CqdTopoMeshEditor::kNoBoundaryEdge);
    // Three vertices of the triangle and eight of the box: no refusal took one away.
    EXPECT_EQ(mesh.CountVertices(), 11);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorWeld, VerticesWithoutACommonNeighbourMergeWithoutZipping) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildTriangle(b);
    b.Vertex(2, 0, 0);
    b.Vertex(3, 0, 0);
    b.Vertex(3, 1, 0);
    b.Face({3, 4, 5});
    CqdTopoMeshEditor editor(&mesh);
    EXPECT_EQ(editor.MergeVertices(b[1], b[3], {1.5, 0, 0}), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(mesh.CountVertices(), 5);
    // The triangles touch only at the merged corner, so no two edges fall together and all six
    // remain.
    EXPECT_EQ(mesh.CountEdges(), 6);
    ExpectNear(b[1]->GetPosition(), V(1.5, 0, 0));
    // Each triangle brings two edges to the corner, and each edge has one half edge ending there,
    // the border side counted too.
    EXPECT_EQ(b[1]->GetIncoming().Count(), 4);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorWeld, TwoBoxesAreWeldedThroughTheirTouchingFaces) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildBox(b, {0, 0, 0}, 1.0);
    // The faces of this box are numbered from 6, so face 6 is its bottom. It lies on the top of
    // the first box and points the opposite way.
    BuildBox(b, {0, 0, 1}, 1.0);
    CqdTopoMeshEditor editor(&mesh);
    // The first box's top against the second box's bottom.
    EXPECT_EQ(editor.WeldFaces(mesh.GetFace(1), mesh.GetFace(6)), CqdTopoMeshEditor::kDone);
    // Four corners and four edges are shared after the weld: 16 - 4 = 12 vertices and 24 - 4 = 20
    // edges. Both touching faces go, leaving 12 - 2 = 10 around one solid of volume 2.
    EXPECT_EQ(mesh.CountVertices(), 12);
    EXPECT_EQ(mesh.CountEdges(), 20);
    EXPECT_EQ(mesh.CountFaces(), 10);
    EXPECT_TRUE(IsClosed(mesh));
    EXPECT_NEAR(SignedVolume(mesh), 2.0, 1e-12);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorWeld, FacesThatCannotBeWelded) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildBox(b, {0, 0, 0}, 1.0);
    b.Vertex(0, 0, 3);
    b.Vertex(0, 1, 3);
    b.Vertex(1, 0, 3);
    // This order makes the triangle face down at the box's top, so only its number of corners
    // stands in the way. It becomes face 6, which puts the second box at faces 7 to 12 and its top
    // at 8.
    CqdFace* triangle = b.Face({8, 9, 10});
    BuildBox(b, {0, 0, 5}, 1.0);
    CqdTopoMeshEditor editor(&mesh);
    EXPECT_EQ(editor.WeldFaces(mesh.GetFace(1), triangle), CqdTopoMeshEditor::kCornerCounts);
    EXPECT_EQ(editor.WeldFaces(mesh.GetFace(0), mesh.GetFace(2)), CqdTopoMeshEditor::kAlreadyJoined);
    // The tops of the two boxes point the same way.
    EXPECT_EQ(editor.WeldFaces(mesh.GetFace(1), mesh.GetFace(8)), CqdTopoMeshEditor::kNotFacing);
    EXPECT_EQ(mesh.CountFaces(), 13);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorWeld, ALoneFaceIsSimplyRemoved) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildBox(b, {0, 0, 0}, 1.0);
    b.Vertex(0, 0, 2);
    b.Vertex(0, 1, 2);
    b.Vertex(1, 1, 2);
    b.Vertex(1, 0, 2);
    CqdFace* lone = b.Face({8, 9, 10, 11});
    ASSERT_LT(lone->ComputeNormal().z, 0.0);
    CqdTopoMeshEditor editor(&mesh);
    // No other face hangs on the lone square, so nothing could take the place of the box's top. If
    // both faces went, as between two boxes, the box would be left with a hole; here the top stays
    // and the counts are those of a plain box.
    EXPECT_EQ(editor.WeldFaces(mesh.GetFace(1), lone), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(mesh.CountFaces(), 6);
    EXPECT_EQ(mesh.CountVertices(), 8);
    EXPECT_EQ(mesh.CountEdges(), 12);
    EXPECT_TRUE(IsClosed(mesh));
    EXPECT_MESH_CONSISTENT(mesh);
}

// The rims of an open-top box and of an open-bottom box above it, in their own orders.
struct TwoHoles {
    // The mesh has to be declared before the builder, because members are initialised in this
    // order and the builder is given the mesh.
    CqdTopoMesh mesh;
    MeshBuilder b{mesh};
    CqdCollection<CqdVertex*> lower;
    CqdCollection<CqdVertex*> upper;

    TwoHoles() {
        // The last argument names the face to leave out, the top of this box and the bottom of the
        // next. The rims are then vertices 4 to 7 at z = 1 and 8 to 11 at z = 2.
        BuildBox(b, {0, 0, 0}, 1.0, 1);
        BuildBox(b, {0, 0, 2}, 1.0, 0);
        for (int i : {4, 5, 6, 7}) lower.Append(b[i]);
        // Each rim in the order of the face it lacks: facing each other, they run opposite ways.
        for (int i : {8, 11, 10, 9}) upper.Append(b[i]);
    }
};

TEST(CqdTopoMeshEditorWeldLoops, TwoHolesAreJoinedWhereTheModeSays) {
    struct Case {
        int mode;
        double z;
    };
    // The rims lie at z = 1 and z = 2. Mode 0 meets halfway at 1.5, mode 1 keeps the first loop's
    // place and mode 2 takes the second's.
    for (const Case& c : {Case{0, 1.5}, Case{1, 1.0}, Case{2, 2.0}}) {
        SCOPED_TRACE(c.mode);
        TwoHoles holes;
        CqdTopoMeshEditor editor(&holes.mesh);
        EXPECT_EQ(editor.WeldLoops(holes.lower, holes.upper, c.mode), CqdTopoMeshEditor::kDone);
        // The first loop's four vertices stand for both rims: 16 - 4 = 12, and 24 - 4 = 20 edges.
        // The holes have no faces to lose, so the five of each box add up to 10.
        EXPECT_EQ(holes.mesh.CountVertices(), 12);
        EXPECT_EQ(holes.mesh.CountEdges(), 20);
        EXPECT_EQ(holes.mesh.CountFaces(), 10);
        EXPECT_TRUE(IsClosed(holes.mesh));
        // Each corner of the lower rim took the corner above it, exactly where the mode puts it.
        for (CqdVertex* v : holes.lower) {
            // Compared without a tolerance: the places are either taken over as they are or are
            // the exact half of 1 + 2. A corner paired with the wrong partner would show as an x
            // between 0 and 1.
            EXPECT_EQ(v->z, c.z);
            EXPECT_TRUE(v->x == 0.0 || v->x == 1.0);
        }
        EXPECT_GT(SignedVolume(holes.mesh), 0.0);
        EXPECT_MESH_CONSISTENT(holes.mesh);
    }
}

TEST(CqdTopoMeshEditorWeldLoops, LoopsOfFacesThatDoNotFaceEachOther) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildBox(b, {0, 0, 0}, 1.0);
    BuildBox(b, {0, 0, 2}, 1.0);
    CqdTopoMeshEditor editor(&mesh);
    // Both tops point up.
    CqdCollection<CqdVertex*> top1;
    CqdCollection<CqdVertex*> top2;
    mesh.GetFace(1)->GetVertices(top1);
    // Face 7 is the second box's face 1, its top, since the first box holds faces 0 to 5.
    mesh.GetFace(7)->GetVertices(top2);
    EXPECT_EQ(editor.WeldLoops(top1, top2, 0), CqdTopoMeshEditor::kNotFacing);
    // Two faces of one box sharing an edge.
    CqdCollection<CqdVertex*> side;
    mesh.GetFace(2)->GetVertices(side);
    EXPECT_EQ(editor.WeldLoops(top1, side, 0), CqdTopoMeshEditor::kAlreadyJoined);
    // A loop naming a vertex twice.
    auto repeated = MakeList<CqdVertex*>({b[0], b[1], b[0]});
    // Going back to the first vertex makes this no simple loop, and it is refused before anything
    // changes. The count below is still that of two whole boxes.
    EXPECT_EQ(editor.WeldLoops(repeated, top2, 0), CqdTopoMeshEditor::kOutOfRange);
    EXPECT_EQ(mesh.CountFaces(), 12);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorWeldLoops, ALongLoopIsSpreadOverAShortOne) {
    // A hexagonal ring facing up around a hole of six, and a triangular ring above it facing
    // down around a hole of three.
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    CqdCollection<CqdVertex*> six;
    CqdCollection<CqdVertex*> three;
    // Vertex 2 * i lies on the hole at radius 1 and vertex 2 * i + 1 on the outer rim at radius 2.
    // Only the even ones belong to the loop.
    for (int i = 0; i < 6; ++i) {
        const double a = 2 * M_PI * i / 6;
        b.Vertex(std::cos(a), std::sin(a), 0);
        b.Vertex(2 * std::cos(a), 2 * std::sin(a), 0);
    }
    for (int i = 0; i < 6; ++i) {
        const int j = (i + 1) % 6;
        b.Face({2 * i, 2 * i + 1, 2 * j + 1, 2 * j});
        six.Append(b[2 * i]);
    }
    for (int i = 0; i < 3; ++i) {
        const double a = 2 * M_PI * i / 3;
        b.Vertex(std::cos(a), std::sin(a), 1);
        b.Vertex(2 * std::cos(a), 2 * std::sin(a), 1);
    }
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        // The numbers go on from 12, again with the hole on the even ones. Inner corners come
        // first here, the reverse of the ring below, so these faces point down.
        b.Face({12 + 2 * i, 12 + 2 * j, 12 + 2 * j + 1, 12 + 2 * i + 1});
    }
    // The rim of the upper hole runs the other way round, as it faces the lower one.
    for (int i : {0, 2, 1}) three.Append(b[12 + 2 * i]);
    // The lower ring has 6 + 6 border edges and the upper one 3 + 3.
    ASSERT_EQ(TopoMeshEditorWeldCountBorderEdges(mesh), 18);
    CqdTopoMeshEditor editor(&mesh);
    EXPECT_EQ(editor.WeldLoops(six, three, 0), CqdTopoMeshEditor::kDone);
    // Every vertex of the long loop found a partner: only the two outer rims stay open.
    EXPECT_EQ(TopoMeshEditorWeldCountBorderEdges(mesh), 9);
    // The joined loop keeps six vertices, so the three edges of the short one had to take in three
    // more corners. With outer rims of 6 and 3 vertices that makes 15. Merging three pairs and
    // leaving the rest open would give 15 as well, which is why the border edges are counted too.
    EXPECT_EQ(mesh.CountVertices(), 15);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorRebuild, ATriangleIsTurnedOverKeepingItsCorners) {
    CqdTopoMesh mesh;
    CqdTopoMeshCreator creator(mesh);
    auto* p0 = new CqdVertex(0, 0, 0);
    auto* p1 = new CqdVertex(1, 0, 0);
    auto* p2 = new CqdVertex(0, 1, 0);
    // Coordinates made by the creator, which the mesh's list does not know of.
    ASSERT_NE(creator.MakeTriangle(p0, {0, 0, 0}, p1, {1, 0, 0}, p2, {0, 1, 0}), nullptr);
    // Makes sure the starting state is the one meant: the corners have coordinates, but the mesh's
    // own list is empty, so a rebuild relying on that list would lose them.
    ASSERT_EQ(mesh.CountUVs(), 0);
    CqdTopoMeshEditor editor(&mesh);
    EXPECT_EQ(editor.ReverseOrientation(), CqdTopoMeshEditor::kDone);
    ASSERT_EQ(mesh.CountFaces(), 1);
    CqdFace* f = mesh.GetFace(0);
    EXPECT_NEAR(f->ComputeNormal().z, -1.0, 1e-12);
    EXPECT_EQ(CornerPositions(f).size(), 3u);
    ExpectCornersTexturedByPosition(f, 3);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorRebuild, ABoxReversedTwiceIsItselfAgain) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildCube(b);
    for (CqdEdge* e : mesh.Edges()) e->sharp = true;
    // One edge is set apart from the other eleven. Finding it smooth again at index 0 shows that
    // the flags follow their edges and that two rebuilds keep the order of the edges.
    mesh.GetEdge(0)->sharp = false;
    std::vector<CqdFace*> before(mesh.Faces().begin(), mesh.Faces().end());
    CqdTopoMeshEditor editor(&mesh);
    EXPECT_EQ(editor.ReverseOrientation(), CqdTopoMeshEditor::kDone);
    // The volume is signed by the way the faces point, so a box turned inside out measures -1.
    EXPECT_NEAR(SignedVolume(mesh), -1.0, 1e-12);
    EXPECT_EQ(editor.ReverseOrientation(), CqdTopoMeshEditor::kDone);
    EXPECT_NEAR(SignedVolume(mesh), 1.0, 1e-12);
    EXPECT_EQ(mesh.CountVertices(), 8);
    EXPECT_EQ(mesh.CountEdges(), 12);
    EXPECT_EQ(mesh.CountFaces(), 6);
    EXPECT_EQ(CountSharpEdges(mesh), 11);
    EXPECT_FALSE(mesh.GetEdge(0)->sharp);
    // Faces must come out of the rebuild with mark at -1, with no working value left behind.
    for (CqdFace* f : mesh.Faces()) EXPECT_EQ(f->mark, -1);
    EXPECT_MESH_CONSISTENT(mesh);
    b.Adopt(0);
}

TEST(CqdTopoMeshEditorRebuild, AFaceAndItsBackFaceAreBothCopied) {
    // A square and the same square facing the other way over the same four edges: the copy of
    // the second finds the copy of the first over its edges, which is no reason to leave it out.
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing and work
        // only on the mesh passed in.
        void (*copy)(CqdTopoMesh& mesh);
        // Turning over replaces the two faces, so 2 remain. The other operations keep them and add
        // two copies, giving 4. A copy that leaves out the back face would fall short.
        int faces;
    };
    const Case cases[] = {
        {"turned over", [](CqdTopoMesh& mesh) { CqdTopoMeshEditor(&mesh).ReverseOrientation(); }, 2},
        {"appended to itself", [](CqdTopoMesh& mesh) { CqdTopoMeshEditor(&mesh).AppendMesh(&mesh); }, 4},
        {"mirrored into itself",
         [](CqdTopoMesh& mesh) {
             CqdTopoMeshCreator(mesh).MirrorMesh(&mesh, {0, 0, 2}, {0, 0, 1});
         },
         4},
        {"copied into itself", [](CqdTopoMesh& mesh) { CqdTopoMeshCreator(mesh).CopyMeshes(MakeList({&mesh})); }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        for (const auto& p : {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0)}) b.Vertex(p.x, p.y, p.z);
        ASSERT_NE(b.Face({0, 1, 2, 3}), nullptr);
        // The same four vertices in reverse order: the face lies on the free side of all four
        // edges, so the two faces together close the mesh.
        ASSERT_NE(b.Face({0, 3, 2, 1}), nullptr);
        c.copy(mesh);
        EXPECT_EQ(mesh.CountFaces(), c.faces);
        EXPECT_MESH_CONSISTENT(mesh);
    }
}

TEST(CqdTopoMeshEditorRebuild, AppendingCopiesEverythingButTheSelection) {
    CqdTopoMesh source;
    MeshBuilder b(source);
    BuildCube(b);
    // One property that must stay behind and one that must come along, on different faces so that
    // neither check can hide the other.
    source.SetFaceSelected(2, true);
    source.GetFace(3)->AddMaterialId(9);
    CqdTopoMesh target;
    CqdTopoMeshEditor editor(&target);
    EXPECT_EQ(editor.AppendMesh(&source), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(target.CountVertices(), 8);
    EXPECT_EQ(target.CountEdges(), 12);
    EXPECT_EQ(target.CountFaces(), 6);
    // Copies are appended in the order of the source, so in an empty target equal indices belong
    // together. Face 3 and its material id are checked on the same ground.
    for (int i = 0; i < 8; ++i) ExpectNear(target.GetVertex(i)->GetPosition(), source.GetVertex(i)->GetPosition());
    for (CqdFace* f : target.Faces()) EXPECT_FALSE(f->selected);
    EXPECT_TRUE(target.GetFace(3)->HasMaterialId(9));
    EXPECT_NEAR(SignedVolume(target), 1.0, 1e-12);
    // Here the source grows while it is being read. The counts must exactly double, 8 to 16, 12 to
    // 24 and 6 to 12, so the copying has to stop at what was there at the start.
    EXPECT_EQ(editor.AppendMesh(&target), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(target.CountVertices(), 16);
    EXPECT_EQ(target.CountEdges(), 24);
    EXPECT_EQ(target.CountFaces(), 12);
    EXPECT_EQ(editor.AppendMesh(nullptr), CqdTopoMeshEditor::kNoMesh);
    EXPECT_MESH_CONSISTENT(target);
    // The source is checked as well, because a copy that linked to the source's own edges or
    // vertices would disturb it.
    EXPECT_MESH_CONSISTENT(source);
}

}  // namespace
