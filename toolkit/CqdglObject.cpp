/*
 * Builds the keys under which fonts and icons are shared, and splits an icon picture into one bit
 * plane per colour. SetPicture checks all sizes before it touches the planes, so a rejected
 * picture leaves the earlier ones in place.
 */
#include "toolkit/CqdglObject.h"

CqdString CqdglFont::Key(int pointSize, const CqdString& faceName) {
    CqdString key;
    key.Format("FS%dN%s", pointSize, faceName.ToUtf8().c_str());
    return key;
}

CqdString CqdglIcon::Key(int resourceId, int width, int height) {
    CqdString key;
    // The letters keep the numbers apart: 1 and 23 give X1Y23, 12 and 3 give X12Y3.
    key.Format("IR%dX%dY%d", resourceId, width, height);
    return key;
}

bool CqdglIcon::SetPicture(const CqdglIconImage& image) {
    const int width = image.width;
    const int height = image.Height();
    const std::size_t maskPixels = std::size_t(width) * std::size_t(image.maskHeight);
    if (width != m_width || height != m_height || width < 0 || image.maskHeight < 0 ||
        image.mask.size() != maskPixels || (!image.IsMonochrome() && image.colours.size() != maskPixels) ||
        (image.IsMonochrome() && image.maskHeight % 2 != 0))
        return false;

    m_planes.clear();
    const int bytesPerRow = GetBytesPerRow();
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
            // Transparent pixels set no bit, so a colour found only under them gets no plane.
            if (image.mask[std::size_t(i) * width + j]) continue;
            // A monochrome icon's picture lies under its mask.
            const std::uint32_t colour = image.IsMonochrome()
                                             ? (image.mask[std::size_t(i + height) * width + j] ? 0x00FFFFFFu : 0u)
                                             : image.colours[std::size_t(i) * width + j];
            Plane& plane = m_planes[colour];
            if (plane.empty()) plane.assign(std::size_t(bytesPerRow) * height, 0);
            // Rows run bottom-up, as glBitmap reads them.
            const std::size_t row = std::size_t(height - 1 - i);
            // In a 16 x 16 icon, i = 0 and j = 10 give row 15, byte 15 * 2 + 1 = 31 and bit 0x20.
            plane[row * bytesPerRow + std::size_t(j / 8)] |= std::uint8_t(0x80u >> (j % 8));
        }
    }
    return true;
}
