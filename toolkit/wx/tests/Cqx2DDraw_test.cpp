// The wx drawer on a real back buffer, checked pixel by pixel: exclusive-or by pixel, brushes,
// transparent blits, and the area's paint protocol with its overlay-only repaint.
#include "toolkit/wx/Cqx2DDraw.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <string_view>

#include "core/CqdTool.h"
#include "toolkit/CqdBitmap.h"
#include "toolkit/CtkApplication.h"
#include "toolkit/wx/Cqx2DArea.h"
#include "toolkit/wx/tests/GuiTest.h"

namespace {

// A drawer on a bitmap of its own, with the pixels read back.
class Canvas {
public:
    Canvas(int width, int height) : pixels(width, height, 24) {
        memory.SelectObject(pixels);
        draw.Attach(&memory, &memory, &pixels);
    }
    ~Canvas() { memory.SelectObject(wxNullBitmap); }

    wxImage Picture() {
        memory.SelectObject(wxNullBitmap);
        wxImage picture = pixels.ConvertToImage();
        memory.SelectObject(pixels);
        draw.Attach(&memory, &memory, &pixels);
        return picture;
    }
    // A background of stripes, so that mixing shows in every channel.
    void Stripes() {
        const wxSize size = pixels.GetSize();
        for (int x = 0; x < size.x; x += 4)
            draw.FillSolidRect(CqdRect(x, 0, x + 4, size.y), CqdColor(uint8_t(x * 5), uint8_t(255 - x * 3), uint8_t(x * 7)));
    }

    wxBitmap pixels;
    wxMemoryDC memory;
    Cqx2DDraw draw;
};

bool Same(const wxImage& a, const wxImage& b) {
    const size_t bytes = static_cast<size_t>(a.GetWidth()) * a.GetHeight() * 3;
    return a.GetSize() == b.GetSize() && std::equal(a.GetData(), a.GetData() + bytes, b.GetData());
}

wxColour At(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

TEST(WxDraw, ExclusiveOrTwiceGivesThePictureBackExactly) {
    Canvas canvas(64, 48);
    canvas.Stripes();
    const wxImage before = canvas.Picture();

    Cqd2DDraw& draw = canvas.draw;
    EXPECT_EQ(draw.SetDrawMode(Cqd2DDraw::kXor), Cqd2DDraw::kCopy);
    draw.SetPen(CqdPen(CqdPen::kDot, 2, CqdColor(200, 100, 50)));
    draw.SetBrush(CqdBrush(CqdColor(30, 60, 90)));
    const auto shapes = [&draw] {
        draw.FrameRect(CqdRect(5, 5, 40, 30));
        draw.FrameEllipse(CqdRect(10, 8, 60, 44));
        draw.DrawArc(CqdRect(0, 0, 30, 30), 0, 90);
        draw.FillRect(CqdRect(20, 20, 50, 40));
        draw.MoveTo(0, 47);
        draw.LineTo(63, 0);
    };
    shapes();
    const wxImage once = canvas.Picture();
    EXPECT_FALSE(Same(before, once));
    // The inside of the outline alone is untouched by the frame.
    EXPECT_EQ(At(once, 7, 25), At(before, 7, 25));
    shapes();
    EXPECT_TRUE(Same(before, canvas.Picture()));
    EXPECT_EQ(draw.SetDrawMode(Cqd2DDraw::kCopy), Cqd2DDraw::kXor);
}

TEST(WxDraw, ClipAndOriginReachTheExclusiveOr) {
    Canvas canvas(40, 40);
    canvas.draw.FillSolidRect(CqdRect(0, 0, 40, 40), CqdColor(10, 20, 30));
    canvas.draw.SetDrawMode(Cqd2DDraw::kXor);
    canvas.draw.SetBrush(CqdBrush(CqdColor(255, 255, 255)));
    canvas.draw.SetOrigin(10, 10);
    canvas.draw.SetClipRect(CqdRect(0, 0, 10, 10));
    canvas.draw.FillRect(CqdRect(-10, -10, 30, 30));
    const wxImage picture = canvas.Picture();
    EXPECT_EQ(At(picture, 15, 15), wxColour(245, 235, 225));
    EXPECT_EQ(At(picture, 5, 5), wxColour(10, 20, 30));
    EXPECT_EQ(At(picture, 25, 25), wxColour(10, 20, 30));
}

TEST(WxDraw, FillRectNeedsABrushAndSolidFillsIgnoreTheMode) {
    Canvas canvas(20, 20);
    canvas.draw.FillSolidRect(CqdRect(0, 0, 20, 20), CqdColor(1, 2, 3));
    canvas.draw.FillRect(CqdRect(0, 0, 20, 20));
    EXPECT_EQ(At(canvas.Picture(), 10, 10), wxColour(1, 2, 3));
    canvas.draw.SetDrawMode(Cqd2DDraw::kXor);
    canvas.draw.FillSolidRect(CqdRect(0, 0, 10, 10), CqdColor(100, 0, 0));
    canvas.draw.SetBrush(CqdBrush(CqdColor(7, 7, 7)));
    canvas.draw.SetDrawMode(Cqd2DDraw::kCopy);
    canvas.draw.FillRect(CqdRect(10, 10, 20, 20));
    const wxImage picture = canvas.Picture();
    EXPECT_EQ(At(picture, 5, 5), wxColour(100, 0, 0));
    EXPECT_EQ(At(picture, 15, 15), wxColour(7, 7, 7));
    EXPECT_EQ(At(picture, 15, 5), wxColour(1, 2, 3));
}

// Two cells of 3 by 2: red on magenta, then blue on magenta.
const char* const kStrip[] = {"6 2 3 1", "m c #FF00FF", "r c #FF0000", "b c #0000FF", "rmmbbm", "mrmmbb"};
constexpr int kStripId = 4242;

TEST(WxDraw, TransparentBlitsLeaveTheTransparentColourOut) {
    guitest::TheApplication();
    CtkApplication::GetRunning()->GetResources().AddBitmap(kStripId, kStrip);
    Canvas canvas(20, 10);
    canvas.draw.FillSolidRect(CqdRect(0, 0, 20, 10), CqdColor(0, 200, 0));
    const CqdBitmapList strip(kStripId, 3, CqdColor(255, 0, 255));
    ASSERT_EQ(strip.GetCount(), 2);
    canvas.draw.MoveTo(2, 1);
    canvas.draw.DrawTransparentListBitmap(strip, 1, 0, 0);
    canvas.draw.DrawListBitmap(strip, 0, 0, 0);   // follows on at x 5, magenta kept
    canvas.draw.DrawListBitmap(strip, 2, 0, 0);   // no such cell: nothing
    canvas.draw.DrawListBitmap(strip, -1, 0, 0);  // nor here
    const wxImage picture = canvas.Picture();
    EXPECT_EQ(At(picture, 2, 1), wxColour(0, 0, 255));
    EXPECT_EQ(At(picture, 4, 1), wxColour(0, 200, 0));
    EXPECT_EQ(At(picture, 2, 2), wxColour(0, 200, 0));
    EXPECT_EQ(At(picture, 5, 1), wxColour(255, 0, 0));
    EXPECT_EQ(At(picture, 6, 1), wxColour(255, 0, 255));
    EXPECT_EQ(At(picture, 8, 1), wxColour(0, 200, 0));
}

// A tool whose overlay is a rectangle drawn by exclusive-or.
class BandTool : public CqdTool {
public:
    std::string_view GetToolClass() const override { return "BandTool"; }
    void Draw(Cqd2DDraw& draw) override {
        const int32_t mode = draw.SetDrawMode(Cqd2DDraw::kXor);
        draw.SetPen(CqdPen(0, 1, CqdColor(255, 255, 255)));
        draw.FrameRect(CqdRect(10, 10, 30, 20));
        draw.SetDrawMode(mode);
        ++overlays;
    }
    int overlays = 0;
};

class SceneArea : public Cqx2DArea {
public:
    void DrawScene(Cqd2DDraw& draw) override {
        ++scenes;
        draw.FillSolidRect(CqdRect(0, 0, 20, 40), CqdColor(50, 60, 70));
    }
    int scenes = 0;
};

TEST(WxArea, BlackBuffersSkipTheEraseAndOverlayRepaintsLeaveTheSceneAlone) {
    guitest::TheApplication();
    wxBitmap window(40, 40, 24);
    wxMemoryDC front(window);
    SceneArea area;
    area.GetDraw().SetBackgroundColor(CqdColor(9, 9, 9));
    area.PaintRect(front, CqdRect(0, 0, 40, 40), nullptr);
    const auto picture = [&] {
        front.SelectObject(wxNullBitmap);
        wxImage image = window.ConvertToImage();
        front.SelectObject(window);
        return image;
    };
    EXPECT_EQ(At(picture(), 30, 30), wxColour(9, 9, 9));
    EXPECT_EQ(At(picture(), 10, 10), wxColour(50, 60, 70));

    area.GetDraw().SetBackgroundColor(CqdColor());
    BandTool tool;
    area.PaintRect(front, CqdRect(0, 0, 40, 40), &tool);
    const wxImage full = picture();
    EXPECT_EQ(At(full, 35, 35), wxColour(0, 0, 0));
    EXPECT_EQ(At(full, 25, 10), wxColour(255, 255, 255));
    EXPECT_EQ(At(full, 12, 10), wxColour(205, 195, 185));
    EXPECT_EQ(area.scenes, 2);

    // Without the full-repaint flag only the overlay is drawn: the band drawn again vanishes.
    tool.SetPaintsUnder(false);
    area.PaintRect(front, CqdRect(0, 0, 40, 40), &tool);
    EXPECT_EQ(area.scenes, 2);
    EXPECT_EQ(tool.overlays, 2);
    const wxImage cleared = picture();
    EXPECT_EQ(At(cleared, 25, 10), wxColour(0, 0, 0));
    EXPECT_EQ(At(cleared, 12, 10), wxColour(50, 60, 70));
}

}  // namespace
