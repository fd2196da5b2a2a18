// Edges: their two half-edges, and splitting them with the rings and corner coordinates kept.
#include "scene/CqdEdge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdUV.h"
#include "scene/CqdVertex.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

// Checks how edges register with their vertices, how Split rewires a mesh, and when an edge counts
// as sharp. Each half-edge is listed by the vertex it ends at, so tests on bare vertices take
// these entries out again before the edge is destroyed. Split shortens the edge to end at a new
// vertex N and returns a second edge from N to the old end. The caller must then list both N and
// that edge in the mesh before the consistency check.
TEST(CqdEdge, MakesTwoHalfEdgesRegisteredWithTheirVertices) {
    CqdVertex a(0, 0, 0), b(1, 0, 0);
    // Made before e, so that its half-edges come first in the lists of both vertices.
    auto* other = new CqdEdge(&a, &b);
    {
        CqdEdge e(&a, &b);
        CqdVertex* first = nullptr;
        CqdVertex* second = nullptr;
        e.GetVertices(first, second);
        EXPECT_EQ(first, &a);
        EXPECT_EQ(second, &b);
        EXPECT_EQ(e.GetFirstHalfEdge()->GetVertex(), &a);
        EXPECT_EQ(e.GetFirstHalfEdge()->GetTwin()->GetTwin(), e.GetFirstHalfEdge());
        EXPECT_EQ(e.OtherVertex(&a), &b);
        EXPECT_EQ(e.OtherVertex(&b), &a);
        // Each vertex gains one incoming half-edge per edge; the first edge's stay first.
        EXPECT_EQ(a.GetIncoming().Count(), 2);
        EXPECT_EQ(b.GetIncoming().Count(), 2);
        EXPECT_EQ(a.GetFirstHalfEdge(), other->GetFirstHalfEdge());
        // The vertices outlive e, so its half-edges leave their lists before the scope ends.
        a.RemoveIncoming(e.GetFirstHalfEdge());
        b.RemoveIncoming(e.GetSecondHalfEdge());
    }
    a.RemoveIncoming(other->GetFirstHalfEdge());
    // With the entries of both edges gone, a falls back to having no first half-edge.
    EXPECT_EQ(a.GetFirstHalfEdge(), nullptr);
    b.RemoveIncoming(other->GetSecondHalfEdge());
    delete other;

    CqdEdge bare;
    // An edge without vertices leaves the output arguments alone. They start out non-null so that
    // a write of null would show as well.
    CqdVertex* untouched = &a;
    CqdVertex* alsoUntouched = &b;
    bare.GetVertices(untouched, alsoUntouched);
    EXPECT_EQ(untouched, &a);
    EXPECT_EQ(alsoUntouched, &b);
}

TEST(CqdEdge, RemovingTheFirstIncomingHalfEdgePromotesTheNext) {
    CqdVertex centre, p(1, 0, 0), q(0, 1, 0);
    auto* e1 = new CqdEdge(&centre, &p);
    auto* e2 = new CqdEdge(&centre, &q);
    centre.RemoveIncoming(e1->GetFirstHalfEdge());
    EXPECT_EQ(centre.GetFirstHalfEdge(), e2->GetFirstHalfEdge());
    // The removal must leave the list's cursor at 0, where the half-edge of e2 now stands.
    EXPECT_EQ(centre.GetIncoming().GetCursor(), 0);
    centre.RemoveIncoming(e2->GetFirstHalfEdge());
    EXPECT_EQ(centre.GetFirstHalfEdge(), nullptr);
    p.RemoveIncoming(e1->GetSecondHalfEdge());
    q.RemoveIncoming(e2->GetSecondHalfEdge());
    delete e1;
    delete e2;
}

TEST(CqdEdge, SplitPlacesTheNewVertexByTheFraction) {
    // x is the result when A is the vertex at 4 and B the one at 0: N = B + t * (A - B), so 0.25
    // gives 1. The ends 0 and 1 are accepted and put N on top of a vertex. Fractions outside that
    // range, and NaN, count as 0.5 and give 2.
    const struct {
        const char* name;
        float t;
        double x;
    } cases[] = {
        {"a quarter from B", 0.25f, 1.0},
        {"at B", 0.0f, 0.0},
        {"at A", 1.0f, 4.0},
        {"above one: midpoint", 2.0f, 2.0},
        {"negative: midpoint", -1.0f, 2.0},
        {"not a number: midpoint", std::numeric_limits<float>::quiet_NaN(), 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        b.Vertex(4, 0, 0);
        b.Vertex(0, 0, 0);
        b.Vertex(2, 3, 0);
        b.Face({0, 1, 2});
        CqdEdge* e = FindEdge(b[0], b[1]);
        CqdVertex *ea = nullptr, *eb = nullptr;
        e->GetVertices(ea, eb);
        // Orient the test by the edge's own A and B.
        CqdVertex* a = ea->x == 4 ? ea : eb;
        CqdEdge* made = e->Split(c.t);
        CqdVertex *n = nullptr, *rest = nullptr;
        made->GetVertices(n, rest);
        // If the edge runs the other way, B is at 4 and the position is mirrored: 0.25 then gives
        // 4 - 1 = 3.
        const double expected = a == ea ? c.x : 4.0 - c.x;
        EXPECT_DOUBLE_EQ(n->x, expected);
        mesh.AddVertex(n);
        mesh.AddEdge(made);
        EXPECT_MESH_CONSISTENT(mesh);
    }
}

TEST(CqdEdge, SplitOfAnInteriorEdgeRelinksBothRings) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildTwoTriangles(b);
    CqdFace* f1 = mesh.GetFace(0);
    CqdFace* f2 = mesh.GetFace(1);
    CqdEdge* shared = FindEdge(b[1], b[2]);
    CqdVertex *a = nullptr, *bv = nullptr;
    shared->GetVertices(a, bv);
    CqdEdge* made = shared->Split(0.5f);
    mesh.AddVertex(made->GetFirstHalfEdge()->GetVertex());
    mesh.AddEdge(made);
    EXPECT_MESH_CONSISTENT(mesh);

    CqdVertex* n = made->GetFirstHalfEdge()->GetVertex();
    CqdVertex *s1 = nullptr, *s2 = nullptr, *m1 = nullptr, *m2 = nullptr;
    shared->GetVertices(s1, s2);
    made->GetVertices(m1, m2);
    // The old edge keeps its first vertex and now stops at N, and the new edge carries on from N
    // to the old second vertex, so the direction A to B is preserved across both.
    EXPECT_EQ(s1, a);
    EXPECT_EQ(s2, n);
    EXPECT_EQ(m1, n);
    EXPECT_EQ(m2, bv);
    for (CqdFace* f : {f1, f2}) {
        CqdCollection<CqdHalfEdge*> ring;
        f->GetHalfEdges(ring);
        // Both triangles ran along the shared edge, so both go from three sides to four.
        EXPECT_EQ(ring.Count(), 4);
    }
    EXPECT_FALSE(made->sharp);
    EXPECT_FALSE(made->selected);
}

TEST(CqdEdge, SplitOfABoundaryEdgeLeavesItsFreeSidesFree) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildTriangle(b);
    CqdFace* f = mesh.GetFace(0);
    CqdEdge* made = FindEdge(b[0], b[1])->Split(0.5f);
    mesh.AddVertex(made->GetFirstHalfEdge()->GetVertex());
    mesh.AddEdge(made);
    EXPECT_MESH_CONSISTENT(mesh);
    CqdCollection<CqdHalfEdge*> ring;
    f->GetHalfEdges(ring);
    // The one face gains a side; nothing is built on the open side of the edge.
    EXPECT_EQ(ring.Count(), 4);
    // The direction of the edge decides which half-edge lies on the open side, so the test picks
    // the one without a face.
    CqdHalfEdge* free = made->GetFirstHalfEdge()->GetFace() ? made->GetSecondHalfEdge() : made->GetFirstHalfEdge();
    EXPECT_EQ(free->GetFace(), nullptr);
    EXPECT_EQ(free->GetNext(), nullptr);
    EXPECT_EQ(free->GetPrev(), nullptr);
}

// Two triangles on the edge A-B, with corner coordinates (0, 0) at A and (1, 0) at B in both.
struct TexturedPair {
    CqdTopoMesh mesh;
    CqdVertex* a;
    CqdVertex* b;
    CqdEdge* edge;

    TexturedPair() {
        CqdTopoMeshCreator creator(mesh);
        a = new CqdVertex(0, 0, 0);
        b = new CqdVertex(4, 0, 0);
        auto* up = new CqdVertex(2, 2, 0);
        auto* down = new CqdVertex(2, -2, 0);
        creator.MakeTriangle(a, {0, 0, 0}, b, {1, 0, 0}, up, {0.5, 1, 0});
        // The shared side is passed as b, a here and as a, b above, because the two faces must run
        // along it in opposite directions to take one half-edge each.
        creator.MakeTriangle(b, {1, 0, 0}, a, {0, 0, 0}, down, {0.5, -1, 0});
        edge = FindEdge(a, b);
    }
};

// A corner without a record also reads as zero, so a result of 0 alone does not prove that the
// corner has coordinates.
CqdVect3<double> Corner(const CqdFace* f, const CqdVertex* v) {
    CqdVect3<double> uv;
    CornerUV(f, v, uv);
    return uv;
}

TEST(CqdEdge, SplitGivesTheNewCornersInterpolatedCoordinates) {
    const struct {
        const char* name;
        float t;
        double u;
    } cases[] = {{"midpoint", 0.5f, 0.5}, {"a quarter of the way", 0.25f, 0.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TexturedPair pair;
        CqdVertex *ea = nullptr, *eb = nullptr;
        pair.edge->GetVertices(ea, eb);
        CqdFace *fa = nullptr, *fb = nullptr;
        // Taken before the split; afterwards both faces must have a corner at N with coordinates
        // of its own.
        pair.edge->GetFaces(fa, fb);
        CqdEdge* made = pair.edge->Split(c.t);
        CqdVertex* n = made->GetFirstHalfEdge()->GetVertex();
        pair.mesh.AddVertex(n);
        pair.mesh.AddEdge(made);
        EXPECT_MESH_CONSISTENT(pair.mesh);
        // The coordinates follow the position: N lies at t from B towards A.
        const double expectedU = ea == pair.a ? 1.0 - c.u : c.u;
        EXPECT_NEAR(n->x / 4.0, expectedU, 1e-12);
        for (CqdFace* f : {fa, fb}) {
            EXPECT_NEAR(Corner(f, n).x, expectedU, 1e-12);
            // Both ends of the edge have 0 here, so any other value would mean that the tips at 1
            // and -1 had leaked into the interpolation.
            EXPECT_EQ(Corner(f, n).y, 0.0);
            EXPECT_EQ(Corner(f, pair.a).x, 0.0);
            EXPECT_EQ(Corner(f, pair.b).x, 1.0);
        }
        // No result is checked; the call only has to cope with the records that the split added.
        pair.mesh.CollectUVs();
    }
}

TEST(CqdEdge, SharpnessFollowsTheAngleBetweenTheFaces) {
    // Two triangles folded at a right angle along the x axis.
    const struct {
        const char* name;
        double threshold;
        bool sharp;
    } cases[] = {{"89 degrees", 89.0, true}, {"91 degrees", 91.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        b.Vertex(0, 0, 0);
        b.Vertex(1, 0, 0);
        b.Vertex(0, 1, 0);
        b.Vertex(0, 0, 1);
        b.Face({0, 1, 2});
        b.Face({1, 0, 3});
        CqdEdge* fold = FindEdge(b[0], b[1]);
        // The face normals are (0, 0, 1) and (0, 1, 0), 90 degrees apart. That is above a
        // threshold of 89, so the edge is sharp, and below 91, so it is not.
        fold->SetSharpByAngle(c.threshold);
        EXPECT_EQ(fold->sharp, c.sharp);
        // A boundary edge keeps whatever flag it has.
        CqdEdge* border = FindEdge(b[1], b[2]);
        // This edge has one face and therefore no angle to measure. The flag is set first so that
        // a reset would show.
        border->sharp = true;
        border->SetSharpByAngle(c.threshold);
        EXPECT_TRUE(border->sharp);
    }
}

}  // namespace
