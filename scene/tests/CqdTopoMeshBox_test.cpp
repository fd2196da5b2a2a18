// Boxes and tables of the mesh creator: counts, positions, outward faces and sharp outlines; the
// mesh node's unit box and the faces of it that face a camera.
#include <gtest/gtest.h>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdVertex.h"
#include "scene/CsgMesh.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

// Every face points away from the centre of its own box (the boxes here are convex).
void ExpectOutward(CqdTopoMesh& mesh, const CqdVect3<double>& centre) {
    for (std::int32_t k = 0; k < mesh.CountFaces(); ++k) {
        const CqdFace* f = mesh.GetFace(k);
        const CqdVect3<double> out{f->GetCentroid().x - centre.x, f->GetCentroid().y - centre.y,
                                   f->GetCentroid().z - centre.z};
        EXPECT_GT(f->ComputeNormal().Dot(out), 0.0) << "face " << k;
    }
}

int SharpEdges(CqdTopoMesh& mesh) {
    int sharp = 0;
    for (std::int32_t k = 0; k < mesh.CountEdges(); ++k) sharp += mesh.GetEdge(k)->sharp;
    return sharp;
}

TEST(CqdTopoMeshBox, TheUnitBox) {
    CqdTopoMesh mesh;
    ASSERT_TRUE(CqdTopoMeshCreator(mesh).MakeBox(1, 1, 1, 1));
    EXPECT_EQ(mesh.CountVertices(), 8);
    EXPECT_EQ(mesh.CountEdges(), 12);
    ASSERT_EQ(mesh.CountFaces(), 6);
    for (std::int32_t k = 0; k < 6; ++k) EXPECT_EQ(mesh.GetFace(k)->GetSideCount(), 4);
    EXPECT_EQ(mesh.GetVertex(0)->GetPosition(), (CqdVect3<double>{-0.5, 0.5, 0.5}));
    EXPECT_DOUBLE_EQ(mesh.GetFace(0)->GetCentroid().z, 0.5) << "the first face is the front";
    // The entry runs along the front face's first side, from (0.5, 0.5, 0.5) to (-0.5, 0.5, 0.5).
    ASSERT_NE(mesh.GetEntryHalfEdge(), nullptr);
    EXPECT_EQ(mesh.GetEntryHalfEdge(), mesh.GetFace(0)->GetFirstHalfEdge());
    EXPECT_EQ(mesh.GetEntryHalfEdge()->GetVertex()->GetPosition(), (CqdVect3<double>{-0.5, 0.5, 0.5}));
    EXPECT_EQ(SharpEdges(mesh), 0);
    ExpectOutward(mesh, {0, 0, 0});
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshBox, CountsOfSubdividedBoxes) {
    for (int nx = 1; nx <= 3; ++nx)
        for (int ny = 1; ny <= 3; ++ny)
            for (int nz = 1; nz <= 2; ++nz) {
                SCOPED_TRACE(testing::Message() << nx << " x " << ny << " x " << nz);
                CqdTopoMesh mesh;
                ASSERT_TRUE(CqdTopoMeshCreator(mesh).MakeBox(2, nx, ny, nz));
                EXPECT_EQ(mesh.CountFaces(), 2 * (nx * ny + nx * nz + ny * nz));
                EXPECT_EQ(mesh.CountVertices(), (nx + 1) * (ny + 1) * (nz + 1) - (nx - 1) * (ny - 1) * (nz - 1));
                // A closed surface of quadrilaterals: every edge has two faces.
                EXPECT_EQ(mesh.CountEdges(), 2 * mesh.CountFaces());
                ExpectOutward(mesh, {0, 0, 0});
                EXPECT_MESH_CONSISTENT(mesh);
            }
}

TEST(CqdTopoMeshBox, ATableIsThreeBoxesWithSharpOutlines) {
    CqdTopoMesh mesh;
    ASSERT_TRUE(CqdTopoMeshCreator(mesh).MakeTable(2, 1, 1, 1, 1, 1));
    EXPECT_EQ(mesh.CountVertices(), 24);
    EXPECT_EQ(mesh.CountEdges(), 36);
    EXPECT_EQ(SharpEdges(mesh), 36);
    // The top, then the panel at +x, then the panel at -x.
    EXPECT_NEAR(mesh.GetVertex(0)->y, 0.05, 1e-7);
    EXPECT_NEAR(mesh.GetVertex(0)->x, -1.0, 1e-7);
    EXPECT_NEAR(mesh.GetVertex(8)->x, 0.9, 1e-7);
    EXPECT_NEAR(mesh.GetVertex(8)->y, -0.05, 1e-7);
    EXPECT_NEAR(mesh.GetVertex(16)->x, -1.0, 1e-7);
    double lowest = 0;
    for (std::int32_t k = 0; k < mesh.CountVertices(); ++k) lowest = std::min(lowest, mesh.GetVertex(k)->y);
    EXPECT_NEAR(lowest, -0.95, 1e-7);
    EXPECT_EQ(mesh.GetEntryHalfEdge(), mesh.GetFace(12)->GetFirstHalfEdge()) << "the last panel's first face";
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshBox, SubdivisionLinesOfATableAreNotSharp) {
    CqdTopoMesh mesh;
    ASSERT_TRUE(CqdTopoMeshCreator(mesh).MakeTable(2, 1, 1, 3, 1, 1));
    // The top has 14 quadrilaterals and 28 edges: the 2 inner lines across each of its four long
    // sides are smooth, its outline (the long edges in three pieces each) is sharp.
    const int topEdges = 2 * 14;
    int smoothOnTop = 0;
    for (std::int32_t k = 0; k < topEdges; ++k) smoothOnTop += !mesh.GetEdge(k)->sharp;
    EXPECT_EQ(smoothOnTop, 8);
    EXPECT_EQ(SharpEdges(mesh), 20 + 12 + 12);
}

TEST(CqdTopoMeshBox, SegmentCountsBelow1AreRefused) {
    CqdTopoMesh mesh;
    CqdTopoMeshCreator creator(mesh);
    EXPECT_FALSE(creator.MakeBox(1, 0, 1, 1));
    EXPECT_FALSE(creator.MakeBox(1, 1, -1, 1));
    EXPECT_FALSE(creator.MakeTable(2, 1, 1, 1, 1, 0));
    EXPECT_EQ(mesh.CountVertices(), 0);
}

}  // namespace

namespace {

TEST(CsgMeshFrontFaces, TheUnitBoxAndItsFacesTowardACamera) {
    CsgMesh node;
    CqdTopoMesh& mesh = node.GetTopoMesh();
    ASSERT_TRUE(node.BuildUnitBox(mesh));
    EXPECT_EQ(mesh.CountVertices(), 8);
    EXPECT_EQ(mesh.CountEdges(), 12);
    EXPECT_EQ(mesh.CountFaces(), 6);

    // From straight in front only the front face faces the camera: the sides' normals point away
    // from it, sideways.
    const CqdVect3<double> eye{0, 0, 10};
    std::vector<bool> front;
    for (const CqdFace* f : mesh.Faces()) front.push_back(CsgMesh::IsFrontFacing(*f, eye));
    EXPECT_EQ(front, (std::vector<bool>{true, false, false, false, false, false}));
    // A face seen exactly edge-on counts as facing.
    EXPECT_TRUE(CsgMesh::IsFrontFacing(*mesh.GetFace(3), {0, 0.5, 10}));

    mesh.AdvanceStamp();
    node.MarkFrontFaces(eye);
    EXPECT_EQ(mesh.GetFace(0)->mark, CsgMesh::kFrontMark);
    EXPECT_EQ(mesh.GetVertex(0)->mark, CsgMesh::kFrontMark);
    EXPECT_EQ(mesh.GetFace(1)->mark, -1);
    node.ClearFrontMarks();
    EXPECT_EQ(mesh.GetFace(0)->mark, mesh.GetStamp());
    EXPECT_EQ(mesh.GetEdge(0)->mark, mesh.GetStamp());
    EXPECT_EQ(mesh.GetVertex(0)->mark, mesh.GetStamp());
}

}  // namespace
