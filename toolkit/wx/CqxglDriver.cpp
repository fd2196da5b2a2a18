/*
 * Puts the texture, display-list, font and icon work of the caches into OpenGL calls. Pixel
 * uploads go through a PixelStore, which sets the row layout for one scope. UseFontBitmaps draws
 * each glyph with wx off screen, packs it into bits and compiles it into one display list per
 * code. LoadIconImage turns an XPM resource into colours and a mask, and DrawIcon paints an icon
 * one colour plane at a time from the raster position.
 */
#include "toolkit/wx/CqxglDriver.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/image.h>
// After wx, whose names the X headers' macros would meet.
#include <GL/gl.h>
#include <GL/glu.h>

#include <vector>

#include "core/CqdString.h"
#include "toolkit/CqdglObject.h"
#include "toolkit/CtkApplication.h"
#include "toolkit/CtkResources.h"
#include "toolkit/wx/CtkWxText.h"

namespace {

// Unpacking of client pixels as the caches lay them out: no swapping, no skipping, rows of the
// given alignment. Restores the caller's settings when it goes.
class PixelStore {
public:
    explicit PixelStore(int alignment) {
        // Saved on GL's client attribute stack, so each push needs the pop in the destructor;
        // copying is deleted because a copy would pop twice.
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
        glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    }
    ~PixelStore() { glPopClientAttrib(); }
    PixelStore(const PixelStore&) = delete;
    PixelStore& operator=(const PixelStore&) = delete;
};

// Codes without a glyph of their own: the C0 and C1 controls.
bool HasGlyph(int code) { return code >= 32 && code != 127 && !(code >= 128 && code < 160); }

// The glyph of a code as a bitmap for glBitmap: one bit per pixel, rows of whole bytes, bottom
// row first.
struct Glyph {
    int width = 0;
    int height = 0;
    int descent = 0;
    std::vector<GLubyte> bits;
};

// Measures the text first, since the bitmap must have its size before drawing, then draws white on
// black and keeps the bright pixels. A code with no extent returns an empty glyph of width 0.
Glyph Rasterise(const wxFont& font, int code) {
    Glyph glyph;
    const wxString text(wxUniChar(static_cast<wxUint32>(code)));
    wxBitmap scratch(1, 1, 24);
    wxMemoryDC measure(scratch);
    measure.SetFont(font);
    wxCoord width = 0, height = 0, descent = 0;
    measure.GetTextExtent(text, &width, &height, &descent);
    measure.SelectObject(wxNullBitmap);
    if (width <= 0 || height <= 0) return glyph;

    wxBitmap picture(width, height, 24);
    {
        // The DC lives in its own block so that the bitmap is no longer selected when it is
        // converted to an image.
        wxMemoryDC dc(picture);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        dc.SetFont(font);
        dc.SetTextForeground(*wxWHITE);
        dc.DrawText(text, 0, 0);
    }
    const wxImage image = picture.ConvertToImage();
    glyph.width = width;
    glyph.height = height;
    glyph.descent = descent;
    const int bytesPerRow = (width + 7) / 8;
    // Rows are flipped and the leftmost pixel takes the high bit. For a glyph 10 wide and 12 high
    // a row has 2 bytes, so pixel (9, 0) goes to byte 11 * 2 + 1 = 23 with bit 0x80 >> 1 = 0x40.
    glyph.bits.assign(std::size_t(bytesPerRow) * std::size_t(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (image.GetGreen(x, y) > 127)
                glyph.bits[std::size_t(height - 1 - y) * bytesPerRow + std::size_t(x / 8)] |= GLubyte(0x80u >> (x % 8));
    return glyph;
}

}  // namespace

std::uint32_t CqxglDriver::GenTexture() {
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

void CqxglDriver::BindTexture(std::uint32_t name) { glBindTexture(GL_TEXTURE_2D, name); }

bool CqxglDriver::IsTexture(std::uint32_t name) { return glIsTexture(name) == GL_TRUE; }

void CqxglDriver::DeleteTexture(std::uint32_t name) {
    const GLuint texture = name;
    glDeleteTextures(1, &texture);
}

int CqxglDriver::GetMaxTextureSize() {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

void CqxglDriver::TexImage2D(int components, int width, int height, int format, const void* pixels) {
    // Image rows are padded to 4 bytes.
    PixelStore store(4);
    // Only level 0 is given. With 4-byte rows, an RGB image 3 pixels wide takes 12 bytes a row, 9
    // of them pixels.
    glTexImage2D(GL_TEXTURE_2D, 0, components, width, height, 0, GLenum(format), GL_UNSIGNED_BYTE, pixels);
}

void CqxglDriver::TexSubImage2D(int x, int y, int width, int height, int format, const void* pixels) {
    PixelStore store(4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GLenum(format), GL_UNSIGNED_BYTE, pixels);
}

void CqxglDriver::SetTextureParameters(int wrap, int filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // With only level 0 uploaded, the shared filter must be one without mipmaps, GL_NEAREST or
    // GL_LINEAR, which are also the only ones magnification accepts.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

void CqxglDriver::LoadTextureMatrix(double s, double t) {
    // This saves the matrix mode but not the matrix, so the caller's mode comes back while the new
    // texture matrix stays. With s = 0.5, texture coordinate 1 reads the texture at 0.5.
    glPushAttrib(GL_TRANSFORM_BIT);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScaled(s, t, 1.0);
    glPopAttrib();
}

void CqxglDriver::Finish() { glFinish(); }

std::uint32_t CqxglDriver::GenLists(int count) { return glGenLists(count); }

void CqxglDriver::DeleteLists(std::uint32_t base, int count) { glDeleteLists(base, count); }

bool CqxglDriver::IsList(std::uint32_t name) { return glIsList(name) == GL_TRUE; }

bool CqxglDriver::UseFontBitmaps(int pointSize, const CqdString& face, int first, int count, std::uint32_t base) {
    wxFontInfo info(pointSize);
    if (!(face == CqdglFont::kAnyFace)) info.FaceName(CtkWxString(face));
    const wxFont font(info);
    if (!font.IsOk()) return false;
    // Errors of earlier calls are not the font's.
    while (glGetError() != GL_NO_ERROR) {
    }
    // The bitmaps are copied into the lists as they are compiled.
    PixelStore store(1);
    for (int i = 0; i < count; ++i) {
        const int code = first + i;
        Glyph glyph = HasGlyph(code) ? Rasterise(font, code) : Glyph();
        // Taken before an empty glyph is widened to 1 by 1, so a control code keeps an advance of
        // 0.
        const int advance = glyph.width;
        if (glyph.bits.empty()) {
            // Some drivers refuse an empty bitmap in a list: one clear bit draws nothing as well.
            glyph.width = glyph.height = 1;
            glyph.bits.assign(1, 0);
        }
        glNewList(base + GLuint(i), GL_COMPILE);
        // The descent as the origin puts the baseline on the raster position: with descent 3, the
        // lowest 3 rows hang below it.
        glBitmap(glyph.width, glyph.height, 0.0f, float(glyph.descent), float(advance), 0.0f, glyph.bits.data());
        glEndList();
    }
    return glGetError() == GL_NO_ERROR;
}

bool CqxglDriver::LoadIconImage(int resourceId, int width, int height, CqdglIconImage& out) {
    CtkApplication* application = CtkApplication::GetRunning();
    const char* const* xpm = application ? application->GetResources().FindIcon(resourceId) : nullptr;
    if (!xpm) return false;
    wxImage picture(xpm);
    if (!picture.IsOk()) return false;
    if (width > 0 && height > 0 && (picture.GetWidth() != width || picture.GetHeight() != height))
        picture.Rescale(width, height, wxIMAGE_QUALITY_NEAREST);
    CqdglIconImage image;
    image.width = picture.GetWidth();
    image.maskHeight = picture.GetHeight();
    const std::size_t pixels = std::size_t(image.width) * std::size_t(image.maskHeight);
    image.colours.resize(pixels);
    image.mask.resize(pixels);
    for (int y = 0; y < image.maskHeight; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::size_t at = std::size_t(y) * image.width + x;
            // Red is in the low byte: red 255, green 128, blue 0 packs to 0x0080FF, the order
            // DrawIcon unpacks.
            image.colours[at] = std::uint32_t(picture.GetRed(x, y)) | std::uint32_t(picture.GetGreen(x, y)) << 8 |
                                std::uint32_t(picture.GetBlue(x, y)) << 16;
            const bool transparent = (picture.HasMask() && picture.IsTransparent(x, y)) ||
                                     (picture.HasAlpha() && picture.GetAlpha(x, y) < 128);
            image.mask[at] = transparent ? 1 : 0;
        }
    }
    out = std::move(image);
    return true;
}

void CqxglDriver::DrawIcon(const CqdglIcon& icon) {
    GLboolean valid = GL_FALSE;
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    if (!valid) return;
    // The raster position back in object coordinates, so that every plane starts there.
    GLdouble window[4];
    GLdouble modelView[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_CURRENT_RASTER_POSITION, window);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble position[3];
    if (gluUnProject(window[0], window[1], window[2], modelView, projection, viewport, &position[0], &position[1],
                     &position[2]) != GL_TRUE)
        return;
    glRasterPos3dv(position);
    // Asked again because the position went through the matrices once more and rounding may have
    // put it outside the view volume.
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    if (!valid) return;

    // Plane rows are padded to 2 bytes: a plane 20 pixels wide has 4 bytes a row, 3 of them used.
    PixelStore store(2);
    for (const auto& [colour, plane] : icon.GetPlanes()) {
        glColor3ub(GLubyte(colour & 0xFF), GLubyte(colour >> 8 & 0xFF), GLubyte(colour >> 16 & 0xFF));
        // Sets the colour of the bitmap and goes back to the start.
        glRasterPos3dv(position);
        // Each bitmap moves the raster position right by the icon's width, so after the last plane
        // it stands beside the icon.
        glBitmap(icon.GetWidth(), icon.GetHeight(), 0.0f, 0.0f, float(icon.GetWidth()), 0.0f, plane.data());
    }
}
