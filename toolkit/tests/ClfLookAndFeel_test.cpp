/*
 * Checks the look-and-feel classes by letting them paint on a recording surface, which notes its
 * drawing calls as text, and comparing those notes, the returned regions and the moved origin with
 * worked values. Tests that depend on colours or metrics install NumberedSettings first, so that
 * an expected value names one system colour or metric; the others run on whatever settings stand,
 * normally the classic ones. Tests that draw bitmaps keep an application object alive, because the
 * pictures are found by id in its resources. The handler tests cover how a look is made, replaced
 * and deleted.
 */
#include "toolkit/ClfLookAndFeel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/ClfCommonMacLAF.h"
#include "toolkit/ClfLookAndFeelHandler.h"
#include "toolkit/ClfQuandorLAF.h"
#include "toolkit/ClfWindowsLAF.h"
#include "toolkit/CqdBitmap.h"
#include "toolkit/CtkSystemSettings.h"
#include "toolkit/tests/RecordingDraw.h"
#include "toolkit/tests/TestApplication.h"

namespace {

using Calls = std::vector<std::string>;

// System colours that tell every system colour apart: red is the colour's number.
class NumberedSettings : public CtkSystemSettings {
public:
    // Installs itself for its own lifetime and gives the previous settings back at the end.
    // Objects of this class must therefore end in the reverse order of their making, as locals do;
    // otherwise a pointer to a dead object would be put back.
    NumberedSettings() : m_previous(SetCurrent(this)) {}
    ~NumberedSettings() override { SetCurrent(m_previous); }
    // The 1 added keeps Window, whose enumerator is 0, apart from black, which an index without a
    // system colour gives. Window is red 1, ButtonShadow red 6, Light3D red 12.
    CqdColor GetColor(CtkSystemColor color) override { return CqdColor(static_cast<uint8_t>(color) + 1, 0, 0); }
    // Values run from 100 to 106, away from both the classic sizes of 15 and 16 and the -1 of an
    // unknown metric.
    int GetMetric(CtkSystemMetric metric) override { return 100 + static_cast<int>(metric); }

private:
    CtkSystemSettings* m_previous;
};

// Must stay in step with NumberedSettings::GetColor, as it gives the red part expected from there.
int Number(CtkSystemColor color) { return static_cast<int>(color) + 1; }

TEST(LookAndFeelHandler, SelectsWindowsFirstAndKeepsTheCurrentType) {
    // Making a handler is enough to have a look: the checks that follow find the Windows one
    // without any selection.
    ClfLookAndFeelHandler handler;
    EXPECT_EQ(ClfLookAndFeelHandler::GetLookAndFeelType(), kWindowsLAF);
    ClfLookAndFeel* windows = ClfLookAndFeelHandler::GetLookAndFeel();
    ASSERT_NE(dynamic_cast<ClfWindowsLAF*>(windows), nullptr);

    // Selecting the type that is already current reports false and keeps the same object, so
    // pointers to the look stay good.
    EXPECT_FALSE(ClfLookAndFeelHandler::SelectLookAndFeel(kWindowsLAF));
    EXPECT_EQ(ClfLookAndFeelHandler::GetLookAndFeel(), windows);

    // The order matters: each type differs from the one selected before it, starting from Windows,
    // so every selection reports a change. Windows stands last so that the Classic Mac selection
    // after the loop is a change too.
    struct Case {
        int type;
        bool native;
    } cases[] = {{kClassicMacLAF, false}, {kMacOSXLAF, false}, {kQuandorLAF, true}, {kWindowsLAF, true}};
    for (const Case& c : cases) {
        EXPECT_TRUE(ClfLookAndFeelHandler::SelectLookAndFeel(c.type)) << c.type;
        ASSERT_NE(ClfLookAndFeelHandler::GetLookAndFeel(), nullptr);
        EXPECT_EQ(ClfLookAndFeelHandler::GetLookAndFeel()->IsNativeLook(), c.native) << c.type;
    }
    EXPECT_NE(dynamic_cast<ClfClassicMacLAF*>([] {
                  ClfLookAndFeelHandler::SelectLookAndFeel(kClassicMacLAF);
                  return ClfLookAndFeelHandler::GetLookAndFeel();
              }()),
              nullptr);

    // No look belongs to type 4. The call reports false, yet the type is recorded and the old look
    // is gone, so a caller has to be ready for a null look after a failed selection.
    EXPECT_FALSE(ClfLookAndFeelHandler::SelectLookAndFeel(4));
    EXPECT_EQ(ClfLookAndFeelHandler::GetLookAndFeelType(), 4);
    EXPECT_EQ(ClfLookAndFeelHandler::GetLookAndFeel(), nullptr);
    // With none current, even the recorded type is made again.
    EXPECT_TRUE(ClfLookAndFeelHandler::SelectLookAndFeel(kWindowsLAF));
}

// The look is shared by all living handlers. The inner application object ends first and must
// leave the look in place; only the end of the outer one clears it. A handler kept alive elsewhere
// would make the last check fail.
TEST(LookAndFeelHandler, TheApplicationObjectMakesTheWindowsLookAndTheLastHandlerDeletesIt) {
    {
        apptest::Application application;
        ASSERT_NE(dynamic_cast<ClfWindowsLAF*>(ClfLookAndFeelHandler::GetLookAndFeel()), nullptr);
        {
            // A second application object finds the look current and leaves it to the first.
            apptest::Application second;
            EXPECT_EQ(ClfLookAndFeelHandler::GetLookAndFeelType(), kWindowsLAF);
        }
        EXPECT_NE(ClfLookAndFeelHandler::GetLookAndFeel(), nullptr);
    }
    EXPECT_EQ(ClfLookAndFeelHandler::GetLookAndFeel(), nullptr);
}

// Several indices share one system colour: 7 and 15 both give ButtonShadow, here red 6. Indices
// without a system colour (5, 6, 18 and -1) give black, which no numbered colour equals.
TEST(LookAndFeel, ColourIndicesFollowTheSystemColours) {
    NumberedSettings settings;
    struct Case {
        int index;
        int red;
    } cases[] = {
        {0, Number(CtkSystemColor::Window)},
        {1, Number(CtkSystemColor::WindowFrame)},
        {2, Number(CtkSystemColor::WindowText)},
        {3, Number(CtkSystemColor::Highlight)},
        {4, Number(CtkSystemColor::HighlightText)},
        {7, Number(CtkSystemColor::ButtonShadow)},
        {15, Number(CtkSystemColor::ButtonShadow)},
        {8, Number(CtkSystemColor::DarkShadow3D)},
        {16, Number(CtkSystemColor::DarkShadow3D)},
        {9, Number(CtkSystemColor::ButtonHighlight)},
        {14, Number(CtkSystemColor::ButtonHighlight)},
        {17, Number(CtkSystemColor::ButtonHighlight)},
        {10, Number(CtkSystemColor::ButtonFace)},
        {11, Number(CtkSystemColor::ButtonText)},
        {12, Number(CtkSystemColor::GrayText)},
        {13, Number(CtkSystemColor::Light3D)},
        {5, 0},
        {6, 0},
        {18, 0},
        {-1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ClfLookAndFeel::GetColor(c.index), CqdColor(c.red, 0, 0)) << c.index;
    EXPECT_EQ(ClfLookAndFeel::GetColor(7), ClfLookAndFeel::GetColor(15));
}

// As with the colours, several indices lead to one metric: 0, 1, 2 and 4 all give HScrollHeight,
// here 100. Outside 0 to 11 the value is -1, and HasMetric must agree with that.
TEST(LookAndFeel, MetricIndicesFollowTheSystemMetrics) {
    NumberedSettings settings;
    auto metric = [](CtkSystemMetric m) { return 100 + static_cast<int>(m); };
    struct Case {
        int index;
        int value;
    } cases[] = {
        {0, metric(CtkSystemMetric::HScrollHeight)},
        {1, metric(CtkSystemMetric::HScrollHeight)},
        {2, metric(CtkSystemMetric::HScrollHeight)},
        {4, metric(CtkSystemMetric::HScrollHeight)},
        {3, metric(CtkSystemMetric::VScrollWidth)},
        {7, metric(CtkSystemMetric::VScrollWidth)},
        {5, metric(CtkSystemMetric::HThumbWidth)},
        {6, metric(CtkSystemMetric::VThumbHeight)},
        {8, metric(CtkSystemMetric::VThumbHeight)},
        {9, metric(CtkSystemMetric::SmallCaptionHeight)},
        {10, metric(CtkSystemMetric::ScreenWidth)},
        {11, metric(CtkSystemMetric::ScreenHeight)},
        {12, -1},
        {-1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClfLookAndFeel::GetMetric(c.index), c.value) << c.index;
        EXPECT_EQ(ClfLookAndFeel::HasMetric(c.index), c.value != -1) << c.index;
    }
}

TEST(LookAndFeel, LighterAndDarkerGoHalfWay) {
    // Each channel goes half way to 255 and is cut to a whole number: (0 + 255) / 2 = 127, (100 +
    // 255) / 2 = 177, and 255 stays.
    EXPECT_EQ(ClfLookAndFeel::Lighter(CqdColor(0, 100, 255)), CqdColor(127, 177, 255));
    // Here the way is towards 0: 101 / 2 = 50 and 255 / 2 = 127.
    EXPECT_EQ(ClfLookAndFeel::Darker(CqdColor(0, 101, 255)), CqdColor(0, 50, 127));
}

TEST(LookAndFeel, ExpanderBoxIsCentredAndReportedOnTheSurface) {
    NumberedSettings settings;
    ClfWindowsLAF look;
    const std::string shadow = recording::Hex(ClfLookAndFeel::GetColor(7));
    const std::string window = recording::Hex(ClfLookAndFeel::GetColor(0));
    const std::string dark = recording::Hex(ClfLookAndFeel::GetColor(8));

    recording::Draw draw;
    // The box is 9 pixels wide, so in 20 pixels it starts at 5 and ends at 14, the odd pixel left
    // over going to the right and bottom. An open expander has just the horizontal stroke of the
    // minus, two pixels in from the box on both sides.
    const CqdRegion region = look.DrawExpander(draw, 0, 0, 20, 20, false);
    EXPECT_EQ(draw.calls, (Calls{"rect (5,5,14,14) " + shadow + " on " + window, "line (7,9)-(12,9) " + dark}));
    EXPECT_EQ(region.GetBox(), CqdRect(5, 5, 14, 14));

    recording::Draw shifted;
    // With the origin at (100,50) both the recorded lines and the region are in surface
    // coordinates: 5 becomes 105 and 55. Collapsed adds the upright stroke that makes the minus a
    // plus.
    shifted.SetOrigin(100, 50);
    const CqdRegion collapsed = look.DrawExpander(shifted, 0, 0, 20, 20, true);
    EXPECT_EQ(shifted.Calls("line"), (Calls{"line (107,59)-(112,59) " + dark, "line (109,57)-(109,62) " + dark}));
    EXPECT_EQ(collapsed.GetBox(), CqdRect(105, 55, 114, 64));

    // A rectangle smaller than the box: the box overhangs it evenly.
    recording::Draw small;
    // The start is rounded down also when it lies outside: (10 + 14 - 9) / 2 = 7, three pixels
    // over at the left and two at the right. Writing it as 10 + (4 - 9) / 2 would truncate towards
    // zero and give 8.
    EXPECT_EQ(look.DrawExpander(small, 10, 10, 4, 4, false).GetBox(), CqdRect(7, 7, 16, 16));
}

TEST(LookAndFeel, LabelsDrawFromTheOriginAndMoveItOn) {
    NumberedSettings settings;
    ClfWindowsLAF look;
    const std::string highlight = recording::Hex(ClfLookAndFeel::GetColor(3));
    const std::string highlightText = recording::Hex(ClfLookAndFeel::GetColor(4));
    const std::string frame = recording::Hex(ClfLookAndFeel::GetColor(1));

    // Labels in a row are drawn one after the other without passing a position: each starts at the
    // origin and moves it on by its width. At 7 pixels a character with 3 on either side, "abc"
    // takes 27, so "42" starts at 27 + 3 = 30 and adds 14 + 6 = 20.
    recording::Draw plain;
    look.DrawLabel(plain, CqdString("abc"), kLafEnabled | kLafVisible, 16);
    look.DrawIntLabel(plain, 42, kLafEnabled | kLafVisible, 16);
    EXPECT_EQ(plain.calls, (Calls{"text 'abc' at (3,1) left/top", "text '42' at (30,1) left/top"}));
    int x = 0;
    int y = 0;
    plain.GetOrigin(x, y);
    EXPECT_EQ(x, 27 + 20);

    // The order of the calls is part of the check: the text colour is set first, the background is
    // filled before the text that stands on it, and the last call sets the text colour to the
    // frame colour. The fill is 2 * 7 + 6 = 20 wide.
    recording::Draw highlighted;
    look.DrawLabel(highlighted, CqdString("ab"), kLafEnabled | kLafHighlighted, 16);
    const Calls calls = highlighted.calls;
    // Stops the test here when too little was drawn, since front, back and index 1 are read next.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls.front(), "text colour " + highlightText);
    EXPECT_EQ(calls[1], "solid (0,0,20,16) " + highlight);
    EXPECT_EQ(highlighted.Calls("text '"), (Calls{"text 'ab' at (3,1) left/top"}));
    EXPECT_EQ(calls.back(), "text colour " + frame);
    // The focus rectangle is made of single-pixel fills, so its corner pixel is enough to show
    // that it was drawn.
    EXPECT_FALSE(highlighted.Calls("solid (0,0,1,1)").empty()) << "focus rectangle";

    // Without kLafEnabled the label turns italic for its text alone; the closing "font" call puts
    // the upright font back for the next label.
    recording::Draw disabled;
    look.DrawLabel(disabled, CqdString("off"), kLafVisible, 16);
    EXPECT_EQ(disabled.calls, (Calls{"font italic", "text 'off' at (3,1) left/top italic", "font"}));

    recording::Draw real;
    // The number is written with six decimals, whatever it needs.
    look.DrawRealLabel(real, 1.5, kLafEnabled, 16);
    EXPECT_EQ(real.Calls("text '"), (Calls{"text '1.500000' at (3,1) left/top"}));
}

// Asking for a region draws nothing but still moves the origin, and by less than drawing does: 28
// + 2 for "abcd", although its box is 28 + 6 = 34 wide. The second box starts at 0 again after
// that move, so these regions are relative to their own label, unlike the expander's.
TEST(LookAndFeel, LabelRegionsCoverTheLabel) {
    ClfWindowsLAF look;
    recording::Draw draw;
    EXPECT_EQ(look.GetLabelRegion(draw, CqdString("abcd"), 15).GetBox(), CqdRect(0, 0, 34, 15));
    EXPECT_EQ(look.GetIntLabelRegion(draw, 7, 15).GetBox(), CqdRect(0, 0, 13, 15));
    int x = 0;
    int y = 0;
    draw.GetOrigin(x, y);
    EXPECT_EQ(x, (28 + 2) + (7 + 2));
    EXPECT_TRUE(draw.calls.empty());
}

// Bitmaps of the program's resources, for the labels and buttons that draw them.
const char* const kIcons[] = {"32 12 1 1", ". c #FF00FF", nullptr};
// Like the icons above, this picture has a size line and a colour but no pixel rows; the tests
// that use it rest on its 10 by 8 size.
const char* const kPicture[] = {"10 8 1 1", ". c #FF00FF", nullptr};

TEST(LookAndFeel, BitmapLabelsDrawTransparentAndCacheTheirBitmaps) {
    // Must outlive the drawing below, which finds bitmaps 500 and 501 in this object's resources.
    apptest::Application application;
    application.GetResources().AddBitmap(500, kIcons);
    application.GetResources().AddBitmap(501, kPicture);
    ClfWindowsLAF look;
    const CqdColor magenta(255, 0, 255);

    recording::Draw draw;
    look.DrawListBitmapLabel(draw, 500, 2, 16, magenta);
    look.DrawBitmapLabel(draw, 501, magenta);
    // Each bitmap stands one pixel right of the origin. The list image moves the origin by 16 + 2
    // = 18, which puts the next bitmap at 19, and that one adds 10 + 2 = 12.
    EXPECT_EQ(draw.calls, (Calls{"tlist 500[2] at (1,0) left/top", "tbitmap 501 at (19,0) left/top"}));
    int x = 0;
    int y = 0;
    draw.GetOrigin(x, y);
    EXPECT_EQ(x, 18 + 12);

    recording::Draw regions;
    // Regions start one pixel in, as the drawing does, and are one pixel taller than the picture:
    // 12 + 1 = 13 and 8 + 1 = 9. They move the origin by the bare width, 16 and 10, without the 2
    // pixels that drawing adds.
    EXPECT_EQ(look.GetListBitmapLabelRegion(regions, 500, 16, magenta).GetBox(), CqdRect(1, 0, 18, 13));
    EXPECT_EQ(look.GetBitmapLabelRegion(regions, 501, magenta).GetBox(), CqdRect(1, 0, 11, 9));
    regions.GetOrigin(x, y);
    EXPECT_EQ(x, 16 + 10);

    // A missing bitmap is drawn as nothing of width -1: its region covers nothing.
    recording::Draw missing;
    EXPECT_TRUE(look.GetBitmapLabelRegion(missing, 999, magenta).IsEmpty());
}

TEST(LookAndFeel, ButtonLabelsLayOutTextAndBitmapBySide) {
    apptest::Application application;
    application.GetResources().AddBitmap(501, kPicture);
    ClfWindowsLAF look;
    // Names picture 501, added just above, so the application object has to stay alive through the
    // loop.
    const CqdBitmapInfo bitmap(501, 0, -1);
    // The rectangle (10, 20)-(110, 60): centre (60, 40); inset 4; the bitmap is 10 by 8.
    struct Case {
        // Sides 0 to 3 put the bitmap at the left, top, right and bottom edge, 4 pixels in, with
        // the text following it inwards: for side 0 the bitmap is at 10 + 4 = 14 and the text at
        // 14 + 10 = 24. Side 4 centres them: the bitmap is raised by its height, 40 - 8 = 32, and
        // the text hangs below the centre line. When either one is absent or empty, the other
        // takes the full place.
        int side;
        bool withBitmap;
        const char* text;
        Calls expected;
    } cases[] = {
        {0, true, "Go", {"text 'Go' at (24,40) left/centre", "bitmap 501 at (14,40) left/centre"}},
        {1, true, "Go", {"text 'Go' at (60,32) centre/top", "bitmap 501 at (60,24) centre/top"}},
        {2, true, "Go", {"text 'Go' at (96,40) right/centre", "bitmap 501 at (106,40) right/centre"}},
        {3, true, "Go", {"text 'Go' at (60,48) centre/bottom", "bitmap 501 at (60,56) centre/bottom"}},
        {4, true, "Go", {"text 'Go' at (60,40) centre/top", "bitmap 501 at (60,32) centre/top"}},
        {4, true, "", {"text '' at (60,40) centre/centre", "bitmap 501 at (60,40) centre/centre"}},
        {0, false, "Go", {"text 'Go' at (14,40) left/centre"}},
        {4, false, "Go", {"text 'Go' at (60,40) centre/centre"}},
    };
    for (const Case& c : cases) {
        recording::Draw draw;
        look.DrawPushButton(draw, CqdRect(10, 20, 110, 60), kLafVisible | kLafEnabled, CqdString(c.text),
                            c.withBitmap ? &bitmap : nullptr, c.side, 4);
        // Collects the text first and the bitmap after it, so the check does not depend on which
        // is drawn first. The quote in the filter keeps out the "text colour" calls.
        Calls placed = draw.Calls("text '");
        for (const std::string& call : draw.Calls("bitmap")) placed.push_back(call);
        EXPECT_EQ(placed, c.expected) << "side " << c.side << " " << c.text;
    }
}

TEST(LookAndFeel, ButtonsAndCheckBoxesDrawOnlyWhenVisible) {
    // Enabled is not enough: without kLafVisible these four methods must leave the surface
    // untouched.
    ClfWindowsLAF look;
    recording::Draw hidden;
    look.DrawPushButton(hidden, CqdRect(0, 0, 80, 24), kLafEnabled, CqdString("OK"), nullptr, 4, 0);
    look.DrawCheckBox(hidden, CqdRect(0, 0, 80, 24), kLafEnabled, CqdString("On"), nullptr, 0, 0);
    look.DrawPanel(hidden, 0, 0, 10, 10, kLafEnabled);
    look.DrawGripper(hidden, 0, 0, 10, 10, kLafEnabled, 0, 0);
    EXPECT_TRUE(hidden.calls.empty());

    NumberedSettings settings;
    recording::Draw box;
    look.DrawCheckBox(box, CqdRect(0, 0, 80, 25), kLafVisible | kLafChecked, CqdString("On"), nullptr, 0, 0);
    // Disabled: the grey text and the face colour inside the 13-pixel box centred at the left.
    EXPECT_EQ(box.Calls("solid (2,8,11,17)"),
              (Calls{"solid (2,8,11,17) " + recording::Hex(ClfLookAndFeel::GetColor(10))}));
    EXPECT_EQ(box.Calls("text '"), (Calls{"text 'On' at (17,12) left/centre"}));
    EXPECT_NE(
        std::find(box.calls.begin(), box.calls.end(), "text colour " + recording::Hex(ClfLookAndFeel::GetColor(12))),
        box.calls.end());
}

TEST(LookAndFeel, ScrollBarGeometry) {
    NumberedSettings settings;  // arrows of metric 0: 100 + HScrollHeight = 100
    ClfWindowsLAF look;
    CqdRect first, second, track;
    // The last argument is the direction: 0 is a horizontal bar, split along x, and 1 a vertical
    // one, split along y.
    look.GetScrollBarParts(first, second, track, CqdRect(0, 0, 300, 16), 0);
    EXPECT_EQ(first, CqdRect(0, 0, 100, 16));
    EXPECT_EQ(second, CqdRect(200, 0, 300, 16));
    EXPECT_EQ(track, CqdRect(100, 0, 200, 16));
    // A bar shorter than two arrows halves them.
    look.GetScrollBarParts(first, second, track, CqdRect(0, 0, 16, 150), 1);
    // The arrows come out at 50 and not at half the bar, 75, so a track of 50 pixels is left
    // between them.
    EXPECT_EQ(first, CqdRect(0, 0, 16, 50));
    EXPECT_EQ(second, CqdRect(0, 100, 16, 150));
    EXPECT_EQ(track, CqdRect(0, 50, 16, 100));

    // A gripper is 12 pixels thick and centred across the bar: (30 - 12) / 2 = 9, so it runs from
    // 9 to 21. The second bar is only 8 wide, less than that, and the gripper takes it whole.
    EXPECT_EQ(look.GetGripperRect(CqdRect(0, 0, 100, 30), 0), CqdRect(0, 9, 100, 21));
    EXPECT_EQ(look.GetGripperRect(CqdRect(0, 0, 8, 30), 1), CqdRect(0, 0, 8, 30));
}

TEST(LookAndFeel, ScrollThumbFollowsThePosition) {
    // NumberedSettings must not be installed here: its metrics of 100 and more would replace the
    // 16-pixel minimum that the thumbs below rely on.
    ClfWindowsLAF look;  // the classic settings: thumbs of at least 16 pixels
    const CqdRect track(0, 16, 16, 216);
    struct Case {
        // The track is 200 long. A page of 100 over a range of 100 gives a thumb of 200 * 100 /
        // (100 + 100) = 100, and position 50 moves it by half of the 100 pixels left: 16 + 50 =
        // 66. Position 500 is held at the maximum. A page of 1 in 100000 would vanish, so the
        // thumb stays at 16 pixels. With minimum equal to maximum there is nothing to scroll, and
        // the thumb fills the track.
        int position, minimum, maximum, page;
        CqdRect thumb;
    } cases[] = {
        {0, 0, 100, 100, CqdRect(0, 16, 16, 116)},  {100, 0, 100, 100, CqdRect(0, 116, 16, 216)},
        {50, 0, 100, 100, CqdRect(0, 66, 16, 166)}, {500, 0, 100, 100, CqdRect(0, 116, 16, 216)},
        {0, 0, 100000, 1, CqdRect(0, 16, 16, 32)},  {7, 5, 5, 10, CqdRect(0, 16, 16, 216)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(look.GetThumbRect(track, 1, c.position, c.minimum, c.maximum, c.page), c.thumb) << c.position;
}

TEST(LookAndFeel, ScrollCornerIsFilledOnlyByTheWindowsLook) {
    NumberedSettings settings;
    const CqdRect rect(0, 0, 200, 100);
    recording::Draw windows;
    ClfWindowsLAF().DrawScrollCorner(windows, rect, 16);
    // The corner lies outside the rectangle passed in: a 16-pixel square that starts at its bottom
    // right point (200,100).
    EXPECT_EQ(windows.calls, (Calls{"solid (200,100,216,116) " + recording::Hex(ClfLookAndFeel::GetColor(10))}));
    recording::Draw other;
    ClfQuandorLAF().DrawScrollCorner(other, rect, 16);
    ClfMacOSXLAF().DrawScrollCorner(other, rect, 16);
    EXPECT_TRUE(other.calls.empty());
}

TEST(LookAndFeel, FramesAndPanelsUseTheEdgeColours) {
    NumberedSettings settings;
    auto hex = [](int index) { return recording::Hex(ClfLookAndFeel::GetColor(index)); };
    ClfWindowsLAF look;
    recording::Draw sunken;
    // The result is the thickness of the edge, 2 pixels here, and 0 from a look that draws no
    // frame.
    EXPECT_EQ(look.DrawFrame(sunken, 0, 0, 10, 10, kLafSunkenEdge), 2);
    EXPECT_EQ(sunken.calls.front(), "solid (0,0,9,1) " + hex(7));
    recording::Draw raised;
    look.DrawFrame(raised, 0, 0, 10, 10, kLafRaisedEdge);
    EXPECT_EQ(raised.calls.front(), "solid (0,0,9,1) " + hex(13));
    recording::Draw indexed;
    // A last argument that is not one of the edge flags is taken as a colour index, so the whole
    // frame is in colour 1.
    look.DrawFrame(indexed, 0, 0, 10, 10, 1);
    for (const std::string& call : indexed.calls) EXPECT_NE(call.find(hex(1)), std::string::npos) << call;

    recording::Draw panel;
    look.DrawPanel(panel, 0, 0, 10, 10, kLafVisible | kLafEnabled | kLafFaceColor);
    EXPECT_EQ(panel.calls.front(), "solid (0,0,10,10) " + hex(10));
    recording::Draw thumb;
    // The thumb is painted as a panel in the face colour, though the caller does not pass
    // kLafFaceColor; a disabled thumb is not painted at all.
    look.DrawScrollThumb(thumb, 0, 0, 10, 10, kLafVisible | kLafEnabled);
    EXPECT_EQ(thumb.calls, panel.calls);
    recording::Draw disabledThumb;
    look.DrawScrollThumb(disabledThumb, 0, 0, 10, 10, kLafVisible);
    EXPECT_TRUE(disabledThumb.calls.empty());

    recording::Draw base;
    EXPECT_EQ(ClfQuandorLAF().DrawFrame(base, 0, 0, 10, 10, kLafRaisedEdge), 0);
    EXPECT_TRUE(base.calls.empty());
}

TEST(LookAndFeel, DottedLinesAndFocusRectanglesSetEverySecondPixel) {
    ClfWindowsLAF look;
    recording::Draw line;
    line.SetPen(CqdPen(0, 1, CqdColor(1, 2, 3)));
    // Starts at x = 10 with a length of 5: pixels 10, 12 and 14 are set, each as a fill of one
    // pixel in the pen's colour, and the end at 15 is left out.
    look.DrawDottedLine(line, 10, 5, 5, 0);
    EXPECT_EQ(line.calls,
              (Calls{"solid (10,5,11,6) #010203", "solid (12,5,13,6) #010203", "solid (14,5,15,6) #010203"}));
    recording::Draw focus;
    look.DrawFocusRect(focus, 0, 0, 4, 4);
    // Eight fills match two dots on each of the four 4-pixel sides. The pen is used for the dots,
    // so it has to be put back afterwards.
    EXPECT_EQ(focus.calls.size(), 8u);
    EXPECT_EQ(focus.GetPen().GetColor(), CqdColor()) << "the pen comes back";
}

TEST(LookAndFeel, VariantsDifferWhereTheyShould) {
    recording::Draw quandor;
    ClfQuandorLAF none;
    // This look has no expander, and reports that with an unbounded region rather than an empty
    // one, so a caller that uses the region for hit testing must allow for it.
    EXPECT_TRUE(none.DrawExpander(quandor, 0, 0, 20, 20, false).IsUnbounded());
    none.DrawPushButton(quandor, CqdRect(0, 0, 80, 24), kLafVisible | kLafEnabled, CqdString("OK"), nullptr, 4, 0);
    none.DrawConnector(quandor, 0, 0, 10, 10, true);
    none.DrawFocusRect(quandor, 0, 0, 10, 10);
    // Has to be checked before the label below, which goes to the same surface.
    EXPECT_TRUE(quandor.calls.empty());
    // Labels keep the shared behaviour.
    none.DrawLabel(quandor, CqdString("x"), kLafEnabled, 10);
    EXPECT_EQ(quandor.calls, (Calls{"text 'x' at (3,1) left/top"}));

    ClfMacOSXLAF mac;
    recording::Draw triangle;
    // The triangle keeps the 9-pixel box of the Windows expander, so the region does not change
    // with the look.
    EXPECT_EQ(mac.DrawExpander(triangle, 0, 0, 20, 20, true).GetBox(), CqdRect(5, 5, 14, 14));
    EXPECT_FALSE(triangle.calls.empty());
    recording::Draw bold;
    mac.DrawLabel(bold, CqdString("b"), kLafEnabled | kLafBold, 10);
    EXPECT_EQ(bold.Calls("text '"), (Calls{"text 'b' at (3,1) left/top bold"}));
    EXPECT_FALSE(bold.GetFont().IsBold()) << "the font comes back";
    recording::Draw nothing;
    mac.DrawFocusRect(nothing, 0, 0, 10, 10);
    mac.DrawPushButton(nothing, CqdRect(0, 0, 80, 24), kLafVisible | kLafEnabled, CqdString("OK"), nullptr, 4, 0);
    EXPECT_TRUE(nothing.calls.empty());

    recording::Draw rounded;
    ClfClassicMacLAF().DrawPushButton(rounded, CqdRect(0, 0, 80, 24), kLafVisible | kLafEnabled, CqdString("OK"),
                                      nullptr, 4, 0);
    EXPECT_EQ(rounded.Calls("round rect"), (Calls{"round rect (0,0,80,24) corner 5x5"}));

    recording::Draw list;
    // DrawListBackground gets no rectangle; it takes the area from the clip rectangle, which must
    // therefore be set first. The Windows look draws nothing even with one set.
    list.SetClipRect(CqdRect(0, 0, 50, 40));
    mac.DrawListBackground(list);
    EXPECT_EQ(list.Calls("frame"), (Calls{"frame (0,0,50,40)"}));
    recording::Draw windowsList;
    windowsList.SetClipRect(CqdRect(0, 0, 50, 40));
    ClfWindowsLAF().DrawListBackground(windowsList);
    EXPECT_TRUE(windowsList.calls.empty());
}

}  // namespace
