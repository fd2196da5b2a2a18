// The creator's fans, bands, lofts, copies, revolution and parametric primitives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdUV.h"
#include "scene/CqdVertex.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

using V = CqdVect3<double>;

// Single precision, so a full turn built from this constant ends near its start but not exactly on
// it; positions computed from it are compared with a tolerance.
constexpr float kTwoPi = static_cast<float>(2 * M_PI);
// The disc cases store this same float as their sweep, which is why the test can recognise a half
// turn by exact comparison.
constexpr float kPi = static_cast<float>(M_PI);

// A chain in the bands' convention over listed vertices at the points: each edge from a vertex
// to the one before, and for a closed ring from the first to the last.
CqdCollection<CqdEdge*> MakeChain(CqdTopoMesh& mesh, const std::vector<V>& points,
                                  bool closed) {
    // For points 0, 1, 2 the edges run 1 to 0 and 2 to 1, and a closed ring adds 0 to 2. So n
    // points give n - 1 edges, or n when closed. The direction matters to callers that read a
    // fraction along an edge. A closed chain needs at least one point, since front() and back()
    // are taken unchecked.
    CqdTopoMeshCreator creator(mesh);
    std::vector<CqdVertex*> v;
    for (const V& p : points) v.push_back(creator.MakeVertex(p.x, p.y, p.z));
    CqdCollection<CqdEdge*> chain;
    for (std::size_t i = 1; i < v.size(); ++i) {
        auto* e = new CqdEdge(v[i], v[i - 1]);
        mesh.AddEdge(e);
        chain.Append(e);
    }
    if (closed) {
        auto* e = new CqdEdge(v.front(), v.back());
        mesh.AddEdge(e);
        chain.Append(e);
    }
    return chain;
}

// The points run counterclockwise seen from +z and start on the x axis: Circle(4, 1, 0) gives
// about (1, 0), (0, 1), (-1, 0), (0, -1). The first point is not repeated at the end, as the
// closing edge of the chain joins the last back to it.
std::vector<V> Circle(int n, double radius, double z) {
    std::vector<V> points;
    for (int i = 0; i < n; ++i)
        points.emplace_back(radius * std::cos(2 * M_PI * i / n), radius * std::sin(2 * M_PI * i / n), z);
    return points;
}

void ExpectAllFacing(const CqdTopoMesh& mesh, const V& direction) {
    // A face without area has no positive product and fails too. A mesh without faces would pass,
    // so callers check the face count first.
    for (const CqdFace* f : mesh.Faces()) EXPECT_GT(f->ComputeNormal().Dot(direction), 0.0);
}

// A closed surface whose faces all point outward.
void ExpectClosedOutward(const CqdTopoMesh& mesh) {
    // The order leads from the general to the specific: the sign of the volume tells inside from
    // outside only on a closed surface, where a positive value means the faces are turned outward.
    EXPECT_MESH_CONSISTENT(mesh);
    EXPECT_TRUE(IsClosed(mesh));
    EXPECT_GT(SignedVolume(mesh), 0.0);
}

TEST(CqdTopoMeshCreatorBands, FansOverRingsAndChains) {
    {
        CqdTopoMesh mesh;
        CqdCollection<CqdEdge*> ring = MakeChain(mesh, Circle(3, 1, 0), true);
        CqdVertex* apex = CqdTopoMeshCreator(mesh).MakeVertex(0, 0, 1);
        EXPECT_TRUE(CqdTopoMeshCreator(mesh).MakeFan(apex, ring));
        // Three ring edges and one new spoke for each of the three ring vertices.
        EXPECT_EQ(mesh.CountEdges(), 6);
        EXPECT_EQ(mesh.CountFaces(), 3);
        // Each triangle runs apex, x(i), x(i + 1): its first half-edge leaves the apex.
        for (CqdFace* f : mesh.Faces()) EXPECT_EQ(f->GetFirstHalfEdge()->GetTwin()->GetVertex(), apex);
        EXPECT_MESH_CONSISTENT(mesh);
    }
    {
        CqdTopoMesh mesh;
        // Four vertices but only three edges: an open fan needs a spoke to both ends, so it has
        // one spoke more than it has triangles, where a closed fan has equal numbers.
        CqdCollection<CqdEdge*> chain =
            MakeChain(mesh,
                      {V(0, 0, 0), V(1, 0, 0),
                       V(2, 0, 0), V(3, 0, 0)},
                      false);
        CqdVertex* apex = CqdTopoMeshCreator(mesh).MakeVertex(1.5, 1, 0);
        EXPECT_TRUE(CqdTopoMeshCreator(mesh).MakeOpenFan(apex, chain));
        EXPECT_EQ(mesh.CountEdges(), 3 + 4);
        EXPECT_EQ(mesh.CountFaces(), 3);
        EXPECT_MESH_CONSISTENT(mesh);
    }
    {
        CqdTopoMesh mesh;
        // Two points closed into a ring give two edges between the same two vertices, too few for
        // a fan of either kind.
        CqdCollection<CqdEdge*> shortRing =
            MakeChain(mesh, {V(0, 0, 0), V(1, 0, 0)}, true);
        CqdVertex* apex = CqdTopoMeshCreator(mesh).MakeVertex(0, 1, 0);
        EXPECT_FALSE(CqdTopoMeshCreator(mesh).MakeFan(apex, shortRing));
        EXPECT_FALSE(CqdTopoMeshCreator(mesh).MakeOpenFan(apex, shortRing));
        // Still just the two ring edges: the refusals left no spokes behind.
        EXPECT_EQ(mesh.CountEdges(), 2);
    }
}

TEST(CqdTopoMeshCreatorBands, BandsBetweenRingsAndChains) {
    {
        CqdTopoMesh mesh;
        CqdCollection<CqdEdge*> a = MakeChain(mesh, Circle(8, 1, 0), true);
        CqdCollection<CqdEdge*> b = MakeChain(mesh, Circle(8, 1, 1), true);
        EXPECT_TRUE(CqdTopoMeshCreator(mesh).MakeBand(a, b));
        // Eight edges in each ring and eight rungs between them, one rung for each pair of
        // vertices.
        EXPECT_EQ(mesh.CountEdges(), 24);
        EXPECT_EQ(mesh.CountFaces(), 8);
        // The ring at z = 0 as a, the one above as b: the tube faces outward.
        for (CqdFace* f : mesh.Faces()) {
            V c = f->GetCentroid();
            // Without its height the centroid is the direction from the tube's axis to the face,
            // so a positive product with the normal means outward.
            c.z = 0;
            EXPECT_GT(f->ComputeNormal().Dot(c), 0.0);
        }
        EXPECT_MESH_CONSISTENT(mesh);
    }
    {
        CqdTopoMesh mesh;
        std::vector<V> lower;
        std::vector<V> upper;
        // Nine points make eight edges. The open band then needs nine rungs, one at each end as
        // well, for eight quads.
        for (int i = 0; i <= 8; ++i) {
            lower.emplace_back(i, 0, 0);
            upper.emplace_back(i, 1, 0);
        }
        CqdCollection<CqdEdge*> a = MakeChain(mesh, lower, false);
        CqdCollection<CqdEdge*> b = MakeChain(mesh, upper, false);
        EXPECT_TRUE(CqdTopoMeshCreator(mesh).MakeOpenBand(a, b));
        EXPECT_EQ(mesh.CountEdges(), 16 + 9);
        EXPECT_EQ(mesh.CountFaces(), 8);
        EXPECT_MESH_CONSISTENT(mesh);
    }
    {
        CqdTopoMesh mesh;
        CqdCollection<CqdEdge*> a = MakeChain(mesh, Circle(8, 1, 0), true);
        // Eight edges against seven cannot be paired into quads. The expected 15 edges are the two
        // rings alone, so no rung was made before the mismatch was noticed.
        CqdCollection<CqdEdge*> b = MakeChain(mesh, Circle(7, 1, 1), true);
        EXPECT_FALSE(CqdTopoMeshCreator(mesh).MakeBand(a, b));
        EXPECT_FALSE(CqdTopoMeshCreator(mesh).MakeOpenBand(a, b));
        EXPECT_EQ(mesh.CountEdges(), 15);
        EXPECT_EQ(mesh.CountFaces(), 0);
    }
}

TEST(CqdTopoMeshCreatorBands, ASpokeOrRungFromAVertexToItselfIsRefused) {
    // Such an edge is no edge of a mesh: the fan or band is refused before anything is made.
    struct Case {
        const char* name;
        // Each function builds its own chains in the mesh it is given and returns the creator's
        // answer. The lambdas capture nothing, which lets them convert to this plain function
        // pointer.
        bool (*make)(CqdTopoMesh& mesh);
        // The edges of the chains themselves, all the mesh holds afterwards.
        int chainEdges;
    };
    const Case cases[] = {
        {"a closed fan whose apex is on its ring",
         [](CqdTopoMesh& mesh) {
             CqdCollection<CqdEdge*> ring = MakeChain(mesh, Circle(4, 1, 0), true);
             // MakeChain lists the vertices in the order of the points, so this is the third
             // vertex of the ring.
             CqdVertex* apex = mesh.GetVertex(2);
             return CqdTopoMeshCreator(mesh).MakeFan(apex, ring);
         },
         4},
        {"an open fan whose apex ends its chain",
         [](CqdTopoMesh& mesh) {
             CqdCollection<CqdEdge*> chain = MakeChain(mesh, {V(0, 0, 0), V(1, 0, 0), V(2, 0, 0), V(3, 0, 0)}, false);
             // Only the last spoke would join a vertex to itself. A check made spoke by spoke
             // while building would already have left three good spokes in the mesh, and the edge
             // count would show them.
             return CqdTopoMeshCreator(mesh).MakeOpenFan(mesh.GetVertex(3), chain);
         },
         3},
        {"a closed band over one ring twice",
         [](CqdTopoMesh& mesh) {
             CqdCollection<CqdEdge*> ring = MakeChain(mesh, Circle(4, 1, 0), true);
             // Here all four rungs would start and end at the same vertex.
             return CqdTopoMeshCreator(mesh).MakeBand(ring, ring);
         },
         4},
        {"an open band whose chains end at one vertex",
         [](CqdTopoMesh& mesh) {
             CqdCollection<CqdEdge*> a = MakeChain(mesh, {V(0, 0, 0), V(1, 0, 0), V(2, 0, 0), V(3, 0, 0)}, false);
             CqdCollection<CqdEdge*> b = MakeChain(mesh, {V(0, 1, 0), V(1, 1, 0), V(2, 1, 0)}, false);
             // Chain a holds vertices 0 to 3 and chain b vertices 4 to 6. This edge runs from the
             // new end to the one before, as in MakeChain, and brings b to three edges like a. The
             // lengths therefore match, and the shared vertex 3 is the only ground for refusal.
             auto* last = new CqdEdge(mesh.GetVertex(3), mesh.GetVertex(6));
             mesh.AddEdge(last);
             b.Append(last);
             return CqdTopoMeshCreator(mesh).MakeOpenBand(a, b);
         },
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CqdTopoMesh mesh;
        EXPECT_FALSE(c.make(mesh));
        // The count catches spokes or rungs left over from a half-built fan or band, which the
        // missing faces alone would not reveal.
        EXPECT_EQ(mesh.CountEdges(), c.chainEdges);
        EXPECT_EQ(mesh.CountFaces(), 0);
        EXPECT_MESH_CONSISTENT(mesh);
    }
}

TEST(CqdTopoMeshCreatorBands, RowsOfVerticesAreLofted) {
    CqdTopoMesh mesh;
    CqdCollection<CqdVertex*> a;
    CqdCollection<CqdVertex*> b;
    for (int i = 0; i < 3; ++i) {
        // These vertices are not in the mesh yet; the loft itself lists them, in pairs across the
        // two rows: a0, b0, a1, b1, a2, b2.
        a.Append(new CqdVertex(i, 0, 0));
        b.Append(new CqdVertex(i, 1, 0));
    }
    EXPECT_TRUE(CqdTopoMeshCreator(mesh).LoftVertexRows(a, b));
    ASSERT_EQ(mesh.CountVertices(), 6);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mesh.GetVertex(2 * i), a.GetAt(i));
        EXPECT_EQ(mesh.GetVertex(2 * i + 1), b.GetAt(i));
    }
    // Three rungs, and two edges along each of the two rows.
    EXPECT_EQ(mesh.CountEdges(), 7);
    EXPECT_EQ(mesh.CountFaces(), 2);
    EXPECT_MESH_CONSISTENT(mesh);

    CqdTopoMesh other;
    // Two vertices a row are too few to loft. These live on the stack, so a refused loft must not
    // list them in the mesh: it would be left with pointers to objects it cannot own.
    CqdVertex p0(0, 0, 0);
    CqdVertex p1(1, 0, 0);
    CqdVertex q0(0, 1, 0);
    CqdVertex q1(1, 1, 0);
    auto two = MakeList<CqdVertex*>({&p0, &p1});
    auto twoMore = MakeList<CqdVertex*>({&q0, &q1});
    EXPECT_FALSE(CqdTopoMeshCreator(other).LoftVertexRows(two, twoMore));
    EXPECT_EQ(other.CountVertices(), 0);
}

// The parameter t runs over the whole chain, whose length of 2 is passed in. For t = 0.25 the
// distance is 0.5, the middle of the first edge. The fraction is measured on the edge that is hit,
// and edges run from the later vertex to the earlier, so it falls from 1 to 0 as t grows. At t =
// 0.5 the shared vertex counts as the start of the second edge: fraction 1, not 0.
TEST(CqdTopoMeshCreatorBands, PointsAlongAChain) {
    CqdTopoMesh mesh;
    CqdCollection<CqdEdge*> chain = MakeChain(
        mesh,
        {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0)},
        false);
    CqdTopoMeshCreator creator(mesh);
    struct Case {
        double t;
        bool found;
        V at;
        double fraction;
    };
    const Case cases[] = {
        {0.0, true, {0, 0, 0}, 1.0}, {0.25, true, {0.5, 0, 0}, 0.5}, {0.5, true, {1, 0, 0}, 1.0},
        {1.0, true, {1, 1, 0}, 0.0}, {1.5, false, {}, 0.0},          {-0.1, false, {}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        // Starts at a value no case expects, so the check also proves that a miss writes 0 to it.
        double fraction = -1;
        // The point found belongs to the caller and is not listed in the mesh, so it has to be
        // freed here. The count of three vertices after the loop confirms that.
        std::unique_ptr<CqdVertex> v(creator.PointAlongChain(chain, 2.0, c.t, fraction));
        ASSERT_EQ(v != nullptr, c.found);
        EXPECT_DOUBLE_EQ(fraction, c.fraction);
        if (v) ExpectNear(v->GetPosition(), c.at);
    }
    EXPECT_EQ(mesh.CountVertices(), 3);
}

TEST(CqdTopoMeshCreatorBands, ChainsAreSampledAndLofted) {
    CqdTopoMesh mesh;
    CqdCollection<CqdEdge*> a = MakeChain(mesh,
                                          {V(0, 0, 0), V(1, 0, 0),
                                           V(2, 0, 0), V(3, 0, 0)},
                                          false);
    CqdCollection<CqdEdge*> b = MakeChain(mesh,
                                          {V(0, 2, 0), V(1, 2, 0),
                                           V(2, 2, 0), V(3, 2, 0)},
                                          false);
    EXPECT_TRUE(CqdTopoMeshCreator(mesh).LoftEdgeChains(a, b, 4));
    // Four steps need five samples on each chain, ten new vertices beside the eight of the chains.
    EXPECT_EQ(mesh.CountVertices(), 8 + 10);
    EXPECT_EQ(mesh.CountFaces(), 4);
    // The samples are listed in pairs, a before b, so the last but one is the end of chain a.
    ExpectNear(mesh.GetVertex(mesh.CountVertices() - 2)->GetPosition(), V(3, 0, 0));
    EXPECT_MESH_CONSISTENT(mesh);

    // One sample step gives rows too short to loft, and a chain without length nothing to
    // sample: both are refused with nothing made.
    const std::size_t records = PooledRecordsInUse();
    EXPECT_FALSE(CqdTopoMeshCreator(mesh).LoftEdgeChains(a, b, 1));
    CqdCollection<CqdEdge*> flat = MakeChain(mesh,
                                             {V(5, 5, 5), V(5, 5, 5),
                                              V(5, 5, 5), V(5, 5, 5)},
                                             false);
    // Counted again because the flat chain itself takes records. The refusals below are measured
    // against this number, which would stay higher if they kept any sampled vertex.
    const std::size_t withFlat = PooledRecordsInUse();
    // Shows that the counter does move when records are made; otherwise the equality further down
    // would prove nothing.
    EXPECT_GT(withFlat, records);
    EXPECT_FALSE(CqdTopoMeshCreator(mesh).LoftEdgeChains(a, flat, 4));
    EXPECT_FALSE(CqdTopoMeshCreator(mesh).LoftEdgeChains(a, b, 0));
    EXPECT_EQ(PooledRecordsInUse(), withFlat);
    EXPECT_EQ(mesh.CountFaces(), 4);
}

TEST(CqdTopoMeshCreatorCopies, AFaceBecomesAClosedPrism) {
    // Extruding against the face's normal must give an outward prism as well as extruding along
    // it.
    for (double dz : {1.0, -1.0}) {
        SCOPED_TRACE(dz);
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        b.Vertex(0, 0, 0);
        b.Vertex(1, 0, 0);
        b.Vertex(1, 1, 0);
        b.Vertex(0, 1, 0);
        CqdFace* square = b.Face({0, 1, 2, 3});
        square->AddMaterialId(2);
        TextureByPosition(mesh);
        ASSERT_TRUE(CqdTopoMeshCreator(mesh).ExtrudeFace(square, {0, 0, dz}));
        // The copies of the square's four coordinates are the mesh's.
        EXPECT_EQ(mesh.CountUVs(), 4);
        // The prism shares nothing with the square: it brings two caps of four vertices each,
        // twelve edges, and six faces made of four sides and two caps.
        EXPECT_EQ(mesh.CountVertices(), 4 + 8);
        EXPECT_EQ(mesh.CountEdges(), 4 + 12);
        ASSERT_EQ(mesh.CountFaces(), 1 + 6);
        // The prism alone: every face but the square.
        CqdTopoMesh prism;
        // The square lies on one of the caps and would spoil the closed surface. The mesh is
        // copied, and since copies keep the order of the faces, the square is face 0 there and can
        // be taken out, leaving the original untouched for the checks below.
        CqdCollection<CqdTopoMesh*> just;
        just.Append(&mesh);
        CqdTopoMeshCreator(prism).CopyMeshes(just);
        prism.AdvanceStamp();
        prism.RemoveFaceKeepVertices(prism.GetFace(0));
        EXPECT_TRUE(IsClosed(prism));
        // A unit square moved by one unit has volume 1. It must be positive for both signs of dz,
        // so the faces have to be turned according to the offset.
        EXPECT_NEAR(SignedVolume(prism), 1.0, 1e-12);
        // The cap with the square's coordinates and materials lies where the offset points.
        CqdFace* capB = mesh.GetFace(5);
        CqdFace* capA = mesh.GetFace(6);
        // This cap faces +z both times: for dz = 1 it is at z = 1, for dz = -1 at z = 0, and the
        // other cap faces down. The square's coordinates and its material 2 go to this cap only,
        // while the other has no material.
        EXPECT_NEAR(capB->GetCentroid().z, dz > 0 ? 1.0 : 0.0, 1e-12);
        EXPECT_NEAR(capB->ComputeNormal().z, 1.0, 1e-12);
        EXPECT_NEAR(capA->ComputeNormal().z, -1.0, 1e-12);
        EXPECT_TRUE(capB->HasMaterialId(2));
        EXPECT_TRUE(capA->HasNoMaterial());
        ExpectCornersTexturedByPosition(capB, 4);
        EXPECT_MESH_CONSISTENT(mesh);
    }
}

// A corner without a coordinate leaves that corner of the cap without one; the others keep theirs
// (they do not shift onto the wrong corners).
TEST(CqdTopoMeshCreatorCopies, EachCapCornerGetsItsOwnCoordinate) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    b.Vertex(0, 0, 0);
    b.Vertex(1, 0, 0);
    b.Vertex(1, 1, 0);
    b.Vertex(0, 1, 0);
    CqdFace* square = b.Face({0, 1, 2, 3});
    TextureByPosition(mesh);
    // Removes the coordinate at (1, 0, 0) alone. A coordinate belongs to the half-edge that ends
    // at the corner, so it is looked up through the face and the vertex.
    FaceHalfEdgeEndingAt(square, b[1])->SetUV(0, nullptr);
    ASSERT_TRUE(CqdTopoMeshCreator(mesh).ExtrudeFace(square, {0, 0, 1}));
    CqdFace* cap = mesh.GetFace(5);
    // Three coordinates for four corners: the gap is carried over rather than filled.
    EXPECT_EQ(cap->GetCornerUVs().Count(), 3);
    CqdCollection<CqdVertex*> corners;
    cap->GetVertices(corners);
    for (CqdVertex* v : corners) {
        // Values outside the texture's range, so a coordinate reported as present but not written
        // cannot pass for a real one.
        CqdVect3<double> uv{-9, -9, -9};
        const bool has = FaceHalfEdgeEndingAt(cap, v)->GetUVCoords(uv);
        // Exactly the corner at x = 1, y = 0 must be without a coordinate. At the other corners it
        // equals the position, so a coordinate moved to its neighbour would be noticed.
        EXPECT_EQ(has, !(v->x == 1 && v->y == 0));
        if (has) ExpectNear(uv, V(v->x, v->y, 0));
    }
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshCreatorCopies, AnOffsetInTheFacesPlaneIsRefused) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    BuildTriangle(b);
    // Moved within its own plane, the triangle would sweep out no volume, and a prism would have
    // no outside. The counts show that nothing was made.
    EXPECT_FALSE(CqdTopoMeshCreator(mesh).ExtrudeFace(mesh.GetFace(0), {1, 0, 0}));
    EXPECT_EQ(mesh.CountVertices(), 3);
    EXPECT_EQ(mesh.CountFaces(), 1);
}

TEST(CqdTopoMeshCreatorCopies, MirrorsStayOutward) {
    CqdTopoMesh source;
    MeshBuilder b(source);
    BuildCube(b);
    CqdTopoMesh target;
    // The arguments are a point of the mirror plane and its normal. The normal has length 2 here,
    // yet vertex 6 must land at (1, 1, -1), so the length may not scale the reflection.
    ASSERT_TRUE(CqdTopoMeshCreator(target).MirrorMesh(&source, {0, 0, 0}, {0, 0, 2}));
    EXPECT_EQ(target.CountVertices(), 8);
    ExpectNear(target.GetVertex(6)->GetPosition(), V(1, 1, -1));
    // A reflection turns the sense of each face around, so the copy is outward only if its rings
    // are listed backwards.
    ExpectClosedOutward(target);
    // A zero normal describes no plane.
    EXPECT_FALSE(CqdTopoMeshCreator(target).MirrorMesh(&source, {0, 0, 0}, {0, 0, 0}));
    // Into itself: twice the counts, and the two cubes share no vertex.
    ASSERT_TRUE(CqdTopoMeshCreator(source).MirrorMesh(&source, {0, 0, 0}, {1, 0, 0}));
    // The mirror plane x = 0 touches the cube, but its vertices there are doubled and not shared,
    // giving 16 and not 12. The mesh being read is also the one that grows, so the copy must stop
    // at the faces it began with.
    EXPECT_EQ(source.CountVertices(), 16);
    EXPECT_EQ(source.CountEdges(), 24);
    EXPECT_EQ(source.CountFaces(), 12);
    EXPECT_NEAR(SignedVolume(source), 2.0, 1e-12);
    ExpectClosedOutward(source);
}

TEST(CqdTopoMeshCreatorCopies, AFaceAlongASliverOfTwoEdgesIsCopiedAndMirrored) {
    // A triangle with a spike out and back along two edges between the same two vertices: the
    // mirror lists each ring backwards, and the copy keeps every face whichever way it goes.
    struct Case {
        const char* name;
        bool (*copy)(CqdTopoMesh& target, CqdTopoMesh& source);
    };
    const Case cases[] = {
        {"mirrored",
         [](CqdTopoMesh& t, CqdTopoMesh& s) {
             return CqdTopoMeshCreator(t).MirrorMesh(&s, {0, 0, 0}, {1, 0, 0});
         }},
        {"copied", [](CqdTopoMesh& t, CqdTopoMesh& s) { return CqdTopoMeshCreator(t).CopyMeshes(MakeList({&s})); }},
    };
    // Both spike edges join vertices 2 and 3, so the vertices alone cannot tell which one a side
    // of the face uses. Turning the second one tries the other stored direction as well.
    for (bool turned : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (turned ? ", second spike edge turned" : ""));
            CqdTopoMesh source;
            CqdVertex* v[4];
            const double xy[4][2] = {{0, 0}, {2, 0}, {1, 1}, {1, 2}};
            for (int i = 0; i < 4; ++i) source.AddVertex(v[i] = new CqdVertex(xy[i][0], xy[i][1], 0));
            // The ring passes vertex 2 twice: 0, 1, 2, 3, back to 2, then 0. That makes five sides
            // on four vertices.
            CqdCollection<CqdEdge*> loop = MakeList<CqdEdge*>(
                {new CqdEdge(v[0], v[1]), new CqdEdge(v[1], v[2]), new CqdEdge(v[2], v[3]),
                 turned ? new CqdEdge(v[2], v[3]) : new CqdEdge(v[3], v[2]), new CqdEdge(v[2], v[0])});
            for (CqdEdge* e : loop) source.AddEdge(e);
            auto* face = new CqdFace(loop);
            // The face must have accepted this ring before it is worth copying.
            ASSERT_NE(face->GetFirstHalfEdge(), nullptr);
            source.AddFace(face);
            // The fresh mesh comes first because copying into the source adds a face to it. In the
            // other order the source would hold two faces by the second round, and one more than
            // before would be the wrong count. The cast gives both list items one type.
            for (CqdTopoMesh* target : {static_cast<CqdTopoMesh*>(nullptr), &source}) {
                CqdTopoMesh fresh;
                CqdTopoMesh& into = target ? *target : fresh;
                const std::int32_t faces = into.CountFaces();
                ASSERT_TRUE(c.copy(into, source));
                EXPECT_EQ(into.CountFaces(), faces + 1);
                EXPECT_EQ(into.GetFace(faces)->GetSideCount(), 5);
                EXPECT_MESH_CONSISTENT(into);
            }
        }
    }
}

TEST(CqdTopoMeshCreatorCopies, MeshesAreCopiedWithTheirCoordinates) {
    CqdTopoMesh textured;
    CqdTopoMeshCreator(textured).MakeTriangle(new CqdVertex(0, 0, 0), {0, 0, 0}, new CqdVertex(1, 0, 0), {1, 0, 0},
                                              new CqdVertex(0, 1, 0), {0, 1, 0});
    CqdTopoMesh plain;
    MeshBuilder b(plain);
    BuildTriangle(b);
    CqdTopoMesh target;
    // A null entry is passed over, and the meshes on both sides of it are still copied in list
    // order.
    auto list = MakeList<CqdTopoMesh*>({&textured, nullptr, &plain});
    EXPECT_TRUE(CqdTopoMeshCreator(target).CopyMeshes(list));
    EXPECT_EQ(target.CountVertices(), 6);
    ASSERT_EQ(target.CountFaces(), 2);
    // Coordinates stay with their own mesh: three corners for the textured triangle, none for the
    // plain one.
    EXPECT_EQ(target.GetFace(0)->GetCornerUVs().Count(), 3);
    EXPECT_EQ(target.GetFace(1)->GetCornerUVs().Count(), 0);
    EXPECT_MESH_CONSISTENT(target);
}

TEST(CqdTopoMeshCreatorRevolve, ProfilesAreTurnedIntoClosedBands) {
    {
        CqdTopoMesh mesh;
        // Two points turned into four copies give eight vertices and, with the closing sector,
        // four quads.
        auto profile = MakeList<V>(
            {V(1, 0, 0), V(1, 0, 1)});
        ASSERT_TRUE(CqdTopoMeshCreator(mesh).Revolve(profile, {0, 0, 1}, {0, 0, 0}, 4, 0.0));
        EXPECT_EQ(mesh.CountVertices(), 8);
        EXPECT_EQ(mesh.CountFaces(), 4);
        // Vertices are listed copy by copy, so index 2 is the first profile point after one step.
        // A quarter turn takes it from (1, 0, 0) to (0, -1, 0), clockwise seen from +z.
        ExpectNear(mesh.GetVertex(2)->GetPosition(), V(0, -1, 0), 1e-12);
        for (CqdFace* f : mesh.Faces()) {
            V c = f->GetCentroid();
            c.z = 0;
            EXPECT_GT(f->ComputeNormal().Dot(c), 0.0);
            EXPECT_EQ(CornerPositions(f).size(), 4u);
        }
        EXPECT_MESH_CONSISTENT(mesh);
    }
    {
        CqdTopoMesh mesh;
        auto profile = MakeList<V>({V(1, 0, 0),
                                                             V(2, 0, 1),
                                                             V(1, 0, 2)});
        ASSERT_TRUE(CqdTopoMeshCreator(mesh).Revolve(profile, {0, 0, 1}, {0, 0, 0}, 3, 0.0));
        EXPECT_EQ(mesh.CountVertices(), 9);
        // Three sectors with two quads each, one for each step along the profile of three points.
        EXPECT_EQ(mesh.CountFaces(), 6);
        for (CqdFace* f : mesh.Faces()) EXPECT_EQ(CornerPositions(f).size(), 4u);
        EXPECT_MESH_CONSISTENT(mesh);
    }
    {
        // Two copies: the closing sector joins them again and stays one polygon.
        CqdTopoMesh mesh;
        auto profile = MakeList<V>({V(1, 0, 0),
                                                             V(1, 0, 1),
                                                             V(1, 0, 2)});
        ASSERT_TRUE(CqdTopoMeshCreator(mesh).Revolve(profile, {0, 0, 1}, {0, 0, 0}, 2, 0.0));
        // The first sector gives two quads. The closing one gives a single polygon through both
        // copies of the three points, hence the six corners of face 2.
        EXPECT_EQ(mesh.CountFaces(), 3);
        EXPECT_EQ(CornerPositions(mesh.GetFace(2)).size(), 6u);
        EXPECT_MESH_CONSISTENT(mesh);
    }
    CqdTopoMesh mesh;
    auto point = MakeList<V>({V(1, 0, 0)});
    // The three refusals are a profile of one point, a single copy and an axis without length.
    // They can share one mesh because none of them may leave a vertex in it.
    EXPECT_FALSE(CqdTopoMeshCreator(mesh).Revolve(point, {0, 0, 1}, {0, 0, 0}, 4, 0.0));
    auto profile = MakeList<V>(
        {V(1, 0, 0), V(1, 0, 1)});
    EXPECT_FALSE(CqdTopoMeshCreator(mesh).Revolve(profile, {0, 0, 1}, {0, 0, 0}, 1, 0.0));
    EXPECT_FALSE(CqdTopoMeshCreator(mesh).Revolve(profile, {0, 0, 0}, {0, 0, 0}, 4, 0.0));
    EXPECT_EQ(mesh.CountVertices(), 0);
}

TEST(CqdTopoMeshCreatorPrimitives, Grids) {
    struct Case {
        int count;
        int plane;
        V facing;
    };
    // The sign of the count makes no difference, and the plane's number is the axis the grid
    // faces: 0 for x, 1 for y, 2 for z.
    for (const Case& c :
         {Case{2, 2, {0, 0, 1}}, Case{-2, 2, {0, 0, 1}}, Case{2, 1, {0, 1, 0}}, Case{2, 0, {1, 0, 0}}}) {
        SCOPED_TRACE(testing::Message() << c.count << " in plane " << c.plane);
        CqdTopoMesh mesh;
        ASSERT_TRUE(CqdTopoMeshCreator(mesh).MakeGrid(1.0f, c.count, c.plane));
        // Two cells a side need three lines of three vertices, six edges in each direction and
        // four quads.
        EXPECT_EQ(mesh.CountVertices(), 9);
        EXPECT_EQ(mesh.CountEdges(), 12);
        EXPECT_EQ(mesh.CountFaces(), 4);
        ExpectAllFacing(mesh, c.facing);
        for (CqdVertex* v : mesh.Vertices()) {
            // Exact zero: the coordinate across the plane is not computed with rounding.
            EXPECT_EQ(v->GetPosition().Dot(c.facing), 0.0);
            // With cells of size 1 a centred grid ends at corners such as (1, 1), whose sum is 2.
            // A grid starting at the origin would reach (2, 2) and fail.
            EXPECT_LE(std::fabs(v->x) + std::fabs(v->y) + std::fabs(v->z), 2.0);
        }
        EXPECT_MESH_CONSISTENT(mesh);
    }
    CqdTopoMesh empty;
    // A count of 0 is a valid grid with nothing in it and returns true, while an unknown plane is
    // refused.
    EXPECT_TRUE(CqdTopoMeshCreator(empty).MakeGrid(1.0f, 0, 2));
    EXPECT_EQ(empty.CountVertices(), 0);
    EXPECT_FALSE(CqdTopoMeshCreator(empty).MakeGrid(1.0f, 2, 3));
}

TEST(CqdTopoMeshCreatorPrimitives, PlanesAndDiscs) {
    {
        CqdTopoMesh mesh;
        ASSERT_TRUE(CqdTopoMeshCreator(mesh).MakePlane(2.0f, 2, 1));
        EXPECT_EQ(mesh.CountVertices(), 6);
        // Two columns and one row: four edges along the rows and three across them.
        EXPECT_EQ(mesh.CountEdges(), 7);
        EXPECT_EQ(mesh.CountFaces(), 2);
        // Vertices run from the upper left corner to the lower right.
        ExpectNear(mesh.GetVertex(0)->GetPosition(), V(-1, 1, 0));
        ExpectNear(mesh.GetVertex(5)->GetPosition(), V(1, -1, 0));
        ExpectAllFacing(mesh, {0, 0, 1});
        ASSERT_NE(mesh.GetEntryHalfEdge(), nullptr);
        EXPECT_EQ(mesh.GetEntryHalfEdge()->GetVertex(), mesh.GetVertex(0));
        EXPECT_MESH_CONSISTENT(mesh);
        EXPECT_FALSE(CqdTopoMeshCreator(mesh).MakePlane(2.0f, 0, 1));
    }
    // A full turn has as many vertices in a ring as segments; a partial one has one more, since
    // its two ends do not meet. So a half disc of 4 segments and 1 ring has 1 + 5 vertices, 5
    // spokes plus 4 arc edges, and 4 faces. Each further ring adds its arcs, its rungs and one
    // quad for each segment.
    struct Disc {
        float radius;
        float sweep;
        int segments;
        int rings;
        int vertices;
        int edges;
        int faces;
    };
    const Disc discs[] = {
        {1, kTwoPi, 4, 1, 5, 8, 4},
        {1, kPi, 4, 1, 6, 9, 4},
        {2, kTwoPi, 6, 2, 13, 24, 12},
        {2, kPi, 6, 3, 1 + 21, 7 + 6 + 2 * (7 + 6), 6 + 12},
    };
    for (const Disc& d : discs) {
        SCOPED_TRACE(testing::Message() << d.segments << " segments, " << d.rings << " rings, sweep " << d.sweep);
        CqdTopoMesh mesh;
        ASSERT_TRUE(CqdTopoMeshCreator(mesh).MakeDisc(d.radius, d.sweep, d.segments, d.rings));
        EXPECT_EQ(mesh.CountVertices(), d.vertices);
        EXPECT_EQ(mesh.CountEdges(), d.edges);
        EXPECT_EQ(mesh.CountFaces(), d.faces);
        ExpectAllFacing(mesh, {0, 0, 1});
        double outer = 0;
        for (CqdVertex* v : mesh.Vertices()) {
            outer = std::max(outer, std::hypot(v->x, v->y));
            // The sweep runs clockwise from the x axis, so half a turn stays at or below y = 0.
            // The tolerance takes up the rounding of the float angle.
            if (d.sweep == kPi) {
                EXPECT_LE(v->y, 1e-6);
            }
        }
        EXPECT_NEAR(outer, d.radius, 1e-6);
        EXPECT_NE(mesh.GetEntryHalfEdge(), nullptr);
        EXPECT_MESH_CONSISTENT(mesh);
    }
    // Two segments: the bands refuse, so the second ring has no faces.
    CqdTopoMesh two;
    ASSERT_TRUE(CqdTopoMeshCreator(two).MakeDisc(1, kTwoPi, 2, 2));
    EXPECT_EQ(two.CountFaces(), 2);
    EXPECT_MESH_CONSISTENT(two);
    CqdTopoMesh none;
    // Refused are no segments, no rings, and a full turn of one segment, which has no second point
    // to span a triangle to.
    EXPECT_FALSE(CqdTopoMeshCreator(none).MakeDisc(1, kTwoPi, 0, 1));
    EXPECT_FALSE(CqdTopoMeshCreator(none).MakeDisc(1, kTwoPi, 4, 0));
    EXPECT_FALSE(CqdTopoMeshCreator(none).MakeDisc(1, kTwoPi, 1, 1));
    EXPECT_EQ(none.CountVertices(), 0);
}

TEST(CqdTopoMeshCreatorPrimitives, TheSmallestSphereIsAnOctahedron) {
    CqdTopoMesh mesh;
    ASSERT_TRUE(CqdTopoMeshCreator(mesh).MakeSphere(1, kTwoPi, 4, 2));
    // Two poles and one ring of four between them. The first pole is vertex 0, so the ring starts
    // at index 1.
    EXPECT_EQ(mesh.CountVertices(), 6);
    EXPECT_EQ(mesh.CountEdges(), 12);
    EXPECT_EQ(mesh.CountFaces(), 8);
    // The ring runs clockwise seen from +z, in the same direction as a disc's sweep.
    const V equator[4] = {{1, 0, 0}, {0, -1, 0}, {-1, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i) ExpectNear(mesh.GetVertex(1 + i)->GetPosition(), equator[i], 1e-6);
    EXPECT_EQ(mesh.GetEntryHalfEdge(), mesh.GetFace(3)->GetFirstHalfEdge());
    ExpectClosedOutward(mesh);
}

TEST(CqdTopoMeshCreatorPrimitives, SolidsFollowTheirCountFormulas) {
    for (int c : {3, 5, 8}) {
        for (int d : {1, 2, 3}) {
            for (int e : {0, 1, 2, 3}) {
                SCOPED_TRACE(testing::Message() << "c " << c << ", d " << d << ", e " << e);
                // A cap always has its outer ring, so 0 is taken as 1 and both must give the same
                // counts.
                const int rings = e < 1 ? 1 : e;
                {
                    CqdTopoMesh mesh;
                    ASSERT_TRUE(CqdTopoMeshCreator(mesh).MakeCylinder(1, 2, kTwoPi, c, d, e));
                    // The two centres, d + 1 rings on the side, and rings - 1 inner rings on each
                    // of the two caps. For c = 3, d = 1, e = 0 that is 2 + 2 * 3 = 8.
                    EXPECT_EQ(mesh.CountVertices(), 2 + (d + 2 * rings - 1) * c);
                    // Triangles close both caps at their centres, and quads fill the gaps between
                    // neighbouring rings. There is one gap fewer than there are rings: 6 + 1 * 3 =
                    // 9 in the same example.
                    EXPECT_EQ(mesh.CountFaces(), 2 * c + (d + 2 * rings - 2) * c);
                    // The two rims, where side and cap meet.
                    EXPECT_EQ(CountSharpEdges(mesh), 2 * c);
                    ExpectClosedOutward(mesh);
                }
                {
                    CqdTopoMesh mesh;
                    ASSERT_TRUE(CqdTopoMeshCreator(mesh).MakeCone(1, 2, c, d, e));
                    // The apex and the centre of the base stand apart from the rings. For c = 5, d
                    // = 2, e = 3 there are four rings, so 2 + 4 * 5 = 22 vertices and 10 + 3 * 5 =
                    // 25 faces.
                    EXPECT_EQ(mesh.CountVertices(), 2 + (d + rings - 1) * c);
                    EXPECT_EQ(mesh.CountFaces(), 2 * c + (d + rings - 2) * c);
                    EXPECT_EQ(CountSharpEdges(mesh), c);
                    ExpectClosedOutward(mesh);
                }
            }
            // A sphere of one band would have no ring between its poles. Spheres do not depend on
            // e, so they are tested outside that loop.
            if (d < 2) continue;
            SCOPED_TRACE(testing::Message() << "sphere c " << c << ", d " << d);
            CqdTopoMesh mesh;
            ASSERT_TRUE(CqdTopoMeshCreator(mesh).MakeSphere(1, kTwoPi, c, d));
            EXPECT_EQ(mesh.CountVertices(), 2 + (d - 1) * c);
            EXPECT_EQ(mesh.CountFaces(), 2 * c + (d - 2) * c);
            EXPECT_EQ(CountSharpEdges(mesh), 0);
            ExpectClosedOutward(mesh);
        }
    }
}

TEST(CqdTopoMeshCreatorPrimitives, NamedSolids) {
    {
        CqdTopoMesh mesh;
        ASSERT_TRUE(CqdTopoMeshCreator(mesh).MakeCylinder(1, 2, kTwoPi, 8, 1, 1));
        EXPECT_EQ(mesh.CountVertices(), 18);
        EXPECT_EQ(mesh.CountFaces(), 24);
        EXPECT_EQ(CountSharpEdges(mesh), 16);
        for (CqdEdge* e : mesh.Edges()) {
            if (!e->sharp) continue;
            CqdVertex* a = nullptr;
            CqdVertex* b = nullptr;
            e->GetVertices(a, b);
            // The cylinder stands along y and is centred, so a height of 2 puts its rims at y = 1
            // and y = -1. Both ends at one height exclude an edge running down the side.
            EXPECT_NEAR(std::fabs(a->y), 1.0, 1e-6);
            EXPECT_EQ(a->y, b->y);
        }
    }
    {
        CqdTopoMesh mesh;
        ASSERT_TRUE(CqdTopoMeshCreator(mesh).MakeCylinder(1, 2, kTwoPi, 8, 1, 2));
        int innerRing = 0;
        // The second cap ring lies at half the radius, with eight vertices on each of the two
        // caps.
        for (CqdVertex* v : mesh.Vertices()) innerRing += std::fabs(std::hypot(v->x, v->z) - 0.5) < 1e-6 ? 1 : 0;
        EXPECT_EQ(innerRing, 16);
        EXPECT_EQ(mesh.CountFaces(), 24 + 16);
    }
    {
        CqdTopoMesh mesh;
        ASSERT_TRUE(CqdTopoMeshCreator(mesh).MakeCone(1, 2, 6, 1, 1));
        EXPECT_EQ(mesh.CountVertices(), 8);
        EXPECT_EQ(mesh.CountFaces(), 12);
        // The apex comes first, at half the height above the centre.
        ExpectNear(mesh.GetVertex(0)->GetPosition(), V(0, 1, 0));
    }
    {
        // A half sphere on y <= 0, open along its two meridians.
        CqdTopoMesh mesh;
        ASSERT_TRUE(CqdTopoMeshCreator(mesh).MakeSphere(1, kPi, 4, 3));
        // Three bands have two rings between the poles, and a half turn of four segments has five
        // vertices in each.
        EXPECT_EQ(mesh.CountVertices(), 2 + 2 * 5);
        for (CqdVertex* v : mesh.Vertices()) EXPECT_LE(v->y, 1e-6);
        EXPECT_FALSE(IsClosed(mesh));
        EXPECT_MESH_CONSISTENT(mesh);
        // The surface is open, so its volume says nothing about direction. On a sphere about the
        // origin the centroid itself points outward and serves instead.
        for (CqdFace* f : mesh.Faces()) EXPECT_GT(f->ComputeNormal().Dot(f->GetCentroid()), 0.0);
    }
    {
        CqdTopoMesh mesh;
        // Half a turn leaves the cylinder without a wall along its cut, so it must not count as
        // closed.
        ASSERT_TRUE(CqdTopoMeshCreator(mesh).MakeCylinder(1, 2, kPi, 4, 2, 2));
        EXPECT_FALSE(IsClosed(mesh));
        EXPECT_MESH_CONSISTENT(mesh);
    }
    CqdTopoMesh none;
    CqdTopoMeshCreator creator(none);
    // Each call has one count just below its minimum: three segments for a sphere or cylinder, two
    // bands for a sphere, one band for the side of a cylinder or cone.
    EXPECT_FALSE(creator.MakeSphere(1, kTwoPi, 2, 2));
    EXPECT_FALSE(creator.MakeSphere(1, kTwoPi, 4, 1));
    EXPECT_FALSE(creator.MakeCylinder(1, 2, kTwoPi, 2, 1, 1));
    EXPECT_FALSE(creator.MakeCylinder(1, 2, kTwoPi, 4, 0, 1));
    EXPECT_FALSE(creator.MakeCone(1, 2, 4, 0, 1));
    EXPECT_EQ(none.CountVertices(), 0);
}

// Boxes and tables (made by the creator's box code) are closed and outward like the other solids.
TEST(CqdTopoMeshCreatorPrimitives, BoxesAndTablesAreClosedAndOutward) {
    for (int n : {1, 2, 3}) {
        SCOPED_TRACE(n);
        CqdTopoMesh box;
        ASSERT_TRUE(CqdTopoMeshCreator(box).MakeBox(2, n, 1, n + 1));
        // Subdividing must not change the shape: an edge length of 2 gives 8 for any n.
        EXPECT_NEAR(SignedVolume(box), 8.0, 1e-9);
        ExpectClosedOutward(box);
        CqdTopoMesh table;
        ASSERT_TRUE(CqdTopoMeshCreator(table).MakeTable(2, 1, 1, n, n, n));
        // The top (2 x 0.1 x 1) and two panels (0.1 x 0.9 x 1).
        EXPECT_NEAR(SignedVolume(table), 0.2 + 2 * 0.09, 1e-5);
        ExpectClosedOutward(table);
    }
}

}  // namespace
