/*
 * Paints a test's scene and keeps its pixels for checking. Render asks for a redraw and pumps
 * events until Draw has run; Draw calls the scene, copies the back buffer into picture and raises
 * the paint count, and At reads from that copy.
 */
#include <GL/gl.h>

#include <cstdlib>

#include "toolkit/wx/CqxGLCanvas.h"
#include "toolkit/wx/tests/GLTest.h"

namespace guitest {

bool Near(const Pixel& a, const Pixel& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

void DrawTexturedQuad() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0);
    glVertex2d(-1, -1);
    glTexCoord2d(1, 0);
    glVertex2d(1, -1);
    glTexCoord2d(1, 1);
    glVertex2d(1, 1);
    glTexCoord2d(0, 1);
    glVertex2d(-1, 1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

void ReadPicture(std::vector<std::uint8_t>& picture, int& width, int& height) {
    glFinish();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    width = viewport[2];
    height = viewport[3];
    picture.assign(std::size_t(width) * height * 3, 0);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // Rows are packed without padding to fit the buffer: 5 RGB pixels take 15 bytes, which the
    // default alignment of 4 would stretch to 16, past the end of the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, picture.data());
    glPopClientAttrib();
}

GLTestView::GLTestView(wxWindow* parent, int x, int y, int width, int height) {
    Create(parent, wxID_ANY, wxPoint(x, y), wxSize(width, height));
    // The canvas may not exist, in which case the view alone is awaited.
    PumpUntil([this] { return IsShownOnScreen() && (!GetGLCanvas() || GetGLCanvas()->IsShownOnScreen()); });
}

GLTestView::~GLTestView() { Detach(); }

bool GLTestView::Render() {
    if (!Attached()) return false;
    // A count above this one shows that Draw ran after this point.
    const int before = paints;
    Redraw(nullptr);
    return PumpUntil([&] { return paints > before; });
}

Pixel GLTestView::At(int x, int y) const {
    // No painted channel can be -1, so such a point matches no real colour exactly. Before the
    // first paint the size is 0 and every point ends here.
    if (x < 0 || y < 0 || x >= pictureWidth || y >= pictureHeight) return Pixel{-1, -1, -1};
    // Row 0 is the bottom one. In a picture 100 wide, (2, 1) starts at byte (100 + 2) * 3 = 306.
    const std::uint8_t* p = &picture[(std::size_t(y) * pictureWidth + x) * 3];
    return Pixel{p[0], p[1], p[2]};
}

void GLTestView::OnAttached() {
    if (attached) attached();
}

void GLTestView::Draw() {
    if (scene) scene();
    ReadPicture(picture, pictureWidth, pictureHeight);
    ++paints;
}

}  // namespace guitest
