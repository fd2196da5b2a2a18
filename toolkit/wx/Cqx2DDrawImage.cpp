// Apart from the drawer's bitmap code: the image layer's bitmap header record and the toolkit's
// bitmap description share a name.
#include <wx/image.h>

#include "image/CqdImage.h"
#include "toolkit/wx/Cqx2DDraw.h"

bool Cqx2DDraw::StretchImage(int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                             const CqdImage& image, int mode) {
    if (!m_dc || width <= 0 || height <= 0) return false;
    wxImage picture(width, height, false);
    if (!SampleImage(image, CqdRect(srcX, srcY, srcX + srcWidth, srcY + srcHeight), width, height, picture.GetData()))
        return false;
    ApplyOrigin(x, y);
    if (mode == kImageCopy) {
        m_dc->DrawBitmap(wxBitmap(picture, 24), x, y);
        return true;
    }
    if (mode < kImageAnd || mode > kImageOr) return false;
    return MixPixels(x, y, picture, mode);
}
