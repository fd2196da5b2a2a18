// The program's GL view base on the virtual display: the field of view kept across resizes, the
// camera's model-view matrix, and shot textures uploaded, fitted and read back from the screen.
#include "toolkit/wx/CmvGLView.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/CqdPreferences.h"
#include "image/CqdEqualizationFunction.h"
#include "image/CqdImage.h"
#include "toolkit/CqdApplication.h"
#include "toolkit/wx/CqxGLCanvas.h"
#include "toolkit/wx/tests/GLTest.h"

namespace {

using guitest::Pixel;

// The base view with its camera and its last painted picture open to the tests. A test uploads a
// texture, sets shown to its key, calls Render and looks at pixels with At. At has nothing to read
// before a Render has succeeded, since only Draw fills the picture.
class View : public CmvGLView {
public:
    // Waits until both the window and the GL canvas inside it are on screen, because a GL context
    // can be made current only on a shown canvas. The outcome of the wait is not kept: the tests
    // that need GL assert EnsureAttached instead.
    View(wxWindow* parent, int width, int height) {
        Create(parent, wxID_ANY, wxPoint(0, 0), wxSize(width, height));
        guitest::PumpUntil([this] { return IsShownOnScreen() && GetGLCanvas()->IsShownOnScreen(); });
    }
    // Detaching here rather than leaving it to the base means the object is still a View, so
    // virtual calls made on the way still reach the overrides of this class.
    ~View() override { Detach(); }

    // Gives out the public member itself, so a focal length that the base rescales on a resize can
    // be read back from camera.
    CqdCameraParameters& GetViewingCamera() override { return camera; }

    // Paints now; the picture of the paint is kept.
    bool Render() {
        if (!EnsureAttached()) return false;
        // The count is taken before Redraw, so the wait ends whether the paint happens within that
        // call or later in the event loop.
        const int before = paints;
        Redraw(nullptr);
        return guitest::PumpUntil([&] { return paints > before; });
    }
    Pixel At(int x, int y) const {
        // Three bytes a pixel, with rows counted from the bottom as OpenGL reads them. In a 64
        // wide view At(16, 48) starts at byte (48 * 64 + 16) * 3 = 9264, in the upper left
        // quarter.
        const std::uint8_t* p = &picture[(std::size_t(y) * GetViewportWidth() + x) * 3];
        return Pixel{p[0], p[1], p[2]};
    }
    // The size of level 0 of the key's texture.
    std::pair<int, int> TextureSize(std::int32_t key) {
        // GL queries answer for the current context, so this one comes first. The texture stays
        // bound afterwards, and the filter test reads its parameters through that binding.
        MakeCurrent();
        glBindTexture(GL_TEXTURE_2D, GetTextureName(key));
        // A level that was given no image reports 0 by 0, which is how a texture left empty is
        // recognised.
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        return {w, h};
    }

    CqdCameraParameters camera;
    std::int32_t shown = 0;
    int paints = 0;
    std::vector<std::uint8_t> picture;

protected:
    // The texture of `shown` over the whole viewport.
    void Draw() override {
        // The picture is read back inside the paint, because the content of the back buffer is
        // undefined once the buffers have been swapped.
        glBindTexture(GL_TEXTURE_2D, GetTextureName(shown));
        guitest::DrawTexturedQuad();
        int width = 0, height = 0;
        guitest::ReadPicture(picture, width, height);
        // Counted last: when Render sees the higher count, the picture is already complete.
        ++paints;
    }
};

class CmvGLViewTest : public ::testing::Test {
protected:
    // The preferences belong to the whole program, so the size is set both before and after each
    // test. One test changes it, and the next must not inherit its last value.
    CmvGLViewTest() { CqdApplication::GetPreferences()->Set3DTextureSize(512); }
    ~CmvGLViewTest() override { CqdApplication::GetPreferences()->Set3DTextureSize(512); }

    // The views are made as children of this frame's panel. A wx parent deletes its children, so
    // the tests create views with new and do not delete them.
    guitest::Frame frame;
};

// Red, green, blue and white quarters (top left, top right, bottom left, bottom right) in any
// pixel type, with channel values scaled to its range.
template <typename Image, typename Pixel, int kMax>
std::unique_ptr<Image> Quarters(int width, int height) {
    auto image = std::make_unique<Image>(width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Row 0 is the top of the image, while the screen picture has its row 0 at the bottom.
            // With an odd size the middle row or column goes to the bottom or right half.
            const bool top = y < height / 2, left = x < width / 2;
            Pixel& p = reinterpret_cast<Pixel*>(image->rows[y])[x];
            // Red is set in two opposite quarters, green on the right and blue at the bottom. The
            // bottom right quarter gets all three and is white, and each other quarter gets
            // exactly one, so a flip or a swap of channels shows.
            p.r = (top && left) || (!top && !left) ? kMax : 0;
            p.g = !left ? kMax : 0;
            p.b = !top ? kMax : 0;
        }
    return image;
}

// Looks at the centre of each quarter, far from the borders, where linear filtering mixes
// neighbouring colours. The upper quarters are at three quarters of the height because At counts
// from the bottom.
void ExpectQuarters(const View& view) {
    const int w = view.GetViewportWidth(), h = view.GetViewportHeight();
    EXPECT_EQ(view.At(w / 4, h * 3 / 4), (Pixel{255, 0, 0})) << "top left";
    EXPECT_EQ(view.At(w * 3 / 4, h * 3 / 4), (Pixel{0, 255, 0})) << "top right";
    EXPECT_EQ(view.At(w / 4, h / 4), (Pixel{0, 0, 255})) << "bottom left";
    EXPECT_EQ(view.At(w * 3 / 4, h / 4), (Pixel{255, 255, 255})) << "bottom right";
}

// The focal length is in pixels, so it must grow with the height to keep the angle: 200 / 500 for
// half of 400 rows equals 400 / 1000 for half of 800. The width stays the same.
TEST_F(CmvGLViewTest, ResizingKeepsTheVerticalFieldOfView) {
    auto* view = new View(frame.panel, 300, 400);
    view->camera.focal = 500;
    ASSERT_TRUE(view->EnsureAttached());
    EXPECT_DOUBLE_EQ(view->camera.focal, 500) << "the first size leaves the focal length alone";
    EXPECT_EQ(view->GetViewportHeight(), 400);
    const double fieldOfView = view->GetFieldOfView(view->camera.focal);

    view->SetSize(300, 800);
    guitest::Pump();
    EXPECT_EQ(view->GetViewportHeight(), 800);
    EXPECT_DOUBLE_EQ(view->camera.focal, 1000);
    EXPECT_NEAR(view->GetFieldOfView(view->camera.focal), fieldOfView, 1e-12);
}

TEST_F(CmvGLViewTest, FieldOfViewAndFocalLengthConvertAtTheViewportHeight) {
    auto* view = new View(frame.panel, 200, 600);
    ASSERT_TRUE(view->EnsureAttached());
    // Half the height over the focal length is 300 / 300 = 1, whose arc tangent is 45 degrees, and
    // the field is twice that.
    EXPECT_NEAR(view->GetFieldOfView(300), 90.0, 1e-12);
    EXPECT_NEAR(view->GetFocalForFieldOfView(90.0), 300.0, 1e-9);
    EXPECT_NEAR(view->GetFocalForFieldOfView(view->GetFieldOfView(1234.5)), 1234.5, 1e-9);
}

TEST_F(CmvGLViewTest, TheModelViewMatrixTurnsTheCameraFrameIntoOpenGLs) {
    auto* view = new View(frame.panel, 10, 10);
    // A quarter turn is not symmetric, so a transposed result would fail. The -1 in row 1, column
    // 0 changes sign and is expected as m[1] = 1, while the 1 in row 0, column 1 is kept as m[4].
    view->camera.rotation = CqdMatrix33(0, 1, 0, -1, 0, 0, 0, 0, 1);
    double m[16];
    EXPECT_EQ(view->GetModelViewMatrix(m), 0);
    // Column order: element (row, column) at column * 4 + row; rows 1 and 2 change sign.
    const double expected[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    // Exact comparison works because the values are only 0, 1 and -1, and a zero whose sign was
    // changed still equals zero.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], expected[i]) << i;
}

TEST_F(CmvGLViewTest, UploadedShotsShowInTheirColoursAtEveryPixelType) {
    auto* view = new View(frame.panel, 64, 64);
    ASSERT_TRUE(view->EnsureAttached());
    struct Case {
        const char* name;
        std::unique_ptr<CqdImage> image;
        int width, height;
    };
    // The last two numbers are the expected texture size. Sides that are powers of two are kept,
    // others go up to the next one: 300 by 200 becomes 512 by 256, within the 512 the fixture
    // sets.
    Case cases[] = {
        {"RGB8", Quarters<CqdImageRGB8, CqdColor, 255>(64, 64), 64, 64},
        {"RGB8 resampled", Quarters<CqdImageRGB8, CqdColor, 255>(300, 200), 512, 256},
        {"RGBA8", Quarters<CqdImageRGBA8, CqdRGBA, 255>(32, 32), 32, 32},
        {"RGB16", Quarters<CqdImageRGB16, CqdColor16, 65535>(16, 16), 16, 16},
    };
    // Each case has a key of its own, so a failed upload cannot pass by showing the texture of the
    // case before.
    std::int32_t key = 10;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->UploadTexture(key, *c.image, 0.0, nullptr);
        EXPECT_EQ(view->TextureSize(key), std::make_pair(c.width, c.height));
        view->shown = key++;
        ASSERT_TRUE(view->Render());
        ExpectQuarters(*view);
    }
}

TEST_F(CmvGLViewTest, TheUsersTextureSizeBoundsTheTextureWhichIsFiltered) {
    auto* view = new View(frame.panel, 32, 32);
    ASSERT_TRUE(view->EnsureAttached());
    struct Case {
        int imageWidth, imageHeight, preference, width, height;
    };
    // Every size the preferences offer, on a shot of a common size and on a small one, which keeps
    // its detail whatever size is chosen above it.
    const Case cases[] = {
        {1024, 768, 128, 128, 128},    {1024, 768, 256, 256, 256}, {1024, 768, 512, 512, 512},
        {1024, 768, 1024, 1024, 1024}, {320, 240, 128, 128, 128},  {320, 240, 1024, 512, 256},
        {256, 256, 64, 64, 64},        {256, 256, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.imageWidth) + " x " + std::to_string(c.imageHeight) + " at " +
                     std::to_string(c.preference));
        auto image = Quarters<CqdImageRGB8, CqdColor, 255>(c.imageWidth, c.imageHeight);
        CqdApplication::GetPreferences()->Set3DTextureSize(c.preference);
        view->UploadTexture(1, *image, 0.0, nullptr);
        EXPECT_EQ(view->TextureSize(1), std::make_pair(c.width, c.height));
        // Reads the texture that TextureSize has just left bound. The GL default for minifying
        // needs mipmaps, without which a texture with only level 0 is incomplete, hence the check
        // of both filters.
        GLint magnify = 0, minify = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magnify);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minify);
        EXPECT_EQ(magnify, GL_LINEAR) << "a shot seen larger than its texture is smooth, not blocky";
        EXPECT_EQ(minify, GL_LINEAR);
    }
}

TEST_F(CmvGLViewTest, AShotIsShownThroughItsTableAtItsCoefficient) {
    auto* view = new View(frame.panel, 64, 64);
    ASSERT_TRUE(view->EnsureAttached());
    // Grey 100 has the luma index 101; the table raises every level by 10.
    CqdImageRGB8 grey(16, 16, true);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) reinterpret_cast<CqdColor*>(grey.rows[y])[x] = CqdColor(100, 100, 100);
    CqdEqualizationFunction brighter(256, true, 0);
    // The grey looks up entry 101, which holds 111.
    for (int i = 0; i < 256; ++i) brighter[i] = i + 10;
    struct Case {
        double coefficient;
        int level;
    };
    // The coefficient blends the pixel with its table value: at 0.5 it is 100 + 0.5 * (111 - 100)
    // = 105.5, cut to 105. At 0 the table has no effect although it is passed.
    for (const Case& c : {Case{1.0, 111}, Case{0.5, 105}, Case{0.0, 100}}) {
        SCOPED_TRACE(c.coefficient);
        view->UploadTexture(5, grey, c.coefficient, &brighter);
        view->shown = 5;
        ASSERT_TRUE(view->Render());
        EXPECT_EQ(view->At(32, 32), (Pixel{c.level, c.level, c.level}));
    }
    // The same image serves all three cases, so a table applied in place would have been applied
    // again on top of itself.
    EXPECT_EQ(reinterpret_cast<CqdColor*>(grey.rows[0])[0], CqdColor(100, 100, 100)) << "the caller's image stays";
}

TEST_F(CmvGLViewTest, TexturesAreDroppedByKeyAndAllAtOnce) {
    auto* view = new View(frame.panel, 16, 16);
    ASSERT_TRUE(view->EnsureAttached());
    auto image = Quarters<CqdImageRGB8, CqdColor, 255>(8, 8);
    view->UploadTexture(1, *image, 0.0, nullptr);
    view->UploadTexture(2, *image, 0.0, nullptr);
    const std::uint32_t first = view->GetTextureName(1);
    view->UploadTexture(1, *image, 0.0, nullptr);
    EXPECT_EQ(view->GetTextureTable().size(), 2u) << "one texture per key";
    // GL may hand a freed name out again, so the old name may still be a texture if it is now the
    // name of the new one. Only a living old texture under another name is a leak.
    EXPECT_FALSE(glIsTexture(first) && first != view->GetTextureName(1)) << "the old texture went";

    // A key without a texture is ignored.
    view->DropTexture(99);
    EXPECT_EQ(view->GetTextureTable().size(), 2u);
    // The name is kept before the drop, since the view answers 0 for the key afterwards and GL
    // could no longer be asked about it.
    const std::uint32_t second = view->GetTextureName(2);
    view->DropTexture(2);
    EXPECT_EQ(view->GetTextureName(2), 0u);
    EXPECT_FALSE(glIsTexture(second));
    view->DropAllTextures();
    EXPECT_TRUE(view->GetTextureTable().empty());
}

TEST_F(CmvGLViewTest, AnImageOpenGLCannotTakeLeavesAnEmptyTexture) {
    auto* view = new View(frame.panel, 16, 16);
    ASSERT_TRUE(view->EnsureAttached());
    // Pixels of this type are not uploaded, yet the key still gets a texture name, so a name other
    // than 0 does not prove that there is a picture.
    CqdImageGrayF floating(16, 16, true);
    view->UploadTexture(4, floating, 0.0, nullptr);
    EXPECT_NE(view->GetTextureName(4), 0u);
    EXPECT_EQ(view->TextureSize(4), std::make_pair(0, 0));
}

}  // namespace
