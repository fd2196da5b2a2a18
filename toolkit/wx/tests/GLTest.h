// OpenGL under the GUI test harness: a GL view on the test frame whose scene is a function of the
// test, and which keeps the picture of its last paint (read back before the buffers are swapped,
// bottom row first, RGB).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "toolkit/wx/CqxGLView.h"
#include "toolkit/wx/tests/GuiTest.h"

namespace guitest {

struct Pixel {
    int r = 0, g = 0, b = 0;
    bool operator==(const Pixel&) const = default;
    friend void PrintTo(const Pixel& p, std::ostream* os) { *os << "(" << p.r << ", " << p.g << ", " << p.b << ")"; }
};

// Channels within tolerance of each other.
bool Near(const Pixel& a, const Pixel& b, int tolerance = 2);

// The bound texture over the whole viewport (texture coordinates 0 to 1), its colours replacing
// the fragments'; the matrices are reset, the texture matrix is kept.
void DrawTexturedQuad();
// The back buffer over the viewport: RGB, bottom row first.
void ReadPicture(std::vector<std::uint8_t>& picture, int& width, int& height);

class GLTestView : public CqxGLView {
public:
    // Created on parent at (x, y) and shown; Attached() tells whether its context came up.
    GLTestView(wxWindow* parent, int x, int y, int width, int height);
    ~GLTestView() override;

    bool Attached() { return EnsureAttached(); }
    // Paints now and answers whether a paint ran.
    bool Render();
    // The last painted picture.
    Pixel At(int x, int y) const;

    std::function<void()> scene;
    std::function<void()> attached;
    int paints = 0;
    std::vector<std::uint8_t> picture;
    int pictureWidth = 0;
    int pictureHeight = 0;

protected:
    void OnAttached() override;
    void Draw() override;
};

}  // namespace guitest
