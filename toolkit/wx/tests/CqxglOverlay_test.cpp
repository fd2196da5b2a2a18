// The rubber band over an OpenGL pane, read back from the pane's back buffer: a dotted outline in
// the pane's client coordinates that inverts what is under it, so that drawing it twice gives the
// picture back; the scene's matrices and state are left as they were.
#include "toolkit/wx/CqxglOverlay.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "toolkit/wx/tests/GLTest.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// The back buffer, row by row from the top, RGB.
std::vector<unsigned char> Picture() {
    glFinish();
    std::vector<unsigned char> pixels(size_t{kWidth} * kHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<unsigned char> topDown(pixels.size());
    for (int y = 0; y < kHeight; ++y)
        std::copy_n(&pixels[size_t(kHeight - 1 - y) * kWidth * 3], kWidth * 3, &topDown[size_t(y) * kWidth * 3]);
    return topDown;
}

// Whether the back buffer can be read yet: a paint may come before the window's pixels exist,
// and then reading gives nothing.
bool Readable() {
    unsigned char pixel[4] = {1, 2, 3, 4};
    glReadPixels(kWidth - 1, kHeight - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return !(pixel[0] == 1 && pixel[1] == 2 && pixel[2] == 3 && pixel[3] == 4);
}

std::array<int, 3> CqxglOverlayAt(const std::vector<unsigned char>& picture, int x, int y) {
    const unsigned char* p = &picture[(size_t(y) * kWidth + x) * 3];
    return {p[0], p[1], p[2]};
}

class GLBand : public ::testing::Test {
protected:
    guitest::Frame frame;
};

TEST_F(GLBand, TheBandIsADottedInvertedOutlineThatASecondDrawTakesAway) {
    auto* view = new guitest::GLTestView(frame.panel, 0, 0, kWidth, kHeight);
    ASSERT_TRUE(view->Attached());
    // Everything happens in a paint of the view, where the band is drawn after the scene.
    bool checked = false;
    view->scene = [&] {
        glClearColor(40 / 255.0f, 80 / 255.0f, 120 / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (!Readable()) return;
        checked = true;
        // The scene's own projection plays no part.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-5, 5, -5, 5, -1, 1);
        GLdouble projection[16];
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glMatrixMode(GL_TEXTURE);
        const std::vector<unsigned char> before = Picture();

        const CqdRect client(0, 0, kWidth, kHeight);
        const CqdRect band(40, 30, 10, 8);  // as dragged: not normalised
        CqxglOverlay overlay;
        overlay.DrawBand(client, nullptr, band, true);
        const std::vector<unsigned char> drawn = Picture();
        const std::array<int, 3> background{40, 80, 120};
        const std::array<int, 3> inverted{255 - 40, 255 - 80, 255 - 120};
        // Along each edge every other pixel is inverted, the others are left alone.
        const auto edgeDots = [&](bool horizontal, int fixed, int from, int to) {
            int dots = 0;
            for (int i = from; i < to; ++i) {
                const auto here = horizontal ? CqxglOverlayAt(drawn, i, fixed) : CqxglOverlayAt(drawn, fixed, i);
                const auto next =
                    horizontal ? CqxglOverlayAt(drawn, i + 1, fixed) : CqxglOverlayAt(drawn, fixed, i + 1);
                EXPECT_TRUE(here == background || here == inverted) << horizontal << " " << i;
                EXPECT_NE(here, next) << horizontal << " " << i;
                dots += here == inverted;
            }
            return dots;
        };
        EXPECT_GE(edgeDots(true, 8, 12, 37), 12);
        EXPECT_GE(edgeDots(true, 30, 12, 37), 12);
        EXPECT_GE(edgeDots(false, 10, 10, 28), 8);
        EXPECT_GE(edgeDots(false, 40, 10, 28), 8);
        EXPECT_EQ(CqxglOverlayAt(drawn, 25, 20), background);
        EXPECT_EQ(CqxglOverlayAt(drawn, 5, 5), background);
        EXPECT_EQ(CqxglOverlayAt(drawn, 50, 40), background);

        // Drawn again over itself, the band is gone to the last bit.
        overlay.DrawBand(client, nullptr, band, true);
        EXPECT_EQ(Picture(), before);
        // Erasing the last band and drawing the next in one go.
        overlay.DrawBand(client, nullptr, band, true);
        overlay.DrawBand(client, &band, CqdRect(20, 20, 30, 30), true);
        const std::vector<unsigned char> moved = Picture();
        EXPECT_EQ(CqxglOverlayAt(moved, 25, 8), background);
        EXPECT_TRUE(CqxglOverlayAt(moved, 20, 25) == inverted || CqxglOverlayAt(moved, 20, 26) == inverted);

        // Matrices and state as the scene left them.
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_TEXTURE);
        GLdouble after[16];
        glMatrixMode(GL_PROJECTION);
        glGetDoublev(GL_PROJECTION_MATRIX, after);
        EXPECT_TRUE(std::equal(projection, projection + 16, after));
        EXPECT_FALSE(glIsEnabled(GL_COLOR_LOGIC_OP));
        EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));

        // Plainly drawn, the dots are white.
        glClear(GL_COLOR_BUFFER_BIT);
        overlay.DrawBand(client, nullptr, band, false);
        const std::vector<unsigned char> plain = Picture();
        int white = 0;
        for (int x = 12; x < 37; ++x) white += CqxglOverlayAt(plain, x, 8) == (std::array<int, 3>{255, 255, 255});
        EXPECT_GE(white, 12);
    };
    for (int paint = 0; paint < 20 && !checked; ++paint) ASSERT_TRUE(view->Render());
    EXPECT_TRUE(checked);
    view->Destroy();
}

}  // namespace
