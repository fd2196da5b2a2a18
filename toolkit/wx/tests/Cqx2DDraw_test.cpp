// The wx drawer on a real back buffer, checked pixel by pixel: exclusive-or by pixel, brushes,
// transparent blits, and the area's paint protocol with its overlay-only repaint.
#include "toolkit/wx/Cqx2DDraw.h"

#include <gtest/gtest.h>
#include <wx/cmndata.h>
#include <wx/dcmemory.h>
#include <wx/dcps.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/settings.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string_view>

#include "core/CqdTool.h"
#include "toolkit/CqdBitmap.h"
#include "toolkit/CtkApplication.h"
#include "toolkit/CtkSystemSettings.h"
#include "toolkit/wx/Cqx2DArea.h"
#include "toolkit/wx/tests/GuiTest.h"

namespace {

// A drawer on a bitmap of its own, with the pixels read back.
class Canvas {
public:
    // The bitmap has to be selected into the memory context before the drawer is attached. That
    // one context is passed for both context arguments, so drawing lands straight on the bitmap
    // that Picture() reads.
    Canvas(int width, int height) : pixels(width, height, 24) {
        memory.SelectObject(pixels);
        draw.Attach(&memory, &memory, &pixels);
    }
    // Lets go of the bitmap while both objects still exist. The members are then destroyed in
    // reverse order: drawer, context, bitmap.
    ~Canvas() { memory.SelectObject(wxNullBitmap); }

    // Takes the bitmap out of the context for the conversion, since its pixels should not be read
    // while it is selected, then selects and attaches it again. Tests draw, call this and draw on
    // without setting anything again, so the drawer's mode, pen, brush, origin and clip must
    // survive the second Attach.
    wxImage Picture() {
        memory.SelectObject(wxNullBitmap);
        wxImage picture = pixels.ConvertToImage();
        memory.SelectObject(pixels);
        draw.Attach(&memory, &memory, &pixels);
        return picture;
    }
    // A background of stripes, so that mixing shows in every channel.
    void Stripes() {
        // Each stripe is 4 pixels wide and the casts keep the low eight bits. At x 60 the products
        // are 300, 75 and 420, which gives the colour (44, 75, 164).
        const wxSize size = pixels.GetSize();
        for (int x = 0; x < size.x; x += 4)
            draw.FillSolidRect(CqdRect(x, 0, x + 4, size.y),
                               CqdColor(uint8_t(x * 5), uint8_t(255 - x * 3), uint8_t(x * 7)));
    }

    wxBitmap pixels;
    wxMemoryDC memory;
    Cqx2DDraw draw;
};

// The sizes are compared first, so the second buffer is read only when it is as long as the first.
// Three bytes a pixel are compared, red, green and blue; an alpha channel would go unnoticed.
bool Same(const wxImage& a, const wxImage& b) {
    const size_t bytes = static_cast<size_t>(a.GetWidth()) * a.GetHeight() * 3;
    return a.GetSize() == b.GetSize() && std::equal(a.GetData(), a.GetData() + bytes, b.GetData());
}

wxColour At(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Relies on (p ^ c) ^ c being p for each pixel. The shapes overlap one another, so this also holds
// the drawer to touching the same pixels with the same values in both passes.
TEST(WxDraw, ExclusiveOrTwiceGivesThePictureBackExactly) {
    Canvas canvas(64, 48);
    canvas.Stripes();
    const wxImage before = canvas.Picture();

    Cqd2DDraw& draw = canvas.draw;
    // SetDrawMode returns the mode it replaces. The last line of the test uses that to show that
    // the mode outlived two calls of Picture().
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
    // The clip is given relative to the origin set just before, so it covers pixels 10 to 19 in
    // both directions. Swapping the two calls would move it.
    canvas.draw.SetClipRect(CqdRect(0, 0, 10, 10));
    // With the origin at (10, 10) this rectangle covers the whole canvas, so only the clip can
    // keep pixels outside it unchanged.
    canvas.draw.FillRect(CqdRect(-10, -10, 30, 30));
    const wxImage picture = canvas.Picture();
    // Exclusive-or with 255 inverts a channel: 10, 20 and 30 become 245, 235 and 225.
    EXPECT_EQ(At(picture, 15, 15), wxColour(245, 235, 225));
    EXPECT_EQ(At(picture, 5, 5), wxColour(10, 20, 30));
    EXPECT_EQ(At(picture, 25, 25), wxColour(10, 20, 30));
}

TEST(WxDraw, FillRectNeedsABrushAndSolidFillsIgnoreTheMode) {
    Canvas canvas(20, 20);
    canvas.draw.FillSolidRect(CqdRect(0, 0, 20, 20), CqdColor(1, 2, 3));
    // No brush has been set yet, so this fill must leave the (1, 2, 3) below it alone.
    canvas.draw.FillRect(CqdRect(0, 0, 20, 20));
    EXPECT_EQ(At(canvas.Picture(), 10, 10), wxColour(1, 2, 3));
    canvas.draw.SetDrawMode(Cqd2DDraw::kXor);
    // Were the mode applied here, the red channel would be 1 ^ 100 = 101 and green and blue would
    // stay 2 and 3. The (100, 0, 0) expected below shows a plain replacement.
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
// Must differ from the number of the button colours further down, as both bitmaps are added to the
// resources of the running application.
constexpr int kStripId = 4242;

TEST(WxDraw, TransparentBlitsLeaveTheTransparentColourOut) {
    guitest::TheApplication();
    CtkApplication::GetRunning()->GetResources().AddBitmap(kStripId, kStrip);
    Canvas canvas(20, 10);
    canvas.draw.FillSolidRect(CqdRect(0, 0, 20, 10), CqdColor(0, 200, 0));
    const CqdBitmapList strip(kStripId, 3, CqdColor(255, 0, 255));
    ASSERT_EQ(strip.GetCount(), 2);
    // The list draws start at the current position and move it right by the cell width of 3: the
    // first cell lands at x 2, the second at x 5, and a third would land at x 8, which is why (8,
    // 1) is checked.
    canvas.draw.MoveTo(2, 1);
    canvas.draw.DrawTransparentListBitmap(strip, 1, 0, 0);
    canvas.draw.DrawListBitmap(strip, 0, 0, 0);   // follows on at x 5, magenta kept
    canvas.draw.DrawListBitmap(strip, 2, 0, 0);   // no such cell: nothing
    canvas.draw.DrawListBitmap(strip, -1, 0, 0);  // nor here
    const wxImage picture = canvas.Picture();
    // Cell 1 is "bbm" over "mbb". Drawn at (2, 1) it puts blue at x 2 and 3 of the first row. Its
    // magenta at (4, 1) and (2, 2) is left out, so the green fill shows there.
    EXPECT_EQ(At(picture, 2, 1), wxColour(0, 0, 255));
    EXPECT_EQ(At(picture, 4, 1), wxColour(0, 200, 0));
    EXPECT_EQ(At(picture, 2, 2), wxColour(0, 200, 0));
    EXPECT_EQ(At(picture, 5, 1), wxColour(255, 0, 0));
    EXPECT_EQ(At(picture, 6, 1), wxColour(255, 0, 255));
    EXPECT_EQ(At(picture, 8, 1), wxColour(0, 200, 0));
}

// Every closed outline stays inside its rectangle (the right and bottom edges outside), however
// wide the pen, and reaches each of its four sides.
TEST(WxDraw, WidePensDrawInsideTheFrame) {
    const CqdRect frame(8, 8, 32, 28);
    struct Shape {
        const char* name;
        std::function<void(Cqd2DDraw&)> draw;
    } const shapes[] = {
        {"rect", [&](Cqd2DDraw& d) { d.FrameRect(frame); }},
        {"ellipse", [&](Cqd2DDraw& d) { d.FrameEllipse(frame); }},
        {"round", [&](Cqd2DDraw& d) { d.FrameRoundRect(frame, 8, 8); }},
        {"reversed", [&](Cqd2DDraw& d) { d.FrameRect(CqdRect(frame.right, frame.bottom, frame.left, frame.top)); }},
    };
    const wxColour black(0, 0, 0);
    for (const Shape& shape : shapes) {
        // Odd and even widths are both needed, because a pen centred on its path splits
        // differently over the two sides of the edge.
        for (int width : {1, 3, 4}) {
            Canvas canvas(40, 40);
            canvas.draw.FillSolidRect(CqdRect(0, 0, 40, 40), CqdColor());
            canvas.draw.SetPen(CqdPen(CqdPen::kSolid, width, CqdColor(255, 255, 255)));
            shape.draw(canvas.draw);
            const wxImage picture = canvas.Picture();
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 40; ++x)
                    if (!frame.PtInRect(CqdPoint(x, y)) || x == frame.right || y == frame.bottom) {
                        ASSERT_EQ(At(picture, x, y), black)
                            << shape.name << " width " << width << " at " << x << "," << y;
                    }
            // The centre of the frame, (8 + 32) / 2 and (8 + 28) / 2. All the outlines, the
            // ellipse and the rounded one included, touch their four sides at these middle
            // coordinates.
            const CqdPoint middle(20, 18);
            for (const CqdPoint& edge : {CqdPoint(middle.x, frame.top), CqdPoint(middle.x, frame.bottom - 1),
                                         CqdPoint(frame.left, middle.y), CqdPoint(frame.right - 1, middle.y)})
                EXPECT_NE(At(picture, edge.x, edge.y), black)
                    << shape.name << " width " << width << " at " << edge.x << "," << edge.y;
            // Picks "rect" and "reversed" by their first two letters; "round" and "ellipse" are
            // passed over.
            if (shape.name[0] == 'r' && shape.name[1] != 'o') {
                // A rectangle's outline is exactly as wide as the pen.
                EXPECT_EQ(At(picture, 20, frame.top + width - 1), wxColour(255, 255, 255)) << shape.name << width;
                // For a width of 4 the top side fills rows 8 to 11 and row 12 is black again. On
                // the right, columns 28 to 31 are white and column 27 is black.
                EXPECT_EQ(At(picture, 20, frame.top + width), black) << shape.name << width;
                EXPECT_EQ(At(picture, frame.right - width, 18), wxColour(255, 255, 255)) << shape.name << width;
                EXPECT_EQ(At(picture, frame.right - width - 1, 18), black) << shape.name << width;
            }
        }
    }
    // A dotted pen draws the same solid line.
    const auto ellipse = [](int style) {
        Canvas canvas(40, 40);
        canvas.draw.SetPen(CqdPen(style, 3, CqdColor(200, 100, 0)));
        canvas.draw.FrameEllipse(CqdRect(4, 4, 36, 30));
        return canvas.Picture();
    };
    EXPECT_TRUE(Same(ellipse(CqdPen::kDot), ellipse(CqdPen::kSolid)));
}

TEST(WxDraw, RegionsOfAnyShapeClipCopiesAndExclusiveOr) {
    Canvas canvas(40, 40);
    canvas.draw.FillSolidRect(CqdRect(0, 0, 40, 40), CqdColor(10, 20, 30));
    canvas.draw.SetClipRegion(CqdRegion(CqdRect(0, 0, 40, 40), CqdRegion::kEllipse));
    canvas.draw.FillSolidRect(CqdRect(0, 0, 40, 40), CqdColor(200, 0, 0));
    wxImage picture = canvas.Picture();
    EXPECT_EQ(At(picture, 20, 20), wxColour(200, 0, 0));
    // The ellipse touches the left edge at half height, so this pixel is inside. The point (2, 2)
    // lies about 25 pixels from the centre, beyond the radius of 20, and so does (38, 38).
    EXPECT_EQ(At(picture, 0, 20), wxColour(200, 0, 0));
    EXPECT_EQ(At(picture, 2, 2), wxColour(10, 20, 30));
    EXPECT_EQ(At(picture, 38, 38), wxColour(10, 20, 30));

    // Two squares touching at a corner, drawn through by exclusive-or: twice gives the picture back.
    canvas.Stripes();
    // Taken after the stripes are drawn, so it holds whatever the elliptical clip let through. The
    // checks below compare with this picture and not with the stripe colours.
    const wxImage before = canvas.Picture();
    // The bounding box of the two squares is 20 by 20 and also contains (12, 2) and (2, 12). Those
    // points are expected to stay unchanged, so clipping to the box alone would fail.
    canvas.draw.SetClipRegion(CqdRegion(CqdRect(0, 0, 10, 10)).Union(CqdRegion(CqdRect(10, 10, 20, 20))));
    canvas.draw.SetDrawMode(Cqd2DDraw::kXor);
    canvas.draw.SetBrush(CqdBrush(CqdColor(255, 255, 255)));
    // The clip stays where it was set when the origin moves afterwards.
    canvas.draw.SetOrigin(3, 3);
    // With the origin at (3, 3) this covers pixels 0 to 39, the whole canvas. Had the clip moved
    // with the origin, (0, 0) would be unchanged and (20, 20) inverted.
    canvas.draw.FillRect(CqdRect(-3, -3, 37, 37));
    picture = canvas.Picture();
    for (const CqdPoint& inside : {CqdPoint(0, 0), CqdPoint(9, 9), CqdPoint(10, 10), CqdPoint(19, 19)})
        EXPECT_NE(At(picture, inside.x, inside.y), At(before, inside.x, inside.y)) << inside.x << "," << inside.y;
    for (const CqdPoint& outside : {CqdPoint(12, 2), CqdPoint(2, 12), CqdPoint(20, 20), CqdPoint(30, 5)})
        EXPECT_EQ(At(picture, outside.x, outside.y), At(before, outside.x, outside.y)) << outside.x << "," << outside.y;
    canvas.draw.FillRect(CqdRect(-3, -3, 37, 37));
    EXPECT_TRUE(Same(before, canvas.Picture()));
}

// The button colours of a desktop theme.
class ThemeSettings : public CtkSystemSettings {
public:
    // Replaces four button colours with values unlike the greys in the bitmap, so that a mapped
    // pixel can't be mistaken for a plain one. Other colours come from the base class.
    CqdColor GetColor(CtkSystemColor color) override {
        switch (color) {
            case CtkSystemColor::ButtonText:
                return CqdColor(1, 2, 3);
            case CtkSystemColor::ButtonShadow:
                return CqdColor(40, 50, 60);
            case CtkSystemColor::ButtonFace:
                return CqdColor(70, 80, 90);
            case CtkSystemColor::ButtonHighlight:
                return CqdColor(250, 240, 230);
            default:
                return CtkSystemSettings::GetColor(color);
        }
    }
};

// The first four colours are the ones to be mapped. Red and #C0C0C1, one step away from the face
// grey, must come through unchanged, which shows that a colour is mapped only on an exact match.
const char* const kButtonColours[] = {"6 1 6 1",     "k c #000000", "s c #808080", "f c #C0C0C0",
                                      "h c #FFFFFF", "r c #FF0000", "g c #C0C0C1", "ksfhrg"};
constexpr int kButtonColoursId = 4243;

TEST(WxDraw, MappedBitmapsShowTheButtonColoursOfTheSystem) {
    guitest::TheApplication();
    CtkApplication::GetRunning()->GetResources().AddBitmap(kButtonColoursId, kButtonColours);
    ThemeSettings theme;
    // The theme is a local object, so the previous settings must be back in place before the test
    // returns. No ASSERT may stand between the two SetCurrent calls, since it would leave the
    // function early.
    CtkSystemSettings* previous = CtkSystemSettings::SetCurrent(&theme);
    Canvas canvas(6, 2);
    canvas.draw.MoveTo(0, 0);
    // The second constructor argument asks for the mapping. Row 0 gets the mapped bitmap and row 1
    // the same bitmap without it.
    canvas.draw.DrawBitmap(CqdBitmap(kButtonColoursId, true), 0, 0);
    canvas.draw.MoveTo(0, 1);
    canvas.draw.DrawBitmap(CqdBitmap(kButtonColoursId), 0, 0);
    CtkSystemSettings::SetCurrent(previous);
    const wxImage picture = canvas.Picture();
    // Both arrays follow the pixel row "ksfhrg", so the index is the column.
    const wxColour mapped[] = {{1, 2, 3}, {40, 50, 60}, {70, 80, 90}, {250, 240, 230}, {255, 0, 0}, {192, 192, 193}};
    const wxColour plain[] = {{0, 0, 0},       {128, 128, 128}, {192, 192, 192},
                              {255, 255, 255}, {255, 0, 0},     {192, 192, 193}};
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(At(picture, x, 0), mapped[x]) << x;
        EXPECT_EQ(At(picture, x, 1), plain[x]) << x;
    }
}

TEST(WxDraw, TheDefaultFontIsTheSystemsAtItsSizeOnTheSurface) {
    guitest::TheApplication();
    Canvas canvas(10, 10);
    // A bold font of another size comes first, so the checks can tell that SetDefaultFont replaced
    // the face, the size and the flags.
    canvas.draw.SetFont(CqdFont(CqdString("Arial"), 20, CqdFont::kBold));
    const wxFont gui = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    canvas.draw.SetDefaultFont(false);
    const CqdFont font = canvas.draw.GetFont();
    EXPECT_EQ(font.GetFace(), CqdString(gui.GetFaceName().utf8_string()));
    // The back buffer has the screen's pixels to the inch: the stock font's own size.
    EXPECT_EQ(font.GetSize(), std::lround(gui.GetFractionalPointSize()));
    EXPECT_EQ(font.GetFlags(), 0);
    canvas.draw.SetDefaultFont(true);
    EXPECT_EQ(canvas.draw.GetFont().GetFace(),
              CqdString(wxSystemSettings::GetFont(wxSYS_SYSTEM_FONT).GetFaceName().utf8_string()));
}

// A tool whose overlay is a rectangle drawn by exclusive-or.
class BandTool : public CqdTool {
public:
    std::string_view GetToolClass() const override { return "BandTool"; }
    void Draw(Cqd2DDraw& draw) override {
        // The previous mode is kept and put back, so that the exclusive-or doesn't leak into what
        // is drawn after the overlay.
        const int32_t mode = draw.SetDrawMode(Cqd2DDraw::kXor);
        draw.SetPen(CqdPen(0, 1, CqdColor(255, 255, 255)));
        draw.FrameRect(CqdRect(10, 10, 30, 20));
        draw.SetDrawMode(mode);
        ++overlays;
    }
    int overlays = 0;
};

// Fills only the left half of a 40 by 40 area, so the right half shows what the area itself does
// with the background. The counter tells a full repaint from an overlay-only one.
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
    // Reads the window's bitmap in the same way as Canvas::Picture(): out of the context,
    // converted, and selected again for the next paint.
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
    // The first paint left (9, 9, 9) here, so black shows that nothing of the earlier background
    // remains.
    EXPECT_EQ(At(full, 35, 35), wxColour(0, 0, 0));
    EXPECT_EQ(At(full, 25, 10), wxColour(255, 255, 255));
    // The band's top side crosses the scene here: 50, 60 and 70 under exclusive-or with 255 give
    // 205, 195 and 185. At x 25 the same side lies on black and turns white.
    EXPECT_EQ(At(full, 12, 10), wxColour(205, 195, 185));
    EXPECT_EQ(area.scenes, 2);

    // Without the full-repaint flag only the overlay is drawn: the band drawn again vanishes.
    tool.SetPaintsUnder(false);
    // The band meets its own pixels from the last paint: 255 ^ 255 is 0 and 205 ^ 255 is 50. This
    // works only if the earlier picture, band included, is still there to draw on.
    area.PaintRect(front, CqdRect(0, 0, 40, 40), &tool);
    EXPECT_EQ(area.scenes, 2);
    EXPECT_EQ(tool.overlays, 2);
    const wxImage cleared = picture();
    EXPECT_EQ(At(cleared, 25, 10), wxColour(0, 0, 0));
    EXPECT_EQ(At(cleared, 12, 10), wxColour(50, 60, 70));
}

TEST(WxArea, PrintingContextsAreDrawnDirectly) {
    guitest::TheApplication();
    const wxString path = wxFileName::CreateTempFileName("mvprint");
    {
        wxPrintData data;
        data.SetFilename(path);
        data.SetPrintMode(wxPRINT_MODE_FILE);
        // The page lives in an inner block so that it is destroyed, and its output complete,
        // before the file is opened for reading.
        wxPostScriptDC page(data);
        ASSERT_TRUE(page.IsOk());
        ASSERT_TRUE(page.StartDoc("strip"));
        page.StartPage();
        SceneArea area;
        BandTool tool;
        area.PaintRect(page, CqdRect(0, 0, 40, 40), &tool);
        EXPECT_EQ(area.scenes, 1);
        EXPECT_EQ(tool.overlays, 1);
        // The area must not have made a back buffer for the page; a buffered scene would reach the
        // printer as an image and not as drawing commands.
        EXPECT_FALSE(area.GetBufferPicture().IsOk());
        page.EndPage();
        page.EndDoc();
    }
    // The scene's fill reached the page itself.
    std::FILE* file = std::fopen(path.utf8_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::string text(1 << 16, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    wxRemoveFile(path);
    // PostScript gives colours as fractions: the scene's 50, 60 and 70 divided by 255 are
    // 0.196078, 0.235294 and 0.274510.
    EXPECT_NE(text.find("0.196078 0.235294 0.274510 setrgbcolor"), std::string::npos);
}

}  // namespace
