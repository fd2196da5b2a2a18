#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "ShotSetGenerator.h"
#include "ShotSetPlace.h"
#include "core/CqdParallel.h"
#include "geometry/CqdDisto1Camera.h"
#include "geometry/CqdQuaternion.h"
#include "geometry/CqdRotation.h"
#include "image/CqdImageConversion.h"
#include "image/CqdLoaderRegistry.h"
#include "image/JPGLoader.h"
#include "platform/CqdSystem.h"
#include "project/CqdDatabase.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"
#include "stitch/CmvPairMatching.h"
#include "stitch/CmvWarper.h"
#include "stitch/CqdEqualizationLuma.h"

namespace {

constexpr double kShotSetGeneratorDegree = M_PI / 180.0;
// The distortion every set's lens has.
constexpr double kTrueDistortion = 0.03;

struct RigShot {
    double yaw, pitch;  // degrees
    double gain;
};

struct Rig {
    double horizontalFov = 0;  // degrees, across the image width without distortion
    std::vector<RigShot> shots;
    // The sets at the sizes photographers shoot: their own size and lens, and pictures made by
    // RenderDetailedShot.
    bool realistic = false;
    int width = 0, height = 0;
    double distortion = kTrueDistortion;
    // Taken by hand: near things before the panorama, the camera moving and its exposure
    // changing between shots, the corners darkened (RenderHandheldShot).
    bool handheld = false;
};

// How far a handheld shot's yaw, pitch and roll are off the rig at most, degrees: more than a
// tripod's head, less than would leave a pair without overlap.
constexpr double kHandheldRigError = 2.5;

// A rig of a camera of the given size and focal length: rows at the given pitches, `count` shots
// each, `spacing` degrees apart.
Rig RealisticRig(int width, int height, double focal, double distortion, std::initializer_list<double> pitches,
                 int count, double spacing) {
    Rig rig;
    rig.realistic = true;
    rig.width = width;
    rig.height = height;
    rig.distortion = distortion;
    rig.horizontalFov = 2 * std::atan(width / 2.0 / focal) / kShotSetGeneratorDegree;
    for (double pitch : pitches)
        for (int k = 0; k < count; ++k) rig.shots.push_back({spacing * k, pitch, 1.0});
    return rig;
}

Rig RigOf(ShotSetKind kind) {
    Rig rig;
    switch (kind) {
        case ShotSetKind::kRowOf8:
            rig.horizontalFov = 75;
            for (int k = 0; k < 8; ++k) rig.shots.push_back({45.0 * k, 0, 1.0});
            break;
        case ShotSetKind::kSphere3Rows:
            rig.horizontalFov = 90;
            for (int k = 0; k < 8; ++k) rig.shots.push_back({45.0 * k, 0, 1.0});
            for (int k = 0; k < 6; ++k) rig.shots.push_back({60.0 * k + 30, 55, 1.0});
            for (int k = 0; k < 6; ++k) rig.shots.push_back({60.0 * k, -55, 1.0});
            break;
        case ShotSetKind::kGains6: {
            rig.horizontalFov = 90;
            const double gains[6] = {1.6, 1.3, 0.9, 0.6, 0.8, 1.2};
            for (int k = 0; k < 6; ++k) rig.shots.push_back({60.0 * k, 0, gains[k]});
            break;
        }
        // 1024 pixels at f 1100 see 49.9 degrees: 32 degrees apart leaves 36 % overlap.
        case ShotSetKind::kRow6:
            return RealisticRig(1024, 768, 1100, 0.03, {0}, 6, 32);
        case ShotSetKind::kRing12:
            return RealisticRig(1024, 768, 1100, 0.03, {0}, 12, 30);
        // 68 degrees across and 54 up: rows 35 degrees apart overlap by a third.
        case ShotSetKind::kRows3x8:
            return RealisticRig(1024, 768, 760, 0.07, {-35, 0, 35}, 8, 45);
        case ShotSetKind::kExposureRow6: {
            rig = RealisticRig(1024, 768, 1100, 0.03, {0}, 6, 32);
            // The fifth shot, 1.9 times the light, clips the sunset sky it sees.
            const double gains[6] = {1.0, 0.7, 0.45, 1.35, 1.9, 0.8};
            for (int k = 0; k < 6; ++k) rig.shots[k].gain = gains[k];
            break;
        }
        case ShotSetKind::kRing8Large:
            return RealisticRig(4000, 3000, 2600, 0.03, {0}, 8, 45);
        // 56 degrees across and 44 up: rows 30 degrees apart overlap by almost a third.
        case ShotSetKind::kRows4x12:
            return RealisticRig(2000, 1500, 1880, 0.03, {-45, -15, 15, 45}, 12, 30);
        // A compact camera's wide end, 70.8 degrees across: 44 degrees apart leaves 38 %. The row
        // turns from 132 degrees to one side to 132 to the other.
        case ShotSetKind::kHandheldRow7:
            rig = RealisticRig(1024, 768, 720, 0.03, {0}, 7, 44);
            for (RigShot& shot : rig.shots) shot.yaw -= 3 * 44;
            rig.handheld = true;
            break;
        // 4000 pixels at f 2600 see 75.1 degrees: 45 degrees apart leaves 40 %.
        case ShotSetKind::kHandheldRing8Large:
            rig = RealisticRig(4000, 3000, 2600, 0.03, {0}, 8, 45);
            rig.handheld = true;
            break;
    }
    return rig;
}

// A small generator of our own, so that the sets do not depend on a library's distributions.
class Random {
public:
    explicit Random(uint32_t seed) : m_state(seed * 2654435761u + 1u) {}
    // Uniform in [0, 1).
    double Uniform() {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return double(m_state >> 11) / 9007199254740992.0;
    }
    double Gaussian() {
        // Box-Muller; 1 - u keeps the logarithm finite.
        const double u = 1.0 - Uniform(), v = Uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * v);
    }

private:
    uint64_t m_state;
};

CqdMatrix33 RigRotation(double yawDegrees, double pitchDegrees, double rollDegrees = 0) {
    return Matrix33Multiply(RotationAboutZ(rollDegrees * kShotSetGeneratorDegree),
                            Matrix33Multiply(RotationAboutX(pitchDegrees * kShotSetGeneratorDegree),
                                             RotationAboutY(yawDegrees * kShotSetGeneratorDegree)));
}

std::string DefaultPhotograph() {
#ifdef MV_SOURCE_DIR
    return std::string(MV_SOURCE_DIR) + "/stitch/tests/data/evening_glow.jpg";
#else
    return "stitch/tests/data/evening_glow.jpg";
#endif
}

// The photograph, loaded once per process.
const CqdImageRGB8* Panorama(std::string* error) {
    static std::mutex lock;
    static std::unique_ptr<CqdImage> photo;
    std::lock_guard<std::mutex> guard(lock);
    if (!photo) {
        std::string why;
        const std::string path = DefaultPhotograph();
        photo = CqdLoaderRegistry::Instance().Load(path, &why);
        if (photo) ConvertImageType(photo, ImageTypeRGB8);
        if (!photo || photo->GetType() != ImageTypeRGB8) {
            photo.reset();
            if (error) *error = "cannot read " + path + ": " + why;
            return nullptr;
        }
    }
    return static_cast<const CqdImageRGB8*>(photo.get());
}

// The panorama's colour in a world direction: the sphere is a cube whose six faces are square
// crops of the photograph, seen from the centre, so that no part of the sphere squeezes the
// photograph into a point as a longitude-latitude map would at the poles. Sampled bilinearly
// within the face.
// The cube face (0 to 5) a world direction falls on, and its place (u, v) in [-1, 1] across it.
int CubeFace(const CqdVect3<double>& d, double& u, double& v) {
    const double ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    if (ax >= ay && ax >= az) {
        u = d.z / ax * (d.x > 0 ? -1 : 1);
        v = d.y / ax;
        return d.x > 0 ? 0 : 1;
    }
    if (ay >= az) {
        u = d.x / ay;
        v = d.z / ay * (d.y > 0 ? -1 : 1);
        return d.y > 0 ? 2 : 3;
    }
    u = d.x / az * (d.z > 0 ? 1 : -1);
    v = d.y / az;
    return d.z > 0 ? 4 : 5;
}

void PanoramaColour(const CqdImageRGB8& p, const CqdVect3<double>& d, double rgb[3]) {
    double u, v;
    const int face = CubeFace(d, u, v);
    // Crops of the lower part: the shore, the water and the boats are textured everywhere, where
    // the sky above them has wide smooth stretches that no correlation can place.
    static const double kLeft[6] = {0, 0.25, 0.5, 0.75, 0.125, 0.625}, kTop[6] = {0.35, 0.35, 0.35, 0.35, 0.6, 0.6};
    const int side = std::min(p.width / 4, int(p.height * 0.4));
    const int left = std::min(int(kLeft[face] * p.width), p.width - side);
    const int top = std::min(int(kTop[face] * p.height), p.height - side);
    const double x = std::clamp((u + 1) / 2 * side - 0.5, 0.0, side - 1.001);
    const double y = std::clamp((v + 1) / 2 * side - 0.5, 0.0, side - 1.001);
    const int x0 = int(x), y0 = int(y);
    const double fx = x - x0, fy = y - y0;
    const CqdColor& c00 = p.At(left + x0, top + y0);
    const CqdColor& c10 = p.At(left + x0 + 1, top + y0);
    const CqdColor& c01 = p.At(left + x0, top + y0 + 1);
    const CqdColor& c11 = p.At(left + x0 + 1, top + y0 + 1);
    auto mix = [&](uint8_t a, uint8_t b, uint8_t c, uint8_t e) {
        return (1 - fy) * ((1 - fx) * a + fx * b) + fy * ((1 - fx) * c + fx * e);
    };
    rgb[0] = mix(c00.r, c10.r, c01.r, c11.r);
    rgb[1] = mix(c00.g, c10.g, c01.g, c11.g);
    rgb[2] = mix(c00.b, c10.b, c01.b, c11.b);
}

// One shot: 3 x 3 samples per pixel through the true camera, the gain on linear light, noise.
// `colour(direction, rgb)` gives the scene's sRGB levels in a world direction.
template <class SceneColour>
void RenderShot(const SceneColour& colour, const CqdDisto1Camera& camera, double gain, double noise, Random& random,
                CqdImageRGB8& out) {
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            double sum[3] = {0, 0, 0};
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    double rgb[3];
                    const CqdVect2<double> p(x + i / 3.0, y + j / 3.0);
                    colour(CameraPixelToWorldRay(camera, p), rgb);
                    for (int c = 0; c < 3; ++c) sum[c] += rgb[c] / 9;
                }
            uint8_t v[3];
            for (int c = 0; c < 3; ++c) {
                const double linear = std::pow(sum[c] / 255.0, 2.2) * gain;
                const double level = 255.0 * std::pow(std::min(linear, 1.0), 1 / 2.2) + noise * random.Gaussian();
                v[c] = uint8_t(std::clamp(std::lround(level), 0L, 255L));
            }
            out.At(x, y) = CqdColor(v[0], v[1], v[2]);
        }
}

CqdMatrix33 Rotation(const CqdQuaternion& q) { return q.ToMatrix(); }

// ---- the sets at the sizes photographers shoot ----

// The finaliser of MurmurHash3: every input bit moves every output bit.
uint32_t Mix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    return h ^ (h >> 16);
}

uint32_t Hash(std::initializer_list<uint32_t> values) {
    uint32_t h = 0x9e3779b9u;
    for (uint32_t v : values) h = Mix(h ^ (v + 0x7f4a7c15u + (h << 6) + (h >> 2)));
    return h;
}

// Smoothly interpolated lattice values in [-1, 1], fixed by the layer and the lattice point.
double LatticeNoise(uint64_t layer, double x, double y) {
    const double fx = std::floor(x), fy = std::floor(y);
    const int64_t i = int64_t(fx), j = int64_t(fy);
    const double tx = x - fx, ty = y - fy;
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    // The finaliser of SplitMix64 over the lattice point: cheap, and every bit counts.
    auto at = [layer](int64_t a, int64_t b) {
        uint64_t h = layer ^ (uint64_t(a) * 0x9e3779b97f4a7c15ull) ^ (uint64_t(b) * 0xc2b2ae3d27d4eb4full);
        h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
        h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
        h ^= h >> 31;
        return double(h >> 11) / 4503599627370496.0 - 1.0;
    };
    return (1 - sy) * ((1 - sx) * at(i, j) + sx * at(i + 1, j)) +
           sy * ((1 - sx) * at(i, j + 1) + sx * at(i + 1, j + 1));
}

// One scale of the fine grain: value noise on a lattice `spacing` face pixels apart.
struct GrainOctave {
    double spacing;
    double amplitude;
};

// The octaves of a set's grain: from 2 face pixels down to the finest spacing that still spans two
// of the set's pixels, so that no shot samples a grain finer than it can hold.
std::vector<GrainOctave> GrainOctaves(double focal, int faceSide) {
    // A face pixel is 2 / side of the tangent plane at the face's centre, a shot pixel 1 / focal.
    const double shotPixel = faceSide / (2.0 * focal);
    std::vector<GrainOctave> octaves;
    double amplitude = 0.16;
    for (double spacing = 2.0; spacing >= 2 * shotPixel && octaves.size() < 6; spacing /= 2, amplitude *= 0.75)
        octaves.push_back({spacing, amplitude});
    return octaves;
}

// The sphere of the realistic sets: six distinct square crops of the photograph (its middle
// 2400 x 1600 cut 3 x 2), so that no two places of the sphere look alike: the shore, boats and
// water around most of the horizon, clouds and hills on one side, sunset sky above. Each face has
// a map of the photograph's local contrast, which sets how strong the grain is there.
class DetailedSphere {
public:
    static constexpr int kSide = 800;

    explicit DetailedSphere(const CqdImageRGB8& photo) : m_photo(photo) {
        static const int kLeft[6] = {80, 880, 1680, 880, 1680, 80}, kTop[6] = {800, 800, 0, 0, 800, 0};
        for (int face = 0; face < 6; ++face) {
            m_left[face] = std::min(kLeft[face], photo.width - kSide);
            m_top[face] = std::min(kTop[face], photo.height - kSide);
            // The standard deviation of the luma over 3 x 3 pixels, in levels.
            std::vector<float>& map = m_contrast[face];
            map.assign(size_t(kSide) * kSide, 0.0f);
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) {
                    double sum = 0, squares = 0;
                    int n = 0;
                    for (int j = std::max(y - 1, 0); j <= std::min(y + 1, kSide - 1); ++j)
                        for (int i = std::max(x - 1, 0); i <= std::min(x + 1, kSide - 1); ++i) {
                            const CqdColor& c = photo.At(m_left[face] + i, m_top[face] + j);
                            const double l = LuminanceFromRGB(c.r, c.g, c.b);
                            sum += l;
                            squares += l * l;
                            ++n;
                        }
                    map[size_t(y) * kSide + x] = float(std::sqrt(std::max(squares / n - (sum / n) * (sum / n), 0.0)));
                }
        }
    }

    void Colour(const CqdVect3<double>& d, const std::vector<GrainOctave>& grain, double rgb[3]) const {
        double u, v;
        const int face = CubeFace(d, u, v);
        const double x = std::clamp((u + 1) / 2 * kSide - 0.5, 0.0, kSide - 1.001);
        const double y = std::clamp((v + 1) / 2 * kSide - 0.5, 0.0, kSide - 1.001);
        const int x0 = int(x), y0 = int(y);
        const double fx = x - x0, fy = y - y0;
        auto mix = [&](double a, double b, double c, double e) {
            return (1 - fy) * ((1 - fx) * a + fx * b) + fy * ((1 - fx) * c + fx * e);
        };
        const int px = m_left[face] + x0, py = m_top[face] + y0;
        const CqdColor& c00 = m_photo.At(px, py);
        const CqdColor& c10 = m_photo.At(px + 1, py);
        const CqdColor& c01 = m_photo.At(px, py + 1);
        const CqdColor& c11 = m_photo.At(px + 1, py + 1);
        const float* contrast = &m_contrast[face][size_t(y0) * kSide + x0];
        // Where the photograph is smooth (sky, calm water) the grain fades out: 16 levels of local
        // contrast carry it whole.
        const double strength =
            std::min(mix(contrast[0], contrast[1], contrast[kSide], contrast[kSide + 1]) / 16.0, 1.0);
        double detail = 1.0;
        if (strength > 0)
            for (size_t o = 0; o < grain.size(); ++o)
                detail += strength * grain[o].amplitude *
                          ValueNoise(face, uint32_t(o), x / grain[o].spacing, y / grain[o].spacing);
        rgb[0] = detail * mix(c00.r, c10.r, c01.r, c11.r);
        rgb[1] = detail * mix(c00.g, c10.g, c01.g, c11.g);
        rgb[2] = detail * mix(c00.b, c10.b, c01.b, c11.b);
    }

private:
    // Value noise fixed by the face, the octave and the lattice point.
    static double ValueNoise(int face, uint32_t octave, double x, double y) {
        return LatticeNoise((uint64_t(face) * 8 + octave + 1) * 0x165667b19e3779f9ull, x, y);
    }

    const CqdImageRGB8& m_photo;
    int m_left[6], m_top[6];
    std::vector<float> m_contrast[6];
};

const DetailedSphere* DetailedSphereOf(const CqdImageRGB8& photo) {
    static std::mutex lock;
    static std::unique_ptr<DetailedSphere> sphere;
    std::lock_guard<std::mutex> guard(lock);
    if (!sphere) sphere = std::make_unique<DetailedSphere>(photo);
    return sphere.get();
}

// Calls `row(y)` for every row, on a few worker threads. A row's result depends on y alone, so the
// pictures are the same whatever thread draws which row.
template <class RowFunction>
void ForEachRow(int rows, int threads, const RowFunction& row) {
    if (threads <= 0) threads = std::min(CqdGetUsableCoreCount(), 4);
    CqdRunParallel(rows, threads, [&](int64_t y, CqdParallelContext&) { row(int(y)); });
}

// A pixel's colour (levels, before exposure) made a picture's pixel: the exposure on linear light,
// noise from the row's stream.
void PutPixel(const double rgb[3], double exposure, double noise, Random& random, CqdColor& out) {
    uint8_t v[3];
    for (int c = 0; c < 3; ++c) {
        double level = rgb[c];
        if (exposure != 1.0)
            level = 255.0 * std::pow(std::min(std::pow(std::max(level, 0.0) / 255.0, 2.2) * exposure, 1.0), 1 / 2.2);
        // Four uniforms summed are near enough Gaussian for sensor noise, at a fraction of the cost
        // of the exact transform on 12-megapixel shots.
        const double gaussian =
            (random.Uniform() + random.Uniform() + random.Uniform() + random.Uniform() - 2.0) * 1.7320508075688772;
        v[c] = uint8_t(std::clamp(std::lround(level + noise * gaussian), 0L, 255L));
    }
    out = CqdColor(v[0], v[1], v[2]);
}

// One shot of a realistic set: a sample at every pixel's centre (the shots magnify the photograph,
// and the grain is never finer than two pixels), the gain on linear light, noise from a stream of
// the row's own.
void RenderDetailedShot(const DetailedSphere& sphere, const std::vector<GrainOctave>& grain,
                        const CqdDisto1Camera& camera, double gain, double noise, uint32_t noiseSeed, int threads,
                        CqdImageRGB8& out) {
    ForEachRow(out.height, threads, [&](int y) {
        Random random(Hash({noiseSeed, uint32_t(y)}));
        CqdColor* line = out.Row(y);
        for (int x = 0; x < out.width; ++x) {
            double rgb[3];
            sphere.Colour(CameraPixelToWorldRay(camera, {double(x), double(y)}), grain, rgb);
            PutPixel(rgb, gain, noise, random, line[x]);
        }
    });
}

// ---- the handheld sets ----

// World y points down: the ground lies this far below the eye at the origin, metres.
constexpr double kEyeHeight = 1.6;
// The paved ground ends this far from the origin; beyond it lies the far panorama.
constexpr double kGroundRadius = 8.0;
// The lens's fall-off: linear light times (1 + a·r²)⁻², r the distance from the centre over half
// the diagonal, a such that the corners get 0.6.
constexpr double kVignetting = 0.29099444873580560;  // 1 / sqrt(0.6) - 1

}  // namespace

class HandheldScene {
public:
    // Where a ray meets the scene: the thing (its index, the ground after the things, -1 for the far
    // panorama), the distance along the unit ray, the surface's normal and its own coordinates there
    // (metres) with the face they lie on.
    struct Hit {
        int thing = -1;
        double t = 0;
        CqdVect3<double> normal;
        double u = 0, v = 0;
        uint32_t face = 0;
    };

    HandheldScene(ShotSetKind kind, uint32_t seed, int shots);

    ShotSetKind Kind() const { return m_kind; }
    uint32_t Seed() const { return m_seed; }
    int Shots() const { return int(m_centres.size()); }
    // Where the camera stood for the shot of the given index (its id − 1).
    const CqdVect3<double>& Centre(int shot) const { return m_centres[size_t(shot)]; }

    // One shot's camera in the scene, with a box in ideal image coordinates around every thing it
    // may see (a pixel's ray outside a thing's box cannot meet it), or every thing unbounded.
    struct View {
        int shot = 0;
        CqdVect3<double> origin;
        CqdMatrix33 toWorld;
        double focal = 0, distortion = 0;
        CqdVect2<double> principalPoint;
        struct Candidate {
            int thing;
            bool bounded;
            double x0, y0, x1, y1;
        };
        std::vector<Candidate> candidates;
        bool everyThing = false;
    };
    View ViewOf(int shot, const CqdCameraParameters& camera, bool cull) const;
    // The view with only the things whose box reaches the band of pixel rows from y0 to y1 of a
    // picture `width` pixels wide.
    static View Band(const View& view, double y0, double y1, int width);

    // The pixel's unit world ray and what it meets first.
    CqdVect3<double> Trace(const View& view, const CqdVect2<double>& pixel, Hit& hit) const;
    // The colour (levels) of a near thing where a ray of a camera of the given focal length meets
    // it: its own colour lit from above and one side, its texture's octaves finer than two
    // pixels there left out, as the lens would blur them.
    void Shade(const Hit& hit, const CqdVect3<double>& ray, double focal, double rgb[3]) const;

private:
    // A thing standing on the ground: an upright cylinder (a tree, a bollard) or a box turned about
    // the vertical (a crate, a person), textured with value noise on its surfaces.
    struct Thing {
        bool box = false;
        double x = 0, z = 0;          // its footprint's centre at the middle shot
        double halfX = 0, halfZ = 0;  // a cylinder's radius is halfX
        double yaw = 0;               // a box's turn, radians
        double top = 0;               // y of its top; it stands on the ground
        double stepX = 0, stepZ = 0;  // how far it walks from one shot to the next
        double colour[3] = {0, 0, 0};
        uint32_t texture = 0;
    };

    // The footprint's centre of a thing at a shot.
    CqdVect2<double> Place(const Thing& thing, int shot) const {
        const double k = shot - (Shots() - 1) / 2.0;
        return {thing.x + k * thing.stepX, thing.z + k * thing.stepZ};
    }
    bool Meet(int index, int shot, const CqdVect3<double>& o, const CqdVect3<double>& d, Hit& hit) const;

    ShotSetKind m_kind;
    uint32_t m_seed;
    std::vector<CqdVect3<double>> m_centres;
    std::vector<Thing> m_things;
};

HandheldScene::HandheldScene(ShotSetKind kind, uint32_t seed, int shots) : m_kind(kind), m_seed(seed) {
    Random random(Hash({seed, uint32_t(kind), 0x5ce7e1u}));
    auto between = [&random](double a, double b) { return a + (b - a) * random.Uniform(); };
    // The camera moves 2 to 10 cm in a direction uniform over the sphere from one shot to the next.
    CqdVect3<double> centre;
    for (int k = 0; k < shots; ++k) {
        if (k > 0) {
            const double z = 2 * random.Uniform() - 1, phi = 2 * M_PI * random.Uniform(), r = std::sqrt(1 - z * z);
            centre = centre.Add(CqdVect3<double>(r * std::cos(phi), r * std::sin(phi), z).Scale(between(0.02, 0.10)));
        }
        m_centres.push_back(centre);
    }
    // Each kind of thing spread around the photographer: the i-th of n in its own n-th of the
    // circle, at a distance of its kind's range.
    struct Recipe {
        int count;
        bool box;
        double near, far;          // distance
        double halfX0, halfX1;     // radius or half width
        double halfZ0, halfZ1;     // half depth of a box
        double height0, height1;   // above the ground
        double walk0, walk1;       // metres between shots
        double colour[3], spread;  // base colour (levels) and how far each thing's departs
    };
    static const Recipe kRecipes[] = {
        {7, false, 2.0, 5.0, 0.12, 0.30, 0, 0, 9.0, 9.0, 0, 0, {95, 78, 62}, 25},             // trees past the top
        {8, false, 1.2, 4.0, 0.06, 0.10, 0, 0, 0.8, 1.2, 0, 0, {105, 105, 110}, 40},          // bollards
        {4, true, 2.0, 5.0, 0.20, 0.45, 0.20, 0.45, 0.4, 1.0, 0, 0, {150, 120, 80}, 50},      // crates
        {4, true, 2.5, 5.5, 0.22, 0.28, 0.12, 0.16, 1.6, 1.85, 0.3, 0.9, {90, 80, 110}, 70},  // people
    };
    for (const Recipe& recipe : kRecipes) {
        const double phase = random.Uniform();
        for (int i = 0; i < recipe.count; ++i) {
            Thing t;
            const double azimuth = 2 * M_PI * (i + phase) / recipe.count;
            const double distance = between(recipe.near, recipe.far);
            t.box = recipe.box;
            t.x = distance * std::sin(azimuth);
            t.z = distance * std::cos(azimuth);
            t.halfX = between(recipe.halfX0, recipe.halfX1);
            t.halfZ = between(recipe.halfZ0, recipe.halfZ1);
            t.yaw = between(0, M_PI);
            t.top = kEyeHeight - between(recipe.height0, recipe.height1);
            // People walk across the view, neither towards the camera nor away.
            const double walk = between(recipe.walk0, recipe.walk1) * (random.Uniform() < 0.5 ? -1 : 1);
            t.stepX = walk * std::cos(azimuth);
            t.stepZ = -walk * std::sin(azimuth);
            for (int c = 0; c < 3; ++c)
                t.colour[c] = std::clamp(recipe.colour[c] + recipe.spread * (2 * random.Uniform() - 1), 20.0, 235.0);
            t.texture = Hash({seed, uint32_t(m_things.size()), 0x7e47u});
            m_things.push_back(t);
        }
    }
}

HandheldScene::View HandheldScene::ViewOf(int shot, const CqdCameraParameters& camera, bool cull) const {
    View view;
    view.shot = shot;
    view.origin = m_centres[size_t(shot)];
    view.toWorld = camera.rotation.Transpose();
    view.focal = camera.focal;
    view.distortion = camera.distortion;
    view.principalPoint = {camera.principalPointX, camera.principalPointY};
    view.everyThing = !cull;
    // A convex thing lies inside the box its bounding box's corners project to, when they all lie
    // before the camera.
    for (int i = 0; cull && i < int(m_things.size()); ++i) {
        const Thing& t = m_things[size_t(i)];
        const CqdVect2<double> at = Place(t, shot);
        const double c = std::cos(t.yaw), s = std::sin(t.yaw);
        const double ex = t.box ? std::fabs(c) * t.halfX + std::fabs(s) * t.halfZ : t.halfX;
        const double ez = t.box ? std::fabs(s) * t.halfX + std::fabs(c) * t.halfZ : t.halfX;
        int before = 0;
        double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        for (int corner = 0; corner < 8; ++corner) {
            const CqdVect3<double> p(at.x + (corner & 1 ? ex : -ex), corner & 2 ? kEyeHeight : t.top,
                                     at.y + (corner & 4 ? ez : -ez));
            const CqdVect3<double> q = camera.rotation.MultiplyVector(p.Subtract(view.origin));
            if (q.z <= 1e-3) continue;
            ++before;
            x0 = std::min(x0, q.x / q.z), x1 = std::max(x1, q.x / q.z);
            y0 = std::min(y0, q.y / q.z), y1 = std::max(y1, q.y / q.z);
        }
        if (before == 0) continue;  // behind the camera
        view.candidates.push_back({i, before == 8, x0, y0, x1, y1});
    }
    return view;
}

HandheldScene::View HandheldScene::Band(const View& view, double y0, double y1, int width) {
    // A row's ideal height is largest or smallest at its ends or below the principal point: the
    // radial term grows with the distance from it.
    double low = INFINITY, high = -INFINITY;
    for (double x : {0.0, view.principalPoint.x, width - 1.0})
        for (double y : {y0, y1}) {
            const CqdVect3<double> r = PixelToUnitRay(view.principalPoint, 1.0, view.focal, view.distortion, {x, y});
            low = std::min(low, r.y / r.z), high = std::max(high, r.y / r.z);
        }
    View band = view;
    std::erase_if(band.candidates,
                  [low, high](const View::Candidate& c) { return c.bounded && (c.y1 < low || c.y0 > high); });
    return band;
}

bool HandheldScene::Meet(int index, int shot, const CqdVect3<double>& o, const CqdVect3<double>& d,
                         HandheldScene::Hit& hit) const {
    const Thing& thing = m_things[size_t(index)];
    const CqdVect2<double> at = Place(thing, shot);
    const double ox = o.x - at.x, oz = o.z - at.y;
    if (!thing.box) {
        const double r = thing.halfX, a = d.x * d.x + d.z * d.z, b = ox * d.x + oz * d.z, c = ox * ox + oz * oz - r * r;
        const double discriminant = b * b - a * c;
        if (a <= 0 || discriminant < 0) return false;
        const double t = (-b - std::sqrt(discriminant)) / a;
        if (t <= 0 || t >= hit.t) return false;
        const double y = o.y + t * d.y;
        if (y > kEyeHeight) return false;
        const double px = ox + t * d.x, pz = oz + t * d.z;
        if (y >= thing.top) {
            hit = {index, t, {px / r, 0, pz / r}, std::atan2(pz, px) * r, y, 0};
            return true;
        }
        // Above the side: the ray may come down onto the top.
        if (!(d.y > 0) || o.y >= thing.top) return false;
        const double tc = (thing.top - o.y) / d.y;
        const double cx = ox + tc * d.x, cz = oz + tc * d.z;
        if (tc >= hit.t || cx * cx + cz * cz > r * r) return false;
        hit = {index, tc, {0, -1, 0}, cx, cz, 1};
        return true;
    }
    // A box: the slabs of its own axes, x and z turned by its yaw about the vertical.
    const double c = std::cos(thing.yaw), s = std::sin(thing.yaw);
    const double lo[3] = {c * ox + s * oz, o.y, -s * ox + c * oz};
    const double ld[3] = {c * d.x + s * d.z, d.y, -s * d.x + c * d.z};
    const double lower[3] = {-thing.halfX, thing.top, -thing.halfZ}, upper[3] = {thing.halfX, kEyeHeight, thing.halfZ};
    double enter = -INFINITY, leave = INFINITY;
    int axis = -1;
    for (int k = 0; k < 3; ++k) {
        if (ld[k] == 0) {
            if (lo[k] < lower[k] || lo[k] > upper[k]) return false;
            continue;
        }
        double t0 = (lower[k] - lo[k]) / ld[k], t1 = (upper[k] - lo[k]) / ld[k];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) enter = t0, axis = k;
        leave = std::min(leave, t1);
    }
    if (axis < 0 || enter > leave || enter <= 0 || enter >= hit.t) return false;
    const double sign = ld[axis] > 0 ? -1.0 : 1.0;
    const double p[3] = {lo[0] + enter * ld[0], lo[1] + enter * ld[1], lo[2] + enter * ld[2]};
    const CqdVect3<double> normal = axis == 0   ? CqdVect3<double>(sign * c, 0, sign * s)
                                    : axis == 1 ? CqdVect3<double>(0, sign, 0)
                                                : CqdVect3<double>(-sign * s, 0, sign * c);
    const int u = axis == 0 ? 2 : 0, v = axis == 1 ? 2 : 1;
    hit = {index, enter, normal, p[u], p[v], uint32_t(2 * axis + (sign > 0))};
    return true;
}

CqdVect3<double> HandheldScene::Trace(const View& view, const CqdVect2<double>& pixel, HandheldScene::Hit& hit) const {
    const CqdVect3<double> camera = PixelToUnitRay(view.principalPoint, 1.0, view.focal, view.distortion, pixel);
    const CqdVect3<double> d = view.toWorld.MultiplyVector(camera);
    const double ix = camera.x / camera.z, iy = camera.y / camera.z;
    const CqdVect3<double>& o = view.origin;
    hit = HandheldScene::Hit();
    hit.t = INFINITY;
    if (view.everyThing)
        for (int thing = 0; thing < int(m_things.size()); ++thing) Meet(thing, view.shot, o, d, hit);
    for (const View::Candidate& c : view.candidates)
        if (!c.bounded || (ix >= c.x0 && ix <= c.x1 && iy >= c.y0 && iy <= c.y1)) Meet(c.thing, view.shot, o, d, hit);
    if (d.y > 0 && o.y < kEyeHeight) {
        const double t = (kEyeHeight - o.y) / d.y;
        const double x = o.x + t * d.x, z = o.z + t * d.z;
        if (t < hit.t && x * x + z * z < kGroundRadius * kGroundRadius)
            hit = {int(m_things.size()), t, {0, -1, 0}, x, z, 0};
    }
    if (hit.t == INFINITY) hit.thing = -1;
    return d;
}

void HandheldScene::Shade(const HandheldScene::Hit& hit, const CqdVect3<double>& ray, double focal,
                          double rgb[3]) const {
    static const double kGround[3] = {128, 118, 104};
    const bool ground = hit.thing == int(m_things.size());
    const double* colour = ground ? kGround : m_things[size_t(hit.thing)].colour;
    const uint32_t texture = ground ? Hash({m_seed, 0x9a0du}) : m_things[size_t(hit.thing)].texture;
    // A pixel's footprint on the surface, metres: longer where the surface is seen at a slant, the
    // geometric mean of its length and width.
    const double footprint = hit.t / focal / std::sqrt(std::max(std::fabs(hit.normal.Dot(ray)), 0.05));
    // Paving has more contrast than bark, paint or cloth.
    double detail = 1.0, amplitude = ground ? 0.32 : 0.22;
    for (uint32_t octave = 0; octave < 7; ++octave, amplitude *= 0.8) {
        const double spacing = 0.4 / double(1u << octave);
        const double weight = std::clamp(spacing / footprint / 2 - 1, 0.0, 1.0);
        if (weight > 0)
            detail += weight * amplitude *
                      LatticeNoise((uint64_t(texture) << 8 | hit.face << 4 | octave) * 0x9e3779b97f4a7c15ull,
                                   hit.u / spacing, hit.v / spacing);
    }
    static const CqdVect3<double> kLight =
        CqdVect3<double>(0.45, -0.75, 0.35).Divide(std::sqrt(0.45 * 0.45 + 0.75 * 0.75 + 0.35 * 0.35));
    const double light = 0.5 + 0.5 * std::max(hit.normal.Dot(kLight), 0.0);
    for (int c = 0; c < 3; ++c) rgb[c] = colour[c] * light * std::max(detail, 0.1);
}

namespace {

// One shot of a handheld set: the far panorama as RenderDetailedShot draws it where a pixel's ray
// meets nothing near, the near things and the ground where it does. A pixel on the edge of a thing
// (a neighbour meets something else) is the mean of 3 x 3 samples, as a lens blends the two.
// Then the shot's exposure and the lens's fall-off on linear light, and noise.
void RenderHandheldShot(const DetailedSphere& sphere, const std::vector<GrainOctave>& grain, const HandheldScene& scene,
                        int shot, const CqdCameraParameters& camera, double gain, double noise, uint32_t noiseSeed,
                        int threads, CqdImageRGB8& out) {
    const HandheldScene::View view = scene.ViewOf(shot, camera, true);
    const int w = out.width, h = out.height;
    std::vector<int16_t> met(size_t(w) * h);
    ForEachRow(h, threads, [&](int y) {
        const HandheldScene::View band = HandheldScene::Band(view, y, y, w);
        HandheldScene::Hit hit;
        for (int x = 0; x < w; ++x) {
            scene.Trace(band, {double(x), double(y)}, hit);
            met[size_t(y) * w + x] = int16_t(hit.thing);
        }
    });
    const double halfDiagonal2 = (w * w + h * h) / 4.0;
    ForEachRow(h, threads, [&](int y) {
        const HandheldScene::View band = HandheldScene::Band(view, y - 0.5, y + 0.5, w);
        auto sample = [&](const CqdVect2<double>& p, double rgb[3]) {
            HandheldScene::Hit hit;
            const CqdVect3<double> d = scene.Trace(band, p, hit);
            if (hit.thing < 0)
                sphere.Colour(d, grain, rgb);
            else
                scene.Shade(hit, d, camera.focal, rgb);
        };
        Random random(Hash({noiseSeed, uint32_t(y)}));
        CqdColor* line = out.Row(y);
        const int16_t* row = &met[size_t(y) * w];
        for (int x = 0; x < w; ++x) {
            const int16_t here = row[x];
            const bool edge = (x > 0 && row[x - 1] != here) || (x + 1 < w && row[x + 1] != here) ||
                              (y > 0 && row[x - w] != here) || (y + 1 < h && row[x + w] != here);
            double rgb[3] = {0, 0, 0};
            if (!edge && here < 0) {
                sphere.Colour(PixelToRotatedUnitRay(view.toWorld, view.principalPoint, 1.0, camera.focal,
                                                    camera.distortion, {double(x), double(y)}),
                              grain, rgb);
            } else if (!edge) {
                sample({double(x), double(y)}, rgb);
            } else {
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i) {
                        double part[3];
                        sample({x + i / 3.0, y + j / 3.0}, part);
                        for (int c = 0; c < 3; ++c) rgb[c] += part[c] / 9;
                    }
            }
            const double dx = x - camera.principalPointX, dy = y - camera.principalPointY;
            const double fall = 1 + kVignetting * (dx * dx + dy * dy) / halfDiagonal2;
            // An exposure e on linear light is e^(1 / 2.2) on levels, up to white.
            const double scale = std::pow(gain / (fall * fall), 1 / 2.2);
            for (double& c : rgb) c = std::min(std::max(c, 0.0) * scale, 255.0);
            PutPixel(rgb, 1.0, noise, random, line[x]);
        }
    });
}

}  // namespace

namespace {

const std::pair<ShotSetKind, const char*> kShotSetNames[] = {
    {ShotSetKind::kRowOf8, "row8"},
    {ShotSetKind::kSphere3Rows, "sphere3"},
    {ShotSetKind::kGains6, "gains6"},
    {ShotSetKind::kRow6, "row6"},
    {ShotSetKind::kRing12, "ring12"},
    {ShotSetKind::kRows3x8, "rows3x8"},
    {ShotSetKind::kExposureRow6, "exposure6"},
    {ShotSetKind::kRing8Large, "ring8_12mpx"},
    {ShotSetKind::kRows4x12, "rows4x12"},
    {ShotSetKind::kHandheldRow7, "handheld7"},
    {ShotSetKind::kHandheldRing8Large, "handheld8_12mpx"},
};

}  // namespace

const char* ShotSetName(ShotSetKind kind) {
    for (const auto& [k, name] : kShotSetNames)
        if (k == kind) return name;
    return "";
}

bool ShotSetKindOfName(const std::string& name, ShotSetKind& kind) {
    for (const auto& [k, text] : kShotSetNames)
        if (name == text) {
            kind = k;
            return true;
        }
    return false;
}

bool IsRealisticShotSet(ShotSetKind kind) { return RigOf(kind).realistic; }

ShotSetOptions RealisticShotSetOptions(ShotSetKind kind, uint32_t seed, double templateTurn) {
    const Rig rig = RigOf(kind);
    ShotSetOptions options;
    if (rig.realistic) {
        options.width = rig.width;
        options.height = rig.height;
    }
    options.seed = seed;
    if (rig.handheld) options.rigError = kHandheldRigError;
    options.jpegQuality = 92;
    options.noise = 1.5;
    options.templateTurn = templateTurn;
    return options;
}

void TurnShotSetStart(GeneratedShotSet& set, double degrees, uint32_t seed) {
    Random random(Hash({seed, 0x7e3d1a5bu}));
    for (GeneratedShot& shot : set.shots) {
        if (!(degrees > 0)) {
            shot.start = shot.nominal;
            continue;
        }
        // An axis uniform over the sphere.
        const double z = 2 * random.Uniform() - 1, phi = 2 * M_PI * random.Uniform(), r = std::sqrt(1 - z * z);
        const CqdVect3<double> axis{r * std::cos(phi), r * std::sin(phi), z};
        shot.start = Matrix33Multiply(CqdQuaternion::FromAxisAngle(axis, degrees * kShotSetGeneratorDegree).ToMatrix(),
                                      shot.rotation);
    }
}

int32_t ShotLevelCount(int width, int height) {
    const double longer = std::max(width, height);
    return int32_t(std::max(std::floor(std::log2(longer / 700.0)), -2.0)) + 3;
}

const GeneratedShot* GeneratedShotSet::Find(int32_t id) const {
    for (const GeneratedShot& s : shots)
        if (s.id == id) return &s;
    return nullptr;
}

bool GeneratedShotSet::SeesFarScene(const GeneratedShot& shot, const CqdVect2<double>& pixel) const {
    if (!scene || shot.id < 1 || shot.id > scene->Shots()) return true;
    HandheldScene::Hit hit;
    scene->Trace(scene->ViewOf(shot.id - 1, TrueCamera(shot), false), pixel, hit);
    return hit.thing < 0;
}

CqdCameraParameters GeneratedShotSet::TrueCamera(const GeneratedShot& shot) const {
    CqdCameraParameters record;
    record.focal = focal;
    record.distortion = distortion;
    record.rotation = shot.rotation;
    record.principalPointX = width / 2.0;
    record.principalPointY = height / 2.0;
    return record;
}

CqdCameraParameters GeneratedShotSet::StartCamera(const GeneratedShot& shot, double focalOffset) const {
    CqdCameraParameters record;
    record.focal = focal * (1 + focalOffset);
    record.distortion = 0;
    record.rotation = shot.start;
    record.principalPointX = width / 2.0;
    record.principalPointY = height / 2.0;
    return record;
}

bool GenerateShotSet(ShotSetKind kind, const ShotSetOptions& options, const std::string& folder, GeneratedShotSet& set,
                     std::string* error) {
    const bool place = options.scene == ShotSetScene::kPlace;
    const CqdImageRGB8* panorama = place ? nullptr : Panorama(error);
    if (!place && !panorama) return false;
    if (options.width < 1 || options.height < 1) {
        if (error) *error = "a shot needs pixels";
        return false;
    }
    const Rig rig = RigOf(kind);
    // The near things of a handheld set stand before the test photograph's far scene.
    if (rig.handheld && place) {
        if (error) *error = "a handheld set is drawn before the test photograph, not the generator's landscape";
        return false;
    }
    set = GeneratedShotSet();
    set.name = ShotSetName(kind);
    set.width = options.width;
    set.height = options.height;
    set.focal = options.width / 2.0 / std::tan(rig.horizontalFov / 2 * kShotSetGeneratorDegree);
    set.distortion = rig.distortion;
    const DetailedSphere* sphere = rig.realistic && !place ? DetailedSphereOf(*panorama) : nullptr;
    const std::vector<GrainOctave> grain = GrainOctaves(set.focal, DetailedSphere::kSide);
    if (rig.handheld) set.scene = std::make_shared<HandheldScene>(kind, options.seed, int(rig.shots.size()));

    // The rig errors and the noise come from streams of their own, so that one seed gives the
    // same truth at every shot size.
    Random rigRandom(options.seed + 7919u * uint32_t(kind));
    Random noiseRandom(options.seed * 31u + 104729u * uint32_t(kind) + 1u);
    Random exposureRandom(Hash({options.seed, uint32_t(kind), 0x6a1du}));
    CqdJPGSaver saver;
    saver.quality = options.jpegQuality;
    int32_t id = 1;
    for (const RigShot& r : rig.shots) {
        GeneratedShot shot;
        shot.id = id++;
        // A handheld camera meters every shot anew: up to half a stop either way.
        shot.gain = rig.handheld ? std::pow(2.0, 0.5 * (2 * exposureRandom.Uniform() - 1)) : r.gain;
        if (set.scene) shot.centre = set.scene->Centre(shot.id - 1);
        shot.nominal = RigRotation(r.yaw, r.pitch);
        shot.yaw = r.yaw;
        shot.pitch = r.pitch;
        const double e = options.rigError;
        const double dy = e * (2 * rigRandom.Uniform() - 1), dp = e * (2 * rigRandom.Uniform() - 1),
                     dr = e * (2 * rigRandom.Uniform() - 1);
        shot.rotation = Matrix33Multiply(RigRotation(dy, dp, dr), shot.nominal);

        shot.start = shot.nominal;

        CqdImageRGB8 picture(options.width, options.height);
        if (set.scene)
            RenderHandheldShot(*sphere, grain, *set.scene, shot.id - 1, set.TrueCamera(shot), shot.gain, options.noise,
                               Hash({options.seed, uint32_t(kind), uint32_t(shot.id)}), options.threads, picture);
        else if (sphere)
            RenderDetailedShot(*sphere, grain, set.TrueCamera(shot).ToDisto1Camera(), shot.gain, options.noise,
                               Hash({options.seed, uint32_t(kind), uint32_t(shot.id)}), options.threads, picture);
        else if (place)
            RenderShot([&](const CqdVect3<double>& d, double rgb[3]) { PlaceColour(d, rgb, 1 / set.focal); },
                       set.TrueCamera(shot).ToDisto1Camera(), shot.gain, options.noise, noiseRandom, picture);
        else
            RenderShot([&](const CqdVect3<double>& d, double rgb[3]) { PanoramaColour(*panorama, d, rgb); },
                       set.TrueCamera(shot).ToDisto1Camera(), shot.gain, options.noise, noiseRandom, picture);
        shot.path = folder + "/" + set.name + "_" + std::to_string(shot.id) + ".jpg";
        if (!saver.Save(picture, shot.path)) {
            if (error) *error = "cannot write " + shot.path + ": " + saver.GetErrorMessage();
            return false;
        }
        std::string why;
        shot.image = CqdLoaderRegistry::Instance().Load(shot.path, &why);
        if (shot.image) ConvertImageType(shot.image, ImageTypeRGB8);
        if (!shot.image || shot.image->GetType() != ImageTypeRGB8) {
            if (error) *error = "cannot read back " + shot.path + ": " + why;
            return false;
        }
        set.shots.push_back(std::move(shot));
    }
    if (options.templateTurn > 0) TurnShotSetStart(set, options.templateTurn, options.seed);
    return true;
}

namespace {

// The sets GenerateShotSetOnce has drawn, each in a folder of its own (two options of one kind name
// their files alike) inside one that goes with the process.
class DrawnShotSets {
public:
    ~DrawnShotSets() {
        std::error_code ignored;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
    }

    // Null, with the reason, when the set cannot be generated.
    const GeneratedShotSet* Find(ShotSetKind kind, const ShotSetOptions& options, std::string* error) {
        for (const Drawn& drawn : m_sets)
            if (drawn.kind == kind && drawn.options == options) return drawn.set.get();
        if (m_folder.empty()) {
            std::string pattern = (std::filesystem::temp_directory_path() / "mv_shotsets_XXXXXX").string();
            if (!mkdtemp(pattern.data())) {
                if (error) *error = "cannot make a scratch folder: " + std::string(std::strerror(errno));
                return nullptr;
            }
            m_folder = pattern;
        }
        const std::string folder = m_folder + "/" + std::to_string(m_sets.size());
        std::error_code failed;
        if (!std::filesystem::create_directory(folder, failed) && failed) {
            if (error) *error = "cannot make " + folder + ": " + failed.message();
            return nullptr;
        }
        auto set = std::make_unique<GeneratedShotSet>();
        if (!GenerateShotSet(kind, options, folder, *set, error)) return nullptr;
        m_sets.push_back({kind, options, std::move(set)});
        return m_sets.back().set.get();
    }

    std::mutex mutex;

private:
    struct Drawn {
        ShotSetKind kind;
        ShotSetOptions options;
        std::unique_ptr<GeneratedShotSet> set;
    };
    std::string m_folder;
    std::vector<Drawn> m_sets;
};

}  // namespace

bool GenerateShotSetOnce(ShotSetKind kind, const ShotSetOptions& options, const std::string& folder,
                         GeneratedShotSet& set, std::string* error) {
    static DrawnShotSets drawnSets;
    std::lock_guard<std::mutex> guard(drawnSets.mutex);
    const GeneratedShotSet* drawn = drawnSets.Find(kind, options, error);
    if (!drawn) return false;
    set = GeneratedShotSet();
    set.name = drawn->name;
    set.width = drawn->width;
    set.height = drawn->height;
    set.focal = drawn->focal;
    set.distortion = drawn->distortion;
    set.scene = drawn->scene;
    for (const GeneratedShot& from : drawn->shots) {
        GeneratedShot shot;
        shot.id = from.id;
        shot.rotation = from.rotation;
        shot.nominal = from.nominal;
        shot.yaw = from.yaw;
        shot.pitch = from.pitch;
        shot.start = from.start;
        shot.gain = from.gain;
        shot.centre = from.centre;
        shot.path = folder + "/" + std::filesystem::path(from.path).filename().string();
        std::error_code failed;
        if (!std::filesystem::copy_file(from.path, shot.path, std::filesystem::copy_options::overwrite_existing,
                                        failed)) {
            if (error) *error = "cannot write " + shot.path + ": " + failed.message();
            return false;
        }
        shot.image = from.image->CloneImage();
        if (!shot.image) {
            if (error) *error = "no memory for a copy of " + shot.path;
            return false;
        }
        set.shots.push_back(std::move(shot));
    }
    return true;
}

ShotSetMosaic::ShotSetMosaic(const GeneratedShotSet& set, double focalOffset) {
    const int32_t levels = ShotLevelCount(set.width, set.height);
    for (const GeneratedShot& shot : set.shots) {
        cameras.push_back(std::make_unique<CqdCamera>());
        cameras.back()->Set(0, set.StartCamera(shot, focalOffset));
        mosaic.AddShot(set.width, set.height, shot.id, 0, 0, nullptr, 1.0f, levels, cameras.back().get());
    }
}

bool WriteShotSetTemplate(const GeneratedShotSet& set, double focalOffset, const std::string& path,
                          std::string* error) {
    if (set.shots.empty()) {
        if (error) *error = "a template needs shots";
        return false;
    }
    CqdDatabase database;
    // The camera as a new project has it (field of view and distortion to be found), with the
    // start's field of view; the stitch's lens follows the device when the file is read.
    const CqdCameraParameters start = set.StartCamera(set.shots.front(), focalOffset);
    auto device = std::make_unique<CqdCameraDevice>();
    device->SetFilmBack(2, 36.0, 36.0 * set.height / set.width);
    device->SetFieldOfView(1, 2 * std::atan(set.width / 2.0 / start.focal) / kShotSetGeneratorDegree);
    device->SetDistortion(1, 0.0);
    device->SetSensorSize(set.width, set.height);
    const int32_t deviceId = database.AddCameraDevice(device);
    auto stitch = std::make_unique<CqdStitch>();
    stitch->SetName(CqdString(set.name));
    stitch->GetFocal() = start.focal;
    for (const GeneratedShot& generated : set.shots) {
        auto shot = std::make_unique<CqdShot>();
        shot->SetName(CqdString(set.name + "_" + std::to_string(generated.id)));
        shot->SetSourceKind(kPlaneSource);
        shot->SetFrames(0, 0, 1);
        shot->SetImageSize(set.width, set.height);
        shot->ResetCameraFrames();
        shot->GetCamera().SetParameters(set.StartCamera(generated, focalOffset), 0);
        shot->GetCamera().SetDeviceId(deviceId);
        CqdShot* added = shot.get();
        database.AddShot(shot);
        stitch->AddShot(added);
    }
    CqdCameraParameters viewing = start;
    viewing.focal *= 2;
    stitch->GetViewingCamera() = viewing;
    database.SetSelection(database.AddStitch(stitch));
    if (!database.WriteProjectFile(CqdString(path))) {
        if (error) *error = "cannot write " + path + ": " + database.GetFileError().ToUtf8();
        return false;
    }
    return true;
}

bool WriteShotSetTruth(const GeneratedShotSet& set, double startFocal, const std::string& folder) {
    std::ofstream out(folder + "/truth.txt");
    out.precision(17);
    out << "focal " << set.focal << "\ndistortion " << set.distortion << "\nsize " << set.width << ' ' << set.height
        << "\nstart_focal " << startFocal << '\n';
    if (set.scene) out << "scene " << ShotSetName(set.scene->Kind()) << ' ' << set.scene->Seed() << '\n';
    for (const GeneratedShot& s : set.shots) {
        out << "shot " << s.id << ' ' << s.path.substr(s.path.rfind('/') + 1) << ' ' << s.yaw << ' ' << s.pitch;
        for (const CqdMatrix33* m : {&s.rotation, &s.start})
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) out << ' ' << (*m)(i, j);
        out << '\n';
    }
    out.close();
    return bool(out);
}

bool ReadShotSetTruth(const std::string& folder, GeneratedShotSet& set, double* startFocal) {
    set = GeneratedShotSet();
    std::ifstream in(folder + "/truth.txt");
    std::string line;
    double start = 0;
    std::string sceneName;
    uint32_t sceneSeed = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == "focal") s >> set.focal;
        if (key == "distortion") s >> set.distortion;
        if (key == "start_focal") s >> start;
        if (key == "size") s >> set.width >> set.height;
        if (key == "scene") s >> sceneName >> sceneSeed;
        if (key == "shot") {
            GeneratedShot shot;
            std::string file;
            s >> shot.id >> file >> shot.yaw >> shot.pitch;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) s >> shot.rotation(i, j);
            if (!s) return false;
            shot.path = folder + "/" + file;
            shot.nominal = RigRotation(shot.yaw, shot.pitch);
            CqdMatrix33 start;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) s >> start(i, j);
            shot.start = s ? start : shot.nominal;
            set.shots.push_back(std::move(shot));
        }
    }
    if (startFocal) *startFocal = start;
    if (!sceneName.empty()) {
        ShotSetKind kind;
        if (!ShotSetKindOfName(sceneName, kind)) return false;
        set.scene = std::make_shared<HandheldScene>(kind, sceneSeed, int(set.shots.size()));
        for (GeneratedShot& shot : set.shots)
            if (shot.id >= 1 && shot.id <= int(set.shots.size())) shot.centre = set.scene->Centre(shot.id - 1);
    }
    return set.focal > 0 && set.width > 0 && set.height > 0 && !set.shots.empty();
}

bool PrepareShotSetPoints(CmvStitchingComputationBasic& computation, const GeneratedShotSet& set, ShotPointMap& coarse,
                          ShotPointMap& fine) {
    // As the kernel prepares a project: the shots on the matching's threads, numbered in order.
    const int32_t levels = ShotLevelCount(set.width, set.height);
    std::vector<ShotPointMap> shotCoarse(set.shots.size()), shotFine(set.shots.size());
    std::vector<char> found(set.shots.size(), 0);
    CqdRunParallel(
        int64_t(set.shots.size()), MatchThreadCount(computation.GetMatchThreads()),
        [&](int64_t k, CqdParallelContext&) {
            const GeneratedShot& shot = set.shots[size_t(k)];
            found[size_t(k)] = CmvStitchingComputationBasic::FindShotFeatures(
                shot.image.get(), shot.id, levels, shotCoarse[size_t(k)], shotFine[size_t(k)]);
        });
    int32_t nextId = 1;
    for (size_t k = 0; k < set.shots.size(); ++k) {
        const int32_t id = set.shots[k].id;
        if (!found[k]) return false;
        for (const auto& [pointId, p] : shotCoarse[k][id]) coarse[id][nextId++] = p;
        for (const auto& [pointId, p] : shotFine[k][id]) fine[id][nextId++] = p;
    }
    return true;
}

std::map<int32_t, CqdMatrix33> MosaicRotations(CqdMosaic& mosaic) {
    std::map<int32_t, CqdMatrix33> out;
    for (CqdMosaicIterator it(mosaic); !it.IsDone(); it.Next()) {
        CqdCamera* camera = mosaic.FindShotCamera(it.GetShotId());
        if (camera) out[it.GetShotId()] = camera->GetFirstRotation();
    }
    return out;
}

ShotSetErrors CompareWithTruth(const GeneratedShotSet& set, const std::map<int32_t, CqdMatrix33>& rotations,
                               double focal, double distortion) {
    ShotSetErrors errors;
    errors.focalRelative = std::fabs(focal - set.focal) / set.focal;
    errors.distortionAbsolute = std::fabs(distortion - set.distortion);

    // The whole-panorama turn G with solved ≈ truth · G: the mean of truthᵀ · solved as
    // quaternions, each taken with the sign that agrees with the first.
    std::vector<std::pair<CqdMatrix33, CqdMatrix33>> pairs;
    for (const GeneratedShot& shot : set.shots) {
        auto it = rotations.find(shot.id);
        if (it != rotations.end()) pairs.emplace_back(shot.rotation, it->second);
    }
    errors.shots = int(pairs.size());
    if (pairs.empty()) return errors;
    CqdQuaternion sum(0, 0, 0, 0), first;
    for (size_t k = 0; k < pairs.size(); ++k) {
        const CqdQuaternion q =
            CqdQuaternion::FromMatrix(Matrix33Multiply(pairs[k].first.Transpose(), pairs[k].second));
        if (k == 0) first = q;
        sum += q.Scaled(first.Dot(q) < 0 ? -1.0 : 1.0);
    }
    const CqdMatrix33 turn = Rotation(sum.Scaled(1.0 / sum.Norm()));
    errors.turn = turn;

    std::vector<double> angles;
    for (const auto& [truth, solved] : pairs) {
        const CqdMatrix33 d = Matrix33Multiply(solved, Matrix33Multiply(truth, turn).Transpose());
        const double c = std::clamp((d(0, 0) + d(1, 1) + d(2, 2) - 1.0) / 2.0, -1.0, 1.0);
        const CqdVect3<double> s{d(2, 1) - d(1, 2), d(0, 2) - d(2, 0), d(1, 0) - d(0, 1)};
        angles.push_back(std::atan2(std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z) / 2.0, c) / kShotSetGeneratorDegree);
    }
    std::sort(angles.begin(), angles.end());
    const size_t n = angles.size();
    errors.medianRotationDegrees = n % 2 ? angles[n / 2] : (angles[n / 2 - 1] + angles[n / 2]) / 2;
    errors.worstRotationDegrees = angles.back();
    return errors;
}

double MeanOverlapLumaDifference(const GeneratedShotSet& set,
                                 const std::map<int32_t, const CqdEqualizationFunction*>& tables, int step) {
    const int w = set.width, h = set.height;
    // Each shot's corrected luma averaged over 7 x 7 pixels: exposure differences are what is
    // measured, not the texture that noise, compression and resampling give each shot apart.
    std::map<int32_t, std::vector<double>> smoothed;
    for (const GeneratedShot& shot : set.shots) {
        auto it = tables.find(shot.id);
        const CqdEqualizationFunction* table = it == tables.end() ? nullptr : it->second;
        const auto& image = static_cast<const CqdImageRGB8&>(*shot.image);
        std::vector<double> sums(size_t(w + 1) * (h + 1), 0.0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                CqdColor c = image.At(x, y);
                EqualizePixelRGB8(table, c, 1.0);
                sums[size_t(y + 1) * (w + 1) + x + 1] =
                    LuminanceFromRGB(c.r, c.g, c.b) + sums[size_t(y) * (w + 1) + x + 1] +
                    sums[size_t(y + 1) * (w + 1) + x] - sums[size_t(y) * (w + 1) + x];
            }
        std::vector<double>& out = smoothed[shot.id];
        out.resize(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int x0 = std::max(x - 3, 0), x1 = std::min(x + 4, w), y0 = std::max(y - 3, 0),
                          y1 = std::min(y + 4, h);
                const double s = sums[size_t(y1) * (w + 1) + x1] - sums[size_t(y0) * (w + 1) + x1] -
                                 sums[size_t(y1) * (w + 1) + x0] + sums[size_t(y0) * (w + 1) + x0];
                out[size_t(y) * w + x] = s / ((x1 - x0) * (y1 - y0));
            }
    }
    step = std::max(step, 1);
    double sum = 0;
    int64_t count = 0;
    std::vector<CqdVect3<double>> rays;  // of the sampled pixels of a, looked for in every other shot
    for (const GeneratedShot& a : set.shots) {
        const CqdDisto1Camera ca = set.TrueCamera(a).ToDisto1Camera();
        const std::vector<double>& la = smoothed[a.id];
        rays.clear();
        for (int y = 0; y < h; y += step)
            for (int x = 0; x < w; x += step) rays.push_back(CameraPixelToWorldRay(ca, {double(x), double(y)}));
        for (const GeneratedShot& b : set.shots) {
            if (a.id == b.id) continue;
            const CqdDisto1Camera cb = set.TrueCamera(b).ToDisto1Camera();
            const std::vector<double>& lb = smoothed[b.id];
            size_t ray = 0;
            for (int y = 0; y < h; y += step)
                for (int x = 0; x < w; x += step) {
                    CqdVect2<double> p;
                    if (!ShotPixelOfDirection(cb, rays[ray++], p)) continue;
                    if (!(p.x >= 0 && p.y >= 0 && p.x < w - 1 && p.y < h - 1)) continue;
                    const int u = int(p.x), v = int(p.y);
                    const double fu = p.x - u, fv = p.y - v;
                    const double* r0 = &lb[size_t(v) * w + u];
                    const double* r1 = r0 + w;
                    const double other =
                        (1 - fv) * ((1 - fu) * r0[0] + fu * r0[1]) + fv * ((1 - fu) * r1[0] + fu * r1[1]);
                    sum += std::fabs(la[size_t(y) * w + x] - other);
                    ++count;
                }
        }
    }
    return count ? sum / double(count) : 0.0;
}

ShotSetSolution MosaicSolution(CqdMosaic& mosaic, bool placedOnly) {
    ShotSetSolution solution;
    auto cameras = std::make_shared<std::map<int32_t, CqdDisto1Camera>>();
    bool first = true;
    for (CqdMosaicIterator it(mosaic); !it.IsDone(); it.Next()) {
        const int32_t id = it.GetShotId();
        CqdCamera* camera = mosaic.FindShotCamera(id);
        if (!camera) continue;
        if (first) {
            solution.focal = camera->GetFirstFocal();
            solution.distortion = camera->GetFirstDistortion();
            first = false;
        }
        if (placedOnly && mosaic.GetShotStitchIndex(id) == 0) continue;
        CqdCameraParameters record;
        camera->GetParameters(record, -1);
        (*cameras)[id] = record.ToDisto1Camera();
        solution.rotations[id] = camera->GetFirstRotation();
    }
    solution.pixelToRay = [cameras](int32_t shot, const CqdVect2<double>& pixel) {
        return CameraPixelToWorldRay(cameras->at(shot), pixel);
    };
    solution.rayToPixel = [cameras](int32_t shot, const CqdVect3<double>& ray, CqdVect2<double>& pixel) {
        return ShotPixelOfDirection(cameras->at(shot), ray, pixel);
    };
    return solution;
}

namespace {

// Points of a regular grid over shot a that shot b truly sees, with where they belong in b; only
// those where both shots see the far scene when `farOnly`.
void TrueCorrespondences(const GeneratedShotSet& set, const GeneratedShot& a, const GeneratedShot& b, int columns,
                         std::vector<std::pair<CqdVect2<double>, CqdVect2<double>>>& out, bool farOnly,
                         int* tried = nullptr) {
    const CqdDisto1Camera ca = set.TrueCamera(a).ToDisto1Camera(), cb = set.TrueCamera(b).ToDisto1Camera();
    const int rows = std::max(2, columns * set.height / set.width);
    out.clear();
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const CqdVect2<double> p((i + 0.5) * (set.width - 1) / columns, (j + 0.5) * (set.height - 1) / rows);
            CqdVect2<double> q;
            if (ShotPixelOfDirection(cb, CameraPixelToWorldRay(ca, p), q) && q.x >= 0 && q.y >= 0 &&
                q.x <= set.width - 1 && q.y <= set.height - 1 &&
                (!farOnly || (set.SeesFarScene(a, p) && set.SeesFarScene(b, q))))
                out.emplace_back(p, q);
        }
    if (tried) *tried = rows * columns;
}

}  // namespace

std::vector<std::pair<int32_t, int32_t>> NeighbourPairs(const GeneratedShotSet& set, double fraction) {
    std::vector<std::pair<int32_t, int32_t>> pairs;
    std::vector<std::pair<CqdVect2<double>, CqdVect2<double>>> points;
    for (size_t i = 0; i < set.shots.size(); ++i)
        for (size_t j = i + 1; j < set.shots.size(); ++j) {
            int tried = 0;
            TrueCorrespondences(set, set.shots[i], set.shots[j], 24, points, false, &tried);
            if (points.size() >= fraction * tried) pairs.emplace_back(set.shots[i].id, set.shots[j].id);
        }
    return pairs;
}

ShotSetAccuracy MeasureAccuracy(const GeneratedShotSet& set, const ShotSetSolution& solution) {
    ShotSetAccuracy accuracy;
    for (const GeneratedShot& shot : set.shots) accuracy.placed += int(solution.rotations.count(shot.id));
    accuracy.focalRelative = (solution.focal - set.focal) / set.focal;
    accuracy.distortionError = solution.distortion - set.distortion;
    double rotationSum = 0, transferSum = 0;
    std::vector<std::pair<CqdVect2<double>, CqdVect2<double>>> points;
    for (const auto& [idA, idB] : NeighbourPairs(set)) {
        auto ra = solution.rotations.find(idA), rb = solution.rotations.find(idB);
        if (ra == solution.rotations.end() || rb == solution.rotations.end()) continue;
        const GeneratedShot &a = *set.Find(idA), &b = *set.Find(idB);
        const CqdMatrix33 solved = Matrix33Multiply(ra->second, rb->second.Transpose());
        const CqdMatrix33 truth = Matrix33Multiply(a.rotation, b.rotation.Transpose());
        const CqdMatrix33 d = Matrix33Multiply(solved, truth.Transpose());
        const double c = std::clamp((d(0, 0) + d(1, 1) + d(2, 2) - 1.0) / 2.0, -1.0, 1.0);
        const CqdVect3<double> s{d(2, 1) - d(1, 2), d(0, 2) - d(2, 0), d(1, 0) - d(0, 1)};
        const double angle =
            std::atan2(std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z) / 2.0, c) / kShotSetGeneratorDegree;

        // Both ways: a point of one shot through the solution into the other. A point the solution
        // cannot map at all is as far off as the picture is wide.
        double distance = 0;
        int count = 0;
        for (int way = 0; way < 2; ++way) {
            const GeneratedShot& from = way ? b : a;
            const GeneratedShot& to = way ? a : b;
            TrueCorrespondences(set, from, to, 32, points, true);
            for (const auto& [p, q] : points) {
                CqdVect2<double> mapped;
                const bool seen = solution.rayToPixel(to.id, solution.pixelToRay(from.id, p), mapped);
                const double dx = mapped.x - q.x, dy = mapped.y - q.y;
                distance += seen && std::isfinite(dx) && std::isfinite(dy) ? std::sqrt(dx * dx + dy * dy) : set.width;
                ++count;
            }
        }
        const double transfer = count ? distance / count : 0.0;
        ++accuracy.pairs;
        rotationSum += angle;
        accuracy.rotationMaxDegrees = std::max(accuracy.rotationMaxDegrees, angle);
        transferSum += transfer;
        if (transfer >= accuracy.transferWorstPixels) {
            accuracy.transferWorstPixels = transfer;
            accuracy.worstPairA = idA;
            accuracy.worstPairB = idB;
        }
    }
    if (accuracy.pairs) {
        accuracy.rotationMeanDegrees = rotationSum / accuracy.pairs;
        accuracy.transferMeanPixels = transferSum / accuracy.pairs;
    }
    return accuracy;
}
