#include "stitch/CmvWarper.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>

#include "core/CqdParallel.h"
#include "geometry/CqdCamera.h"
#include "geometry/CqdDelaunayLocator.h"
#include "geometry/CqdDisto1Camera.h"
#include "geometry/CqdMerivaneRenderParams.h"
#include "image/CqdEqualizationFunction.h"
#include "platform/CqdSystem.h"
#include "project/CqdMosaic.h"
#include "stitch/CqdEqualizationLuma.h"
#include "stitch/RenderWorkingSet.h"

namespace {

constexpr int kCell = CmvWarper::kCellSize;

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
    if (!LevelShift(f, int(LuminanceFromRGB(r, g, b)), s0)) return;
    if (!LevelShift(f, int(LuminanceFromRGB(r + 1, g + 1, b + 1)), s1)) return;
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

// How one shot's samples are added, fixed once its image is known.
struct AccumulateSettings {
    const CqdImage* image = nullptr;
    const CqdEqualizationFunction* equalization = nullptr;
    double coefficient = 1;
    int32_t maskMode = kMaskOrdinary;  // 0, 2 or 3
    double scale = 1;                  // 2^(output bits − image bits), exact
    bool equalize = false;
    int n = 0;  // channel sums fed: the output's channels, within the buffers'
};

AccumulateSettings MakeAccumulateSettings(const CqdImage& image, const CqdEqualizationFunction* equalization,
                                          float coefficient, int channels, int bits, int bufferChannels,
                                          int32_t maskMode) {
    AccumulateSettings a;
    a.image = &image;
    a.equalization = equalization;
    a.coefficient = coefficient;
    a.maskMode = maskMode == kMaskForeground || maskMode == kMaskBackground ? maskMode : kMaskOrdinary;
    const int imageBits = image.GetBitsPerChannel();
    a.scale = imageBits != bits ? std::ldexp(1.0, bits - imageBits) : 1.0;
    a.equalize = a.maskMode == kMaskOrdinary && equalization;
    a.n = std::min(channels, bufferChannels);
    return a;
}

// The accumulation of one sample into the pixel (column, row) of the buffers, for a shot of
// pixel type T into N channel sums: the mark rules of overlays, the weight, and the weighted
// channels.
template <typename T, int N>
inline void AccumulateOne(const CqdImageT<T>& image, const AccumulateSettings& a, CmvAccumulationBuffers& b, double sx,
                          double sy, int column, int row, float w) {
    uint8_t& mark = b.Mark(column, row);
    float& weight = b.Weight(column, row);
    auto clearSums = [&] {
        weight = 0;
        for (int c = 0; c < b.channels; ++c) b.Sum(c, column, row) = 0;
    };
    T s;
    bool sampled = false;
    if (a.maskMode == kMaskOrdinary) {
        if (mark == kMarkForeground) return;
        if (mark == kMarkBackground) clearSums();
    } else {
        // An overlay covers the position where its alpha is above half, or everywhere without
        // alpha. The coverage sample is the sample that is added.
        if constexpr (CqdPixelTraits<T>::kChannels == 4) {
            s = image.Sample(sx, sy, 1);
            sampled = true;
            constexpr int kHalf = sizeof(typename CqdPixelTraits<T>::Channel) == 1 ? 127 : 32767;
            if (!(s.a > kHalf)) return;
        }
        if (a.maskMode == kMaskForeground) {
            if (mark == kMarkOrdinary || mark == kMarkBackground) clearSums();
        } else if (mark == kMarkOrdinary || mark == kMarkForeground) {
            return;
        }
    }
    if (!(w >= 0)) w = 0;  // a weight never pulls an average outside its range
    weight += w;
    mark = a.maskMode == kMaskOrdinary ? uint8_t{kMarkOrdinary} : uint8_t(a.maskMode);
    const double ws = double(w) * a.scale;
    if (!sampled) s = image.Sample(sx, sy, 1);
    if (a.equalize) Equalize(a.equalization, s, a.coefficient);
    constexpr int n = N;
    auto add = [&](int c, double v) {
        float& sum = b.Sum(c, column, row);
        sum = float(sum + v * ws);
    };
    if constexpr (CqdPixelTraits<T>::kChannels == 1) {
        for (int c = 0; c < n; ++c) add(c, s.v);
    } else {
        if constexpr (n == 1) {
            add(0, Luma601(s.r, s.g, s.b));
        } else if constexpr (n >= 3) {
            add(0, s.r);
            add(1, s.g);
            add(2, s.b);
            if constexpr (n == 4) {
                if constexpr (CqdPixelTraits<T>::kChannels == 4)
                    add(3, s.a);
                else
                    add(3, Luma601(s.r, s.g, s.b));
            }
        }
    }
}

// Samples of one cell or pixel block, landing at (originColumn + i, originRow + j) of the buffers.
using AccumulateRun = void (*)(const AccumulateSettings& a, CmvAccumulationBuffers& b, const CmvShotSample* samples,
                               int count, int originColumn, int originRow);

template <typename T, int N>
void AccumulateSamples(const AccumulateSettings& a, CmvAccumulationBuffers& b, const CmvShotSample* samples, int count,
                       int originColumn, int originRow) {
    const auto& image = static_cast<const CqdImageT<T>&>(*a.image);
    // Neighbouring output pixels sample a shot pixels apart, and rows apart from one output row
    // to the next: each sample would wait for memory. The pixels some samples ahead are asked
    // for early instead. (Written out in the loop: a helper holding only prefetches counts as
    // free of effects, and the compiler drops its calls.)
    constexpr int kAhead = 32;
    for (int k = -kAhead; k < count; ++k) {
        if (k + kAhead < count) {
            const CmvShotSample& p = samples[k + kAhead];
            if (p.x >= 0 && p.y >= 0 && p.x < image.width - 1 && p.y < image.height - 1) {
                const int i = int(p.x), j = int(p.y);
                __builtin_prefetch(image.Row(j) + i);
                __builtin_prefetch(image.Row(j + 1) + i);
            }
        }
        if (k < 0) continue;
        const CmvShotSample& s = samples[k];
        AccumulateOne<T, N>(image, a, b, s.x, s.y, originColumn + s.i, originRow + s.j, s.weight);
    }
}

// The loop for a shot's pixel type and the number of channel sums fed (the output's channels
// within the buffers': 1, 3 or 4 in a render).
AccumulateRun AccumulateRunOf(ImageTypeCode type, int n) {
    return VisitPixelType(type, [n](auto t) -> AccumulateRun {
        using T = typename decltype(t)::type;
        if constexpr (std::is_same_v<T, CqdGrayT<float>>) {
            return nullptr;
        } else {
            switch (n) {
                case 1:
                    return &AccumulateSamples<T, 1>;
                case 2:
                    return &AccumulateSamples<T, 2>;
                case 3:
                    return &AccumulateSamples<T, 3>;
                case 4:
                    return &AccumulateSamples<T, 4>;
                default:
                    return &AccumulateSamples<T, 0>;
            }
        }
    });
}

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
void WritePixel(T& p, const double* v, int n) {
    using Channel = typename CqdPixelTraits<T>::Channel;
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

// The morph of one shot for the threads of a render: the triangle search of the shot's
// triangulation, and per triangle the terms of the interpolation and its three displacements.
class ShotMorph {
public:
    ShotMorph(const CqdDelaunayTree& tree, const std::map<int32_t, CqdVect2<double>>& displacements)
        : m_locator(tree), m_nodes(size_t(m_locator.GetNodeCount())) {
        for (int32_t i = 0; i < m_locator.GetNodeCount(); ++i) {
            const CqdDelaunayNode& t = m_locator.GetNode(i);
            Node& n = m_nodes[size_t(i)];
            const CqdTriangulationPoint &a = *t.vertices[0], &b = *t.vertices[1], &c = *t.vertices[2];
            n.det = b.x * c.y - c.x * b.y + c.x * a.y - a.x * c.y + a.x * b.y - b.x * a.y;
            n.s[0] = a.y - b.y, n.s[1] = b.x - a.x, n.s[2] = a.x * b.y, n.s[3] = b.x * a.y;
            n.u[0] = c.y - a.y, n.u[1] = a.x - c.x, n.u[2] = c.x * a.y, n.u[3] = a.x * c.y;
            auto da = displacements.find(a.index), db = displacements.find(b.index), dc = displacements.find(c.index);
            n.known = da != displacements.end() && db != displacements.end() && dc != displacements.end();
            if (n.known) n.da = da->second, n.db = db->second, n.dc = dc->second;
        }
    }

    // CmvWarper::MorphPoint, term for term.
    bool Bend(double& x, double& y, CqdDelaunayLocator::Scratch& scratch) const {
        const int32_t i = m_locator.Locate(x, y, scratch);
        if (i < 0) return false;
        const Node& n = m_nodes[size_t(i)];
        if (!n.known) return false;
        double s = 0, u = 0;
        if (std::fabs(n.det) >= 1e-20) {
            s = (n.s[0] * x + n.s[1] * y + n.s[2] - n.s[3]) / n.det;
            u = (n.u[0] * x + n.u[1] * y + n.u[2] - n.u[3]) / n.det;
        }
        x += (1 - u) * ((1 - s) * n.da.x + s * n.dc.x) + u * (1 - s) * n.db.x;
        y += (1 - u) * ((1 - s) * n.da.y + s * n.dc.y) + u * (1 - s) * n.db.y;
        return true;
    }

private:
    struct Node {
        double det;
        double s[4], u[4];
        bool known;
        CqdVect2<double> da, db, dc;
    };
    CqdDelaunayLocator m_locator;
    std::vector<Node> m_nodes;
};

// Where a shot cannot see, cheaply: a direction behind the camera (exactly the test of
// ShotPixelOfDirection), or one whose camera ray falls outside a box of normalised coordinates
// that holds every ray the shot's image pixels (with a pixel to spare) come from, whatever the
// lens's distortion. A direction this rejects maps outside the image, so skipping its exact
// projection changes nothing.
class ShotFootprint {
public:
    enum Class { kBehind, kOutside, kMaybe };

    ShotFootprint(const CqdDisto1Camera& camera, int ws, int hs) : m_pose(camera.GetPose()) {
        const CqdMatrix33& m = camera.GetCameraToWorldRotation();
        m_toCamera = m.Transpose();  // RayToPixel's very product
        const CqdMatrix23 k = camera.GetIntrinsics();
        const double r = 1.0 / (k.m[0][0] * k.m[1][1] - k.m[0][1] * k.m[1][0]);
        double bx[2] = {INFINITY, -INFINITY}, by[2] = {INFINITY, -INFINITY};
        for (double px : {-1.0, ws + 1.0})
            for (double py : {-1.0, hs + 1.0}) {
                const double dx = px - k.m[0][2], dy = py - k.m[1][2];
                const double u = (k.m[1][1] * dx - k.m[0][1] * dy) * r, v = (k.m[0][0] * dy - k.m[1][0] * dx) * r;
                bx[0] = std::min(bx[0], u), bx[1] = std::max(bx[1], u);
                by[0] = std::min(by[0], v), by[1] = std::max(by[1], v);
            }
        // The ideal ray of a distorted offset q is q·(1 + k|q|²): with k > 0 at most 1 + k·max|q|²
        // times as far out, with k < 0 never farther (nor across the centre).
        const double kd = camera.GetDistortionCoefficient();
        double gx[2] = {1, 1};
        if (kd > 0) {
            const double r2 = std::max(bx[0] * bx[0], bx[1] * bx[1]) + std::max(by[0] * by[0], by[1] * by[1]);
            gx[1] = 1 + kd * r2;
        } else if (kd < 0) {
            gx[0] = 0;
        }
        auto widen = [](double a, double b, double g0, double g1, double* out) {
            out[0] = std::min({a * g0, a * g1, b * g0, b * g1});
            out[1] = std::max({a * g0, a * g1, b * g0, b * g1});
            out[0] -= 1e-9 * (1 + std::fabs(out[0]));
            out[1] += 1e-9 * (1 + std::fabs(out[1]));
        };
        widen(bx[0], bx[1], gx[0], gx[1], m_qx);
        widen(by[0], by[1], gx[0], gx[1], m_qy);
        m_usable = std::isfinite(m_qx[0]) && std::isfinite(m_qx[1]) && std::isfinite(m_qy[0]) && std::isfinite(m_qy[1]);

        // The cone of the four corner rays holds every ray of the box. Only for a rotation that
        // is one (its inverse its transpose), where a direction in front of the camera is in
        // front of the box too, and for a field of view well below 180 degrees.
        double worst = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) worst = std::max(worst, std::fabs(m(j, i) - m_pose.m[i][j]));
        const double reach = std::max({std::fabs(m_qx[0]), std::fabs(m_qx[1]), std::fabs(m_qy[0]), std::fabs(m_qy[1])});
        if (m_usable && worst < 1e-9 && reach < 1e3) {
            CqdVect3<double> rays[4];
            CqdVect3<double> sum;
            int k4 = 0;
            for (double qx : m_qx)
                for (double qy : m_qy) {
                    const CqdVect3<double> d = m.MultiplyVector({qx, qy, 1.0});
                    rays[k4] = d.Scale(1 / std::sqrt(d.Dot(d)));
                    sum = sum.Add(rays[k4++]);
                }
            m_axis = sum.Scale(1 / std::sqrt(sum.Dot(sum)));
            double angle = 0;
            bool hemisphere = true;
            for (const auto& ray : rays) {
                const double c = std::clamp(ray.Dot(m_axis), -1.0, 1.0);
                hemisphere = hemisphere && c > 1e-3;
                angle = std::max(angle, std::acos(c));
            }
            if (hemisphere) m_halfAngle = angle + 1e-6;
        }
    }

    Class Classify(const CqdVect3<double>& d) const {
        const double z = m_pose.m[2][0] * d.x + m_pose.m[2][1] * d.y + m_pose.m[2][2] * d.z;
        if (z < 0) return kBehind;
        if (!m_usable) return kMaybe;
        const CqdVect3<double> c = m_toCamera.MultiplyVector(d);
        if (!(c.z > 0)) return kMaybe;
        const double slack = 1e-9 * (std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z));
        if (c.x < m_qx[0] * c.z - slack || c.x > m_qx[1] * c.z + slack || c.y < m_qy[0] * c.z - slack ||
            c.y > m_qy[1] * c.z + slack)
            return kOutside;
        return kMaybe;
    }

    // False when no direction of the cap can be one the shot's image holds.
    bool MayReach(const CqdVect3<double>& centre, double angle) const {
        if (!(m_halfAngle >= 0)) return true;
        const double limit = m_halfAngle + angle + 1e-6;
        if (!(limit < 3.1)) return true;
        return !(centre.Dot(m_axis) < std::cos(limit));
    }

private:
    CqdMatrix34 m_pose;
    CqdMatrix33 m_toCamera;
    double m_qx[2], m_qy[2];
    bool m_usable = false;
    CqdVect3<double> m_axis;
    double m_halfAngle = -1;  // no cone
};

}  // namespace

bool ShotPixelOfDirection(const CqdDisto1Camera& shotCamera, const CqdVect3<double>& d, CqdVect2<double>& shot) {
    const CqdMatrix34& pose = shotCamera.GetPose();
    const double z = pose.m[2][0] * d.x + pose.m[2][1] * d.y + pose.m[2][2] * d.z;
    if (z < 0) return false;
    const CqdVect2<double> p = shotCamera.RayToPixel(d);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    shot = p;
    return true;
}

void EqualizePixelGray8(const CqdEqualizationFunction* f, CqdGrayT<unsigned char>& p, double k) {
    Equalize8(f, k, LuminanceFromRGB(p.v, p.v, p.v), p.v);
}
void EqualizePixelRGB8(const CqdEqualizationFunction* f, CqdColor& p, double k) {
    Equalize8(f, k, LuminanceFromRGB(p.r, p.g, p.b), p.r, p.g, p.b);
}
void EqualizePixelRGBA8(const CqdEqualizationFunction* f, CqdRGBA& p, double k) {
    Equalize8(f, k, LuminanceFromRGB(p.r, p.g, p.b), p.r, p.g, p.b);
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

void CmvWarper::SampleAndAccumulate(double sx, double sy, int column, int row, const CqdImage& image,
                                    CmvAccumulationBuffers& buffers, const CqdEqualizationFunction* equalization,
                                    float coefficient, int channels, int bits, float w, int32_t maskMode) {
    const AccumulateSettings a =
        MakeAccumulateSettings(image, equalization, coefficient, channels, bits, buffers.channels, maskMode);
    const AccumulateRun run = AccumulateRunOf(image.GetType(), a.n);
    if (!run) return;
    const CmvShotSample sample{sx, sy, w, 0, 0};
    run(a, buffers, &sample, 1, column, row);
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

namespace {

// One shot as a render sees it.
struct RenderShot {
    int32_t id = 0;
    int index = 0;  // in the render's list of shots
    CqdDisto1Camera camera;
    int ws = 0, hs = 0;  // the mosaic's size, truncated
    const CqdEqualizationFunction* equalization = nullptr;
    float coefficient = 1;
    int32_t maskMode = 0;
    std::unique_ptr<ShotFootprint> footprint;
    std::unique_ptr<ShotMorph> morph;  // null: the shot is not bent

    // The last tile (in the render's order) the shot may reach, -1 none.
    int64_t lastTile = -1;
    // The image, locked on the shot's first contribution and kept until no tile still to be
    // rendered can reach the shot; the accumulation is typed once it is known.
    enum : int { kUnasked, kLocked, kFailed, kReleased };
    std::atomic<int> state{kUnasked};
    CqdImage* image = nullptr;
    AccumulateSettings accumulate;
    AccumulateRun run = nullptr;
};

// OutputToShot's answer for one direction.
struct Sample {
    bool mapped = false;  // the shot sees the direction
    bool valid = false;   // and its position lies in the shot
    CqdVect2<double> p;   // (0, 0) when not mapped
};

// A tile that could not get its accumulation buffers: the render ends as a failed one.
struct TileBuffersFailed {};

// Everything one rendering or counting call shares between its threads.
class WarpRun {
public:
    WarpRun(CmvWarper& warper, const CqdMerivaneRenderParams& settings, RenderWorkingSet& work, bool counting, int x0,
            int y0, int x1, int y1)
        : m_warper(warper),
          m_settings(settings),
          m_work(work),
          m_counting(counting),
          m_x0(x0),
          m_y0(y0),
          m_x1(x1),
          m_y1(y1) {}

    // Collects the shots the region may show (and, counting, the per-pixel work); false when
    // cancelled.
    bool Prepare(CqdMosaic& mosaic, int64_t* cost);
    void Count(int64_t& cost);
    // Renders the tiles; `consume` (when given) runs on the calling thread meanwhile.
    bool Render(const CmvRowConsumer* consume);
    // Gives back every image the render still holds, and lists the shots whose image failed.
    void ReleaseImages(std::vector<int32_t>& missing);

private:
    struct Tile {
        int x0, y0, x1, y1;
    };
    // What one thread owns: the sums of its tile, the samples of a cell or pixel block, the
    // corners of a tile's cells, and a triangle search scratch per shot.
    struct Worker {
        CqdParallelContext* context = nullptr;  // of the tile it renders; none when counting
        CmvAccumulationBuffers* buffers = nullptr;
        std::vector<CmvShotSample> samples;
        std::vector<CqdVect3<double>> row;
        std::vector<CqdVect3<double>> cornerDirections;
        std::vector<Sample> corners;
        std::vector<uint8_t> cornerRuledOut;  // the footprint ruled the corner out, unmapped
        std::vector<CqdVect2<double>> bent;
        std::vector<uint8_t> bentDone;
        std::vector<CqdDelaunayLocator::Scratch> scratch;
        int64_t steps = 0;
    };

    // Hands on the steps done; false once the render is to stop.
    bool Report(Worker& w);
    // On the calling thread, between tiles and while it waits: gives back the images no tile still
    // to come can reach, hands on the progress and asks whether to go on.
    bool Poll(CqdParallel& run, int64_t steps);
    const CqdImage* Image(RenderShot& shot, Worker& w);
    void LockImage(RenderShot& shot);
    // Tiles [0, n) hold every row of the output image above `rows`.
    int64_t TilesForRows(int rows) const;

    Sample MapSample(const RenderShot& shot, const CqdVect3<double>& d) const;
    bool MayReach(const RenderShot& shot, int xa, int ya, int xb, int yb) const;
    // Whether the shot may show in the tile at all: what a tile's work starts by asking.
    bool MayReachTile(const RenderShot& shot, const Tile& t) const;
    void PrepareCorners(const RenderShot& shot, Worker& w, const Tile& t, int ncx, int ncy);
    // 0: the shot has nothing for the cell; 1: its pixels go one by one; 2: a fill from its corners.
    int ClassifyCell(const RenderShot& shot, Worker& w, const size_t (&k)[4], int x, int y);
    bool CellsOfShot(RenderShot& shot, Worker& w, const Tile& t);
    bool PixelsOfShot(RenderShot& shot, Worker& w, const Tile& t);
    // The pixel path over [xa, xb) x [ya, yb) of the tile.
    void PixelPath(RenderShot& shot, Worker& w, const Tile& t, int xa, int ya, int xb, int yb);
    bool RenderTile(Worker& w, const Tile& t);
    bool WriteTile(Worker& w, const Tile& t);
    template <typename T>
    bool WriteRows(Worker& w, const Tile& t);
    void SetUp(Worker& w, int index);

    CmvWarper& m_warper;
    const CqdMerivaneRenderParams& m_settings;
    RenderWorkingSet& m_work;
    const bool m_counting;
    const int m_x0, m_y0, m_x1, m_y1;

    int m_channels = 0, m_bits = 0, m_bufferChannels = 0;
    CqdImage* m_output = nullptr;
    CqdDisto1Camera m_outputCamera;
    std::unique_ptr<CmvOutputGeometry> m_geometry;
    std::vector<std::unique_ptr<RenderShot>> m_shots;
    std::vector<Tile> m_tiles;
    int m_tileSide = 0;
    int m_threads = 1;
};

bool WarpRun::Prepare(CqdMosaic& mosaic, int64_t* cost) {
    const CqdMerivaneRenderParams& s = m_settings;
    m_output = m_work.outputImage.get();
    m_channels = m_output ? m_output->GetChannelCount() : s.channelCount;
    m_bits = m_output ? m_output->GetBitsPerChannel() : s.bitsPerChannel;
    m_bufferChannels = std::clamp(m_channels, 1, 4);
    m_outputCamera = s.viewingCamera.ToDisto1Camera();
    const bool morph = s.renderMethod == 0 && !m_counting;
    const CqdMatrix33 rotation = m_warper.GetOutputRotation(s);
    m_geometry = m_warper.MakeOutputGeometry(s, m_outputCamera, rotation, m_x0, m_y0, m_x1, m_y1);

    struct PendingMorph {
        RenderShot* shot;
        const CqdDelaunayTree* tree;
        const std::map<int32_t, CqdVect2<double>>* displacements;
    };
    std::vector<PendingMorph> morphs;
    CqdMosaicIterator it(mosaic);
    for (it.First(); !it.IsDone(); it.Next()) {
        const int32_t id = it.GetShotId();
        CqdCamera* camera = mosaic.FindShotCamera(id);
        auto shot = std::make_unique<RenderShot>();
        if (!camera || !camera->GetDisto1Camera(shot->camera, -1)) continue;
        const CqdVect2<double> size = mosaic.GetShotSize(id);
        if (!m_warper.IntersectsOutput(size, m_outputCamera, shot->camera, m_x0, m_y0, m_x1, m_y1)) continue;
        // A chance to stop before each shot's work.
        if (!m_counting && !m_warper.CheckContinue()) return false;
        shot->id = id;
        shot->index = int(m_shots.size());
        shot->ws = int(size.x), shot->hs = int(size.y);
        shot->footprint = std::make_unique<ShotFootprint>(shot->camera, shot->ws, shot->hs);
        if (m_counting) {
            // Per-pixel mode counts every pixel of the region for every shot.
            if (s.warpMode == 1) *cost += int64_t{m_x1 - m_x0} * (m_y1 - m_y0);
        } else {
            shot->equalization = mosaic.GetEqualizationFunction(id);
            shot->coefficient = float(mosaic.GetShotCoefficient(id));
            shot->maskMode = mosaic.GetShotMaskMode(id);
            if (morph) {
                auto tree = m_work.triangulations.find(id);
                auto table = m_work.displacements.find(id);
                if (tree != m_work.triangulations.end() && tree->second && table != m_work.displacements.end())
                    morphs.push_back({shot.get(), tree->second.get(), &table->second});
            }
        }
        m_shots.push_back(std::move(shot));
    }

    // Tiles on the cell grid of the region, so that every cell lies in one tile. One thread
    // takes large tiles; several take enough smaller ones to share the work out evenly. They go
    // row by row, so that the rows of the output are complete from the top down.
    m_threads = m_work.renderThreads > 0 ? m_work.renderThreads : CqdGetUsableCoreCount();
    int side = 240;
    if (m_threads > 1 && !m_counting) {
        const double ideal = std::sqrt(double(m_x1 - m_x0) * (m_y1 - m_y0) / (8.0 * m_threads));
        side = std::clamp(int(std::lround(ideal / kCell)) * kCell, 2 * kCell, 240);
    }
    m_tileSide = side;
    for (int y = m_y0; y < m_y1; y += side)
        for (int x = m_x0; x < m_x1; x += side)
            m_tiles.push_back({x, y, std::min(x + side, m_x1), std::min(y + side, m_y1)});
    m_threads = CqdParallel::ThreadCount(int64_t(m_tiles.size()), m_threads);
    if (m_counting) return true;

    // The triangle searches of the shots' morphs, each made on whichever thread is free.
    CqdRunParallel(int64_t(morphs.size()), m_threads, [&](int64_t i, CqdParallelContext&) {
        const PendingMorph& m = morphs[size_t(i)];
        m.shot->morph = std::make_unique<ShotMorph>(*m.tree, *m.displacements);
    });
    // The last tile each shot may reach: once every tile up to it is rendered, its image can go.
    for (size_t k = 0; k < m_tiles.size(); ++k)
        for (const auto& shot : m_shots)
            if (MayReachTile(*shot, m_tiles[k])) shot->lastTile = int64_t(k);
    return true;
}

bool WarpRun::Report(Worker& w) {
    if (m_counting) return true;
    w.context->AddProgress(w.steps);
    w.steps = 0;
    return w.context->Checkpoint();
}

bool WarpRun::Poll(CqdParallel& run, int64_t steps) {
    const int64_t done = run.CountDone();
    for (const auto& shot : m_shots)
        if (shot->lastTile < done && shot->state.load(std::memory_order_relaxed) == RenderShot::kLocked) {
            m_warper.ReleaseShotImage(shot->image);
            shot->state.store(RenderShot::kReleased, std::memory_order_relaxed);
        }
    if (steps) m_warper.Advance(steps);
    return m_warper.CheckContinue();
}

void WarpRun::LockImage(RenderShot& shot) {
    CqdImage* image = m_warper.LockShotImage(shot.id, 0);
    // Float images are never shot images; one that is cannot be sampled.
    if (image && image->GetType() == ImageTypeFloat) {
        m_warper.ReleaseShotImage(image);
        image = nullptr;
    }
    if (image) {
        shot.image = image;
        shot.accumulate = MakeAccumulateSettings(*image, shot.equalization, shot.coefficient, m_channels, m_bits,
                                                 m_bufferChannels, shot.maskMode);
        shot.run = AccumulateRunOf(image->GetType(), shot.accumulate.n);
    }
    shot.state.store(image ? RenderShot::kLocked : RenderShot::kFailed, std::memory_order_release);
}

const CqdImage* WarpRun::Image(RenderShot& shot, Worker& w) {
    // Only the calling thread may lock images: a worker asks it, and waits.
    if (shot.state.load(std::memory_order_acquire) == RenderShot::kUnasked)
        w.context->CallOnCallingThread([&] {
            if (shot.state.load(std::memory_order_relaxed) == RenderShot::kUnasked) LockImage(shot);
        });
    return shot.state.load(std::memory_order_acquire) == RenderShot::kLocked ? shot.image : nullptr;
}

void WarpRun::ReleaseImages(std::vector<int32_t>& missing) {
    for (const auto& shot : m_shots) {
        const int state = shot->state.load(std::memory_order_acquire);
        if (state == RenderShot::kLocked) m_warper.ReleaseShotImage(shot->image);
        if (state == RenderShot::kFailed) missing.push_back(shot->id);
        if (state == RenderShot::kLocked) shot->state.store(RenderShot::kReleased, std::memory_order_relaxed);
    }
}

int64_t WarpRun::TilesForRows(int rows) const {
    // Only an upright output whose region spans its rows is written in rows from the top down.
    const int end = rows - m_y0;
    if (rows <= m_y0) return 0;
    if (m_settings.outputOrientation != 0 || m_settings.tileOutput || end >= m_y1 - m_y0)
        return int64_t(m_tiles.size());
    const int64_t perRow = (m_x1 - m_x0 + m_tileSide - 1) / m_tileSide;
    return ((end - 1) / m_tileSide + 1) * perRow;
}

Sample WarpRun::MapSample(const RenderShot& shot, const CqdVect3<double>& d) const {
    Sample s;
    s.mapped = ShotPixelOfDirection(shot.camera, d, s.p);
    s.valid = s.mapped && Inside(s.p, shot.ws, shot.hs);
    return s;
}

bool WarpRun::MayReach(const RenderShot& shot, int xa, int ya, int xb, int yb) const {
    CqdVect3<double> centre;
    double angle;
    if (!m_geometry->Cap(xa, ya, xb, yb, centre, angle)) return true;
    return shot.footprint->MayReach(centre, angle);
}

bool WarpRun::MayReachTile(const RenderShot& shot, const Tile& t) const {
    if (m_settings.warpMode == 1) return MayReach(shot, t.x0, t.y0, t.x1 - 1, t.y1 - 1);
    // The cells' corners reach one cell past the tile.
    const int ncx = (t.x1 - t.x0 + kCell - 1) / kCell, ncy = (t.y1 - t.y0 + kCell - 1) / kCell;
    return MayReach(shot, t.x0, t.y0, t.x0 + ncx * kCell, t.y0 + ncy * kCell);
}

// The corners of a tile's cells, each mapped once for the four cells that share it; a corner
// the footprint rules out is left unmapped and marked.
void WarpRun::PrepareCorners(const RenderShot& shot, Worker& w, const Tile& t, int ncx, int ncy) {
    const size_t n = size_t(ncx + 1) * size_t(ncy + 1);
    w.cornerDirections.resize(n);
    w.corners.assign(n, Sample());
    w.cornerRuledOut.assign(n, 0);
    w.bentDone.assign(n, 0);
    w.bent.resize(n);
    for (int cy = 0; cy <= ncy; ++cy) {
        CqdVect3<double>* d = w.cornerDirections.data() + size_t(cy) * (ncx + 1);
        m_geometry->Directions(t.x0, t.y0 + cy * kCell, kCell, ncx + 1, d);
        for (int cx = 0; cx <= ncx; ++cx) {
            const size_t k = size_t(cy) * (ncx + 1) + cx;
            if (shot.footprint->Classify(d[cx]) == ShotFootprint::kMaybe)
                w.corners[k] = MapSample(shot, d[cx]);
            else
                w.cornerRuledOut[k] = 1;
        }
    }
}

// The corners and the centre of a cell decide its path: the cell is skipped when none of the
// five lies in the shot, filled from its corners when four do and all four corners are seen,
// and otherwise mapped pixel by pixel.
int WarpRun::ClassifyCell(const RenderShot& shot, Worker& w, const size_t (&k)[4], int x, int y) {
    int valid = 0;
    for (size_t i : k) valid += w.corners[i].valid ? 1 : 0;
    // The centre matters only with no valid corner or three of them.
    bool centre = false;
    if (valid == 0 || valid == 3) {
        CqdVect3<double> d;
        m_geometry->Directions(x + kCell / 2, y + kCell / 2, 1, 1, &d);
        if (shot.footprint->Classify(d) == ShotFootprint::kMaybe) centre = MapSample(shot, d).valid;
    }
    const int n = valid + (centre ? 1 : 0);
    if (n == 0) return 0;
    if (n < 4) return 1;
    // A corner the shot does not see leaves no position to fit the cell to. Whether a ruled-out
    // corner is seen (outside the image) only its projection tells.
    for (size_t i : k) {
        if (w.cornerRuledOut[i]) {
            w.corners[i] = MapSample(shot, w.cornerDirections[i]);
            w.cornerRuledOut[i] = 0;
        }
        if (!w.corners[i].mapped) return 1;
    }
    return 2;
}

bool WarpRun::CellsOfShot(RenderShot& shot, Worker& w, const Tile& t) {
    const int ncx = (t.x1 - t.x0 + kCell - 1) / kCell, ncy = (t.y1 - t.y0 + kCell - 1) / kCell;
    if (!MayReachTile(shot, t)) return true;
    PrepareCorners(shot, w, t, ncx, ncy);
    const size_t stride = size_t(ncx) + 1;
    static constexpr int kOffsets[4][2] = {{0, 0}, {kCell, 0}, {kCell, kCell}, {0, kCell}};
    // Row by row of cells: neighbouring cells of a row sample the same rows of the shot, whose
    // pages and cache lines are then still at hand.
    for (int cy = 0; cy < ncy; ++cy) {
        const int y = t.y0 + cy * kCell;
        for (int cx = 0; cx < ncx; ++cx) {
            const int x = t.x0 + cx * kCell;
            const size_t k[4] = {cy * stride + cx, cy * stride + cx + 1, (cy + 1) * stride + cx + 1,
                                 (cy + 1) * stride + cx};
            const int kind = ClassifyCell(shot, w, k, x, y);
            if (kind == 0) continue;
            const int cw = std::min(kCell, m_x1 - x), ch = std::min(kCell, m_y1 - y);
            w.steps += int64_t{cw} * ch;
            // A shot whose image cannot be had adds nothing, but its cells still count.
            if (m_counting || shot.state.load(std::memory_order_acquire) == RenderShot::kFailed) continue;
            if (kind == 1) {
                PixelPath(shot, w, t, x, y, x + cw, y + ch);
                continue;
            }
            CmvCellJob job;
            for (int c = 0; c < 4; ++c) {
                const size_t i = k[c];
                job.corners[c] = {double(x + kOffsets[c][0]), double(y + kOffsets[c][1])};
                job.mapped[c] = w.corners[i].p;
                if (!w.bentDone[i]) {
                    w.bent[i] = w.corners[i].p;
                    if (shot.morph) shot.morph->Bend(w.bent[i].x, w.bent[i].y, w.scratch[size_t(shot.index)]);
                    w.bentDone[i] = 1;
                }
                job.bent[c] = w.bent[i];
            }
            const CqdImage* image = Image(shot, w);
            if (!image) continue;
            job.x = x, job.y = y;
            job.x0 = m_x0, job.y0 = m_y0, job.x1 = m_x1, job.y1 = m_y1;
            job.borderMargin = m_settings.borderMargin;
            job.imageWidth = image->width, job.imageHeight = image->height;
            job.samples = w.samples.data();
            m_warper.FillCell(job);
            shot.run(shot.accumulate, *w.buffers, job.samples, job.sampleCount, x - t.x0, y - t.y0);
        }
        if (!Report(w)) return false;
    }
    return true;
}

void WarpRun::PixelPath(RenderShot& shot, Worker& w, const Tile& t, int xa, int ya, int xb, int yb) {
    int count = 0;
    for (int y = ya; y < yb; ++y) {
        m_geometry->Directions(xa, y, 1, xb - xa, w.row.data());
        for (int x = xa; x < xb; ++x) {
            const CqdVect3<double>& d = w.row[size_t(x - xa)];
            if (shot.footprint->Classify(d) != ShotFootprint::kMaybe) continue;
            CqdVect2<double> p;
            if (!ShotPixelOfDirection(shot.camera, d, p)) continue;
            if (!Inside(p, shot.ws, shot.hs)) continue;
            if (shot.morph) shot.morph->Bend(p.x, p.y, w.scratch[size_t(shot.index)]);
            // The bent position must still lie in the shot, or the weight would turn negative.
            if (!Inside(p, shot.ws, shot.hs)) continue;
            w.samples[size_t(count++)] = {p.x, p.y, BorderWeight(p, shot.ws, shot.hs), int16_t(x - xa),
                                          int16_t(y - ya)};
        }
    }
    if (count == 0 || !Image(shot, w)) return;
    shot.run(shot.accumulate, *w.buffers, w.samples.data(), count, xa - t.x0, ya - t.y0);
}

bool WarpRun::PixelsOfShot(RenderShot& shot, Worker& w, const Tile& t) {
    const bool reach = MayReachTile(shot, t);
    for (int y = t.y0; y < t.y1; y += kCell) {
        const int yb = std::min(y + kCell, t.y1);
        // Every pixel of the region counts, for every shot.
        w.steps += int64_t{yb - y} * (t.x1 - t.x0);
        // A shot whose image cannot be had adds nothing, but its pixels still count.
        for (int x = t.x0; x < t.x1 && reach; x += kCell) {
            if (shot.state.load(std::memory_order_acquire) == RenderShot::kFailed) break;
            const int xb = std::min(x + kCell, t.x1);
            if (MayReach(shot, x, y, xb - 1, yb - 1)) PixelPath(shot, w, t, x, y, xb, yb);
        }
        if (!Report(w)) return false;
    }
    return true;
}

bool WarpRun::RenderTile(Worker& w, const Tile& t) {
    if (!w.buffers->Allocate(t.x1 - t.x0, t.y1 - t.y0, m_bufferChannels)) throw TileBuffersFailed();
    for (const auto& shot : m_shots) {
        if (m_settings.warpMode == 0 && !CellsOfShot(*shot, w, t)) return false;
        if (m_settings.warpMode == 1 && !PixelsOfShot(*shot, w, t)) return false;
    }
    return WriteTile(w, t);
}

// The averages of a tile into the output image, row by row; each row of sums is cleared as it
// is read, ready for the next tile.
bool WarpRun::WriteTile(Worker& w, const Tile& t) {
    if (!w.context->Checkpoint()) return false;
    if (m_output->GetType() == ImageTypeFloat) return true;
    return VisitPixelType(m_output->GetType(), [&](auto type) {
        using T = typename decltype(type)::type;
        if constexpr (std::is_same_v<T, CqdGrayT<float>>)
            return true;
        else
            return WriteRows<T>(w, t);
    });
}

template <typename T>
bool WarpRun::WriteRows(Worker& w, const Tile& t) {
    constexpr int n = CqdPixelTraits<T>::kChannels;  // the buffers' channels are the output's
    CmvAccumulationBuffers& b = *w.buffers;
    auto& out = static_cast<CqdImageT<T>&>(*m_output);
    const int code = m_settings.outputOrientation;
    const int W = m_settings.outputWidth, H = m_settings.outputHeight;
    const int columns = t.x1 - t.x0;
    T blank;  // what a pixel no shot covers becomes
    {
        const double zero[n] = {};
        WritePixel<T>(blank, zero, n);
    }
    for (int j = 0; j < t.y1 - t.y0; ++j) {
        const int y = t.y0 + j;
        // The orientation moves along the row by a fixed step in the output.
        int c0, r0, c1, r1;
        if (Orient(code, t.x0, y, W, H, c0, r0) && Orient(code, t.x0 + 1, y, W, H, c1, r1)) {
            const int dc = c1 - c0, dr = r1 - r0;
            if (m_settings.tileOutput) c0 -= m_x0, r0 -= m_y0;
            const float* weights = b.WeightRow(j);
            const float* sums[n];
            for (int k = 0; k < n; ++k) sums[k] = b.SumRow(k, j);
            auto write = [&](T& p, int i) {
                const double wsum = weights[i];
                if (wsum == 0) {
                    p = blank;
                    return;
                }
                // The sums are single precision: an average of exactly v can come out a hair
                // below v, which floor would turn into v - 1, so the quotient is nudged up by
                // less than a level.
                double v[n];
                for (int k = 0; k < n; ++k) v[k] = std::floor(sums[k][i] / wsum + 1.0 / 1024);
                WritePixel<T>(p, v, n);
            };
            if (dr == 0) {
                // Along an output row (dc is 1 or -1): only the columns inside the image, and a
                // run of pixels no shot covers filled at once.
                if (r0 >= 0 && r0 < out.height) {
                    const int first = dc > 0 ? std::max(0, -c0) : std::max(0, c0 - out.width + 1);
                    const int end = dc > 0 ? std::min(columns, out.width - c0) : std::min(columns, c0 + 1);
                    T* row = out.Row(r0);
                    for (int i = first; i < end;) {
                        if (weights[i] != 0) {
                            write(row[c0 + dc * i], i);
                            ++i;
                            continue;
                        }
                        int j = i + 1;
                        while (j < end && weights[j] == 0) ++j;
                        T* from = dc > 0 ? row + c0 + i : row + c0 - (j - 1);
                        std::fill(from, from + (j - i), blank);
                        i = j;
                    }
                }
            } else {
                for (int i = 0; i < columns; ++i) {
                    const int c = c0 + dc * i, r = r0 + dr * i;
                    if (c >= 0 && r >= 0 && c < out.width && r < out.height) write(out.At(c, r), i);
                }
            }
        }
        b.ClearRow(j);
        if (!Report(w)) return false;
    }
    b.SetClean();
    return true;
}

void WarpRun::SetUp(Worker& w, int index) {
    auto& pool = m_work.accumulation;
    if (pool.size() <= size_t(index)) pool.resize(size_t(index) + 1);
    if (!pool[size_t(index)]) pool[size_t(index)] = std::make_unique<CmvAccumulationBuffers>();
    w.buffers = pool[size_t(index)].get();
    w.samples.resize(size_t(kCell) * kCell);
    w.row.resize(size_t(kCell));
    w.scratch.resize(m_shots.size());
}

bool WarpRun::Render(const CmvRowConsumer* consume) {
    std::vector<Worker> workers(static_cast<size_t>(m_threads));
    for (int i = 0; i < m_threads; ++i) SetUp(workers[size_t(i)], i);
    // The poll runs only on this thread while it waits in the run, so after the run is made.
    CqdParallel* runPointer = nullptr;
    CqdParallel run(
        int64_t(m_tiles.size()), m_threads,
        [&](int64_t k, CqdParallelContext& context) {
            Worker& w = workers[size_t(context.GetWorker())];
            w.context = &context;
            RenderTile(w, m_tiles[size_t(k)]);
        },
        [&](int64_t steps) { return Poll(*runPointer, steps); });
    runPointer = &run;
    bool consumed = true;
    if (consume) consumed = (*consume)([&](int rows) { return run.WaitFor(TilesForRows(rows)); });
    if (!consumed) run.Stop();
    // The poll asking to stop as the last tile ends still counts, as after a one-thread render's
    // last row.
    return run.Finish() && consumed;
}

void WarpRun::Count(int64_t& cost) {
    if (m_settings.warpMode != 0) return;
    Worker w;
    w.row.resize(size_t(kCell));
    for (const auto& shot : m_shots)
        for (const Tile& t : m_tiles) CellsOfShot(*shot, w, t);
    cost += w.steps;
}

}  // namespace

bool CmvWarper::Warp(CqdMosaic& mosaic, CqdMerivaneRenderParams& settings, RenderWorkingSet& work, int64_t* cost,
                     const CmvRowConsumer* consume) {
    const bool counting = cost != nullptr;
    if (!counting) m_missingShots.clear();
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
    if (x1 <= x0 || y1 <= y0) return counting || !consume || (*consume)([](int) { return true; });
    if (!counting && !work.outputImage) return false;

    WarpRun run(*this, settings, work, counting, x0, y0, x1, y1);
    if (!run.Prepare(mosaic, cost)) return false;
    if (counting) {
        run.Count(*cost);
        return true;
    }
    bool done = false;
    try {
        done = run.Render(consume);
    } catch (const TileBuffersFailed&) {
        done = false;
    } catch (...) {
        run.ReleaseImages(m_missingShots);
        throw;
    }
    run.ReleaseImages(m_missingShots);
    return done;
}
