/*
 * Pins down the integer geometry types: how a packed position is split, that edges belong to a
 * rectangle, and what intersecting, normalising and testing for emptiness give in border cases.
 */
#include "core/CqdRect.h"

#include <gtest/gtest.h>

#include "core/CqdPoint.h"
#include "core/CqdSize.h"

namespace {

TEST(CqdPoint, PackedMessagePositionIsSignedPerHalf) {
    struct Case {
        const char* name;
        uint32_t packed;
        int32_t x, y;
    };
    // The low 16 bits are x and the high 16 bits are y, each sign-extended: 0xFFFE becomes -2, not
    // 65534.
    const Case cases[] = {
        {"low 3, high 0xFFFE", 0xFFFE0003u, 3, -2},
        {"both -1", 0xFFFFFFFFu, -1, -1},
        {"largest positive halves", 0x7FFF7FFFu, 32767, 32767},
        {"most negative x", 0x00058000u, -32768, 5},
    };
    for (const Case& c : cases) {
        const CqdPoint p(c.packed);
        EXPECT_EQ(p, CqdPoint(c.x, c.y)) << c.name;
    }
    EXPECT_EQ(CqdPoint(1, 2) + CqdPoint(10, 20), CqdPoint(11, 22));
    EXPECT_EQ(CqdPoint(1, 2) - CqdPoint(10, 20), CqdPoint(-9, -18));
    EXPECT_EQ(CqdSize(), CqdSize(0, 0));
}

TEST(CqdRect, EdgesCountAsInside) {
    const CqdRect r(0, 0, 10, 20);
    struct Case {
        CqdPoint p;
        bool inside;
    };
    const Case cases[] = {
        {{10, 20}, true}, {{0, 0}, true}, {{11, 20}, false}, {{10, 21}, false}, {{-1, 5}, false}, {{5, -1}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(r.PtInRect(c.p), c.inside) << c.p.x << "," << c.p.y;
}

TEST(CqdRect, IntersectKeepsTouchingEdgesAndResetsDisjoint) {
    struct Case {
        const char* name;
        CqdRect a, b, expected;
    };
    // The result takes the larger left and top and the smaller right and bottom: the overlap row
    // gives 5, 0, 10, 7. Touching edges leave a zero-width rectangle in place, while disjoint ones
    // give all zeros.
    const Case cases[] = {
        {"touching edge", {0, 0, 10, 10}, {10, 0, 20, 10}, {10, 0, 10, 10}},
        {"disjoint", {0, 0, 10, 10}, {11, 0, 20, 10}, {0, 0, 0, 0}},
        {"overlap", {0, 0, 10, 10}, {5, -5, 20, 7}, {5, 0, 10, 7}},
        {"disjoint vertically", {0, 0, 10, 10}, {0, 11, 10, 20}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a.Intersect(c.b), c.expected) << c.name;
}

TEST(CqdRect, EmptinessAndNormalisation) {
    // Zero width alone does not make a rectangle empty; here the height is still 5.
    EXPECT_FALSE(CqdRect(0, 0, 0, 5).IsEmpty());
    EXPECT_TRUE(CqdRect(3, 3, 3, 3).IsEmpty());
    CqdRect r(10, 10, 0, 0);
    r.NormalizeRect();
    EXPECT_EQ(r, CqdRect(0, 0, 10, 10));
    EXPECT_EQ(r.Width(), 10);
    r.SetRect(1, 2, 4, 8);
    EXPECT_EQ(r.Height(), 6);
}

}  // namespace
