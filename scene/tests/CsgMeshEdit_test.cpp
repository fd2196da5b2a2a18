// The mesh node's editing front: removals, triangulation through the tesselator, merging across
// node transforms, mirrored copies and OBJ import.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/CqdDiagnostics.h"
#include "core/CqdString.h"
#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdTopoMeshEditor.h"
#include "scene/CqdUV.h"
#include "scene/CqdVertex.h"
#include "scene/CsgMesh.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

using V = CqdVect3<double>;

// A scratch OBJ file, removed with the object.
class ObjFile {
public:
    // The file is complete when the constructor returns, so an import may follow at once.
    explicit ObjFile(const std::string& text) {
        // Named by the process and a count, not by an address, which test programs running side
        // by side may share.
        static int made = 0;
        m_path = std::filesystem::temp_directory_path() /
                 ("mesh_node_" + std::to_string(::getpid()) + "_" + std::to_string(++made) + ".obj");
        // The stream is a temporary, closed at the end of this statement, which puts the text on
        // disk before anyone reads it. Binary mode keeps the line ends as given.
        std::ofstream(m_path, std::ios::binary) << text;
    }
    ~ObjFile() { std::filesystem::remove(m_path); }
    CqdString Path() const { return CqdString(m_path.string().c_str()); }

private:
    std::filesystem::path m_path;
};

// Removals by index and by pointer are mixed with no call in between that tells the mesh it has
// changed. The node's methods have to do that themselves for the consistency check at the end to
// hold.
TEST(CsgMeshEdit, RemovalsAdvanceTheStampThemselves) {
    CsgMesh node;
    CqdTopoMeshCreator(node.GetTopoMesh()).MakeBox(1, 2, 1, 1);
    const int faces = node.GetFaceCount();
    EXPECT_TRUE(node.RemoveFaceAt(0));
    // Indices close up after a removal, so index 0 now names another face.
    EXPECT_TRUE(node.RemoveFace(node.GetFace(0)));
    // The count was taken before the two removals, so this index lies past the end and is refused
    // without touching the mesh.
    EXPECT_FALSE(node.RemoveFaceAt(faces));
    EXPECT_EQ(node.GetFaceCount(), faces - 2);
    EXPECT_TRUE(node.RemoveEdgeAt(0));
    EXPECT_TRUE(node.RemoveVertexAt(0));
    EXPECT_FALSE(node.RemoveVertexAt(-1));
    EXPECT_MESH_CONSISTENT(node.GetTopoMesh());
}

TEST(CsgMeshEdit, AFaceOverAListedVertexWithoutEdgesIsRefused) {
    // The creator would list such a corner a second time with its first edge, and the mesh
    // would destroy it twice. A face over vertices with edges, and over new ones, is made.
    CsgMesh node;
    CqdTopoMesh& mesh = node.GetTopoMesh();
    CqdTopoMeshCreator creator(mesh);
    // This vertex is in the mesh's list but has no half-edge, which is the state that MakeFace
    // must detect.
    CqdVertex* lone = creator.MakeVertex(5, 5, 0);
    MeshBuilder b(mesh);
    BuildTriangle(b);
    // The new vertex is in no list yet. When the face is made the mesh lists it and takes over its
    // destruction, so the test does not delete it.
    auto* fresh = new CqdVertex(1, 1, 0);
    auto withLone = MakeList<CqdVertex*>({b[1], lone, b[2]});
    EXPECT_EQ(node.MakeFace(withLone), nullptr);
    // The refusal must come before anything is built: the mesh still has the lone vertex plus the
    // triangle's three, and the triangle's edges and face.
    EXPECT_EQ(mesh.CountVertices(), 4);
    EXPECT_EQ(mesh.CountEdges(), 3);
    EXPECT_EQ(mesh.CountFaces(), 1);
    EXPECT_FALSE(lone->GetFirstHalfEdge());
    auto withFresh = MakeList<CqdVertex*>({b[2], b[1], fresh});
    EXPECT_NE(node.MakeFace(withFresh), nullptr);
    EXPECT_EQ(mesh.CountVertices(), 5);
    EXPECT_EQ(mesh.CountFaces(), 2);
    EXPECT_MESH_CONSISTENT(mesh);
}

// The numbers follow from a unit cube: six faces of area 1 give 6.0, and its twelve edges all turn
// by 90 degrees, more than the limit of 45, so each becomes sharp.
TEST(CsgMeshEdit, WholeMeshQueries) {
    CsgMesh node;
    CqdTopoMeshCreator(node.GetTopoMesh()).MakeBox(1, 1, 1, 1);
    EXPECT_NEAR(node.GetSurfaceArea(), 6.0, 1e-12);
    node.SetSharpEdgesByAngle(45);
    EXPECT_EQ(CountSharpEdges(node.GetTopoMesh()), 12);
    node.GetFace(2)->AddMaterialId(4);
    node.GetFace(5)->AddMaterialId(4);
    CqdCollection<CqdFace*> found;
    EXPECT_EQ(node.GetFacesWithMaterialId(4, found), 2);
    node.SetFaceSelected(1, true);
    node.ClearSelection();
    CqdCollection<CqdVertex*> selected;
    node.GetSelectedVertices(selected);
    EXPECT_TRUE(selected.IsEmpty());
    CsgMesh copy;
    copy.CopyFrom(node);
    EXPECT_EQ(copy.GetFaceCount(), 6);
    // The copy has faces of its own, so clearing the node leaves the copy's faces valid for use
    // further down.
    EXPECT_NE(copy.GetFace(0), node.GetFace(0));
    node.Clear();
    EXPECT_EQ(node.GetVertexCount(), 0);
    EXPECT_EQ(node.GetFaceCount(), 0);
    EXPECT_EQ(node.ExtrudeFace(copy.GetFace(0), 0.5), CqdTopoMeshEditor::kDone);
}

TEST(CsgMeshEdit, AConvexPolygonIsTriangulatedOverItsOwnCorners) {
    CsgMesh node;
    MeshBuilder b(node.GetTopoMesh());
    std::vector<int> corners;
    // The corners run counter-clockwise on the unit circle, seen from +z, so the polygon's normal
    // is +z. Each triangle has to keep that direction, which the normal check below relies on.
    for (int i = 0; i < 5; ++i) corners.push_back(b.Vertex(std::cos(2 * M_PI * i / 5), std::sin(2 * M_PI * i / 5), 0));
    CqdFace* pentagon = b.Face(corners);
    pentagon->AddMaterialId(6);
    node.SetFaceSelected(0, true);
    ASSERT_TRUE(node.TriangulateFace(pentagon));
    // A convex polygon of n corners gives n - 2 triangles, here 3, and needs no new vertex.
    // Material and selection have to pass from the pentagon to each triangle.
    EXPECT_EQ(node.GetFaceCount(), 3);
    EXPECT_EQ(node.GetVertexCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_GE(node.IndexOfVertex(b[i]), 0);
    for (int i = 0; i < 3; ++i) {
        CqdFace* f = node.GetFace(i);
        EXPECT_TRUE(f->HasMaterialId(6));
        EXPECT_TRUE(f->selected);
        EXPECT_NEAR(f->ComputeNormal().z, 1.0, 1e-12);
    }
    EXPECT_MESH_CONSISTENT(node.GetTopoMesh());
}

TEST(CsgMeshEdit, ATriangleIsTriangulatedIntoItself) {
    CsgMesh node;
    MeshBuilder b(node.GetTopoMesh());
    BuildTriangle(b);
    // With three corners n - 2 is 1, so the face count and the three edges stay as they were, and
    // the call still reports success.
    ASSERT_TRUE(node.TriangulateFace(node.GetFace(0)));
    EXPECT_EQ(node.GetFaceCount(), 1);
    EXPECT_EQ(node.GetEdgeCount(), 3);
    EXPECT_FALSE(node.TriangulateFace(nullptr));
    EXPECT_MESH_CONSISTENT(node.GetTopoMesh());
}

// A corner coordinate of (0, 0, 0) is a coordinate: the triangles at that corner keep theirs.
TEST(CsgMeshEdit, TriangulationCarriesEveryCornerCoordinate) {
    // With -1 each corner gets coordinates, including the (0, 0, 0) one at the origin. With 2 the
    // corner at (1, 1, 0) is left without.
    for (int missing : {-1, 2}) {
        SCOPED_TRACE(missing < 0 ? "every corner textured" : "corner 2 without coordinates");
        CsgMesh node;
        MeshBuilder b(node.GetTopoMesh());
        b.Vertex(0, 0, 0);
        b.Vertex(1, 0, 0);
        b.Vertex(1, 1, 0);
        b.Vertex(0, 1, 0);
        CqdFace* quad = b.Face({0, 1, 2, 3});
        CqdCollection<CqdHalfEdge*> ring;
        quad->GetHalfEdges(ring);
        // The index falls back to 0 when nothing is missing, just to keep b[-1] from being read;
        // the second half of the condition then lets each corner through. Coordinates are copied
        // from the position, so they can be checked later from the position alone.
        for (CqdHalfEdge* h : ring)
            if (h->GetVertex() != b[missing < 0 ? 0 : missing] || missing < 0)
                h->SetUV(0, new CqdUV(h->GetVertex()->x, h->GetVertex()->y, 0));
        ASSERT_TRUE(node.TriangulateFace(quad));
        ASSERT_EQ(node.GetFaceCount(), 2);
        for (int i = 0; i < 2; ++i) {
            CqdFace* f = node.GetFace(i);
            CqdCollection<CqdVertex*> cs;
            f->GetVertices(cs);
            // A triangle that has the bare corner gets no coordinates at all, not a partial set.
            // The test asks each triangle which corners it has, because the diagonal is not fixed:
            // one from 0 to 2 puts the bare corner in both triangles, one from 1 to 3 in a single
            // one.
            const bool touchesMissing = missing >= 0 && cs.Contains(b[missing]);
            if (touchesMissing)
                EXPECT_EQ(f->GetCornerUVs().Count(), 0);
            else
                ExpectCornersTexturedByPosition(f, 3);
        }
        EXPECT_MESH_CONSISTENT(node.GetTopoMesh());
    }
}

TEST(CsgMeshEdit, MeshesAreMergedInWorldCoordinates) {
    CsgMesh first;
    CsgMesh second;
    CqdTopoMeshCreator(first.GetTopoMesh()).MakeBox(1, 1, 1, 1);
    CqdTopoMeshCreator(second.GetTopoMesh()).MakeBox(1, 1, 1, 1);
    second.GetTransform().SetTranslation({5, 0, 0});
    // This position is compared again after each merge, because merging must move the copies and
    // not the source mesh.
    const V before = second.GetVertex(3)->GetPosition();
    // The null entry is passed over. The boxes are centred on their origins, so the first spans
    // -0.5 to 0.5 in x and the second, moved by 5, spans 4.5 to 5.5, which gives the two limits
    // checked below.
    CsgMesh merged({&first, nullptr, &second});
    EXPECT_EQ(merged.GetName(), CqdString(""));
    EXPECT_EQ(merged.GetVertexCount(), 16);
    EXPECT_EQ(merged.GetFaceCount(), 12);
    double low = 99;
    double high = -99;
    for (CqdVertex* v : merged.GetTopoMesh().Vertices()) {
        low = std::min(low, v->x);
        high = std::max(high, v->x);
    }
    EXPECT_NEAR(low, -0.5, 1e-12);
    EXPECT_NEAR(high, 5.5, 1e-12);
    ExpectNear(second.GetVertex(3)->GetPosition(), before, 1e-12);
    EXPECT_NEAR(SignedVolume(merged.GetTopoMesh()), 2.0, 1e-9);
    EXPECT_MESH_CONSISTENT(merged.GetTopoMesh());

    // Into a node of its own frame: the second cube lands 4 to the right of it.
    CsgMesh target;
    target.GetTransform().SetTranslation({1, 0, 0});
    // World coordinates are turned back into the target's own frame: the second box starts at 4.5
    // in the world, and 4.5 - 1 is 3.5. The target stands in its own list and adds nothing.
    target.MergeMeshes({&second, &target});
    EXPECT_EQ(target.GetVertexCount(), 8);
    double left = 99;
    for (CqdVertex* v : target.GetTopoMesh().Vertices()) left = std::min(left, v->x);
    EXPECT_NEAR(left, 3.5, 1e-12);
    ExpectNear(second.GetVertex(3)->GetPosition(), before, 1e-12);
}

TEST(CsgMeshEdit, AMirroredNodeSharesItsSourcesFrame) {
    CsgGroup parent;
    CsgMesh source;
    CqdTopoMeshCreator(source.GetTopoMesh()).MakeBox(1, 1, 1, 1);
    // Shifting the vertices puts the box at 0.5 to 1.5 in x. A box centred on the mirror plane
    // would be its own mirror image, and the test would pass without any mirroring.
    for (CqdVertex* v : source.GetTopoMesh().Vertices()) v->x += 1;
    source.GetTransform().SetTranslation({2, 0, 0});
    source.SetParent(&parent);
    CsgMesh mirror;
    // The plane passes through the origin with its normal along x, in the source's local frame.
    // The vertices change sign in x while the translation of (2, 0, 0) is taken over as it is.
    EXPECT_EQ(mirror.MakeMirrorOf(source, {0, 0, 0}, {1, 0, 0}), 1);
    EXPECT_EQ(mirror.GetParent(), &parent);
    ExpectNear(mirror.GetTransform().GetTranslation(), V(2, 0, 0));
    EXPECT_EQ(mirror.GetVertexCount(), 8);
    for (int i = 0; i < 8; ++i)
        ExpectNear(mirror.GetVertex(i)->GetPosition(),
                   V(-source.GetVertex(i)->x, source.GetVertex(i)->y, source.GetVertex(i)->z));
    // Mirroring turns a solid inside out. The volume stays +1 because the faces' corner order is
    // reversed too; without that it would be -1.
    EXPECT_NEAR(SignedVolume(mirror.GetTopoMesh()), 1.0, 1e-12);
    mirror.SetParent(nullptr);
    source.SetParent(nullptr);
}

TEST(CsgMeshEdit, ImportingTwoTrianglesSharingAnEdge) {
    ObjFile file("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n");
    CsgMesh node;
    EXPECT_TRUE(node.ImportObj(file.Path()));
    EXPECT_EQ(node.GetImportRefusedFaces(), 0);
    EXPECT_EQ(node.GetVertexCount(), 4);
    // Each triangle has three edges and the side from vertex 1 to vertex 3 is shared, so 3 + 3 - 1
    // is 5. An import that did not join them would give 6.
    EXPECT_EQ(node.GetEdgeCount(), 5);
    EXPECT_EQ(node.GetFaceCount(), 2);
    EXPECT_MESH_CONSISTENT(node.GetTopoMesh());
}

TEST(CsgMeshEdit, ExportedFilesImportWhole) {
    // Each fan adds inner edges to those of the solid: the cube has 12 + 6 = 18, the prism 15 + 5
    // + 2 x 2 = 24. For both, vertices - edges + faces is 2, as for any closed solid without
    // holes.
    struct Case {
        const char* file;
        int vertices;
        int edges;
        int faces;
        double volume;
    };
    // Quads and pentagons fanned into triangles: 6 x 2 for the cube, 2 x 3 + 5 x 2 for the prism.
    const double pentagon = 2.5 * std::sin(2 * M_PI / 5);
    for (const Case& c : {Case{"quadcube.obj", 8, 18, 12, 1.0}, Case{"prism.obj", 10, 24, 16, 2 * pentagon}}) {
        SCOPED_TRACE(c.file);
        CsgMesh node;
        ASSERT_TRUE(node.ImportObj(CqdString((std::string(MV_TEST_DATA_DIR "/") + c.file).c_str())))
            << node.GetImportError();
        EXPECT_EQ(node.GetVertexCount(), c.vertices);
        EXPECT_EQ(node.GetEdgeCount(), c.edges);
        EXPECT_EQ(node.GetFaceCount(), c.faces);
        EXPECT_TRUE(IsClosed(node.GetTopoMesh()));
        // The file holds its coordinates to nine digits.
        EXPECT_NEAR(SignedVolume(node.GetTopoMesh()), c.volume, 1e-5);
        EXPECT_MESH_CONSISTENT(node.GetTopoMesh());
    }
}

TEST(CsgMeshEdit, ABadFileImportsNothing) {
    CsgMesh node;
    CqdTopoMeshCreator(node.GetTopoMesh()).MakeBox(1, 1, 1, 1);
    // The first face is good and the second names vertex 9 of 3. The whole file has to be refused,
    // and the box that the node already holds must survive, as the counts of 8 and 6 show.
    ObjFile bad("v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\nf 1 2 9\n");
    EXPECT_FALSE(node.ImportObj(bad.Path()));
    EXPECT_NE(node.GetImportError().find("vertex 9"), std::string::npos);
    {
        CqdDiagnosticCapture capture;
        EXPECT_FALSE(node.ImportObj(CqdString("/nonexistent/file.obj")));
    }
    EXPECT_EQ(node.GetVertexCount(), 8);
    EXPECT_EQ(node.GetFaceCount(), 6);
    // Faces the creator refuses (the same triangle twice, a repeated corner) are left out; so
    // are vertices no face uses.
    ObjFile refused("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 5 5 5\nf 1 2 3\nf 1 2 3\nf 1 1 2\n");
    CsgMesh other;
    // Refused faces do not fail the import; they are counted. The second "1 2 3" and "1 1 2" make
    // 2, and dropping the unused vertex at (5, 5, 5) leaves 3 of 4.
    EXPECT_TRUE(other.ImportObj(refused.Path()));
    EXPECT_EQ(other.GetImportRefusedFaces(), 2);
    EXPECT_EQ(other.GetVertexCount(), 3);
    EXPECT_EQ(other.GetFaceCount(), 1);
    EXPECT_MESH_CONSISTENT(other.GetTopoMesh());
}

}  // namespace
