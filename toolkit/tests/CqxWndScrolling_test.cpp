/*
 * Checks the scrolling window and the scroll model, which both keep a position between 0 and the
 * content size minus the client size. The window tests use a subclass that supplies the client
 * size and counts redraws; the model has no window and is given the client size with each call
 * that needs it. Axis 0 is horizontal and axis 1 vertical in both.
 */
#include "toolkit/CqxWndScrolling.h"

#include <gtest/gtest.h>

#include "toolkit/CqxScrollModel.h"

namespace {

class Scroller : public CqxWndScrolling {
public:
    // The tests change this size directly to play a resize. The base class learns of it through
    // GetScrollClientSize.
    CqdSize client{300, 200};
    int redraws = 0;

protected:
    CqdSize GetScrollClientSize() const override { return client; }
    void RedrawScrolled() override { ++redraws; }
};

TEST(WndScrolling, OriginStaysWithinExtentMinusClient) {
    Scroller s;
    s.SetScrollExtent(1000, 800);
    // The limits are 1000 - 300 = 700 and 800 - 200 = 600, so 900 is cut to 700 and -5 is raised
    // to 0.
    s.SetScrollOrigin({900, -5});
    EXPECT_EQ(s.GetScrollOrigin(), CqdPoint(700, 0));
    EXPECT_EQ(s.redraws, 1) << "x is set without a redraw, y with one";

    // The content is now smaller than the client. The difference would be negative, so the limit
    // is 0 on both axes.
    s.SetScrollExtent(200, 100);
    EXPECT_EQ(s.GetScrollOrigin(), CqdPoint(0, 0)) << "a smaller extent clamps the origin again";
    EXPECT_EQ(s.redraws, 1);
}

TEST(WndScrolling, ClientResizeClampsAgain) {
    Scroller s;
    s.SetScrollExtent(1000, 800);
    s.SetScrollOrigin({700, 600});
    s.client = CqdSize(500, 500);
    // A new client size moves nothing until the origin is clamped again, here to 1000 - 500 = 500
    // and 800 - 500 = 300.
    s.ClampScrollOrigin(false);
    EXPECT_EQ(s.GetScrollOrigin(), CqdPoint(500, 300));
}

TEST(WndScrolling, PositionReturnsTheDistanceScrolled) {
    Scroller s;
    s.SetScrollExtent(1000, 800);
    // The result is the old position minus the new one after clamping. The jump to 5000 stops at
    // 600 and returns -600.
    EXPECT_EQ(s.SetScrollPosition(0, 250, false), -250);
    EXPECT_EQ(s.SetScrollPosition(0, 100, false), 150) << "positive when scrolling back";
    EXPECT_EQ(s.SetScrollPosition(1, 5000, true), -600);
    EXPECT_EQ(s.redraws, 1);
    EXPECT_EQ(s.GetScrollLimit(0), 700);
    EXPECT_EQ(s.GetScrollLimit(1), 600);
    EXPECT_EQ(s.GetScrollLimit(2), 0);
    // There is no axis 2: its limit is 0 and a request to scroll it moves nothing.
    EXPECT_EQ(s.SetScrollPosition(2, 10, true), 0);
}

TEST(WndScrolling, ScrollByAndScrollTo) {
    Scroller s;
    s.SetScrollExtent(1000, 800);
    s.ScrollByDelta({100, 50});
    // The horizontal part gives 100 - 30 = 70. The vertical part would reach 750 and stops at the
    // limit of 600.
    s.ScrollByDelta({-30, 700});
    EXPECT_EQ(s.GetScrollOrigin(), CqdPoint(70, 600));
    s.redraws = 0;
    s.ScrollToOrigin({10, 20});
    EXPECT_EQ(s.GetScrollOrigin(), CqdPoint(10, 20));
    EXPECT_EQ(s.redraws, 2) << "the origin's redraw and the whole window's";
}

TEST(ScrollModel, PageIsATenthOfTheTotalAndLineATenthOfThePage) {
    CqxScrollModel m;
    m.SetTotalSize({1234, 567});
    // Both divisions drop the remainder: 1234 gives a page of 123 and a line of 12.
    EXPECT_EQ(m.GetPageSize(), CqdSize(123, 56));
    EXPECT_EQ(m.GetLineSize(), CqdSize(12, 5));
}

TEST(ScrollModel, BarsExistOnlyWhereTheContentIsLarger) {
    CqxScrollModel m;
    const CqdSize client(300, 200);
    // A height equal to the client's needs no bar, as nothing is hidden.
    m.SetTotalSize({1000, 200});
    EXPECT_TRUE(m.HasBar(0, client));
    EXPECT_FALSE(m.HasBar(1, client));
    m.SetPosition({50, 10}, client);
    m.ScrollBy({20, 30}, client);
    EXPECT_EQ(m.GetPosition(), CqdPoint(70, 0)) << "no vertical bar: the y part is ignored";
    EXPECT_EQ(m.SetPosition({5000, 5000}, client), CqdPoint(700, 0));
}

TEST(ScrollModel, BarActionsMoveByLinesAndPages) {
    CqxScrollModel m;
    const CqdSize client(300, 200);
    m.SetTotalSize({3000, 2000});
    struct Case {
        CqxScrollModel::Action action;
        int track;
        int y;
    } cases[] = {
        {CqxScrollModel::Action::LineDown, 0, 20}, {CqxScrollModel::Action::PageDown, 0, 220},
        {CqxScrollModel::Action::LineUp, 0, 200},  {CqxScrollModel::Action::Track, 1234, 1234},
        {CqxScrollModel::Action::Bottom, 0, 1800}, {CqxScrollModel::Action::PageDown, 0, 1800},
        {CqxScrollModel::Action::Top, 0, 0},       {CqxScrollModel::Action::PageUp, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(m.Scroll(1, c.action, c.track, client).y, c.y) << static_cast<int>(c.action);
}

TEST(ScrollModel, TinyContentStillScrollsByOnePixelALine) {
    CqxScrollModel m;
    const CqdSize client(10, 10);
    m.SetTotalSize({50, 50});
    // A page of 5 makes a line of 5 / 10 = 0. Scrolling then uses one pixel, as the line action
    // would otherwise do nothing.
    EXPECT_EQ(m.GetLineSize(), CqdSize(0, 0));
    EXPECT_EQ(m.Scroll(0, CqxScrollModel::Action::LineDown, 0, client).x, 1);
}

}  // namespace
