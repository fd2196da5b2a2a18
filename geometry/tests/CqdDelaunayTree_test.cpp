#include "geometry/CqdDelaunayTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// True when p lies strictly inside the circumcircle of the triangle, beyond a relative margin.
bool StrictlyInsideCircumcircle(const CqdDelaunayNode& t, const CqdTriangulationPoint& p) {
    const CqdTriangulationPoint c = t.Circumcentre();
    const double r2 = std::pow(t.vertices[0]->x - c.x, 2) + std::pow(t.vertices[0]->y - c.y, 2);
    const double d2 = std::pow(p.x - c.x, 2) + std::pow(p.y - c.y, 2);
    return d2 < r2 * (1 - 1e-9);
}

bool GeometricallyInside(const CqdDelaunayNode& t, const CqdTriangulationPoint& p) {
    auto cross = [&](int a, int b) {
        const auto& A = *t.vertices[a];
        const auto& B = *t.vertices[b];
        return (B.x - A.x) * (p.y - A.y) - (B.y - A.y) * (p.x - A.x);
    };
    const double c0 = cross(0, 1), c1 = cross(1, 2), c2 = cross(2, 0);
    return (c0 >= -1e-9 && c1 >= -1e-9 && c2 >= -1e-9) || (c0 <= 1e-9 && c1 <= 1e-9 && c2 <= 1e-9);
}

TEST(CqdDelaunayTree, EmptyTreeConflictsAtTheRoot) {
    CqdDelaunayTree tree;
    EXPECT_EQ(tree.FindConflict({123.0, -45.0, 0}), tree.GetRoot());
    EXPECT_EQ(tree.GetRoot()->InfiniteCount(), 3);
}

TEST(CqdDelaunayTree, FirstPointMakesThreeInfiniteTriangles) {
    CqdDelaunayTree tree;
    tree.Insert(10, 20, 7);
    EXPECT_TRUE(tree.GetRoot()->IsDead());
    ASSERT_EQ(tree.GetRoot()->sons.size(), 3u);
    for (const CqdDelaunayNode* s : tree.GetRoot()->sons) {
        EXPECT_FALSE(s->IsDead());
        EXPECT_EQ(s->InfiniteCount(), 2);
        EXPECT_EQ(s->vertices[0]->index, 7);
    }
}

TEST(CqdDelaunayTree, DuplicatePointIsReleasedAndChangesNothing) {
    CqdDelaunayTree tree;
    tree.Insert(0, 0, 1);
    tree.Insert(100, 0, 2);
    tree.Insert(0, 100, 3);
    const size_t before = tree.GetLiveTriangles().size();
    tree.Insert(100, 0, 9);
    EXPECT_EQ(tree.GetPointCount(), 3u);
    EXPECT_EQ(tree.GetLiveTriangles().size(), before);
}

// Random insertions keep every live triangle's circumcircle empty and the live triangles
// tile the convex hull, so random probes inside it are located.
TEST(CqdDelaunayTree, RandomInsertionsStayDelaunayAndLocateProbes) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> coord(0.0, 1000.0);
    CqdDelaunayTree tree;
    // A square frame first, so that every probe inside it lies in the hull.
    tree.Insert(0, 0, 1);
    tree.Insert(1000, 0, 2);
    tree.Insert(1000, 1000, 3);
    tree.Insert(0, 1000, 4);
    for (int i = 0; i < 1000; ++i) tree.Insert(coord(rng), coord(rng), 5 + i);
    ASSERT_EQ(tree.GetPointCount(), 1004u);

    const auto live = tree.GetLiveTriangles();
    // Euler: a triangulation of n points with h on the hull has 2n - 2 - h triangles.
    EXPECT_EQ(live.size(), 2u * 1004 - 2 - 4);
    for (const CqdDelaunayNode* t : live)
        for (const auto& p : tree.GetPoints()) ASSERT_FALSE(StrictlyInsideCircumcircle(*t, *p));

    for (int i = 0; i < 2000; ++i) {
        const CqdTriangulationPoint probe{coord(rng), coord(rng), 0};
        const CqdDelaunayNode* t = tree.Locate(probe);
        ASSERT_NE(t, nullptr) << probe.x << " " << probe.y;
        EXPECT_TRUE(t->IsFinite());
        EXPECT_TRUE(GeometricallyInside(*t, probe)) << probe.x << " " << probe.y;
    }
}

// Points on a grid, inserted row by row, are cocircular in fours and collinear along every
// row: the triangulation must stay a proper one (no flat triangles) and locate probes.
TEST(CqdDelaunayTree, SortedGridInsertion) {
    CqdDelaunayTree tree;
    int index = 1;
    for (int y = 0; y <= 1000; y += 50)
        for (int x = 0; x <= 1000; x += 50) tree.Insert(x, y, index++);
    ASSERT_EQ(tree.GetPointCount(), 441u);
    // 441 points, 80 of them on the hull: 2n - 2 - h triangles, all of them proper.
    const auto live = tree.GetLiveTriangles();
    EXPECT_EQ(live.size(), 800u);
    for (const CqdDelaunayNode* t : live) {
        const auto &a = *t->vertices[0], &b = *t->vertices[1], &c = *t->vertices[2];
        EXPECT_NE((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0.0);
    }
    const CqdDelaunayNode* t = tree.Locate({234.5, 987.25, 0});
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(GeometricallyInside(*t, {234.5, 987.25, 0}));
}

TEST(CqdDelaunayTree, ProbesOnVerticesAndEdges) {
    CqdDelaunayTree tree;
    tree.Insert(0, 0, 1);
    tree.Insert(100, 0, 2);
    tree.Insert(0, 100, 3);
    tree.Insert(100, 100, 4);
    // Exactly on a vertex: no triangle contains it.
    EXPECT_EQ(tree.Locate({100, 0, 0}), nullptr);
    // Within 2^-21 of the shared diagonal: found, and both triangles contain it.
    const CqdTriangulationPoint nearEdge{50, 50 + 1e-9, 0};
    const CqdDelaunayNode* t = tree.Locate(nearEdge);
    ASSERT_NE(t, nullptr);
    int containing = 0;
    for (const CqdDelaunayNode* n : tree.GetLiveTriangles()) containing += n->Contains(nearEdge) ? 1 : 0;
    EXPECT_EQ(containing, 2);
}

TEST(PointSideOfEdge, Cases) {
    const CqdTriangulationPoint a{0, 0, 0}, b{10, 0, 0};
    struct Case {
        const char* name;
        CqdTriangulationPoint p, a, b;
        int expected;
    } cases[] = {
        {"degenerate edge", {5, 5, 0}, a, a, 0},
        {"on start", a, a, b, 2},
        {"on end", b, a, b, 3},
        {"above the edge (smaller y)", {5, -1, 0}, a, b, 1},
        {"below the edge (larger y)", {5, 1, 0}, a, b, -1},
        {"within tolerance", {5, 4e-8, 0}, a, b, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PointSideOfEdge(c.p, c.a, c.b), c.expected) << c.name;
}

TEST(CqdDelaunayTree, LocateNearReportsPointsItCannotReach) {
    CqdDelaunayTree tree;
    tree.Insert(0, 0, 1);
    tree.Insert(100, 0, 2);
    tree.Insert(0, 100, 3);
    testing::internal::CaptureStderr();
    EXPECT_EQ(tree.LocateNear({5000, -7000, 0}), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Out of triangulation : 5000 -7000\n");
    EXPECT_NE(tree.LocateNear({20, 20, 0}), nullptr);
}

}  // namespace
