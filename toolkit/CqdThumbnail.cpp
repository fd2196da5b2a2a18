/*
 * Keeps a thumbnail's rectangle and centre in step and builds its small picture. Scale and the
 * rectangle overload of SetRect both end in the four-edge SetRect, which sets the centre.
 * MakeImage resamples, converts to RGBA8 and then turns through ApplyRotation, so the turn works
 * on the small picture.
 */
#include "toolkit/CqdThumbnail.h"

#include <algorithm>
#include <cstdint>

#include "image/CqdImageConversion.h"
#include "toolkit/CqdThumbnailRotation.h"

CqdThumbnail::CqdThumbnail() = default;

CqdThumbnail::~CqdThumbnail() = default;

void CqdThumbnail::SetRect(int left, int top, int right, int bottom) {
    m_rect.SetRect(left, top, right, bottom);
    // Summed in 64 bits, since two large edges could overflow an int. Halving truncates towards
    // zero: edges -3 and 0 give -1.
    m_centre = CqdPoint(static_cast<int>((int64_t{left} + right) / 2), static_cast<int>((int64_t{top} + bottom) / 2));
}

void CqdThumbnail::SetRect(const CqdRect& rect) { SetRect(rect.left, rect.top, rect.right, rect.bottom); }

void CqdThumbnail::Scale(double factor) {
    const auto scaled = [factor](int32_t v) { return static_cast<int>(v * factor); };
    SetRect(scaled(m_rect.left), scaled(m_rect.top), scaled(m_rect.right), scaled(m_rect.bottom));
}

void CqdThumbnail::DropImage() { m_image.reset(); }

CqdImage* CqdThumbnail::MakeImage(const CqdImage* source, int size, int code) {
    const bool own = source == nullptr;
    if (own) source = m_image.get();
    if (!source || source->GetType() == ImageTypeFloat || source->width <= 0 || source->height <= 0) {
        m_image.reset();
        return nullptr;
    }
    // A 400 x 200 source at size 100 has scale 0.25 and becomes 100 x 50.
    const double scale = static_cast<double>(std::max(1, size)) / std::max(source->width, source->height);
    // A very long and thin picture still keeps a row or a column.
    const int width = std::max(1, static_cast<int>(scale * source->width));
    const int height = std::max(1, static_cast<int>(scale * source->height));
    std::unique_ptr<CqdImage> made = source->Resample(width, height, nullptr);
    if (made && !ConvertImageType(made, ImageTypeRGBA8)) made.reset();
    // Replaced only now, because source may be the old m_image, which this assignment destroys.
    m_image = std::move(made);
    // The thumbnail's own picture already carries its turn; turning again would add a second one.
    if (!own) ApplyRotation(code);
    return m_image.get();
}

void CqdThumbnail::ApplyRotation(int code) {
    if (!m_image || code == 0) return;
    if (std::unique_ptr<CqdImageRGBA8> turned = CqdRotateThumbnail(*m_image, code)) m_image = std::move(turned);
}
