// Vertices: turning around them, and their normals.
#include "scene/CqdVertex.h"

#include <gtest/gtest.h>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

// Gives the far end of each edge as a builder number, seen from vertex 0. It is meant for edges at
// vertex 0, the centre of the fans below.
std::vector<int> SpokeNumbers(const MeshBuilder& b, const CqdCollection<CqdEdge*>& edges) {
    std::vector<int> numbers;
    for (CqdEdge* e : edges) numbers.push_back(b.Number(e->OtherVertex(b[0])));
    return numbers;
}

TEST(CqdVertex, ClosedFanTurnsFromTheFirstHalfEdge) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildFan(b, 4, true);
    CqdVertex* centre = b[0];
    const int first = b.Number(centre->GetFirstHalfEdge()->GetEdge()->OtherVertex(centre));
    CqdCollection<CqdEdge*> around;
    centre->GetEdgesAround(around);
    ASSERT_EQ(around.Count(), 4);
    // A closed fan has no end to start from, so the report begins at the vertex's first half-edge,
    // and the order below depends on which one that is.
    EXPECT_EQ(SpokeNumbers(b, around)[0], first);
    // Forward turning runs against the faces' ring order.
    EXPECT_EQ(SpokeNumbers(b, around), (std::vector<int>{1, 4, 3, 2}));
    CqdCollection<CqdFace*> faces;
    centre->GetFacesAround(faces);
    EXPECT_EQ(faces.Count(), 4);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdVertex, OpenFanIsReportedFromItsBackwardEndWhateverTheFirstHalfEdge) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildFan(b, 4, false);
    CqdVertex* centre = b[0];
    // The first half-edge the fan was built with is the free side of spoke 1: the report
    // replaces whatever the list held.
    CqdCollection<CqdEdge*> replaced = MakeList<CqdEdge*>({nullptr});
    centre->GetEdgesAround(replaced);
    EXPECT_EQ(SpokeNumbers(b, replaced), (std::vector<int>{4, 3, 2, 1}));
    const CqdIncomingList incoming = centre->GetIncoming();
    for (CqdHalfEdge* start : incoming) {
        // An open fan does have an end. Wherever the first half-edge points, the walk goes back to
        // that end before it reports, so the order stays 4, 3, 2, 1. Four spokes hold three faces
        // between them.
        centre->SetFirstHalfEdge(start);
        CqdCollection<CqdEdge*> around;
        centre->GetEdgesAround(around);
        EXPECT_EQ(SpokeNumbers(b, around), (std::vector<int>{4, 3, 2, 1}));
        CqdCollection<CqdFace*> faces;
        centre->GetFacesAround(faces);
        EXPECT_EQ(faces.Count(), 3);
    }
    CqdCollection<CqdEdge*> listed = MakeList<CqdEdge*>({nullptr});
    // GetEdges adds to the list where GetEdgesAround replaced it: the null entry stays in front
    // and the four spokes follow, 5 in all.
    centre->GetEdges(listed);
    EXPECT_EQ(listed.Count(), 5);
    EXPECT_EQ(listed.GetAt(0), nullptr);
}

TEST(CqdVertex, WireEdgeHasNoFaces) {
    CqdTopoMesh mesh;
    CqdTopoMeshCreator creator(mesh);
    auto* a = new CqdVertex(0, 0, 0);
    auto* b = new CqdVertex(1, 0, 0);
    CqdEdge* wire = creator.FindOrMakeEdge(a, b);
    CqdCollection<CqdFace*> faces;
    a->GetFaces(faces);
    a->GetFacesAround(faces);
    EXPECT_TRUE(faces.IsEmpty());
    CqdCollection<CqdEdge*> edges;
    a->GetEdges(edges);
    EXPECT_EQ(ToVector(edges), (std::vector<CqdEdge*>{wire}));
    EXPECT_TRUE(IsBoundaryEdge(wire));
    EXPECT_TRUE(IsBoundaryVertex(a));
    // With no face round it the vertex has nothing to average, and the answer is the zero vector.
    // A caller has to expect a normal of length 0.
    EXPECT_EQ(a->ComputeNormal(), (CqdVect3<double>{}));
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdVertex, NormalIsTheMeanOfTheFaceNormalsAndStaysCached) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    // A roof: two faces at right angles meeting along the ridge from vertex 0 to vertex 1.
    b.Vertex(0, 0, 1);
    b.Vertex(1, 0, 1);
    b.Vertex(1, -1, 0);
    b.Vertex(0, -1, 0);
    b.Vertex(1, 1, 0);
    b.Vertex(0, 1, 0);
    b.Face({0, 3, 2, 1});
    b.Face({0, 1, 4, 5});
    const double r = std::sqrt(0.5);
    // The faces have the normals (0, -r, r) and (0, r, r) with r ≈ 0.707. Their y parts cancel at
    // the ridge, and the rest is brought to length 1. Vertex 3 lies in the first face alone and
    // takes its normal.
    const CqdVect3<double> n = b[0]->ComputeNormal();
    EXPECT_NEAR(n.x, 0, 1e-12);
    EXPECT_NEAR(n.y, 0, 1e-12);
    EXPECT_NEAR(n.z, 1, 1e-12);
    EXPECT_NEAR(b[3]->ComputeNormal().y, -r, 1e-12);
    const CqdVect3<double> cached = b[0]->GetNormal();
    // Writing a coordinate does not drop the stored normal, so code that moves a vertex and then
    // calls GetNormal still gets the old one.
    b[0]->z = 5;
    EXPECT_EQ(b[0]->GetNormal(), cached);
    EXPECT_NE(b[0]->ComputeNormal(), cached);
}

TEST(CqdVertex, SmoothNormalSumStopsAtSharpEdges) {
    const struct {
        const char* name;
        bool closed;
        std::vector<int> sharpSpokes;
        double faces;
    } cases[] = {
        {"closed fan without creases", true, {}, 4}, {"closed fan with one crease", true, {3}, 4},
        {"closed fan cut in two", true, {1, 3}, 2},  {"open fan", false, {}, 3},
        {"open fan with a crease", false, {3}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        BuildFan(b, 4, c.closed);
        for (int spoke : c.sharpSpokes) FindEdge(b[0], b[spoke])->sharp = true;
        // The face (0, 2, 3) lies between spokes 2 and 3, on the side of the crease at 3 that
        // holds spoke 2.
        CqdFace* face = FirstCommonFace(b[2], b[3]);
        ASSERT_NE(face, nullptr);
        CqdVect3<double> sum;
        b[0]->GetSmoothNormalSum(face, sum);
        // The fan is flat and each unit normal adds 1 to z, so z counts the faces reached. One
        // crease at spoke 3 leaves the way round the other side open, giving 4; creases at 1 and 3
        // leave two faces.
        EXPECT_NEAR(sum.z, c.faces, 1e-12);
        EXPECT_NEAR(sum.x, 0, 1e-12);
    }
}

}  // namespace
