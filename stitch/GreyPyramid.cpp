/*
 * Halves pictures step by step into pyramids, integer grey or float, and cuts grey patches out of
 * pictures. Each reduction turns a 2×2 block into one pixel and drops the last row or column of an
 * odd size. BuildGreyPyramid picks a first reducer by pixel type and a later one by depth, then
 * chains them; BuildFloatPyramid converts level 0 and sums the blocks itself. Both assemble their
 * levels in a local, hand them over at the end and turn a failed allocation into false. A
 * GreyPyramid lists raw level pointers beside the images it owns, so a level may also be a
 * borrowed picture.
 */
#include "stitch/GreyPyramid.h"

#include <new>

// Destroys the owned levels, so pointers taken to them earlier must not be used afterwards; a
// borrowed level is merely forgotten and stays with its owner.
void GreyPyramid::Free() {
    m_levels.clear();
    m_owned.clear();
}

// A null `owned` marks a borrowed level: its pointer is listed, but the caller must keep that
// picture alive for as long as the pyramid is read.
void GreyPyramid::Append(const CqdImage* level, std::unique_ptr<CqdImage> owned) {
    m_levels.push_back(level);
    if (owned) m_owned.push_back(std::move(owned));
}

void FreeGreyPyramid(GreyPyramid& pyramid) { pyramid.Free(); }

namespace {

// Rounding of the integer grey reductions: the 0.49 keeps exact halves from rounding up.
template <typename Pixel>
std::unique_ptr<CqdImage> ReduceGrey(const CqdImage& image) {
    // The downcast below is valid only for this exact pixel type; another type gives null.
    if (image.GetType() != CqdPixelTraits<Pixel>::kType) return nullptr;
    const auto& source = static_cast<const CqdImageT<Pixel>&>(image);
    auto out = std::make_unique<CqdImageT<Pixel>>(source.width / 2, source.height / 2);
    using V = typename CqdPixelTraits<Pixel>::Channel;
    for (int y = 0; y < out->height; ++y) {
        // Halving the size in integers keeps row 2y + 1 inside the source: 101 rows give 50, the
        // last pair read is rows 98 and 99, and row 100 is dropped.
        const Pixel* r0 = source.Row(2 * y);
        const Pixel* r1 = source.Row(2 * y + 1);
        Pixel* dst = out->Row(y);
        for (int x = 0; x < out->width; ++x) {
            const int sum = int(r0[2 * x].v) + r0[2 * x + 1].v + r1[2 * x].v + r1[2 * x + 1].v;
            // The conversion truncates: a sum of 6 gives 1.5 + 0.49 = 1.99, stored as 1, and a sum
            // of 7 gives 2.24, stored as 2. Four samples at the type's maximum exceed it by just
            // 0.49, so nothing overflows.
            dst[x].v = V(sum * 0.25 + 0.49);
        }
    }
    return out;
}

// Each channel is averaged by a shift first, then weighed; no rounding term.
template <typename Pixel, typename GreyPixel>
std::unique_ptr<CqdImage> ReduceColour(const CqdImage& image) {
    if (image.GetType() != CqdPixelTraits<Pixel>::kType) return nullptr;
    const auto& source = static_cast<const CqdImageT<Pixel>&>(image);
    auto out = std::make_unique<CqdImageT<GreyPixel>>(source.width / 2, source.height / 2);
    using V = typename CqdPixelTraits<GreyPixel>::Channel;
    for (int y = 0; y < out->height; ++y) {
        const Pixel* r0 = source.Row(2 * y);
        const Pixel* r1 = source.Row(2 * y + 1);
        GreyPixel* dst = out->Row(y);
        for (int x = 0; x < out->width; ++x) {
            const Pixel& a = r0[2 * x];
            const Pixel& b = r0[2 * x + 1];
            const Pixel& c = r1[2 * x];
            const Pixel& d = r1[2 * x + 1];
            // The shift drops the fraction: 10, 10, 10 and 13 sum to 43 and give 10, not 10.75.
            const int red = (int(a.r) + b.r + c.r + d.r) >> 2;
            const int green = (int(a.g) + b.g + c.g + d.g) >> 2;
            const int blue = (int(a.b) + b.b + c.b + d.b) >> 2;
            // Truncated a second time: averages of 100, 50 and 10 weigh 29.9 + 29.35 + 1.14 =
            // 60.39 and are stored as 60.
            dst[x].v = V(0.299 * red + 0.587 * green + 0.114 * blue);
        }
    }
    return out;
}

// A grey copy of an integer picture: gray8 from 8-bit samples, gray16 from 16-bit ones.
std::unique_ptr<CqdImage> GreyCopy(const CqdImage& image) {
    // Any depth other than 8 bits ends up as gray16, so the callers here deal with float pictures
    // before they come to this.
    if (image.GetBitsPerChannel() == 8) return std::make_unique<CqdImageGray8>(image, nullptr);
    return std::make_unique<CqdImageGray16>(image, nullptr);
}

}  // namespace

std::unique_ptr<CqdImage> ReduceGray8(const CqdImage& image) { return ReduceGrey<CqdGrayT<unsigned char>>(image); }

std::unique_ptr<CqdImage> ReduceGray16(const CqdImage& image) { return ReduceGrey<CqdGrayT<unsigned short>>(image); }

std::unique_ptr<CqdImage> ReduceColorToGray8(const CqdImage& image) {
    return ReduceColour<CqdColor, CqdGrayT<unsigned char>>(image);
}

std::unique_ptr<CqdImage> ReduceColor16ToGray16(const CqdImage& image) {
    return ReduceColour<CqdColor16, CqdGrayT<unsigned short>>(image);
}

// Averages, so values keep the source's range, whereas the levels of BuildFloatPyramid grow
// fourfold each.
std::unique_ptr<CqdImage> ReduceFloat(const CqdImage& image) {
    if (image.GetType() != ImageTypeFloat) return nullptr;
    const auto& source = static_cast<const CqdImageGrayF&>(image);
    auto out = std::make_unique<CqdImageGrayF>(source.width / 2, source.height / 2);
    for (int y = 0; y < out->height; ++y) {
        const CqdGrayT<float>* r0 = source.Row(2 * y);
        const CqdGrayT<float>* r1 = source.Row(2 * y + 1);
        CqdGrayT<float>* dst = out->Row(y);
        for (int x = 0; x < out->width; ++x)
            dst[x].v = float((r0[2 * x].v + r0[2 * x + 1].v + r1[2 * x].v + r1[2 * x + 1].v) * 0.25);
    }
    return out;
}

bool BuildGreyPyramid(const CqdImage& image, GreyPyramid& pyramid, int level0Mode, int count) {
    std::unique_ptr<CqdImage> (*reduceFirst)(const CqdImage&) = nullptr;
    switch (image.GetType()) {
        case ImageTypeGray8:
            reduceFirst = ReduceGray8;
            break;
        case ImageTypeRGB8:
            reduceFirst = ReduceColorToGray8;
            break;
        case ImageTypeGray16:
            reduceFirst = ReduceGray16;
            break;
        case ImageTypeRGB16:
            reduceFirst = ReduceColor16ToGray16;
            break;
        default:
            return false;
    }
    if (count < 1 || level0Mode < kPyramidSameImage || level0Mode > kPyramidGreyCopy) return false;
    // Later levels are reduced by the depth of the picture, which decides their grey type.
    std::unique_ptr<CqdImage> (*reduceNext)(const CqdImage&) =
        image.GetBitsPerChannel() == 8 ? ReduceGray8 : (image.GetBitsPerChannel() == 16 ? ReduceGray16 : ReduceFloat);
    try {
        GreyPyramid built;
        if (level0Mode == kPyramidSameImage) {
            // Level 0 is the caller's own picture, which must outlive the pyramid.
            built.Append(&image, nullptr);
        } else {
            // A clone keeps its channels, so level 0 of a colour picture is then still colour
            // while the levels above it are grey.
            std::unique_ptr<CqdImage> level0 = level0Mode == kPyramidClone ? image.CloneImage() : GreyCopy(image);
            if (!level0) return false;
            // Taken before the move, which may empty level0 before the other argument is
            // evaluated.
            const CqdImage* raw = level0.get();
            built.Append(raw, std::move(level0));
        }
        const CqdImage* previous = &image;
        for (int i = 1; i < count; ++i) {
            // Level 1 comes from the input picture in every mode, not from a grey level 0, so the
            // mode chosen changes level 0 alone.
            std::unique_ptr<CqdImage> level = i == 1 ? reduceFirst(image) : reduceNext(*previous);
            if (!level) return false;
            previous = level.get();
            built.Append(previous, std::move(level));
        }
        // Reached only once every level exists; an earlier return leaves the caller's pyramid as
        // it was.
        pyramid = std::move(built);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool BuildFloatPyramid(const CqdImage& image, std::vector<std::unique_ptr<CqdImageGrayF>>& levels, int count) {
    if (count < 1) return false;
    try {
        std::vector<std::unique_ptr<CqdImageGrayF>> built;
        if (image.GetType() == ImageTypeFloat) {
            built.push_back(std::make_unique<CqdImageGrayF>(static_cast<const CqdImageGrayF&>(image)));
        } else {
            // Colour pictures go through their grey copy, which is dropped once converted.
            std::unique_ptr<CqdImage> grey;
            // `grey` is declared outside the branch because `source` may point into it until the
            // conversion is done.
            const CqdImage* source = &image;
            if (image.GetChannelCount() != 1) {
                grey = GreyCopy(image);
                source = grey.get();
            }
            std::unique_ptr<CqdImageGrayF> level0 = GreyToFloat(*source);
            if (!level0) return false;
            built.push_back(std::move(level0));
        }
        for (int i = 1; i < count; ++i) {
            const CqdImageGrayF& previous = *built.back();
            auto level = std::make_unique<CqdImageGrayF>(previous.width / 2, previous.height / 2);
            for (int y = 0; y < level->height; ++y) {
                const CqdGrayT<float>* r0 = previous.Row(2 * y);
                const CqdGrayT<float>* r1 = previous.Row(2 * y + 1);
                CqdGrayT<float>* dst = level->Row(y);
                // Blocks are summed, not averaged, so level i holds values 4^i times the grey
                // scale: a flat 100 becomes 400 at level 1 and 1600 at level 2. Thresholds on
                // these levels must allow for it.
                for (int x = 0; x < level->width; ++x)
                    dst[x].v = r0[2 * x].v + r0[2 * x + 1].v + r1[2 * x].v + r1[2 * x + 1].v;
            }
            built.push_back(std::move(level));
        }
        // Appends behind whatever the vector already holds, so level 0 lands at index 0 only when
        // it comes in empty.
        for (auto& level : built) levels.push_back(std::move(level));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::unique_ptr<CqdImageGrayF> GreyToFloat(const CqdImage& grey) {
    if (grey.GetType() != ImageTypeGray8 && grey.GetType() != ImageTypeGray16) return nullptr;
    auto copy = std::make_unique<CqdImageGrayF>(grey.width, grey.height);
    VisitPixelType(grey.GetType(), [&](auto tag) {
        using Pixel = typename decltype(tag)::type;
        // The visitor is compiled for colour pixels too, which this test keeps away from the
        // single value `v`.
        if constexpr (CqdPixelTraits<Pixel>::kChannels == 1) {
            const auto& typed = static_cast<const CqdImageT<Pixel>&>(grey);
            for (int y = 0; y < typed.height; ++y) {
                const Pixel* row = typed.Row(y);
                CqdGrayT<float>* dst = copy->Row(y);
                // Values are not rescaled: 255 becomes 255.0, and 16-bit samples fit a float
                // exactly.
                for (int x = 0; x < typed.width; ++x) dst[x].v = float(row[x].v);
            }
        }
    });
    return copy;
}

std::unique_ptr<CqdImage> CropToGrey(const CqdImage& image, int x, int y, int width, int height) {
    if (image.GetType() == ImageTypeFloat) return nullptr;
    std::unique_ptr<CqdImage> cut = image.Crop(x, y, width, height, nullptr);
    // A failed crop is passed on as null, and a one-channel cut is returned without another copy.
    // Cropping first means that just the patch is converted to grey.
    if (!cut || cut->GetChannelCount() == 1) return cut;
    try {
        return GreyCopy(*cut);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
