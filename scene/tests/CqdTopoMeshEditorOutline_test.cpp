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

using V = CqdVect3<double>;

CqdFace* BuildSquare(MeshBuilder& b) {
    b.Vertex(0, 0, 0);
    b.Vertex(4, 0, 0);
    b.Vertex(4, 4, 0);
    b.Vertex(0, 4, 0);
    return b.Face({0, 1, 2, 3});
}

CqdCollection<V> InnerSquare() {
    return MakeList<V>({V(1, 1, 0), V(3, 1, 0),
                                             V(3, 3, 0), V(1, 3, 0)});
}

// A face whose corners lie at these positions (to rounding), in ring order from any corner.
bool HasFace(const CqdTopoMesh& mesh, std::vector<V> corners) {
    const auto same = [](const std::vector<V>& a, const std::vector<V>& b) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].Subtract(b[i]).Norm() > 1e-6) return false;
        return true;
    };
    for (const CqdFace* f : mesh.Faces()) {
        std::vector<V> ring = CornerPositions(f);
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
    CqdCollection<V> outline = InnerSquare();
    EXPECT_EQ(editor.ImprintOutlineOnFace(&outline, square), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(ToVector(outline), ToVector(InnerSquare()));
    EXPECT_EQ(mesh.CountFaces(), 3);
    EXPECT_TRUE(HasFace(mesh, {V(0, 0, 0), V(4, 0, 0),
                               V(3, 1, 0), V(1, 1, 0)}));
    EXPECT_TRUE(HasFace(mesh, {V(1, 1, 0), V(3, 1, 0),
                               V(3, 3, 0), V(1, 3, 0)}));
    for (CqdFace* f : mesh.Faces()) EXPECT_NEAR(f->ComputeNormal().z, 1.0, 1e-12);
    EXPECT_NEAR(SignedVolume(mesh), 0.0, 1e-12);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorOutline, AnEmbossedOutlineStandsOnSideFaces) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    CqdFace* square = BuildSquare(b);
    CqdTopoMeshEditor editor(&mesh);
    CqdCollection<V> outline = InnerSquare();
    EXPECT_EQ(editor.EmbossOutlineOnFace(&outline, square, 2.0), CqdTopoMeshEditor::kDone);
    EXPECT_EQ(mesh.CountFaces(), 2 + 4 + 1);
    EXPECT_TRUE(HasFace(mesh, {V(1, 1, 2), V(3, 1, 2),
                               V(3, 3, 2), V(1, 3, 2)}));
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorOutline, WhatAnOutlineRefuses) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    CqdFace* square = BuildSquare(b);
    CqdTopoMeshEditor editor(&mesh);
    CqdCollection<V> outline = InnerSquare();
    CqdCollection<V> empty;
    EXPECT_EQ(editor.ImprintOutlineOnFace(&outline, nullptr), CqdTopoMeshEditor::kBadArrangement);
    EXPECT_EQ(editor.ImprintOutlineOnFace(&empty, square), CqdTopoMeshEditor::kOutOfRange);
    EXPECT_EQ(editor.EmbossOutlineOnFace(&empty, square, 1.0), CqdTopoMeshEditor::kOutOfRange);
    auto outside = MakeList<V>(
        {V(1, 1, 0), V(3, 1, 0), V(9, 9, 0)});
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
    CqdCollection<V> outline =
        MakeList<V>({V(0.5, 0.25, 0), V(1.5, 0.25, 0),
                                          V(1.5, 0.75, 0), V(0.5, 0.75, 0)});

    TwoSquares() {
        for (const V& p :
             {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0),
              V(0, 1, 0), V(2, 0, 0), V(2, 1, 0)})
            b.Vertex(p.x, p.y, p.z);
        faces.Append(b.Face({0, 1, 2, 3}));
        faces.Append(b.Face({1, 4, 5, 2}));
    }

    bool HasVertexAt(const V& p) const {
        for (const CqdVertex* v : mesh.Vertices())
            if (v->GetPosition().Subtract(p).Norm() < 1e-6) return true;
        return false;
    }
};

TEST(CqdTopoMeshEditorOutline, AnEmbossAlongAFaceWithoutAreaLetsItsSliversGoOneByOne) {
    // A quad whose corners all lie on the line x + y = 3 (so it has no area), with a wire edge
    // from one corner to a point a hair from another, and an outline along the same line: its
    // points fall on the quad's border, and the slivers there are removed one after another.
    // Removing one takes the edges it leaves bare, among them the border edge of a stretch not
    // yet reached, which must not be read afterwards. The positions are those a random sequence
    // of edits left behind, to the last bit.
    CqdTopoMesh mesh;
    const double corners[5][2] = {{1.8512020260095596, 1.1487979739904404},
                                  {2, 1},
                                  {1.8980552345838289, 1.1019447654161714},
                                  {1.8939360668693228, 1.1060639331306772},
                                  {1.8512020111083984, 1.1487979888916016}};
    std::vector<CqdVertex*> v;
    for (const auto& c : corners) {
        v.push_back(new CqdVertex(c[0], c[1], 1));
        mesh.AddVertex(v.back());
    }
    // In this order, which fixes every vertex's list of incoming half-edges.
    const int ends[5][2] = {{1, 4}, {0, 1}, {0, 3}, {3, 2}, {1, 2}};
    std::vector<CqdEdge*> e;
    for (const auto& pair : ends) {
        e.push_back(new CqdEdge(v[static_cast<std::size_t>(pair[0])], v[static_cast<std::size_t>(pair[1])]));
        mesh.AddEdge(e.back());
    }
    auto loop = MakeList<CqdEdge*>({e[2], e[1], e[4], e[3]});
    auto* face = new CqdFace(loop);
    ASSERT_NE(face->GetFirstHalfEdge(), nullptr);
    mesh.AddFace(face);
    EXPECT_MESH_CONSISTENT(mesh);
    auto outline =
        MakeList<V>({V(1.8615576765908617, 1.1384423234091383, 1), V(1.9845000240669535, 1.0154999759330465, 1),
                     V(1.9002695171786756, 1.0997304828213246, 1), V(1.8968661096262205, 1.1031338903737795, 1)});
    // A removal needs the stamp advanced past the fresh entities' marks.
    mesh.AdvanceStamp();
    CqdTopoMeshEditor editor(&mesh);
    EXPECT_EQ(editor.EmbossOutlineOnFace(&outline, face, -0.1), CqdTopoMeshEditor::kDone);
    EXPECT_MESH_CONSISTENT(mesh);
}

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
    EXPECT_TRUE(HasFace(two.mesh, {V(0.5, 0.25, 1), V(1, 0.25, 1),
                                   V(1, 0.75, 1), V(0.5, 0.75, 1)}));
    EXPECT_TRUE(HasFace(two.mesh, {V(1, 0.25, 1), V(1.5, 0.25, 1),
                                   V(1.5, 0.75, 1), V(1, 0.75, 1)}));
    EXPECT_EQ(two.mesh.CountFaces(), 2 + 2 + 6);
    EXPECT_MESH_CONSISTENT(two.mesh);
}

}  // namespace
