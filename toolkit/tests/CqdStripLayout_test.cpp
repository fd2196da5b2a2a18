/*
 * Places thumbnails in rows with CqdStripLayout and compares the rectangles with hand-computed
 * ones. Place does not remember earlier thumbnails but gets them as a list, so the helper adds
 * each result before the next call, and a test can fill the list itself to imitate thumbnails
 * moved by hand.
 */
#include "toolkit/CqdStripLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Strip {
    explicit Strip(int size = 128) : layout(size, 14, 16) {}
    CqdRect Add(int w, int h, int client) {
        placed.push_back(layout.Place(w, h, client, placed));
        return placed.back();
    }
    CqdStripLayout layout;
    std::vector<CqdRect> placed;
};

TEST(StripLayout, CellsFillRowsLeftToRightAndWrap) {
    Strip strip;
    EXPECT_EQ(strip.Add(128, 128, 420), CqdRect(14, 14, 142, 142));
    // The second cell starts one gap after the first: 142 + 14 = 156.
    EXPECT_EQ(strip.Add(128, 128, 420), CqdRect(156, 14, 284, 142));
    // 298 + 128 reaches past 420: the next row, 14 + 16 + 14 + 128 lower.
    EXPECT_EQ(strip.Add(128, 128, 420), CqdRect(14, 172, 142, 300));

    Strip wide;
    wide.Add(128, 128, 1000);
    wide.Add(128, 128, 1000);
    EXPECT_EQ(wide.Add(128, 96, 1000), CqdRect(298, 30, 426, 126));  // centred: top + 16
}

TEST(StripLayout, NewThumbnailsGoRightOfTheRightmostNotIntoAGap) {
    Strip strip;
    strip.placed = {CqdRect(14, 14, 142, 142), CqdRect(440, 14, 568, 142)};  // moved by hand
    // 568 + 14 = 582. The gap from 142 to 440 would hold the thumbnail but is passed over.
    EXPECT_EQ(strip.Add(128, 128, 2000).left, 582);
}

TEST(StripLayout, NarrowClientsAndBadSizesDoNotHang) {
    Strip narrow;
    EXPECT_EQ(narrow.Add(128, 128, 100).top, 14);
    // Not even one cell fits into 100, so wrapping would never help and the row simply goes on.
    EXPECT_EQ(narrow.Add(128, 128, 100), CqdRect(156, 14, 284, 142));

    for (int size : {0, -5}) {
        Strip bad(size);
        EXPECT_EQ(bad.layout.GetThumbnailSize(), 1) << size;
        EXPECT_EQ(bad.Add(1, 1, 400).left, 14) << size;
    }
    // A stored position far out does not make the search walk every cell.
    Strip far;
    far.placed = {CqdRect(14, 14, 2000000000, 142)};
    EXPECT_GT(far.Add(128, 128, 0).left, 2000000000 - 200);
}

}  // namespace
