// Kept apart from the bitmap code: the image layer's bitmap header record and the toolkit's bitmap
// description share a name, so no file includes both.
#include <vector>

#include "image/CqdImage.h"
#include "toolkit/Cqd2DDraw.h"

// The origin is not added here: the part comes out in drawer coordinates, and StretchImage shifts
// the destination itself.
void Cqd2DDraw::DrawImageZoomed(double zoom, const CqdRect& visible, const CqdImage* image) {
    if (!image) return;
    const CqdZoomedImagePart part = ZoomedImagePart(zoom, visible, image->width, image->height);
    if (part.empty) return;
    const CqdRect& d = part.destination;
    const CqdRect& s = part.source;
    StretchImage(d.left, d.top, d.Width(), d.Height(), s.left, s.top, s.Width(), s.Height(), *image, kImageCopy);
}

// The caller provides rgb with room for width * height * 3 bytes, as rows follow each other
// without padding. On false nothing has been written to it.
bool Cqd2DDraw::SampleImage(const CqdImage& image, const CqdRect& source, int width, int height, uint8_t* rgb) {
    if (width <= 0 || height <= 0 || !image.rows) return false;
    if (source.left < 0 || source.top < 0 || source.Width() <= 0 || source.Height() <= 0 ||
        source.right > image.width || source.bottom > image.height)
        return false;
    const int channels = image.GetChannelCount();
    const int bits = image.GetBitsPerChannel();
    // Two channels are refused because the colour branch below reads three; a fourth channel is
    // skipped over.
    if (image.GetType() == ImageTypeFloat || (bits != 8 && bits != 16) || (channels != 1 && channels < 3)) return false;
    // Wide channels show their high byte; colour channels lie blue first.
    const int bytes = bits / 8;
    const int high = bytes - 1;
    // Byte offsets are the same for every row, so they are worked out once. With source.left 10,
    // source width 4 and 8 output pixels, x = 5 gives column 10 + 5 * 4 / 8 = 12, which is byte 72
    // for three 16-bit channels.
    std::vector<int> columns(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        columns[static_cast<size_t>(x)] =
            (source.left + static_cast<int>(static_cast<int64_t>(x) * source.Width() / width)) * channels * bytes;
    for (int y = 0; y < height; ++y) {
        // As y stays below height, the quotient stays below source.Height(), so the earlier bounds
        // check covers each row read; the 64-bit product cannot overflow.
        const uint8_t* row = image.rows[source.top + static_cast<int>(static_cast<int64_t>(y) * source.Height() / height)];
        uint8_t* out = rgb + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
        for (int x = 0; x < width; ++x, out += 3) {
            const uint8_t* pixel = row + columns[static_cast<size_t>(x)];
            if (channels == 1) {
                out[0] = out[1] = out[2] = pixel[high];
            } else {
                out[0] = pixel[2 * bytes + high];
                out[1] = pixel[bytes + high];
                out[2] = pixel[high];
            }
        }
    }
    return true;
}
