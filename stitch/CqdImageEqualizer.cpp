#include "stitch/CqdImageEqualizer.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "geometry/CqdCamera.h"
#include "geometry/CqdCameraEstimation.h"
#include "image/CqdImageConversion.h"
#include "project/CqdMosaic.h"
#include "stitch/CmvStitchingComputation.h"
#include "stitch/CmvWarper.h"
#include "stitch/CqdEqualizerSampling.h"

namespace {

// Matched levels are averaged over this many neighbours on each side.
constexpr int kSmoothingHalf = 15;
// A cumulative share counts as reached within this much.
constexpr double kCumulativeSlack = 0.0001;
// Mask modes whose shots take no part in equalisation (foreground and background masks).
bool MaskedOut(int32_t maskMode) { return maskMode == kMaskForeground || maskMode == kMaskBackground; }

double LumaAt(const CqdImageRGB8& image, int x, int y) {
    const CqdColor& c = image.At(x, y);
    return LuminanceFromRGB(c.r, c.g, c.b);
}

// A shot's locked image in 8-bit colour for as long as the holder lives: the image itself, or a
// converted copy when it has another integer type. Released through the image interface.
class LockedColourImage {
public:
    LockedColourImage(CqdComputationImage_Itf& images, int32_t shotId)
        : m_images(images), m_image(images.LockShotImage(shotId, 0)) {
        if (!m_image || m_image->GetType() == ImageTypeRGB8 || m_image->GetType() == ImageTypeFloat) return;
        try {
            m_copy = std::make_unique<CqdImageRGB8>(m_image->width, m_image->height);
            ConvertImagePixels(*m_image, *m_copy);
        } catch (const std::bad_alloc&) {
            m_copy.reset();
        }
    }
    ~LockedColourImage() {
        if (m_image) m_images.ReleaseShotImage(m_image);
    }
    LockedColourImage(const LockedColourImage&) = delete;
    LockedColourImage& operator=(const LockedColourImage&) = delete;

    // Null when the shot has no image, a float one, or when the copy could not be made.
    const CqdImage* Get() const {
        if (m_copy) return m_copy.get();
        return m_image && m_image->GetType() == ImageTypeRGB8 ? m_image : nullptr;
    }

private:
    CqdComputationImage_Itf& m_images;
    CqdImage* m_image;
    std::unique_ptr<CqdImageRGB8> m_copy;
};

// Copies the pixels of one image into another of the same type and size, row by row (the rows
// of the two may lie differently in memory).
void CopyPixels(const CqdImage& source, CqdImage& destination) {
    if (&source == &destination) return;
    const size_t bytes = size_t(ImageStride(source.GetType(), source.width));
    for (int y = 0; y < source.height; ++y) std::memcpy(destination.rows[y], source.rows[y], bytes);
}

// Copies the source and corrects every pixel of the destination in place.
template <typename Pixel, typename Correct>
bool ApplyToPixels(const CqdImage& source, CqdImage& destination, ImageTypeCode type, Correct&& correct) {
    if (source.GetType() != type || destination.GetType() != type || source.width != destination.width ||
        source.height != destination.height)
        return false;
    CopyPixels(source, destination);
    auto& image = static_cast<CqdImageT<Pixel>&>(destination);
    for (int y = 0; y < image.height; ++y) {
        Pixel* row = image.Row(y);
        for (int x = 0; x < image.width; ++x) correct(row[x]);
    }
    return true;
}

}  // namespace

bool CqdImageEqualizer<CqdColor>::ComputeFunction(const CqdImage& a, const CqdImage& b, const CqdMatrix33& h,
                                                  CqdEqualizationFunction& table, int step, int marginX, int marginY,
                                                  int64_t* samples) {
    if (samples) *samples = 0;
    if (a.GetType() != b.GetType() || a.width != b.width || a.height != b.height) return false;
    // Luma runs up to 235, so a table needs its 256 levels.
    if (a.GetType() != ImageTypeRGB8 || !table.HasValues() || table.GetCount() < 256) return false;
    const auto& imageA = static_cast<const CqdImageRGB8&>(a);
    const auto& imageB = static_cast<const CqdImageRGB8&>(b);
    const int n = table.GetCount() - 1;

    std::vector<int64_t> histogramA(size_t(n) + 1, 0), histogramB(size_t(n) + 1, 0);
    int64_t count = 0;
    const bool walked = ForEachOverlapSample(*this, a.width, a.height, h, step, marginX, marginY,
                                             [&](int x, int y, double u, double v) {
                                                 ++histogramB[size_t(LumaAt(imageB, x, y))];
                                                 ++histogramA[size_t(LumaAt(imageA, int(u), int(v)))];
                                                 ++count;
                                             });
    if (!walked) return false;
    if (samples) *samples = count;
    // Nothing overlaps inside the margins: there is nothing to match, and no table.
    if (count == 0) return CheckContinue();

    return TableFromHistograms(histogramA.data(), histogramB.data(), count, table);
}

bool CqdImageEqualizer<CqdColor>::TableFromHistograms(const int64_t* histogramA, const int64_t* histogramB,
                                                      int64_t samples, CqdEqualizationFunction& table) {
    const int n = table.GetCount() - 1;
    std::vector<double> cumulativeA(size_t(n) + 1), cumulativeB(size_t(n) + 1);
    int64_t sumA = 0, sumB = 0;
    for (int i = 0; i <= n; ++i) {
        sumA += histogramA[i];
        sumB += histogramB[i];
        cumulativeA[size_t(i)] = double(sumA) * n / double(samples);
        cumulativeB[size_t(i)] = double(sumB) * n / double(samples);
    }
    if (!CheckContinue()) return false;

    // Each level of A goes to the first level of B whose share of the samples reaches its own.
    std::vector<int> map(size_t(n) + 1, 0);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            if (cumulativeB[size_t(i)] + kCumulativeSlack >= cumulativeA[size_t(j)]) {
                map[size_t(j)] = i;
                break;
            }
    // Levels beyond the video range's black and white stay where they are.
    const int low = int(LuminanceFromRGB(0, 0, 0) + 1), high = int(LuminanceFromRGB(n, n, n) - 1);
    for (int j = 0; j <= n; ++j)
        if (j <= low || j >= high) map[size_t(j)] = j;

    std::vector<int32_t> smoothed(size_t(n) + 1);
    for (int j = 0; j <= n; ++j) {
        int sum = 0, taken = 0;
        for (int k = std::max(0, j - kSmoothingHalf); k <= std::min(n, j + kSmoothingHalf); ++k, ++taken)
            sum += map[size_t(k)];
        smoothed[size_t(j)] = sum / taken;
    }
    if (!CheckContinue()) return false;
    for (int j = 0; j <= n; ++j) table[j] = smoothed[size_t(j)];
    return true;
}

bool CmvStitchingComputationBasic::EqualizeShot(CqdMosaic& mosaic, int32_t shotId, int step, int marginX, int marginY) {
    if (!mosaic.HasShot(shotId) || MaskedOut(mosaic.GetShotMaskMode(shotId))) return false;
    CqdCamera* camera = mosaic.FindShotCamera(shotId);
    if (!camera) return false;
    const LockedColourImage image(*this, shotId);
    if (!image.Get()) return false;

    ShotNeighbourTable neighbours;
    FindNeighbourShots(mosaic, shotId, false, false, neighbours);
    if (step == -1)
        step = EqualizationSampleStep(mosaic.GetShotWidth(shotId), mosaic.GetShotHeight(shotId), neighbours);

    CqdEqualizationFunction8bits sum(false, 0);
    int counted = 0;
    for (const auto& [other, share] : neighbours) {
        CqdCamera* otherCamera = mosaic.FindShotCamera(other);
        if (!otherCamera || MaskedOut(mosaic.GetShotMaskMode(other))) continue;
        const LockedColourImage otherImage(*this, other);
        if (!otherImage.Get()) continue;
        CqdEqualizationFunction8bits table(false, 0);
        int64_t samples = 0;
        if (!ComputeFunction(*image.Get(), *otherImage.Get(), CameraPairHomographyFirstFrame(*otherCamera, *camera),
                             table, step, marginX, marginY, &samples))
            return false;
        // A neighbour that shares no sample within the margins has nothing to say.
        if (samples == 0) continue;
        sum.Accumulate(table);
        ++counted;
    }
    if (counted == 0) return true;
    if (counted > 1) sum.Divide(counted);
    mosaic.SetEqualizationFunction(shotId, sum);
    return true;
}

bool ApplyEqualizationGray8(const CqdImage& source, CqdImage& destination, const CqdEqualizationFunction* table,
                            double strength) {
    return ApplyToPixels<CqdGrayT<unsigned char>>(source, destination, ImageTypeGray8, [&](CqdGrayT<unsigned char>& p) {
        EqualizePixelGray8(table, p, strength);
    });
}

bool ApplyEqualizationGray16(const CqdImage& source, CqdImage& destination, const CqdEqualizationFunction* table,
                             double strength) {
    return ApplyToPixels<CqdGrayT<unsigned short>>(
        source, destination, ImageTypeGray16,
        [&](CqdGrayT<unsigned short>& p) { EqualizePixelGray16(table, p, strength); });
}

bool ApplyEqualizationRGB24(const CqdImage& source, CqdImage& destination, const CqdEqualizationFunction* table,
                            double strength) {
    return ApplyToPixels<CqdColor>(source, destination, ImageTypeRGB8,
                                   [&](CqdColor& p) { EqualizePixelRGB8(table, p, strength); });
}

bool ApplyEqualizationRGB48(const CqdImage& source, CqdImage& destination, const CqdEqualizationFunction* table,
                            double strength) {
    return ApplyToPixels<CqdColor16>(source, destination, ImageTypeRGB16,
                                     [&](CqdColor16& p) { EqualizePixelRGB16(table, p, strength); });
}
