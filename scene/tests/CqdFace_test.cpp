// Faces: ring construction from edges, material ids, geometry and corner coordinates.
#include "scene/CqdFace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "scene/CqdEdge.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdUV.h"
#include "scene/CqdVertex.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

// Builds faces from lists of edges and checks the ring of half-edges they find, then what hangs on
// a face and its corners: material ids, normal, centroid, area and coordinate records. The
// constructor picks from each edge the half-edge that runs along the loop, and leaves the face
// without a ring if the edges do not chain. Coordinates sit on the half-edge that ends at the
// corner, and their records are reference counted, so the channel tests follow the counts as well
// as the values.
TEST(CqdFace, TriangleFromThreeNewEdgesRunsAlongTheChain) {
    CqdTopoMesh mesh;
    auto* a = new CqdVertex(0, 0, 0);
    auto* b = new CqdVertex(1, 0, 0);
    auto* c = new CqdVertex(0, 1, 0);
    for (CqdVertex* v : {a, b, c}) mesh.AddVertex(v);
    auto* ab = new CqdEdge(a, b);
    auto* bc = new CqdEdge(b, c);
    auto* ca = new CqdEdge(c, a);
    for (CqdEdge* e : {ab, bc, ca}) mesh.AddEdge(e);
    auto* f = new CqdFace(ab, bc, ca);
    mesh.AddFace(f);
    EXPECT_MESH_CONSISTENT(mesh);
    EXPECT_EQ(f->GetSideCount(), 3);
    EXPECT_EQ(f->GetFirstHalfEdge()->GetVertex(), b);
    EXPECT_EQ(f->GetFirstHalfEdge()->GetNext()->GetVertex(), c);
    EXPECT_EQ(f->GetFirstHalfEdge()->GetNext()->GetNext()->GetVertex(), a);
}

TEST(CqdFace, PolygonStartsAtTheFirstEdgeAndNeedsThreeEdges) {
    CqdTopoMesh mesh;
    CqdVertex* v[4];
    const double xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) mesh.AddVertex(v[i] = new CqdVertex(xy[i][0], xy[i][1], 0));
    CqdCollection<CqdEdge*> edges;
    for (int i = 0; i < 4; ++i) {
        // The remainder closes the loop: edge 3 joins v[3] back to v[0].
        edges.Append(new CqdEdge(v[i], v[(i + 1) % 4]));
        mesh.AddEdge(edges.GetAt(i));
    }
    auto* square = new CqdFace(edges);
    mesh.AddFace(square);
    EXPECT_MESH_CONSISTENT(mesh);
    EXPECT_EQ(square->GetSideCount(), 4);
    // The first half-edge is the one of the first edge, starting at the vertex it shares with
    // the last edge.
    EXPECT_EQ(square->GetFirstHalfEdge()->GetEdge(), edges.GetAt(0));
    EXPECT_EQ(square->GetFirstHalfEdge()->GetVertex(), v[1]);

    CqdCollection<CqdEdge*> two = MakeList<CqdEdge*>({edges.GetAt(0), edges.GetAt(1)});
    // Two edges are still counted as sides but are too few for a ring. Both already serve the
    // square, and the mesh check below shows that its links were not disturbed.
    CqdFace ringless(two);
    EXPECT_EQ(ringless.GetSideCount(), 2);
    EXPECT_EQ(ringless.GetFirstHalfEdge(), nullptr);
    // Edges that do not chain leave the face without ring and every side untouched.
    CqdCollection<CqdEdge*> apart = MakeList<CqdEdge*>({edges.GetAt(0), edges.GetAt(2), edges.GetAt(1)});
    // Edge 0 joins v[0] and v[1] while edge 2 joins v[2] and v[3], so the first two edges listed
    // share no vertex.
    CqdFace broken(apart);
    EXPECT_EQ(broken.GetFirstHalfEdge(), nullptr);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdFace, ARingAlongASliverOfTwoEdgesIsFoundWhicheverWayItIsListed) {
    // A triangle 0, 1, 2 with a spike from 2 to 3 and back along a second edge: the two spike
    // edges join the same two vertices, so where they meet follows from the sides around them.
    struct Case {
        const char* name;
        bool reversed;        // the loop listed against the ring
        bool backEdgeTurned;  // the spike's second edge made from 2 to 3 instead of 3 to 2
    };
    const Case cases[] = {
        {"listed along", false, false},
        {"listed against", true, false},
        {"listed along, second spike edge turned", false, true},
        {"listed against, second spike edge turned", true, true},
    };
    for (const Case& c : cases) {
        // Every edge gets a turn at the front. From edge 3 of the unreversed list, the first and
        // last entries are the two spike edges, which share both ends, so that pair alone cannot
        // tell where the loop starts.
        for (std::int32_t start = 0; start < 5; ++start) {
            SCOPED_TRACE(std::string(c.name) + ", from edge " + std::to_string(start));
            CqdTopoMesh mesh;
            CqdVertex* v[4];
            const double xy[4][2] = {{0, 0}, {2, 0}, {1, 1}, {1, 2}};
            for (int i = 0; i < 4; ++i) mesh.AddVertex(v[i] = new CqdVertex(xy[i][0], xy[i][1], 0));
            std::vector<CqdEdge*> ring = {new CqdEdge(v[0], v[1]), new CqdEdge(v[1], v[2]), new CqdEdge(v[2], v[3]),
                                          c.backEdgeTurned ? new CqdEdge(v[2], v[3]) : new CqdEdge(v[3], v[2]),
                                          new CqdEdge(v[2], v[0])};
            for (CqdEdge* e : ring) mesh.AddEdge(e);
            if (c.reversed) std::reverse(ring.begin(), ring.end());
            std::rotate(ring.begin(), ring.begin() + start, ring.end());
            CqdCollection<CqdEdge*> loop;
            for (CqdEdge* e : ring) loop.Append(e);
            auto* face = new CqdFace(loop);
            // The walk below dereferences the first half-edge, so a missing ring has to stop the
            // test here.
            ASSERT_NE(face->GetFirstHalfEdge(), nullptr);
            mesh.AddFace(face);
            std::vector<int> corners;
            const CqdHalfEdge* h = face->GetFirstHalfEdge();
            do {
                // Turns the vertex pointer into its index in v.
                corners.push_back(static_cast<int>(std::find(v, v + 4, h->GetVertex()) - v));
                h = h->GetNext();
            } while (h != face->GetFirstHalfEdge());
            // The walk records end vertices, so a list that starts at edge 0 gives 1, 2, 3, 2, 0.
            // Canonical makes the comparison independent of the starting corner. Vertex 2 appears
            // twice because the ring passes it on the way out to 3 and again on the way back.
            EXPECT_EQ(Canonical(corners),
                      c.reversed ? (std::vector<int>{0, 2, 3, 2, 1}) : (std::vector<int>{0, 1, 2, 3, 2}));
            EXPECT_MESH_CONSISTENT(mesh);
        }
    }
}

TEST(CqdFace, MaterialIdsAreKeptOnce) {
    CqdFace f;
    EXPECT_TRUE(f.HasNoMaterial());
    f.AddMaterialId(7);
    f.AddMaterialId(2);
    f.AddMaterialId(7);
    // The second 7 is ignored and the order of first adding is kept.
    EXPECT_EQ(ToVector(f.GetMaterialIds()), (std::vector<std::int32_t>{7, 2}));
    EXPECT_TRUE(f.HasMaterialId(2));
    EXPECT_TRUE(f.RemoveMaterialId(7));
    // A second removal finds nothing, which also shows that 7 was stored only once.
    EXPECT_FALSE(f.RemoveMaterialId(7));
    EXPECT_FALSE(f.HasMaterialId(7));
    EXPECT_FALSE(f.HasNoMaterial());
}

TEST(CqdFace, NormalCentroidAndArea) {
    const struct {
        const char* name;
        std::vector<CqdVect3<double>> ring;
        // Unit length, on the side from which the ring runs counterclockwise. For the L, (2, 0, 0)
        // x (0, 0, 1) points along -y.
        CqdVect3<double> normal;
        // This is the mean of the corners, not the centre of area. The L's x values 0, 2, 2, 1, 1,
        // 0 average 1, while its area balances at 5/6.
        CqdVect3<double> centroid;
        // The L is a 2 by 1 bar with a unit square on top, hence 3; its inward corner must not
        // spoil the sum.
        double area;
    } cases[] = {
        {"right triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1}, {1.0 / 3, 1.0 / 3, 0}, 0.5},
        {"unit square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, 1}, {0.5, 0.5, 0}, 1.0},
        {"square turned the other way", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {0, 0, -1}, {0.5, 0.5, 0}, 1.0},
        {"L-shaped hexagon upright",
         {{0, 0, 0}, {2, 0, 0}, {2, 0, 1}, {1, 0, 1}, {1, 0, 2}, {0, 0, 2}},
         {0, -1, 0},
         {1, 0, 1},
         3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        for (const auto& p : c.ring) b.Vertex(p.x, p.y, p.z);
        std::vector<int> corners;
        for (int i = 0; i < static_cast<int>(c.ring.size()); ++i) corners.push_back(i);
        CqdFace* f = b.Face(corners);
        ASSERT_NE(f, nullptr);
        const CqdVect3<double> n = f->ComputeNormal();
        EXPECT_NEAR(n.x, c.normal.x, 1e-12);
        EXPECT_NEAR(n.y, c.normal.y, 1e-12);
        EXPECT_NEAR(n.z, c.normal.z, 1e-12);
        const CqdVect3<double> centre = f->GetCentroid();
        EXPECT_NEAR(centre.x, c.centroid.x, 1e-12);
        EXPECT_NEAR(centre.y, c.centroid.y, 1e-12);
        EXPECT_NEAR(centre.z, c.centroid.z, 1e-12);
        EXPECT_NEAR(f->GetArea(), c.area, 1e-12);
        EXPECT_MESH_CONSISTENT(mesh);
    }
    // A face without a ring has no corners to average, and must answer with zeros and not NaN.
    CqdFace none;
    EXPECT_EQ(none.GetArea(), 0.0);
    EXPECT_EQ(none.GetCentroid(), (CqdVect3<double>{}));
    EXPECT_EQ(none.ComputeNormal(), (CqdVect3<double>{}));
}

TEST(CqdFace, CornerCoordinatesFollowTheRingAndSkipBareCorners) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildTriangle(b);
    CqdFace* f = mesh.GetFace(0);
    // The first half-edge ends at vertex 1, then 2, then 0.
    CqdHalfEdge* h = f->GetFirstHalfEdge();
    // Corners 1 and 0 get records and corner 2, between them in the ring, stays bare.
    h->SetUV(0, new CqdUV(0.1, 0.2, 1));
    h->GetNext()->GetNext()->SetUV(0, new CqdUV(0.5, 0.6, 1));
    f->CollectCornerUVs();
    // Bare corners are left out, so an index in this list is not a position in the ring: entry 1
    // belongs to vertex 0, the third corner.
    ASSERT_EQ(f->GetCornerUVs().Count(), 2);
    EXPECT_EQ(f->GetCornerUVs().GetAt(0), (CqdVect3<double>{0.1, 0.2, 1}));
    EXPECT_EQ(f->GetCornerUVs().GetAt(1), (CqdVect3<double>{0.5, 0.6, 1}));
    // Starts away from zero, to show that a bare corner overwrites the output with zeros and does
    // not leave it as it was.
    CqdVect3<double> uv{9, 9, 9};
    CornerUV(f, b[2], uv);
    EXPECT_EQ(uv, (CqdVect3<double>{}));
    CornerUV(f, b[0], uv);
    EXPECT_EQ(uv, (CqdVect3<double>{0.5, 0.6, 1}));
}

TEST(CqdFace, HalfEdgeCoordinateChannels) {
    CqdVertex v;
    CqdHalfEdge h(&v);
    EXPECT_EQ(h.GetUV(), nullptr);
    auto* u = new CqdUV(0.25, 0.75, 1);
    h.SetUV(0, u);
    EXPECT_EQ(h.GetUV(), u);
    CqdVect3<double> coords;
    EXPECT_TRUE(h.GetUVCoords(coords));
    EXPECT_EQ(coords, (CqdVect3<double>{0.25, 0.75, 1}));
    // Another channel reads nothing until it is the current one.
    h.SetChannel(3);
    EXPECT_EQ(h.GetUV(), nullptr);
    EXPECT_FALSE(h.GetUVCoords(coords));
    h.SetUV(3, u);
    // Both holds belong to h, one for channel 0 and one for channel 3; creating the record does
    // not count as a hold.
    EXPECT_EQ(u->GetReferenceCount(), 2);
    CqdHalfEdge other(&v);
    other.CopyUVFrom(h);
    EXPECT_EQ(other.GetUV(0), u);
    h.SetUV(3, nullptr);
    // The copy added one hold and clearing channel 3 took one away. What remains is channel 0 of h
    // and the one in other.
    EXPECT_EQ(u->GetReferenceCount(), 2);
    // v was declared first and is destroyed last, so both half-edges are taken off its list while
    // they still exist.
    v.RemoveIncoming(&h);
    v.RemoveIncoming(&other);
}

// Channels set in any order each keep their own record, whether the new entry goes before,
// between or after the others; replacing or clearing one leaves the rest, and the half-edge lets
// go of every record it holds.
TEST(CqdFace, HalfEdgeKeepsEveryChannelWhateverTheOrderItWasSetIn) {
    CqdVertex v;
    std::vector<CqdUV*> records;
    for (int i = 0; i < 6; ++i) {
        records.push_back(new CqdUV(i, 0, 1));
        // The test's own hold keeps the record alive after the half-edge lets go, so that its
        // count can still be read.
        CqdUV::Hold(records.back());
    }
    {
        CqdHalfEdge h(&v);
        // After 3, channel 0 goes in front, 5 at the end, 2 between 0 and 3, and 4 between 3 and
        // 5. Channel 1 is never set.
        for (std::int32_t channel : {3, 0, 5, 2, 4}) h.SetUV(channel, records[static_cast<std::size_t>(channel)]);
        h.SetUV(2, records[1]);
        h.SetUV(4, nullptr);
        const std::vector<std::pair<std::int32_t, CqdUV*>> expected = {{0, records[0]}, {1, nullptr}, {2, records[1]},
                                                                       {3, records[3]}, {4, nullptr}, {5, records[5]},
                                                                       {6, nullptr}};
        for (const auto& [channel, record] : expected) {
            SCOPED_TRACE(channel);
            EXPECT_EQ(h.GetUV(channel), record);
            EXPECT_EQ(h.HasUVEntry(channel), channel != 1 && channel != 6) << "an entry holding null is an entry";
        }
        // One hold is the test's and the other is channel 2, which took this record in place of
        // its own.
        EXPECT_EQ(records[1]->GetReferenceCount(), 2);
        EXPECT_EQ(records[2]->GetReferenceCount(), 1) << "the replaced record was let go";
        EXPECT_EQ(records[4]->GetReferenceCount(), 1) << "the cleared record was let go";
        v.RemoveIncoming(&h);
    }
    for (CqdUV* record : records) {
        // The half-edge is gone by now, so a count above 1 would mean that its destructor kept a
        // hold.
        EXPECT_EQ(record->GetReferenceCount(), 1);
        CqdUV::Drop(record);
    }
}

TEST(CqdFace, NeighboursAndOppositeVertices) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildTwoTriangles(b);
    CqdFace* f1 = mesh.GetFace(0);
    CqdFace* f2 = mesh.GetFace(1);
    CqdCollection<CqdFace*> neighbours;
    f1->GetNeighbourFaces(neighbours);
    // The two sides of f1 without a face across them add nothing, not even a null entry.
    EXPECT_EQ(ToVector(neighbours), (std::vector<CqdFace*>{f2}));
    CqdCollection<CqdVertex*> opposite;
    f1->GetOppositeVertices(opposite);
    // The corner of f2 that is not on the shared edge.
    EXPECT_EQ(ToVector(opposite), (std::vector<CqdVertex*>{b[3]}));
    EXPECT_EQ(CommonEdge(f1, f2), FindEdge(b[1], b[2]));
    // Asked in the opposite order from the line above, since sharing an edge must not depend on
    // which face comes first.
    EXPECT_TRUE(FacesShareEdge(f2, f1));
}

}  // namespace
