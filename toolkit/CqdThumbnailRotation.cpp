/*
 * Turns or mirrors a small RGBA8 picture by pulling: each pixel of the result looks up the source
 * pixel that lands on it, so the result has no holes. CqdInverseRotation gives the code that
 * undoes such a turn.
 */
#include "toolkit/CqdThumbnailRotation.h"

#include <cstring>

std::unique_ptr<CqdImageRGBA8> CqdRotateThumbnail(const CqdImage& image, int code) {
    if (image.GetType() != ImageTypeRGBA8 || code < 0 || code > 5 || !image.rows) return nullptr;
    const int w = image.width;
    const int h = image.height;
    const bool quarter = code == 1 || code == 2;
    // A quarter turn swaps the sides: 3 x 2 becomes 2 x 3.
    const int nw = quarter ? h : w;
    const int nh = quarter ? w : h;
    auto turned = std::make_unique<CqdImageRGBA8>(nw, nh, true);
    // Rows counted bottom first, as the pixels lie: then code 1 turns counter-clockwise on screen.
    const auto stored = [](const CqdImage& img, int r) { return img.rows[img.height - 1 - r]; };
    for (int r = 0; r < nh; ++r) {
        uint8_t* out = stored(*turned, r);
        for (int c = 0; c < nw; ++c) {
            int row = r;
            int column = c;
            switch (code) {
                // For a 3 x 2 source, result row 0, column 0 (bottom left) reads source row 1,
                // column 0, the top left corner.
                case 1: row = nw - 1 - c; column = r; break;
                case 2: row = c; column = nh - 1 - r; break;
                case 3: row = nh - 1 - r; column = nw - 1 - c; break;
                case 4: column = nw - 1 - c; break;
                case 5: row = nh - 1 - r; break;
                default: break;
            }
            if (row < 0 || row >= h || column < 0 || column >= w) continue;
            std::memcpy(out + 4 * c, stored(image, row) + 4 * column, 4);
        }
    }
    return turned;
}

// Codes other than 1 and 2 come back unchanged, unknown ones too.
int CqdInverseRotation(int code) { return code == 1 ? 2 : code == 2 ? 1 : code; }
