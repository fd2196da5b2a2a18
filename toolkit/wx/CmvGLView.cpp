/*
 * Keeps a table from integer keys to OpenGL texture names and converts between focal length, field
 * of view and viewport height. An upload drops the key's old texture, equalises a copy if asked,
 * fits it to the allowed size and hands the pixels to OpenGL. The table is emptied before the view
 * detaches, while the context can still delete the names. OpenGL work depends on this view's
 * context being current.
 */
#include "toolkit/wx/CmvGLView.h"

#include <GL/gl.h>

#include <cmath>
#include <memory>

#include "core/CqdPreferences.h"
#include "image/CqdEqualizationFunction.h"
#include "image/CqdImage.h"
#include "stitch/CqdImageEqualizer.h"
#include "toolkit/CoglTextureSize.h"
#include "toolkit/CqdApplication.h"

namespace {

// One degree in radians: multiplying turns degrees into radians, dividing turns them back.
constexpr double kDegree = 0.017453292519943295;

// A copy of the image equalised by the table; null when the copy cannot be had.
std::unique_ptr<CqdImage> EqualizedCopy(const CqdImage& image, double coefficient,
                                        const CqdEqualizationFunction& table);

}  // namespace

CmvGLView::CmvGLView() = default;

// Detaching cannot wait for the base destructor: by then m_textureTable is gone and virtual calls
// no longer reach this class. For the same reason, a derived class's override of DropAllTextures
// is not reached from here.
CmvGLView::~CmvGLView() { Detach(); }

double CmvGLView::GetFieldOfView(double focal) const {
    // Half the height over the focal length is the tangent of half the angle: height 600 and focal
    // 300 give atan(1), 45 degrees, so 90 in full.
    return 2.0 * std::atan((m_viewportHeight / 2.0) / focal) / kDegree;
}

double CmvGLView::GetFocalForFieldOfView(double fieldOfView) const {
    // The inverse of GetFieldOfView: 90 degrees at height 600 gives 600 / (2 * 1) = 300.
    return m_viewportHeight / (2.0 * std::tan(fieldOfView * kDegree * 0.5));
}

int CmvGLView::GetModelViewMatrix(double out[16]) {
    const CqdMatrix33& r = GetViewingCamera().rotation;
    static constexpr double kFlip[3] = {1.0, -1.0, -1.0};
    for (int i = 0; i < 16; ++i) out[i] = 0.0;
    // Rows 1 and 2 change sign to turn y and z round. Columns are stored one after another, so
    // r(1, 2) lands negated in out[9].
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) out[column * 4 + row] = kFlip[row] * r(row, column);
    out[15] = 1.0;
    return 0;
}

void CmvGLView::OnAttached() {
    glShadeModel(GL_SMOOTH);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glMatrixMode(GL_MODELVIEW);
}

void CmvGLView::SetViewport(int width, int height) {
    // Must run before m_viewportHeight takes the new height. From 600 to 300 a focal length of 300
    // becomes 150, still 90 degrees. A height of 0 is passed over, since it would make the focal
    // length 0 and no later scaling could bring it back.
    if (m_viewportHeight != 0 && height != 0) GetViewingCamera().focal *= double(height) / m_viewportHeight;
    m_viewportWidth = width;
    m_viewportHeight = height;
    glViewport(0, 0, width, height);
}

void CmvGLView::OnBeforeDetach() { DropAllTextures(); }

int CmvGLView::GetTextureSizeLimit() const { return CqdApplication::GetPreferences()->Get3DTextureSize(); }

std::uint32_t CmvGLView::GetTextureName(std::int32_t key) const {
    // 0 can mean "none" because glGenTextures does not hand out 0 as a name.
    auto it = m_textureTable.find(key);
    return it == m_textureTable.end() ? 0 : it->second;
}

void CmvGLView::DropTexture(std::int32_t key) {
    // Texture names mean something only in their own context, so this view's context has to be
    // current before the delete.
    MakeCurrent();
    auto it = m_textureTable.find(key);
    if (it == m_textureTable.end()) return;
    const GLuint name = it->second;
    glDeleteTextures(1, &name);
    m_textureTable.erase(it);
}

void CmvGLView::DropAllTextures() {
    MakeCurrent();
    for (const auto& [key, texture] : m_textureTable) {
        const GLuint name = texture;
        glDeleteTextures(1, &name);
    }
    m_textureTable.clear();
}

void CmvGLView::UploadTexture(std::int32_t key, const CqdImage& image, double coefficient,
                              const CqdEqualizationFunction* table) {
    // Dropping first keeps one texture per key; overwriting the table entry below would otherwise
    // lose the old name undeleted.
    DropTexture(key);
    std::unique_ptr<CqdImage> copy;
    if (coefficient != 0.0 && table) copy = EqualizedCopy(image, coefficient, *table);
    // When no copy could be made, the image is uploaded unequalised.
    const CqdImage* source = copy ? copy.get() : &image;

    if (!MakeCurrent()) return;
    GLuint name = 0;
    glGenTextures(1, &name);
    // Entered before the size and format checks, so a texture left empty by an early return still
    // has a name that DropTexture can delete.
    m_textureTable[key] = name;

    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const CqdSize size = CmvGLViewTextureSize(source->width, source->height, GetTextureSizeLimit(), maxSize);
    if (size.cx < 1 || size.cy < 1) return;
    if (size.cx != source->width || size.cy != source->height) {
        std::unique_ptr<CqdImage> resampled = source->Resample(size.cx, size.cy, nullptr);
        if (!resampled) return;
        // The assignment frees an equalised copy that source may point to, so source is set again
        // at once.
        copy = std::move(resampled);
        source = copy.get();
    }

    glBindTexture(GL_TEXTURE_2D, name);
    // Filtered, so that a shot seen larger or smaller than its texture is not blocky; clamped to
    // the edge, so that the filter does not blend the border colour into the shot's rim.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Only level 0 is uploaded. OpenGL's default minifying filter expects mipmaps, and without
    // them the texture would count as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);

    // Images keep blue first and the bottom row first, which OpenGL reads as they are.
    const int channels = source->GetChannelCount();
    const int bits = source->GetBitsPerChannel();
    GLenum format = 0;
    if (channels == 1) format = GL_LUMINANCE;
    if (channels == 3) format = GL_BGR;
    if (channels == 4) format = GL_BGRA;
    // Neither channel count nor channel width OpenGL can take: the texture stays empty.
    if (format == 0 || (bits != 8 && bits != 16)) return;
    const GLenum type = bits == 8 ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT;
    // The unpack settings are saved here and restored after the upload, so other uploads in this
    // context keep theirs.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // Rows start at multiples of 4 bytes: two 8-bit BGR pixels take 6 bytes, and the next row
    // begins at byte 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glTexImage2D(GL_TEXTURE_2D, 0, channels, size.cx, size.cy, 0, format, type, source->GetPixels());
    glPopClientAttrib();
}

namespace {

std::unique_ptr<CqdImage> EqualizedCopy(const CqdImage& image, double coefficient,
                                        const CqdEqualizationFunction& table) {
    // The clone supplies a buffer of the right size and type; the equalisers read the original and
    // write into the clone.
    std::unique_ptr<CqdImage> copy = image.CloneImage();
    if (!copy) return nullptr;
    // Pixel types the equalisers do not take (RGBA, float) are copied unchanged.
    switch (image.GetType()) {
        case ImageTypeGray8:
            ApplyEqualizationGray8(image, *copy, &table, coefficient);
            break;
        case ImageTypeGray16:
            ApplyEqualizationGray16(image, *copy, &table, coefficient);
            break;
        case ImageTypeRGB8:
            ApplyEqualizationRGB24(image, *copy, &table, coefficient);
            break;
        case ImageTypeRGB16:
            ApplyEqualizationRGB48(image, *copy, &table, coefficient);
            break;
        default:
            break;
    }
    return copy;
}

}  // namespace
