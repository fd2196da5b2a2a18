// Kept apart from the bitmap code: the image layer's bitmap header record and the toolkit's bitmap
// description share a name, so no file includes both.
#include "image/CqdImage.h"
#include "toolkit/Cqd2DDraw.h"

void Cqd2DDraw::DrawImageZoomed(double zoom, const CqdRect& visible, const CqdImage* image) {
    if (!image) return;
    const CqdZoomedImagePart part = ZoomedImagePart(zoom, visible, image->width, image->height);
    if (part.empty) return;
    const CqdRect& d = part.destination;
    const CqdRect& s = part.source;
    StretchImage(d.left, d.top, d.Width(), d.Height(), s.left, s.top, s.Width(), s.Height(), *image, kImageCopy);
}
