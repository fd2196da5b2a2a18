// Outlines imprinted into and embossed out of one face or several.
#include <gtest/gtest.h>

#include <algorithm>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMeshEditor.h"
#include "scene/CqdVertex.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

using TopoMeshEditorOutlineV = CqdVect3<double>;

CqdFace* BuildSquare(MeshBuilder& b) {
    b.Vertex(0, 0, 0);
    b.Vertex(4, 0, 0);
    b.Vertex(4, 4, 0);
    b.Vertex(0, 4, 0);
    return b.Face({0, 1, 2, 3});
}

CqdCollection<TopoMeshEditorOutlineV> InnerSquare() {
    return MakeList<TopoMeshEditorOutlineV>({TopoMeshEditorOutlineV(1, 1, 0), TopoMeshEditorOutlineV(3, 1, 0),
                                             TopoMeshEditorOutlineV(3, 3, 0), TopoMeshEditorOutlineV(1, 3, 0)});
}

// A face whose corners lie at these positions (to rounding), in ring order from any corner.
bool HasFace(const CqdTopoMesh& mesh, std::vector<TopoMeshEditorOutlineV> corners) {
    const auto same = [](const std::vector<TopoMeshEditorOutlineV>& a, const std::vector<TopoMeshEditorOutlineV>& b) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].Subtract(b[i]).Norm() > 1e-6) return false;
        return true;
    };
    for (const CqdFace* f : mesh.Faces()) {
        std::vector<TopoMeshEditorOutlineV> ring = CornerPositions(f);
        if (ring.size() != corners.size()) continue;
        for (std::size_t shift = 0; shift < ring.size(); ++shift) {
            std::rotate(ring.begin(), ring.begin() + 1, ring.end());
            if (same(ring, corners)) return true;
        }
    }
    return false;
}

TEST(CqdTopoMeshEditorOutline, AnOutlineBecomesAFaceOfItsOwn) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    CqdFace* square = BuildSquare(b);
    CqdTopoMeshEditor editor(&mesh);
    CqdCollection<TopoMeshEditorOutlineV> outline = InnerSquare();
    EXPECT_EQ(editor.ImprintOutlineOnFace(&outline, square), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(ToVector(outline), ToVector(InnerSquare()));
    EXPECT_EQ(mesh.CountFaces(), 3);
    EXPECT_TRUE(HasFace(mesh, {TopoMeshEditorOutlineV(0, 0, 0), TopoMeshEditorOutlineV(4, 0, 0),
                               TopoMeshEditorOutlineV(3, 1, 0), TopoMeshEditorOutlineV(1, 1, 0)}));
    EXPECT_TRUE(HasFace(mesh, {TopoMeshEditorOutlineV(1, 1, 0), TopoMeshEditorOutlineV(3, 1, 0),
                               TopoMeshEditorOutlineV(3, 3, 0), TopoMeshEditorOutlineV(1, 3, 0)}));
    for (CqdFace* f : mesh.Faces()) EXPECT_NEAR(f->ComputeNormal().z, 1.0, 1e-12);
    EXPECT_NEAR(SignedVolume(mesh), 0.0, 1e-12);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorOutline, AnEmbossedOutlineStandsOnSideFaces) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    CqdFace* square = BuildSquare(b);
    CqdTopoMeshEditor editor(&mesh);
    CqdCollection<TopoMeshEditorOutlineV> outline = InnerSquare();
    EXPECT_EQ(editor.EmbossOutlineOnFace(&outline, square, 2.0), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(mesh.CountFaces(), 2 + 4 + 1);
    EXPECT_TRUE(HasFace(mesh, {TopoMeshEditorOutlineV(1, 1, 2), TopoMeshEditorOutlineV(3, 1, 2),
                               TopoMeshEditorOutlineV(3, 3, 2), TopoMeshEditorOutlineV(1, 3, 2)}));
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorOutline, WhatAnOutlineRefuses) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    CqdFace* square = BuildSquare(b);
    CqdTopoMeshEditor editor(&mesh);
    CqdCollection<TopoMeshEditorOutlineV> outline = InnerSquare();
    CqdCollection<TopoMeshEditorOutlineV> empty;
    EXPECT_EQ(editor.ImprintOutlineOnFace(&outline, nullptr), CqdTopoMeshEditor::kBadArrangement);
    EXPECT_EQ(editor.ImprintOutlineOnFace(&empty, square), CqdTopoMeshEditor::kOutOfRange);
    EXPECT_EQ(editor.EmbossOutlineOnFace(&empty, square, 1.0), CqdTopoMeshEditor::kOutOfRange);
    auto outside = MakeList<TopoMeshEditorOutlineV>(
        {TopoMeshEditorOutlineV(1, 1, 0), TopoMeshEditorOutlineV(3, 1, 0), TopoMeshEditorOutlineV(9, 9, 0)});
    auto faces = MakeList<CqdFace*>({square});
    EXPECT_EQ(editor.ImprintOutlineOnFaces(&outside, &faces), CqdTopoMeshEditor::kOutOfRange);
    EXPECT_EQ(outside.Count(), 3);
    EXPECT_EQ(mesh.CountFaces(), 1);
    // All points in one face: the one-face form, rebuilding the outline.
    EXPECT_EQ(editor.ImprintOutlineOnFaces(&outline, &faces), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(mesh.CountFaces(), 3);
    EXPECT_MESH_CONSISTENT(mesh);
}

// Two unit squares side by side, and an outline across their shared edge.
struct TwoSquares {
    CqdTopoMesh mesh;
    MeshBuilder b{mesh};
    CqdCollection<CqdFace*> faces;
    CqdCollection<TopoMeshEditorOutlineV> outline =
        MakeList<TopoMeshEditorOutlineV>({TopoMeshEditorOutlineV(0.5, 0.25, 0), TopoMeshEditorOutlineV(1.5, 0.25, 0),
                                          TopoMeshEditorOutlineV(1.5, 0.75, 0), TopoMeshEditorOutlineV(0.5, 0.75, 0)});

    TwoSquares() {
        for (const TopoMeshEditorOutlineV& p :
             {TopoMeshEditorOutlineV(0, 0, 0), TopoMeshEditorOutlineV(1, 0, 0), TopoMeshEditorOutlineV(1, 1, 0),
              TopoMeshEditorOutlineV(0, 1, 0), TopoMeshEditorOutlineV(2, 0, 0), TopoMeshEditorOutlineV(2, 1, 0)})
            b.Vertex(p.x, p.y, p.z);
        faces.Append(b.Face({0, 1, 2, 3}));
        faces.Append(b.Face({1, 4, 5, 2}));
    }

    bool HasVertexAt(const TopoMeshEditorOutlineV& p) const {
        for (const CqdVertex* v : mesh.Vertices())
            if (v->GetPosition().Subtract(p).Norm() < 1e-6) return true;
        return false;
    }
};

TEST(CqdTopoMeshEditorOutline, AnOutlineIsCutAcrossTwoFaces) {
    TwoSquares two;
    CqdTopoMeshEditor editor(&two.mesh);
    EXPECT_EQ(editor.ImprintOutlineOnFaces(&two.outline, &two.faces), CqdTopoMeshEditor::kDone);
    EXPECT_TRUE(two.HasVertexAt({1, 0.25, 0}));
    EXPECT_TRUE(two.HasVertexAt({1, 0.75, 0}));
    EXPECT_EQ(two.mesh.CountFaces(), 4);
    EXPECT_EQ(two.mesh.CountVertices(), 6 + 2 + 4);
    for (CqdFace* f : two.mesh.Faces()) EXPECT_NEAR(f->ComputeNormal().z, 1.0, 1e-12);
    EXPECT_MESH_CONSISTENT(two.mesh);
}

TEST(CqdTopoMeshEditorOutline, TheEnclosedFacesAreEmbossedTogether) {
    TwoSquares two;
    CqdTopoMeshEditor editor(&two.mesh);
    EXPECT_EQ(editor.EmbossOutlineOnFaces(&two.outline, &two.faces, 1.0), CqdTopoMeshEditor::kDone);
    EXPECT_TRUE(HasFace(two.mesh, {TopoMeshEditorOutlineV(0.5, 0.25, 1), TopoMeshEditorOutlineV(1, 0.25, 1),
                                   TopoMeshEditorOutlineV(1, 0.75, 1), TopoMeshEditorOutlineV(0.5, 0.75, 1)}));
    EXPECT_TRUE(HasFace(two.mesh, {TopoMeshEditorOutlineV(1, 0.25, 1), TopoMeshEditorOutlineV(1.5, 0.25, 1),
                                   TopoMeshEditorOutlineV(1.5, 0.75, 1), TopoMeshEditorOutlineV(1, 0.75, 1)}));
    EXPECT_EQ(two.mesh.CountFaces(), 2 + 2 + 6);
    EXPECT_MESH_CONSISTENT(two.mesh);
}

}  // namespace
