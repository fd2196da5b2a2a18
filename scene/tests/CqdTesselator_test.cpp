// Ear clipping of planar polygons.
#include "scene/CqdTesselator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using TesselatorTriangles = std::vector<std::array<std::int32_t, 3>>;

struct Polygon {
    std::vector<CqdVect3<double>> corners;

    void Fill(CqdTesselator& t) const {
        for (const auto& c : corners) t.AddCorner(c);
    }
    // Signed area in the xy plane of a triangle of corner indices.
    double Area(const std::array<std::int32_t, 3>& tri) const {
        const auto& a = corners[tri[0]];
        const auto& b = corners[tri[1]];
        const auto& c = corners[tri[2]];
        return 0.5 * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
    }
};

// A drawer that takes a convex rest whole, as the GL face drawers do.
class PolygonTaker : public CqdTesselator2 {
public:
    bool AddPolygon(const std::int32_t* indices, std::int32_t count) override {
        taken.assign(indices, indices + count);
        return true;
    }
    std::vector<std::int32_t> taken;
};

const Polygon kSquare{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}};
const Polygon kClockwiseSquare{{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}};
const Polygon kLShape{{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}};

TEST(CqdTesselator, SplitsPolygonsIntoTrianglesOfTheirOrientation) {
    const struct {
        const char* name;
        Polygon polygon;
        std::size_t triangles;
        double area;
    } cases[] = {
        {"square", kSquare, 2, 1.0},
        {"clockwise square", kClockwiseSquare, 2, -1.0},
        {"L-shaped hexagon", kLShape, 4, 3.0},
        {"pentagon with a notch", {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 1, 0}, {0, 4, 0}}}, 3, 10.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CqdTesselator2 t;
        c.polygon.Fill(t);
        ASSERT_TRUE(t.Triangulate());
        ASSERT_EQ(t.GetTriangles().size(), c.triangles);
        double sum = 0.0;
        for (const auto& tri : t.GetTriangles()) {
            const double area = c.polygon.Area(tri);
            // Every triangle turns the way the polygon does.
            EXPECT_GT(area * c.area, 0.0);
            sum += area;
        }
        // Triangles that cover no more than the polygon add up to exactly its area.
        EXPECT_NEAR(sum, c.area, 1e-12);
    }
}

TEST(CqdTesselator, ConvexRestIsOfferedWhole) {
    PolygonTaker taker;
    kSquare.Fill(taker);
    ASSERT_TRUE(taker.Triangulate());
    EXPECT_EQ(taker.taken, (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_TRUE(taker.GetTriangles().empty());
    // The L is offered once its reflex corner is clipped away.
    PolygonTaker lTaker;
    kLShape.Fill(lTaker);
    ASSERT_TRUE(lTaker.Triangulate());
    EXPECT_FALSE(lTaker.taken.empty());
    EXPECT_EQ(lTaker.taken.size() + lTaker.GetTriangles().size(), 6u);
}

TEST(CqdTesselator, FailsWithoutArea) {
    const struct {
        const char* name;
        Polygon polygon;
    } cases[] = {
        {"two corners", {{{0, 0, 0}, {1, 0, 0}}}},
        {"four collinear corners", {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}}},
        {"four equal corners", {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CqdTesselator2 t;
        c.polygon.Fill(t);
        EXPECT_FALSE(t.Triangulate());
        EXPECT_TRUE(t.GetTriangles().empty());
    }
    // A triangle is handed over as it is, area or not.
    CqdTesselator2 t;
    Polygon{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}.Fill(t);
    ASSERT_TRUE(t.Triangulate());
    EXPECT_EQ(t.GetTriangles(), (TesselatorTriangles{{0, 1, 2}}));
}

TEST(CqdTesselator, EarOrder) {
    const struct {
        const char* name;
        Polygon polygon;
        std::array<std::int32_t, 3> first;
    } cases[] = {
        // Corner 2 (45 degrees) is the sharpest.
        {"sharpest ear first", {{{0, 0, 0}, {4, 0, 0}, {5, 1, 0}, {0, 1, 0}}}, {1, 2, 3}},
        // Corner 1 (45 degrees) is sharper than corner 2 (46), but its ear holds nearly the
        // whole polygon and waits.
        {"a large ear last", {{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {-0.1, 5, 0}}}, {1, 2, 3}},
        // Corners 1 and 2 are equal; the first found wins, and the degenerate corner goes before
        // any ear, as a triangle without area.
        {"a repeated corner first", {{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CqdTesselator2 t;
        c.polygon.Fill(t);
        ASSERT_TRUE(t.Triangulate());
        ASSERT_FALSE(t.GetTriangles().empty());
        EXPECT_EQ(t.GetTriangles().front(), c.first);
    }
}

TEST(CqdTesselator, PlanesOfAnyOrientationAndReuse) {
    // The L standing in the xz plane and tilted: still four triangles of the same area.
    CqdTesselator2 t;
    for (const auto& p : kLShape.corners) t.AddCorner(CqdVect3<double>{p.x, 0.5 * p.y, p.y});
    ASSERT_TRUE(t.Triangulate());
    EXPECT_EQ(t.GetTriangles().size(), 4u);
    t.Reset();
    EXPECT_EQ(t.GetCornerCount(), 0);
    EXPECT_TRUE(t.GetTriangles().empty());
    kSquare.Fill(t);
    ASSERT_TRUE(t.Triangulate());
    EXPECT_EQ(t.GetTriangles().size(), 2u);
}

}  // namespace
