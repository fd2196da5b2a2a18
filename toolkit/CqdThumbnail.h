// One thumbnail of the image strip: where its picture lies in strip coordinates (unzoomed), the
// centre of that rectangle, and the small RGBA picture itself, made from a shot's first frame (or
// from the thumbnail's own picture when only the size goes down) and turned by the shot's
// orientation code (CqdThumbnailRotation.h).
#pragma once

#include <memory>

#include "core/CqdPoint.h"
#include "core/CqdRect.h"
#include "image/CqdImage.h"

class CqdThumbnail {
public:
    CqdThumbnail();
    virtual ~CqdThumbnail();
    CqdThumbnail(const CqdThumbnail&) = delete;
    CqdThumbnail& operator=(const CqdThumbnail&) = delete;

    // The centre follows the rectangle.
    void SetRect(int left, int top, int right, int bottom);
    void SetRect(const CqdRect& rect);
    const CqdRect& GetRect() const { return m_rect; }
    const CqdPoint& GetCentre() const { return m_centre; }
    // All four edges times the factor, truncated.
    void Scale(double factor);

    CqdImage* GetImage() const { return m_image.get(); }
    bool HasImage() const { return m_image != nullptr; }
    void DropImage();
    // The source (the thumbnail's own picture when null) resampled so that its larger side is
    // size pixels (at least 1), as RGBA8, becomes the thumbnail's picture; a source given is then
    // turned by the orientation code. A float source, no source at all or a failed allocation
    // leave the thumbnail without a picture. Returns the picture.
    CqdImage* MakeImage(const CqdImage* source, int size, int code);
    // Turns the picture by an orientation code; 0 or an unknown code changes nothing.
    void ApplyRotation(int code);

private:
    CqdRect m_rect;
    CqdPoint m_centre;
    std::unique_ptr<CqdImage> m_image;
};
