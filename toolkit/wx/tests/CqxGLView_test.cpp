// OpenGL views on the virtual display: contexts per view, the paint protocol, fonts and icons of
// a list space, and textures of the registry read back from the screen.
#include "toolkit/wx/CqxGLView.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "core/CqdTool.h"
#include "image/CqdImage.h"
#include "toolkit/CqdglContext.h"
#include "toolkit/tests/DispatchTestSupport.h"
#include "toolkit/wx/CqxGLCanvas.h"
#include "toolkit/wx/CqxglPlatform.h"
#include "toolkit/wx/tests/GLTest.h"

namespace {

using guitest::GLTestView;
using guitest::Pixel;

// Orthographic pixel coordinates over the viewport, origin bottom left.
void PixelProjection(int width, int height) {
    // One unit equals one pixel of the viewport, so the numbers given to glRasterPos2i are the
    // ones later passed to At. The modelview matrix is reset too, and stays selected, so nothing
    // left by an earlier scene shifts the drawing.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// An RGB image whose four quarters are red (top left), green (top right), blue (bottom left) and
// white (bottom right).
std::unique_ptr<CqdImageRGB8> GLViewQuarters(int width, int height) {
    auto image = std::make_unique<CqdImageRGB8>(width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Row 0 is the top of the image, while At counts y upwards from the bottom of the
            // view. For a height of 64, rows 0 to 31 are the top half and must appear at y 32 to
            // 63.
            const bool top = y < height / 2, left = x < width / 2;
            const CqdColor colour = top ? (left ? CqdColor(255, 0, 0) : CqdColor(0, 255, 0))
                                        : (left ? CqdColor(0, 0, 255) : CqdColor(255, 255, 255));
            // The row is viewed as an array of CqdColor so that x steps by whole pixels. This
            // relies on CqdColor having the same packed layout as the row's RGB bytes.
            reinterpret_cast<CqdColor*>(image->rows[y])[x] = colour;
        }
    return image;
}

// The quarters of a picture of the viewport, sampled at their centres.
void GLViewExpectQuarters(const GLTestView& view, int width, int height) {
    // For 64 x 64 the samples are (16,48), (48,48), (16,16) and (48,16), well away from the
    // borders where rounding could pick a neighbour. A picture upside down would swap red with
    // blue and green with white, and a mirrored one red with green.
    EXPECT_EQ(view.At(width / 4, height * 3 / 4), (Pixel{255, 0, 0})) << "top left";
    EXPECT_EQ(view.At(width * 3 / 4, height * 3 / 4), (Pixel{0, 255, 0})) << "top right";
    EXPECT_EQ(view.At(width / 4, height / 4), (Pixel{0, 0, 255})) << "bottom left";
    EXPECT_EQ(view.At(width * 3 / 4, height / 4), (Pixel{255, 255, 255})) << "bottom right";
}

// The test framework builds a new fixture for each test, so views and contexts never carry over
// from one test to the next. Views are created with new as children of the panel, which owns them
// unless a test destroys them earlier.
class GLViews : public ::testing::Test {
protected:
    guitest::Frame frame;
};

// Both views load a texture under the same key. If they shared a context or a registry, destroying
// the first would take the second's objects with it.
TEST_F(GLViews, EveryViewHasItsOwnContextAndDeletingOneKeepsTheOthersObjects) {
    auto* first = new GLTestView(frame.panel, 0, 0, 64, 64);
    auto* second = new GLTestView(frame.panel, 80, 0, 64, 64);
    ASSERT_TRUE(first->Attached());
    ASSERT_TRUE(second->Attached());
    EXPECT_NE(first->GetGLContext(), second->GetGLContext());
    EXPECT_NE(first->GetGLContext()->GetNative(), second->GetGLContext()->GetNative());
    EXPECT_NE(first->GetGLListSpace(), second->GetGLListSpace());

    auto image = GLViewQuarters(64, 64);
    const std::uint32_t key = 1234;
    // GL objects are created in whichever context is current, so each view is made current before
    // its own texture or font is loaded.
    ASSERT_TRUE(first->MakeCurrent());
    ASSERT_NE(first->LoadTexture(key, *image), 0u);
    ASSERT_TRUE(second->MakeCurrent());
    const std::uint32_t texture = second->LoadTexture(key, *image);
    ASSERT_NE(texture, 0u);
    const std::uint32_t font = second->CreateBitmapFont(12, nullptr);
    ASSERT_NE(font, 0u);

    // The events of the destruction are run before the second view is examined, so any late
    // cleanup has had its chance to do harm.
    first->Destroy();
    guitest::Pump();
    ASSERT_TRUE(second->MakeCurrent());
    // GetTexture asks the view's registry, while glIsTexture and glIsList ask the driver about the
    // current context. The two can disagree: a registry may still hold a name whose object has
    // been deleted.
    EXPECT_EQ(second->GetTexture(key), texture);
    EXPECT_TRUE(glIsTexture(texture));
    EXPECT_TRUE(glIsList(font));
    // Drawing with the texture shows that its pixels survived too, not merely its name.
    second->scene = [&] {
        second->BindTexture(key, GL_CLAMP, GL_NEAREST);
        guitest::DrawTexturedQuad();
    };
    ASSERT_TRUE(second->Render());
    GLViewExpectQuarters(*second, 64, 64);
}

// Scene and overlay write to one list of calls, so the test sees their order as well as whether
// each one ran.
TEST_F(GLViews, APaintClearsDrawsAndEndsWithTheToolsOverlay) {
    auto* view = new GLTestView(frame.panel, 0, 0, 32, 32);
    ASSERT_TRUE(view->Attached());
    std::vector<std::string> calls;
    view->scene = [&] {
        calls.push_back("scene");
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    ASSERT_TRUE(view->Render());
    EXPECT_EQ(view->At(16, 16), (Pixel{255, 0, 0}));

    // A tool that paints only its overlay: the scene is not drawn again.
    class Overlay : public CqdTool {
    public:
        // With painting under switched off, Paint must skip the scene and call DrawOverlay alone.
        // The second Paint below switches it on and expects the scene first, then the overlay on
        // top of it.
        explicit Overlay(std::vector<std::string>& c) : calls(c) { SetPaintsUnder(false); }
        std::string_view GetToolClass() const override { return "Overlay"; }
        void DrawOverlay() override { calls.push_back("overlay"); }
        std::vector<std::string>& calls;
    } overlay(calls);
    // The Render above has already logged "scene", which would otherwise be counted with the calls
    // of the next paint.
    calls.clear();
    ASSERT_TRUE(view->MakeCurrent());
    view->Paint(view, &overlay);
    EXPECT_EQ(calls, std::vector<std::string>{"overlay"});
    overlay.SetPaintsUnder(true);
    calls.clear();
    view->Paint(view, &overlay);
    EXPECT_EQ(calls, (std::vector<std::string>{"scene", "overlay"}));
}

TEST_F(GLViews, TheViewportFollowsTheWindowButNotToNothing) {
    auto* view = new GLTestView(frame.panel, 0, 0, 40, 30);
    ASSERT_TRUE(view->Attached());
    auto viewport = [&] {
        // glGetIntegerv answers for the current context. The viewport comes back as x, y, width,
        // height, so the size is in elements 2 and 3.
        view->MakeCurrent();
        GLint v[4];
        glGetIntegerv(GL_VIEWPORT, v);
        return std::make_pair(v[2], v[3]);
    };
    EXPECT_EQ(viewport(), std::make_pair(40, 30));
    // The new size reaches the view through a size event, so events are pumped before the viewport
    // is read.
    view->SetSize(50, 20);
    guitest::Pump();
    EXPECT_EQ(viewport(), std::make_pair(50, 20));
    // Resize is called directly with a width of 0. The whole request is ignored, including its
    // valid height of 10, and the viewport stays at 50 x 20.
    view->Resize(0, 10);
    EXPECT_EQ(viewport(), std::make_pair(50, 20));
}

TEST_F(GLViews, TheDefaultFormatIsDoubleBufferedWithTheDeepestDepthBufferAvailable) {
    // A positive result is a usable format number. DescribeConfig then tells what the display
    // really granted, which may differ from what was asked for.
    const int format = CqxglPlatform::ChooseConfig(CqxPixelFormatDescriptor::Default());
    ASSERT_GT(format, 0) << "the display offers no 32-bit nor any smaller depth buffer";
    CqxPixelFormatDescriptor actual;
    ASSERT_TRUE(CqxglPlatform::DescribeConfig(format, actual));
    EXPECT_TRUE(actual.IsDoubleBuffered());
    EXPECT_GE(actual.depthBits, 16);
    EXPECT_GE(actual.colorBits, 24);

    auto* view = new GLTestView(frame.panel, 0, 0, 16, 16);
    ASSERT_TRUE(view->Attached());
    // The canvas must have arrived at the same format as the direct call above. Only then can the
    // depth reported by the driver be compared with the described one.
    EXPECT_EQ(view->GetGLCanvas()->GetPixelFormat(), format);
    EXPECT_TRUE(view->GetGLContext()->IsDoubleBuffered());
    view->MakeCurrent();
    GLint depth = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    EXPECT_EQ(depth, actual.depthBits);
}

// The events are built by hand and handed to the canvas, whose handlers run within
// ProcessWindowEvent, so no pumping is needed before the tool's record is read.
TEST_F(GLViews, PointerEventsOnTheCanvasReachTheViewsTool) {
    class ToolView : public GLTestView {
    public:
        using GLTestView::GLTestView;
        CqdTool* GetTool() override { return &tool; }
        dispatchtest::RecordingTool tool;
    };
    auto* view = new ToolView(frame.panel, 0, 0, 40, 40);
    ASSERT_TRUE(view->Attached());
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetEventObject(view->GetGLCanvas());
    press.SetPosition(wxPoint(12, 7));
    press.SetLeftDown(true);
    view->GetGLCanvas()->ProcessWindowEvent(press);
    wxMouseEvent release(wxEVT_LEFT_UP);
    release.SetEventObject(view->GetGLCanvas());
    release.SetPosition(wxPoint(13, 8));
    view->GetGLCanvas()->ProcessWindowEvent(release);
    EXPECT_EQ(view->tool.Handlers(), (std::vector<std::string>{"down", "up"}));
    // The position is relative to the canvas and must reach the tool unchanged. The release uses
    // (13, 8), so mixing up the two events would show here.
    EXPECT_EQ(view->tool.Last("down").point, CqdPoint(12, 7));
    EXPECT_FALSE(view->HasCapture());
}

TEST_F(GLViews, TheViewUnderAPointIsFoundThroughItsCanvas) {
    auto* view = new GLTestView(frame.panel, 20, 10, 40, 40);
    ASSERT_TRUE(view->Attached());
    CqdPoint inside(12, 7);
    // PointToScreen converts the point in place, since GetPaneAt expects screen coordinates.
    view->PointToScreen(inside);
    EXPECT_EQ(view->GetPaneAt(inside), static_cast<CqdPane*>(view));
    // The view is 40 wide, so x = 60 lies 20 pixels past its right edge, over the bare panel.
    CqdPoint outside(60, 7);
    view->PointToScreen(outside);
    EXPECT_EQ(view->GetPaneAt(outside), nullptr) << "the frame's panel is no pane";
}

TEST_F(GLViews, ADepthBufferDeeperThanTheDisplayHasGivesTheDeepestItHas) {
    CqxPixelFormatDescriptor deep = CqxPixelFormatDescriptor::Default();
    // The requested depth is a wish and not a minimum: ChooseConfig falls back to a smaller buffer
    // instead of failing, and double buffering must survive that fallback.
    deep.depthBits = 48;
    const int format = CqxglPlatform::ChooseConfig(deep);
    ASSERT_GT(format, 0);
    CqxPixelFormatDescriptor actual;
    ASSERT_TRUE(CqxglPlatform::DescribeConfig(format, actual));
    EXPECT_GE(actual.depthBits, 24);
    EXPECT_LT(actual.depthBits, 48);
    EXPECT_TRUE(actual.IsDoubleBuffered());
}

// Supplies the vendor string itself, so the choice made from it can be tested whatever driver is
// installed.
class VendorView : public GLTestView {
public:
    VendorView(wxWindow* parent, const char* vendor) : GLTestView(parent, 0, 0, 16, 16), m_vendor(vendor) {}

protected:
    std::string GetVendor() const override { return m_vendor; }

private:
    std::string m_vendor;
};

TEST_F(GLViews, OnlyThatVendorsDriverGetsItsViewportAgainEveryFrame) {
    for (const char* vendor : {"NVIDIA Corporation", "Mesa", "Intel"}) {
        SCOPED_TRACE(vendor);
        auto* view = new VendorView(frame.panel, vendor);
        ASSERT_TRUE(view->Attached());
        // find returns 0 only when the string begins with the name, so "NVIDIA Corporation"
        // expects the fix and "Mesa" and "Intel" expect none.
        EXPECT_EQ(view->HasFixViewport(), std::string(vendor).find("NVIDIA") == 0);
        view->Destroy();
        guitest::Pump();
    }
}

TEST_F(GLViews, ABitmapFontDrawsItsGlyphsAndGoesWithItsLastRelease) {
    auto* view = new GLTestView(frame.panel, 0, 0, 64, 32);
    ASSERT_TRUE(view->Attached());
    ASSERT_TRUE(view->MakeCurrent());
    const std::uint32_t base = view->CreateBitmapFont(14, nullptr);
    ASSERT_NE(base, 0u);
    // Asking again for the same size and face returns the same lists and counts as a second use,
    // which is why two releases are needed at the end.
    EXPECT_EQ(view->CreateBitmapFont(14, nullptr), base);
    EXPECT_EQ(view->GetBitmapFontSize(base), 14);

    view->scene = [&] {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        PixelProjection(64, 32);
        // The colour has to be set before the raster position, because glRasterPos stores the
        // current colour for the bitmaps that follow.
        glColor3ub(255, 255, 255);
        glRasterPos2i(2, 8);
        // Each byte of the string is added to the list base: 'H' is 72, so list base + 72 is
        // called twice.
        glListBase(base);
        glCallLists(2, GL_UNSIGNED_BYTE, "HH");
    };
    ASSERT_TRUE(view->Render());
    int lit = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) lit += view->At(x, y).r > 128;
    // The threshold is low because the exact glyph shapes depend on the fonts installed.
    EXPECT_GT(lit, 20) << "the glyphs are drawn";

    ASSERT_TRUE(view->MakeCurrent());
    EXPECT_TRUE(view->ReleaseBitmapFont(base));
    // The first release only drops one use, so the lists must still exist. The second one deletes
    // them.
    EXPECT_TRUE(glIsList(base));
    EXPECT_TRUE(view->ReleaseBitmapFont(base));
    EXPECT_FALSE(glIsList(base));
}

// Three colours and a transparent corner, 4 x 2.
const char* const kIcon[] = {
    "4 2 4 1", "  c None", "r c #FF0000", "g c #00FF00", "b c #0000FF", "rgb ", "bbgg",
};

TEST_F(GLViews, AnIconIsDrawnColourByColourAndMovesTheRasterPositionByItsWidth) {
    const int resource = 990001;
    guitest::TheApplication().GetResources().AddIcon(resource, kIcon);
    auto* view = new GLTestView(frame.panel, 0, 0, 32, 16);
    ASSERT_TRUE(view->Attached());
    ASSERT_TRUE(view->MakeCurrent());
    const int icon = view->CreateGLIcon(resource, 0, 0);
    // Handles start at 1, leaving 0 to report failure, as the unknown resource below shows.
    ASSERT_EQ(icon, 1);
    EXPECT_EQ(view->GetGLListSpace()->GetGLIconSize(icon), CqdSize(4, 2));

    GLdouble end[4] = {0, 0, 0, 0};
    view->scene = [&] {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        PixelProjection(32, 16);
        // The raster position is the icon's lower left pixel. The two rows therefore land at y = 6
        // for "rgb " and y = 5 for "bbgg".
        glRasterPos2i(10, 5);
        view->DrawGLIcon(icon);
        glGetDoublev(GL_CURRENT_RASTER_POSITION, end);
    };
    ASSERT_TRUE(view->Render());
    // The position starts at 10 and moves by the icon's width of 4, so icons or text drawn next
    // follow on without a gap.
    EXPECT_DOUBLE_EQ(end[0], 14.0);
    EXPECT_EQ(view->At(10, 6), (Pixel{255, 0, 0})) << "top row, first pixel";
    EXPECT_EQ(view->At(11, 6), (Pixel{0, 255, 0}));
    EXPECT_EQ(view->At(12, 6), (Pixel{0, 0, 255}));
    EXPECT_EQ(view->At(13, 6), (Pixel{0, 0, 0})) << "transparent";
    EXPECT_EQ(view->At(10, 5), (Pixel{0, 0, 255})) << "bottom row";
    EXPECT_EQ(view->At(13, 5), (Pixel{0, 255, 0}));

    // A raster position outside the window is not valid: nothing is drawn.
    view->scene = [&] {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        PixelProjection(32, 16);
        glRasterPos2i(-10, 5);
        view->DrawGLIcon(icon);
    };
    ASSERT_TRUE(view->Render());
    // ASSERT stops at the first wrong pixel, where EXPECT could report up to 512 of them.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(view->At(x, y), (Pixel{0, 0, 0})) << x << ", " << y;

    EXPECT_EQ(view->CreateGLIcon(resource + 1, 0, 0), 0) << "no such icon";
    EXPECT_TRUE(view->ReleaseGLIcon(icon));
    EXPECT_FALSE(view->HasGLIcon(icon));
}

TEST_F(GLViews, RegistryTexturesShowTheirImageInTheRightColoursAndPlaces) {
    auto* view = new GLTestView(frame.panel, 0, 0, 60, 40);
    ASSERT_TRUE(view->Attached());
    // 300 x 200 lies in the lower left of a 512 x 256 texture; the texture matrix finds it.
    auto image = GLViewQuarters(300, 200);
    // In the 60 x 40 view each screen pixel covers 5 x 5 image pixels. Without the texture matrix,
    // the sample at x = 45 would fall near column 388 of the 512, beyond the 300 the image fills.
    ASSERT_TRUE(view->MakeCurrent());
    ASSERT_NE(view->LoadTexture(1, *image), 0u);
    view->scene = [&] {
        view->BindTexture(1, GL_REPEAT, GL_NEAREST);
        guitest::DrawTexturedQuad();
    };
    ASSERT_TRUE(view->Render());
    GLViewExpectQuarters(*view, 60, 40);

    CqdImageRGBA8 rgba(8, 8, true);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Three different channel values make any exchange of red, green and blue visible in
            // the pixel read back.
            reinterpret_cast<CqdRGBA*>(rgba.rows[y])[x] = CqdRGBA(200, 20, 10, 255);
        }
    ASSERT_TRUE(view->MakeCurrent());
    ASSERT_NE(view->LoadTexture(2, rgba), 0u);
    view->scene = [&] {
        view->BindTexture(2, GL_REPEAT, GL_NEAREST);
        guitest::DrawTexturedQuad();
    };
    ASSERT_TRUE(view->Render());
    EXPECT_EQ(view->At(30, 20), (Pixel{200, 20, 10}));
}

}  // namespace
