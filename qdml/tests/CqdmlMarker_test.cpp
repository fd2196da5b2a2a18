// Image frames ("IFRM"), markers ("M") with their tracking pattern or area and its rectangle, and
// stencil masks ("MASK").
#include "qdml/CqdmlMarker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlImageFrame.h"
#include "qdml/CqdmlImagePlane.h"
#include "qdml/CqdmlPosition.h"
#include "qdml/tests/QdmlTestSupport.h"

TEST(CqdmlMarker, ReadAndWriteRules) {
    // Positions are rounded twice: 12345.678 becomes 12345.68 at 1/100 and then 12345.7 at six
    // significant digits. "tt" gets only the second step, so 0.123456789 is written as 0.123457.
    // "cf" is true by default and read as a number, which makes the word "true" come out as 0. The
    // default of "o" is 7 for "TKP" but 15 for "TKA", so the same 7 is dropped by one and written
    // by the other.
    const QdmlRewriteCase cases[] = {
        {"marker positions round to 1/100", "<M x=\"10.006\" y=\"0.004\"/>", "<M x=\"10.01\" y=\"0\"/>\n"},
        {"then six significant digits", "<M x=\"12345.678\" y=\"1\"/>", "<M x=\"12345.7\" y=\"1\"/>\n"},
        {"unknown kind reads as s", "<M k=\"q\" x=\"1\" y=\"2\"/>", "<M x=\"1\" y=\"2\"/>\n"},
        {"unknown direction reads as n", "<M tm=\"FW\" x=\"1\" y=\"2\"/>", "<M x=\"1\" y=\"2\"/>\n"},
        {"cf false is written", "<M cf=\"0\"/>", "<M x=\"0\" y=\"0\" cf=\"0\"/>\n"},
        {"cf as a word reads as false", "<M cf=\"true\"/>", "<M x=\"0\" y=\"0\" cf=\"0\"/>\n"},
        {"marker in table order",
         "<M cs=\"0.5\" cf=\"0\" tm=\"bd\" tt=\"0.123456789\" re=\"1.234\" y=\"2\" x=\"1\" k=\"m\" i=\"9\"/>",
         "<M i=\"9\" k=\"m\" x=\"1\" y=\"2\" re=\"1.23\" tt=\"0.123457\" tm=\"bd\" cf=\"0\" cs=\"0.5\"/>\n"},
        {"not-a-number attributes are not written", "<M x=\"1\" y=\"2\" re=\"nan\" tt=\"nan\" cs=\"nan\"/>",
         "<M x=\"1\" y=\"2\"/>\n"},
        {"pattern with o 7 has no o", "<TKP o=\"7\"/>", "<TKP/>\n"},
        {"area with o 7 writes it", "<TKA o=\"7\"/>", "<TKA o=\"7\"/>\n"},
        {"area with o 15 has no o", "<TKA o=\"15\"/>", "<TKA/>\n"},
        {"rectangle at zero writes all edges", "<RECT/>", "<RECT l=\"0\" r=\"0\" t=\"0\" b=\"0\"/>\n"},
        {"rectangle in edge order", "<RECT b=\"4\" t=\"3\" r=\"2\" l=\"1\"/>",
         "<RECT l=\"1\" r=\"2\" t=\"3\" b=\"4\"/>\n"},
        {"unknown face reads as na, t survives", "<IFRM f=\"F\" t=\"3\"/>", "<IFRM t=\"3\"/>\n"},
        {"image frame in table order", "<IFRM rl=\"2\" f=\"d\" t=\"1\"/>", "<IFRM t=\"1\" f=\"d\" rl=\"2\"/>\n"},
        {"mask keeps its own attribute and positions", "<MASK id=\"m1\"><P x=\"1\"/><P y=\"2\"/></MASK>",
         "<MASK id=\"m1\">\n<P x=\"1\" y=\"0\" z=\"0\"/>\n<P x=\"0\" y=\"2\" z=\"0\"/>\n</MASK>\n"},
        {"both tracking children are written", "<M x=\"1\" y=\"1\"><TKP><RECT/></TKP><TKA/></M>",
         "<M x=\"1\" y=\"1\">\n<TKP>\n<RECT l=\"0\" r=\"0\" t=\"0\" b=\"0\"/>\n</TKP>\n<TKA/>\n</M>\n"},
    };
    QdmlExpectRewrites(cases);
}

TEST(CqdmlMarker, KindWithoutLettersIsWrittenEmpty) {
    CqdmlMarker marker;
    marker.SetKind(7);
    EXPECT_EQ(QdmlWriteElement(marker), "<M k=\"\" x=\"0\" y=\"0\"/>\n");
    // Kind 5 is the default "s", so "k" disappears again.
    marker.SetKind(5);
    // Not-a-number compares unequal to everything, itself included, so a plain comparison with a
    // default could never leave it out; it has to be recognised on its own.
    marker.SetRe(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(QdmlWriteElement(marker), "<M x=\"0\" y=\"0\"/>\n");
}

// A marker has at most one tracking element, and the first one given decides the kind: 0 for a
// pattern, 1 for an area, 2 for none. The getter of the other kind returns null even when such a
// child exists. The rectangle inside the pattern follows the same rule, so its left edge is 1 and
// not 2.
TEST(CqdmlMarker, OneTrackingElement) {
    CqdmlDocument document;
    ASSERT_TRUE(QdmlParseText("<M><TKP o=\"3\"><RECT l=\"1\"/><RECT l=\"2\"/></TKP><TKA/></M>", document));
    const auto* marker = static_cast<const CqdmlMarker*>(document.GetRootElement());
    EXPECT_EQ(marker->GetTrackingKind(), 0);
    ASSERT_NE(marker->GetTrackingPattern(), nullptr);
    EXPECT_EQ(marker->GetTrackingPattern()->GetO(), 3u);
    ASSERT_NE(marker->GetTrackingPattern()->GetRectangle(), nullptr);
    EXPECT_EQ(marker->GetTrackingPattern()->GetRectangle()->GetLeft(), 1u);
    EXPECT_EQ(marker->GetTrackingArea(), nullptr);
    // The area that came second is no tracking element of the marker but still counts as a child,
    // so that saving writes it back.
    EXPECT_EQ(marker->GetChildCount(), 2u);

    CqdmlMarker byCode;
    EXPECT_EQ(byCode.GetTrackingKind(), 2);
    CqdmlTrackingArea* area = byCode.NewTrackingArea();
    EXPECT_EQ(byCode.GetTrackingKind(), 1);
    // The rule holds for markers built in code too: asking for a pattern after an area neither
    // replaces the area nor changes the kind, and the pattern getter stays null.
    byCode.NewTrackingPattern();
    EXPECT_EQ(byCode.GetTrackingKind(), 1);
    EXPECT_EQ(byCode.GetTrackingPattern(), nullptr);
    EXPECT_EQ(byCode.GetTrackingArea(), area);
    EXPECT_EQ(area->GetO(), 15u);
}

// Each frame lists its own markers and masks separately, in file order, so marker 2 is at index 1
// although a mask stands before it. Indices start at 0, and one equal to the count throws.
TEST(CqdmlImageFrame, MarkersAndMasks) {
    CqdmlDocument document;
    ASSERT_TRUE(
        QdmlParseText("<IPLN><M i=\"8\"/><IFRM f=\"u\" rl=\"1\"><M i=\"1\" k=\"a\" x=\"100.25\" y=\"379.5\" "
                      "tm=\"fw\"/><MASK><P x=\"1\"/></MASK><M i=\"2\"/></IFRM></IPLN>",
                      document));
    const auto* plane = static_cast<const CqdmlImagePlane*>(document.GetRootElement());
    ASSERT_EQ(plane->GetImageFrameCount(), 1u);
    const CqdmlImageFrame* frame = plane->GetImageFrame(0);
    // The face, kind and direction are held as numbers chosen by their letters: "u" is face 5, "a"
    // is kind 2 and "fw" is direction 1.
    EXPECT_EQ(frame->GetFace(), 5);
    EXPECT_EQ(frame->GetRl(), 1u);
    ASSERT_EQ(frame->GetMarkerCount(), 2u);
    const CqdmlMarker* marker = frame->GetMarker(0);
    EXPECT_EQ(marker->GetId(), 1u);
    EXPECT_EQ(marker->GetKind(), 2);
    EXPECT_EQ(marker->GetX(), 100.25);
    EXPECT_EQ(marker->GetY(), 379.5);
    EXPECT_EQ(marker->GetTrackingDirection(), 1);
    // No "cf" was given, so this sees the default, which is true.
    EXPECT_TRUE(marker->GetCf());
    EXPECT_EQ(frame->GetMarker(1)->GetId(), 2u);
    EXPECT_THROW(frame->GetMarker(2), std::out_of_range);
    ASSERT_EQ(frame->GetStencilMaskCount(), 1u);
    ASSERT_EQ(frame->GetStencilMask(0)->GetPositionCount(), 1u);
    EXPECT_EQ(frame->GetStencilMask(0)->GetPosition(0)->GetX(), 1.0);
    EXPECT_THROW(frame->GetStencilMask(0)->GetPosition(1), std::out_of_range);
    // The marker directly under the image plane is kept, but belongs to no frame.
    EXPECT_EQ(plane->GetChildCount(), 2u);
    EXPECT_EQ(QdmlWriteElement(*plane->GetChild(0)), "<M i=\"8\" x=\"0\" y=\"0\"/>\n");

    // A frame that was never filled must throw for index 0 as well, and must not hand back null.
    CqdmlImageFrame empty;
    EXPECT_THROW(empty.GetMarker(0), std::out_of_range);
    EXPECT_THROW(empty.GetStencilMask(0), std::out_of_range);
}
