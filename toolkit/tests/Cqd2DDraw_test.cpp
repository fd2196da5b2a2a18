// The portable half of the drawer: the state stack, arc end points, aligned texts in a rectangle
// and the arithmetic of zoomed images, on a drawer that records what reaches the surface.
#include "toolkit/Cqd2DDraw.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/CqdImage.h"
#include "toolkit/tests/NullDraw.h"

namespace {

std::string Text(const CqdRect& r) {
    char text[64];
    std::snprintf(text, sizeof text, "(%d,%d,%d,%d)", r.left, r.top, r.right, r.bottom);
    return text;
}

// Records the setters and images that reach the surface; texts measure 7 pixels per character.
class StateDraw : public NullDraw {
public:
    void DrawText(const CqdString& text, int h, int v) override {
        const CqdPoint offset = AlignmentOffset(GetTextExtent(text), h, v);
        calls.push_back("text at " + std::to_string(m_x + offset.x) + "," + std::to_string(m_y + offset.y) +
                        " clip " + Text(GetClipRegion().GetBox()));
        m_x += offset.x + GetTextExtent(text).cx;
    }
    CqdSize GetTextExtent(const CqdString& text) override { return CqdSize(7 * text.GetLength(), 10); }
    void SetPen(const CqdPen& pen) override {
        Cqd2DDraw::SetPen(pen);
        calls.push_back("pen");
    }
    void SetBrush(const CqdBrush& brush) override {
        Cqd2DDraw::SetBrush(brush);
        calls.push_back("brush");
    }
    void SetFont(const CqdFont& font) override {
        Cqd2DDraw::SetFont(font);
        calls.push_back("font");
    }
    int32_t SetDrawMode(int32_t mode) override {
        calls.push_back("mode " + std::to_string(mode));
        return Cqd2DDraw::SetDrawMode(mode);
    }
    void SetClipRegion(const CqdRegion& region) override {
        Cqd2DDraw::SetClipRegion(region);
        calls.push_back(region.IsUnbounded() ? "clip none" : "clip " + Text(region.GetBox()));
    }
    void MoveTo(int x, int y) override {
        m_x = x;
        m_y = y;
    }
    bool StretchImage(int x, int y, int w, int h, int sx, int sy, int sw, int sh, const CqdImage&, int mode) override {
        ApplyOrigin(x, y);
        calls.push_back("image " + Text(CqdRect(x, y, x + w, y + h)) + " from " + Text(CqdRect(sx, sy, sx + sw, sy + sh)) +
                        " mode " + std::to_string(mode));
        return true;
    }

    std::vector<std::string> calls;

private:
    int m_x = 0;
    int m_y = 0;
};

TEST(DrawState, PopHandsBackOnlyWhatChangedAndAnEmptyStackIsLeftAlone) {
    StateDraw draw;
    draw.PopState();  // nothing pushed: no change, no crash
    EXPECT_TRUE(draw.calls.empty());

    draw.SetPen(CqdPen(0, 1, CqdColor(1, 2, 3)));
    draw.SetSpareState(7);
    draw.SetOrigin(5, 6);
    draw.PushState();
    draw.SetBrush(CqdBrush(CqdColor(9, 9, 9)));
    draw.SetClipRect(CqdRect(0, 0, 10, 10));
    draw.SetDrawMode(Cqd2DDraw::kXor);
    draw.SetOrigin(50, 60);
    draw.SetSpareState(8);
    draw.calls.clear();

    draw.PopState();
    EXPECT_EQ(draw.calls, (std::vector<std::string>{"brush", "clip none", "mode 0"}));
    int x = 0, y = 0;
    draw.GetOrigin(x, y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    EXPECT_EQ(draw.GetSpareState(), 7);
    EXPECT_EQ(draw.GetPen().GetColor(), CqdColor(1, 2, 3));
    EXPECT_TRUE(draw.GetClipRegion().IsUnbounded());

    // The saved state was discarded: a second pop changes nothing.
    draw.SetDrawMode(Cqd2DDraw::kXor);
    draw.calls.clear();
    draw.PopState();
    EXPECT_TRUE(draw.calls.empty());
    EXPECT_EQ(draw.GetDrawMode(), Cqd2DDraw::kXor);
}

TEST(DrawState, TextInRectIsAlignedInsideAndClippedOnlyMeanwhile) {
    StateDraw draw;
    draw.DrawTextInRect(CqdString("abc"), CqdRect(10, 20, 110, 60), 1, 2);
    ASSERT_FALSE(draw.calls.empty());
    EXPECT_EQ(draw.calls[1], "text at 89,35 clip (10,20,110,60)");
    EXPECT_TRUE(draw.GetClipRegion().IsUnbounded());
}

TEST(DrawGeometry, ArcEndPointsLieOnTheInscribedEllipse) {
    struct Case {
        int angle;
        CqdPoint point;
    } const cases[] = {{0, {100, 50}}, {90, {50, 0}}, {180, {0, 50}}, {270, {50, 100}}, {-90, {50, 100}},
                       {45, {85, 14}}, {360 + 65536, {100, 50}}};
    const CqdRect square(0, 0, 100, 100);
    for (const Case& c : cases) {
        const CqdPoint p = Cqd2DDraw::ArcPoint(square, c.angle);
        EXPECT_EQ(p.x, c.point.x) << c.angle;
        EXPECT_EQ(p.y, c.point.y) << c.angle;
    }
}

TEST(DrawImage, ZoomedPartsFollowTheVisibleRectangleAndStayInsideTheImage) {
    struct Case {
        double zoom;
        CqdRect visible;
        int width, height;
        const char* destination;
        const char* source;
    } const cases[] = {
        // Zoom 1 in a larger view: the whole image at (0, 0).
        {1.0, CqdRect(0, 0, 500, 500), 200, 100, "(0,0,200,100)", "(0,0,200,100)"},
        // Larger than the view: the visible part snapped to whole source pixels.
        {2.0, CqdRect(11, 21, 111, 71), 200, 100, "(10,20,112,72)", "(5,10,56,36)"},
        // The last visible pixel is the image's last one: the part stops at the edge.
        {2.0, CqdRect(300, 100, 400, 200), 200, 100, "(300,100,400,200)", "(150,50,200,100)"},
        // A 6000x4000 image fitted to 1600x1000 (zoom 0.25) fits: the whole image.
        {0.25, CqdRect(0, 0, 1600, 1000), 6000, 4000, "(0,0,1500,1000)", "(0,0,6000,4000)"},
    };
    for (const Case& c : cases) {
        const CqdZoomedImagePart part = Cqd2DDraw::ZoomedImagePart(c.zoom, c.visible, c.width, c.height);
        ASSERT_FALSE(part.empty) << c.destination;
        EXPECT_EQ(Text(part.destination), c.destination);
        EXPECT_EQ(Text(part.source), c.source);
    }
    // A view that misses the picture draws nothing.
    EXPECT_TRUE(Cqd2DDraw::ZoomedImagePart(2.0, CqdRect(500, 500, 600, 600), 200, 100).empty);
    EXPECT_TRUE(Cqd2DDraw::ZoomedImagePart(0.0, CqdRect(0, 0, 10, 10), 200, 100).empty);
}

TEST(DrawImage, ZoomedAndClippedImagesReachTheSurfaceOnlyWhenVisible) {
    StateDraw draw;
    CqdImageRGB8 image(40, 30, true);
    draw.DrawImageZoomed(1.0, CqdRect(0, 0, 100, 100), &image);
    draw.DrawImageZoomed(1.0, CqdRect(0, 0, 100, 100), nullptr);
    draw.SetOrigin(100, 0);
    EXPECT_TRUE(draw.DrawImagePart(0, 0, 40, 30, 0, 0, 40, 30, image, CqdRect(0, 0, 100, 100), 2));
    EXPECT_TRUE(draw.DrawImagePart(-10, 0, 40, 30, 0, 0, 40, 30, image, CqdRect(0, 0, 100, 100), 2));
    EXPECT_EQ(draw.calls, (std::vector<std::string>{"image (0,0,40,30) from (0,0,40,30) mode 0",
                                                    "image (90,0,130,30) from (0,0,40,30) mode 2"}));
}

}  // namespace
