/*
 * Checks CqdRegion as a set of pixels held as rectangles. Plain copies share one area, so moving
 * one moves the other until MakeUnique separates them, whereas Union, Intersect, Subtract and Xor
 * return new regions and leave their operands alone. Results are compared by pixel count, bounding
 * box, single points and equality, which depends on the pixels covered and not on how the region
 * was built.
 */
#include "toolkit/CqdRegion.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The sum is the pixel count only because the rectangles do not overlap. The width is widened to
// 64 bits before multiplying, so a large rectangle cannot overflow int.
int64_t Area(const CqdRegion& region) {
    int64_t area = 0;
    for (const CqdRect& r : region.GetRects()) area += int64_t{r.Width()} * r.Height();
    return area;
}

TEST(Region, CopiesShareTheirAreaUntilMadeUnique) {
    CqdRegion region(CqdRect(0, 0, 10, 10));
    CqdRegion copy = region;
    EXPECT_TRUE(copy == region);
    // Only region is moved, yet the copy's box moves too, because both still refer to the same
    // area.
    region.Offset(5, 0);
    EXPECT_EQ(copy.GetBox(), CqdRect(5, 0, 15, 10));
    // After this the next Offset reaches the copy alone, and region keeps its box.
    copy.MakeUnique();
    copy.Offset(0, 5);
    EXPECT_EQ(region.GetBox(), CqdRect(5, 0, 15, 10));
    EXPECT_EQ(copy.GetBox(), CqdRect(5, 5, 15, 15));

    EXPECT_TRUE(CqdRegion(true).IsUnbounded());
    // Copy takes over the area but not the unbounded state.
    EXPECT_FALSE(CqdRegion(true).Copy().IsUnbounded());
    // Left and top edges belong to the region, right and bottom edges do not: the box ends at 15,
    // so x = 15 is outside.
    EXPECT_TRUE(region.Contains(CqdPoint(5, 0)));
    EXPECT_FALSE(region.Contains(CqdPoint(15, 0)));
    // Assigning a region to itself must not release the shared area before taking it over again.
    region = region;
    EXPECT_EQ(region.GetBox(), CqdRect(5, 0, 15, 10));
}

TEST(Region, RegionsBuiltApartAreEqualWhenTheyCoverTheSamePixels) {
    EXPECT_TRUE(CqdRegion(CqdRect(1, 2, 3, 4)) == CqdRegion(CqdRect(1, 2, 3, 4)));
    // Swapped corners are put in order, so 3,4,1,2 covers the same pixels as 1,2,3,4.
    EXPECT_TRUE(CqdRegion(CqdRect(3, 4, 1, 2)) == CqdRegion(CqdRect(1, 2, 3, 4)));
    EXPECT_FALSE(CqdRegion(CqdRect(1, 2, 3, 4)) == CqdRegion(CqdRect(1, 2, 3, 5)));
    // Two halves side by side, or one above the other, are the whole.
    const CqdRegion whole(CqdRect(0, 0, 10, 10));
    // The two parts meet at x = 4 without a gap or an overlap, and equality must not see the seam.
    EXPECT_TRUE(CqdRegion(CqdRect(0, 0, 4, 10)).Union(CqdRegion(CqdRect(4, 0, 10, 10))) == whole);
    EXPECT_TRUE(CqdRegion(CqdRect(0, 0, 10, 3)).Union(CqdRegion(CqdRect(0, 3, 10, 10))) == whole);
    // Every empty area is the same area; an unknown shape covers nothing.
    EXPECT_TRUE(CqdRegion(CqdRect(5, 5, 5, 9)) == CqdRegion());
    EXPECT_TRUE(CqdRegion(CqdRect(0, 0, 10, 10), 7).IsEmpty());
    EXPECT_EQ(CqdRegion().GetBox(), CqdRect());
}

TEST(Region, SetOperationsCombineThePixelsOfBoth) {
    const CqdRegion a(CqdRect(0, 0, 10, 10));
    const CqdRegion b(CqdRect(5, 5, 15, 15));
    struct Case {
        const char* name;
        CqdRegion result;
        int64_t area;
        CqdRect box;
        // Whether the result contains (2,2), only in a; (7,7), in both; (12,12), only in b; and
        // (12,2), in neither. The last lies inside the union's box, so it tells the union from its
        // bounding rectangle.
        bool in22, in77, in1212, in122;
    } const cases[] = {
        {"union", a.Union(b), 175, CqdRect(0, 0, 15, 15), true, true, true, false},
        {"intersect", a.Intersect(b), 25, CqdRect(5, 5, 10, 10), false, true, false, false},
        {"subtract", a.Subtract(b), 75, CqdRect(0, 0, 10, 10), true, false, false, false},
        {"xor", a.Xor(b), 150, CqdRect(0, 0, 15, 15), true, false, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Area(c.result), c.area) << c.name;
        EXPECT_EQ(c.result.GetBox(), c.box) << c.name;
        EXPECT_EQ(c.result.Contains(CqdPoint(2, 2)), c.in22) << c.name;
        EXPECT_EQ(c.result.Contains(CqdPoint(7, 7)), c.in77) << c.name;
        EXPECT_EQ(c.result.Contains(CqdPoint(12, 12)), c.in1212) << c.name;
        EXPECT_EQ(c.result.Contains(CqdPoint(12, 2)), c.in122) << c.name;
        EXPECT_FALSE(c.result.IsUnbounded()) << c.name;
    }
    EXPECT_TRUE(a.Subtract(b).Union(a.Intersect(b)) == a);
    EXPECT_TRUE(a.Xor(b) == a.Union(b).Subtract(a.Intersect(b)));
    EXPECT_TRUE(a.Xor(a).IsEmpty());
    // The combinations are new regions: the operands keep their areas.
    EXPECT_EQ(Area(a), 100);
    EXPECT_EQ(Area(b), 100);
}

TEST(Region, AnUnboundedRegionCoversNothingInACombination) {
    const CqdRegion rect(CqdRect(2, 3, 8, 9));
    // The unbounded operand counts as empty here, not as the whole plane, so the union is just the
    // rectangle and the intersection is empty.
    const CqdRegion united = CqdRegion(true).Union(rect);
    EXPECT_FALSE(united.IsUnbounded());
    EXPECT_TRUE(united == rect);
    EXPECT_TRUE(CqdRegion(true).Intersect(rect).IsEmpty());
}

TEST(Region, EllipsesAreInscribedAndSymmetric) {
    const CqdRect box(0, 0, 20, 10);
    const CqdRegion ellipse(box, CqdRegion::kEllipse);
    EXPECT_EQ(ellipse.GetBox(), box);
    EXPECT_TRUE(ellipse.Contains(CqdPoint(10, 5)));
    // The ellipse must reach the outermost columns, 0 and 19, near its middle row; otherwise its
    // box would be narrower than the one given.
    EXPECT_TRUE(ellipse.Contains(CqdPoint(0, 5)));
    EXPECT_TRUE(ellipse.Contains(CqdPoint(19, 4)));
    for (const CqdPoint& corner : {CqdPoint(0, 0), CqdPoint(19, 0), CqdPoint(0, 9), CqdPoint(19, 9)})
        EXPECT_FALSE(ellipse.Contains(corner)) << corner.x << "," << corner.y;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            // With exclusive right and bottom edges the last column is 19 and the last row 9, so
            // the mirror images are 19 - x and 9 - y.
            EXPECT_EQ(ellipse.Contains(CqdPoint(x, y)), ellipse.Contains(CqdPoint(19 - x, y))) << x << "," << y;
            EXPECT_EQ(ellipse.Contains(CqdPoint(x, y)), ellipse.Contains(CqdPoint(x, 9 - y))) << x << "," << y;
        }
    // Less than its rectangle, more than the diamond inside it.
    EXPECT_LT(Area(ellipse), 200);
    // The diamond through the middles of the sides covers half the box, 20 * 10 / 2 = 100.
    EXPECT_GT(Area(ellipse), 100);
    EXPECT_TRUE(ellipse.Union(CqdRegion(box)) == CqdRegion(box));
    EXPECT_TRUE(ellipse.Subtract(CqdRegion(box)).IsEmpty());
    // The rectangles of the area never overlap and add up to it.
    const CqdRegion rebuilt = [&] {
        CqdRegion sum;
        for (const CqdRect& r : ellipse.GetRects()) {
            // Tested before r is added, since afterwards r would always meet itself.
            EXPECT_TRUE(sum.Intersect(CqdRegion(r)).IsEmpty());
            sum = sum.Union(CqdRegion(r));
        }
        return sum;
    }();
    EXPECT_TRUE(rebuilt == ellipse);
}

}  // namespace
