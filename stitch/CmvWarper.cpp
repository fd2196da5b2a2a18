#include "stitch/CmvWarper.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "geometry/CqdCamera.h"
#include "geometry/CqdDisto1Camera.h"
#include "geometry/CqdMerivaneRenderParams.h"
#include "image/CqdEqualizationFunction.h"
#include "project/CqdMosaic.h"
#include "stitch/CqdEqualizationLuma.h"
#include "stitch/RenderWorkingSet.h"

namespace {

constexpr double kEqualizationGain = 1.1643828125;

// LUT[y] - y; false when the table has no entry y (a table of another size, or none).
bool LevelShift(const CqdEqualizationFunction* f, int y, double& out) {
    if (!f || !f->HasValues() || y < 0 || y >= f->GetCount()) return false;
    out = double((*f)[y]) - y;
    return true;
}

template <typename C>
C ClampTrunc(double v, double maxValue) {
    if (!(v > 0)) return 0;  // NaN too
    if (v >= maxValue) return C(maxValue);
    return C(v);
}

// One 16-bit channel corrected at 8-bit resolution: the low byte interpolates between the
// corrections of the two neighbouring 8-bit levels.
uint16_t Equalize16(uint16_t c, double d0, double d1) {
    const int hi = c >> 8, lo = c & 255;
    const double e = std::trunc(hi + d0), g = std::trunc(hi + 1 + d1);
    const double E = e < 0 ? 0.0 : (e > 255 ? 65280.0 : e * 256);
    const double G = g < 0 ? 0.0 : (g > 255 ? 65535.0 : g * 256);
    return ClampTrunc<uint16_t>((1 - lo / 256.0) * E + (lo / 256.0) * G, 65535);
}

template <typename... C>
void Equalize8(const CqdEqualizationFunction* f, double k, double y, C&... channels) {
    const int index = int(y);
    double shift;
    if (!LevelShift(f, index, shift)) return;
    const double d = shift * k * kEqualizationGain;
    ((channels = ClampTrunc<uint8_t>(std::trunc(channels + d), 255)), ...);
}

template <typename... C>
void EqualizeChannels16(const CqdEqualizationFunction* f, double k, int r, int g, int b, C&... channels) {
    double s0, s1;
    if (!LevelShift(f, int(CqdEqualizationLuma(r, g, b)), s0)) return;
    if (!LevelShift(f, int(CqdEqualizationLuma(r + 1, g + 1, b + 1)), s1)) return;
    const double d0 = s0 * k * kEqualizationGain, d1 = s1 * k * kEqualizationGain;
    ((channels = Equalize16(channels, d0, d1)), ...);
}

constexpr double Luma601(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }

void Equalize(const CqdEqualizationFunction* f, CqdGrayT<unsigned char>& p, double k) { EqualizePixelGray8(f, p, k); }
void Equalize(const CqdEqualizationFunction* f, CqdGrayT<unsigned short>& p, double k) { EqualizePixelGray16(f, p, k); }
void Equalize(const CqdEqualizationFunction* f, CqdColor& p, double k) { EqualizePixelRGB8(f, p, k); }
void Equalize(const CqdEqualizationFunction* f, CqdColor16& p, double k) { EqualizePixelRGB16(f, p, k); }
void Equalize(const CqdEqualizationFunction* f, CqdRGBA& p, double k) { EqualizePixelRGBA8(f, p, k); }
void Equalize(const CqdEqualizationFunction* f, CqdRGBA16& p, double k) { EqualizePixelRGBA16(f, p, k); }

template <typename T>
void AddSample(const CqdImageT<T>& image, double sx, double sy, int column, int row, CmvAccumulationBuffers& buffers,
               const CqdEqualizationFunction* equalization, double coefficient, int n, double w, bool equalize) {
    T s = image.Sample(sx, sy, 1);
    if (equalize) Equalize(equalization, s, coefficient);
    float* sum[4] = {};
    for (int c = 0; c < n && c < 4; ++c) sum[c] = &buffers.sums[c]->At(column, row).v;
    auto add = [&](int c, double v) { *sum[c] = float(*sum[c] + v * w); };
    if constexpr (CqdPixelTraits<T>::kChannels == 1) {
        for (int c = 0; c < n; ++c) add(c, s.v);
    } else {
        const double luma = Luma601(s.r, s.g, s.b);
        if (n == 1) {
            add(0, luma);
        } else if (n >= 3) {
            add(0, s.r);
            add(1, s.g);
            add(2, s.b);
            if (n == 4) {
                if constexpr (CqdPixelTraits<T>::kChannels == 4)
                    add(3, s.a);
                else
                    add(3, luma);
            }
        }
    }
}

// Whether an overlay covers the position: its alpha is above half, or it has no alpha.
bool OverlayCovers(const CqdImage& image, double sx, double sy) {
    switch (image.GetType()) {
        case ImageTypeRGBA8:
            return static_cast<const CqdImageRGBA8&>(image).Sample(sx, sy, 1).a > 127;
        case ImageTypeRGBA16:
            return static_cast<const CqdImageRGBA16&>(image).Sample(sx, sy, 1).a > 32767;
        default:
            return true;
    }
}

// Locks a shot's image on first use and releases it when the shot's turn ends, whichever way.
class ShotImageLock {
public:
    ShotImageLock(CqdComputationImage_Itf& owner, int32_t shotId) : m_owner(owner), m_shotId(shotId) {}
    ~ShotImageLock() {
        if (m_image) m_owner.ReleaseShotImage(m_image);
    }
    // The image, or null when it cannot be had (then never asked for again).
    const CqdImage* Get() {
        if (!m_image && !m_failed) {
            m_image = m_owner.LockShotImage(m_shotId, 0);
            // Float images are never shot images; one that is cannot be sampled.
            if (m_image && m_image->GetType() == ImageTypeFloat) {
                m_owner.ReleaseShotImage(m_image);
                m_image = nullptr;
            }
            m_failed = m_image == nullptr;
        }
        return m_image;
    }
    bool Failed() const { return m_failed; }

private:
    CqdComputationImage_Itf& m_owner;
    int32_t m_shotId;
    CqdImage* m_image = nullptr;
    bool m_failed = false;
};

bool Inside(const CqdVect2<double>& p, int ws, int hs) { return p.x >= 0 && p.x < ws && p.y >= 0 && p.y < hs; }

float BorderWeight(const CqdVect2<double>& p, int ws, int hs) {
    const double w = std::min(std::min(p.x, ws - p.x), std::min(p.y, hs - p.y));
    return w > 0 ? float(w) : 0.0f;
}

// Column and row of output pixel (x, y) under an orientation code; false for codes above 6.
bool Orient(int code, int x, int y, int w, int h, int& c, int& r) {
    switch (code) {
        case 0:
            c = x, r = y;
            return true;
        case 1:
            c = y, r = w - 1 - x;
            return true;
        case 2:
        case 6:
            c = w - 1 - x, r = h - 1 - y;
            return true;
        case 3:
            c = h - 1 - y, r = w - 1 - x;
            return true;
        case 4:
            c = w - 1 - x, r = y;
            return true;
        case 5:
            c = x, r = h - 1 - y;
            return true;
        default:
            return false;
    }
}

template <typename T>
void WritePixel(CqdImage& out, int c, int r, const double* v, int n) {
    using Channel = typename CqdPixelTraits<T>::Channel;
    T& p = static_cast<CqdImageT<T>&>(out).At(c, r);
    constexpr double kMax = sizeof(Channel) == 1 ? 255.0 : 65535.0;
    auto ch = [&](int i) { return ClampTrunc<Channel>(i < n ? v[i] : 0.0, kMax); };
    if constexpr (CqdPixelTraits<T>::kChannels == 1) {
        p.v = ch(0);
    } else {
        p.r = ch(0);
        p.g = ch(1);
        p.b = ch(2);
        if constexpr (CqdPixelTraits<T>::kChannels == 4) p.a = ch(3);
    }
}

}  // namespace

void EqualizePixelGray8(const CqdEqualizationFunction* f, CqdGrayT<unsigned char>& p, double k) {
    Equalize8(f, k, CqdEqualizationLuma(p.v, p.v, p.v), p.v);
}
void EqualizePixelRGB8(const CqdEqualizationFunction* f, CqdColor& p, double k) {
    Equalize8(f, k, CqdEqualizationLuma(p.r, p.g, p.b), p.r, p.g, p.b);
}
void EqualizePixelRGBA8(const CqdEqualizationFunction* f, CqdRGBA& p, double k) {
    Equalize8(f, k, CqdEqualizationLuma(p.r, p.g, p.b), p.r, p.g, p.b);
}
void EqualizePixelGray16(const CqdEqualizationFunction* f, CqdGrayT<unsigned short>& p, double k) {
    const int hi = p.v >> 8;
    EqualizeChannels16(f, k, hi, hi, hi, p.v);
}
void EqualizePixelRGB16(const CqdEqualizationFunction* f, CqdColor16& p, double k) {
    EqualizeChannels16(f, k, p.r >> 8, p.g >> 8, p.b >> 8, p.r, p.g, p.b);
}
void EqualizePixelRGBA16(const CqdEqualizationFunction* f, CqdRGBA16& p, double k) {
    EqualizeChannels16(f, k, p.r >> 8, p.g >> 8, p.b >> 8, p.r, p.g, p.b);
}

bool CmvAccumulationBuffers::Allocate(int w, int h, int n) {
    width = w, height = h, channels = n;
    try {
        for (int c = 0; c < n; ++c) sums[c] = std::make_unique<CqdImageFloat>(w, h, true);
        weights = std::make_unique<CqdImageFloat>(w, h, true);
        marks = std::make_unique<CqdImageGray8>(w, h, true);
    } catch (const std::bad_alloc&) {
        for (auto& s : sums) s.reset();
        weights.reset();
        marks.reset();
        return false;
    }
    return true;
}

void CmvWarper::SampleAndAccumulate(double sx, double sy, int column, int row, const CqdImage& image,
                                    CmvAccumulationBuffers& buffers, const CqdEqualizationFunction* equalization,
                                    float coefficient, int channels, int bits, float w, int32_t maskMode) {
    uint8_t& mark = buffers.marks->At(column, row).v;
    float& weight = buffers.weights->At(column, row).v;
    auto clearSums = [&] {
        weight = 0;
        for (int c = 0; c < buffers.channels; ++c) buffers.sums[c]->At(column, row).v = 0;
    };
    if (maskMode != kMaskForeground && maskMode != kMaskBackground) maskMode = kMaskOrdinary;
    if (maskMode == kMaskOrdinary) {
        if (mark == kMarkForeground) return;
        if (mark == kMarkBackground) clearSums();
    } else {
        if (!OverlayCovers(image, sx, sy)) return;
        if (maskMode == kMaskForeground) {
            if (mark == kMarkOrdinary || mark == kMarkBackground) clearSums();
        } else if (mark == kMarkOrdinary || mark == kMarkForeground) {
            return;
        }
    }
    if (!(w >= 0)) w = 0;  // a weight never pulls an average outside its range
    weight += w;
    mark = maskMode == kMaskOrdinary ? uint8_t{kMarkOrdinary} : uint8_t(maskMode);
    double ws = w;
    const int imageBits = image.GetBitsPerChannel();
    if (imageBits != bits) ws *= std::ldexp(1.0, bits - imageBits);
    const bool equalize = maskMode == kMaskOrdinary && equalization;
    const int n = std::min(channels, buffers.channels);
    switch (image.GetType()) {
        case ImageTypeGray8:
            AddSample(static_cast<const CqdImageGray8&>(image), sx, sy, column, row, buffers, equalization, coefficient,
                      n, ws, equalize);
            break;
        case ImageTypeGray16:
            AddSample(static_cast<const CqdImageGray16&>(image), sx, sy, column, row, buffers, equalization,
                      coefficient, n, ws, equalize);
            break;
        case ImageTypeRGB8:
            AddSample(static_cast<const CqdImageRGB8&>(image), sx, sy, column, row, buffers, equalization, coefficient,
                      n, ws, equalize);
            break;
        case ImageTypeRGB16:
            AddSample(static_cast<const CqdImageRGB16&>(image), sx, sy, column, row, buffers, equalization, coefficient,
                      n, ws, equalize);
            break;
        case ImageTypeRGBA8:
            AddSample(static_cast<const CqdImageRGBA8&>(image), sx, sy, column, row, buffers, equalization, coefficient,
                      n, ws, equalize);
            break;
        case ImageTypeRGBA16:
            AddSample(static_cast<const CqdImageRGBA16&>(image), sx, sy, column, row, buffers, equalization,
                      coefficient, n, ws, equalize);
            break;
        case ImageTypeFloat:
            break;
    }
}

bool CmvWarper::MorphPoint(double& x, double& y, RenderWorkingSet& work, int32_t shotId) {
    auto tree = work.triangulations.find(shotId);
    if (tree == work.triangulations.end() || !tree->second) return false;
    const CqdDelaunayNode* t = tree->second->Locate({x, y, 0});
    if (!t) return false;
    const CqdTriangulationPoint &a = *t->vertices[0], &b = *t->vertices[1], &c = *t->vertices[2];
    const double det = b.x * c.y - c.x * b.y + c.x * a.y - a.x * c.y + a.x * b.y - b.x * a.y;
    double s = 0, u = 0;
    if (std::fabs(det) >= 1e-20) {
        s = ((a.y - b.y) * x + (b.x - a.x) * y + a.x * b.y - b.x * a.y) / det;
        u = ((c.y - a.y) * x + (a.x - c.x) * y + c.x * a.y - a.x * c.y) / det;
    }
    auto shot = work.displacements.find(shotId);
    if (shot == work.displacements.end()) return false;
    const auto& table = shot->second;
    auto da = table.find(a.index), db = table.find(b.index), dc = table.find(c.index);
    if (da == table.end() || db == table.end() || dc == table.end()) return false;
    x += (1 - u) * ((1 - s) * da->second.x + s * dc->second.x) + u * (1 - s) * db->second.x;
    y += (1 - u) * ((1 - s) * da->second.y + s * dc->second.y) + u * (1 - s) * db->second.y;
    return true;
}

bool CmvWarper::Warp(CqdMosaic& mosaic, CqdMerivaneRenderParams& settings, RenderWorkingSet& work, int64_t* cost) {
    const bool counting = cost != nullptr;
    if (!counting) m_missingShots.clear();
    const CqdMatrix33 rotation = GetOutputRotation(settings);
    const int W = settings.outputWidth, H = settings.outputHeight;
    if (W <= 0 || H <= 0) return counting;

    int x0 = 0, y0 = 0, x1 = W, y1 = H;
    if (settings.tile) {
        x0 = std::max(settings.tileLeft, 0);
        y0 = std::max(settings.tileTop, 0);
        x1 = int(std::min<int64_t>(int64_t{settings.tileLeft} + settings.tileWidth, W));
        y1 = int(std::min<int64_t>(int64_t{settings.tileTop} + settings.tileHeight, H));
    }
    // A tile wholly outside the output: nothing to render or count.
    if (x1 <= x0 || y1 <= y0) return true;
    const int64_t regionPixels = int64_t{x1 - x0} * (y1 - y0);

    CqdImage* output = work.outputImage.get();
    const int channels = output ? output->GetChannelCount() : settings.channelCount;
    const int bits = output ? output->GetBitsPerChannel() : settings.bitsPerChannel;
    CmvAccumulationBuffers buffers;
    if (!counting) {
        if (!output || regionPixels > kMaxRegionPixels) return false;
        if (!buffers.Allocate(x1 - x0, y1 - y0, std::clamp(channels, 1, 4))) return false;
    }

    const CqdDisto1Camera outputCamera = settings.viewingCamera.ToDisto1Camera();
    const bool morph = settings.renderMethod == 0 && !counting;
    const double invW = 1.0 / W, invH = 1.0 / H;

    CqdMosaicIterator it(mosaic);
    for (it.First(); !it.IsDone(); it.Next()) {
        const int32_t shotId = it.GetShotId();
        CqdCamera* camera = mosaic.FindShotCamera(shotId);
        CqdDisto1Camera shotCamera;
        if (!camera || !camera->GetDisto1Camera(shotCamera, -1)) continue;
        const CqdVect2<double> size = mosaic.GetShotSize(shotId);
        const int ws = int(size.x), hs = int(size.y);
        if (!IntersectsOutput(size, outputCamera, shotCamera, x0, y0, x1, y1)) continue;
        if (!CheckContinue()) return false;

        const CqdEqualizationFunction* equalization = mosaic.GetEqualizationFunction(shotId);
        const float coefficient = float(mosaic.GetShotCoefficient(shotId));
        const int32_t maskMode = mosaic.GetShotMaskMode(shotId);
        ShotImageLock lock(*this, shotId);

        auto mapPixel = [&](int px, int py, CqdVect2<double>& p) {
            p = {0, 0};
            return OutputToShot(px * invW, py * invH, shotCamera, outputCamera, settings, rotation, p);
        };
        // The per-pixel path; false when the shot's image cannot be had.
        int64_t steps = 0;
        auto pixelStep = [&](int px, int py) {
            CqdVect2<double> p;
            if (!mapPixel(px, py, p)) return true;
            ++steps;
            if (!Inside(p, ws, hs)) return true;
            if (morph) MorphPoint(p.x, p.y, work, shotId);
            // The bent position must still lie in the shot, or the weight would turn negative.
            if (!Inside(p, ws, hs)) return true;
            const CqdImage* image = lock.Get();
            if (!image) return false;
            SampleAndAccumulate(p.x, p.y, px - x0, py - y0, *image, buffers, equalization, coefficient, channels, bits,
                                BorderWeight(p, ws, hs), maskMode);
            return true;
        };
        auto endColumn = [&] {
            if (steps) Advance(steps);
            steps = 0;
            return CheckContinue();
        };

        if (settings.warpMode == 0) {
            for (int x = x0; x < x1 && !lock.Failed(); x += kCellSize) {
                for (int y = y0; y < y1; y += kCellSize) {
                    static constexpr int kOffsets[5][2] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {10, 10}};
                    CqdVect2<double> pos[5];
                    bool mapped[5];
                    int n = 0;
                    for (int k = 0; k < 5; ++k) {
                        mapped[k] = mapPixel(x + kOffsets[k][0], y + kOffsets[k][1], pos[k]);
                        n += mapped[k] && Inside(pos[k], ws, hs) ? 1 : 0;
                    }
                    if (n == 0) continue;
                    const int cw = std::min(kCellSize, x1 - x), ch = std::min(kCellSize, y1 - y);
                    if (counting) {
                        *cost += int64_t{cw} * ch;
                        continue;
                    }
                    // A corner whose direction the shot does not see has no position to fit a
                    // cell to: such a cell goes pixel by pixel.
                    if (n >= 4 && mapped[0] && mapped[1] && mapped[2] && mapped[3]) {
                        CqdVect2<double> corners[4], mappedPos[4], bent[4];
                        for (int k = 0; k < 4; ++k) {
                            corners[k] = {double(x + kOffsets[k][0]), double(y + kOffsets[k][1])};
                            mappedPos[k] = bent[k] = pos[k];
                            if (morph) MorphPoint(bent[k].x, bent[k].y, work, shotId);
                        }
                        const CqdImage* image = lock.Get();
                        if (!image) break;
                        if (!FillCell(corners, mappedPos, bent, *image, buffers, equalization, coefficient, channels,
                                      bits, x, y, x0, y0, x1, y1, settings.borderMargin, maskMode))
                            return false;
                    } else {
                        bool ok = true;
                        for (int i = 0; i < kCellSize && x + i < x1 && ok; ++i)
                            for (int j = 0; j < kCellSize && y + j < y1 && ok; ++j) ok = pixelStep(x + i, y + j);
                        if (!ok) break;
                    }
                }
                if (!endColumn()) return false;
            }
        } else if (settings.warpMode == 1) {
            if (counting) {
                *cost += regionPixels;
                continue;
            }
            for (int x = x0; x < x1 && !lock.Failed(); ++x) {
                for (int y = y0; y < y1; ++y)
                    if (!pixelStep(x, y)) break;
                if (!endColumn()) return false;
            }
        }
        if (lock.Failed()) m_missingShots.push_back(shotId);
    }
    if (counting) return true;

    if (!CheckContinue()) return false;
    if (output->GetType() == ImageTypeFloat) return true;
    const int n = buffers.channels;
    const int orientation = settings.outputOrientation;
    for (int x = x0; x < x1; ++x) {
        for (int y = y0; y < y1; ++y) {
            int c, r;
            if (!Orient(orientation, x, y, W, H, c, r)) continue;
            if (settings.tileOutput) c -= x0, r -= y0;
            if (c < 0 || r < 0 || c >= output->width || r >= output->height) continue;
            const double wsum = buffers.weights->At(x - x0, y - y0).v;
            double v[4] = {0, 0, 0, 0};
            // The sums are single precision: an average of exactly v can come out a hair below v,
            // which floor would turn into v - 1, so the quotient is nudged up by less than a level.
            if (wsum != 0)
                for (int k = 0; k < n; ++k)
                    v[k] = std::floor(buffers.sums[k]->At(x - x0, y - y0).v / wsum + 1.0 / 1024);
            VisitPixelType(output->GetType(), [&](auto type) {
                using T = typename decltype(type)::type;
                if constexpr (!std::is_same_v<T, CqdGrayT<float>>) WritePixel<T>(*output, c, r, v, n);
            });
        }
        if (!CheckContinue()) return false;
    }
    return true;
}
