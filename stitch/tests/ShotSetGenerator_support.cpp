#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>

#include "ShotSetGenerator.h"
#include "geometry/CqdDisto1Camera.h"
#include "geometry/CqdQuaternion.h"
#include "geometry/CqdRotation.h"
#include "image/CqdImageConversion.h"
#include "image/CqdLoaderRegistry.h"
#include "image/JPGLoader.h"
#include "project/CqdDatabase.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"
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
    double horizontalFov;  // degrees, across the image width without distortion
    std::vector<RigShot> shots;
};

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
void PanoramaColour(const CqdImageRGB8& p, const CqdVect3<double>& d, double rgb[3]) {
    const double ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    int face;
    double u, v;  // in [-1, 1] across the face
    if (ax >= ay && ax >= az) {
        face = d.x > 0 ? 0 : 1;
        u = d.z / ax * (d.x > 0 ? -1 : 1);
        v = d.y / ax;
    } else if (ay >= az) {
        face = d.y > 0 ? 2 : 3;
        u = d.x / ay;
        v = d.z / ay * (d.y > 0 ? -1 : 1);
    } else {
        face = d.z > 0 ? 4 : 5;
        u = d.x / az * (d.z > 0 ? 1 : -1);
        v = d.y / az;
    }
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
void RenderShot(const CqdImageRGB8& panorama, const CqdDisto1Camera& camera, double gain, double noise, Random& random,
                CqdImageRGB8& out) {
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            double sum[3] = {0, 0, 0};
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    double rgb[3];
                    const CqdVect2<double> p(x + i / 3.0, y + j / 3.0);
                    PanoramaColour(panorama, CameraPixelToWorldRay(camera, p), rgb);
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

}  // namespace

const char* ShotSetName(ShotSetKind kind) {
    switch (kind) {
        case ShotSetKind::kRowOf8:
            return "row8";
        case ShotSetKind::kSphere3Rows:
            return "sphere3";
        case ShotSetKind::kGains6:
            return "gains6";
    }
    return "";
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
    record.rotation = shot.nominal;
    record.principalPointX = width / 2.0;
    record.principalPointY = height / 2.0;
    return record;
}

bool GenerateShotSet(ShotSetKind kind, const ShotSetOptions& options, const std::string& folder, GeneratedShotSet& set,
                     std::string* error) {
    const CqdImageRGB8* panorama = Panorama(error);
    if (!panorama) return false;
    if (options.width < 1 || options.height < 1) {
        if (error) *error = "a shot needs pixels";
        return false;
    }
    const Rig rig = RigOf(kind);
    set = GeneratedShotSet();
    set.name = ShotSetName(kind);
    set.width = options.width;
    set.height = options.height;
    set.focal = options.width / 2.0 / std::tan(rig.horizontalFov / 2 * kShotSetGeneratorDegree);
    set.distortion = kTrueDistortion;

    // The rig errors and the noise come from streams of their own, so that one seed gives the
    // same truth at every shot size.
    Random rigRandom(options.seed + 7919u * uint32_t(kind));
    Random noiseRandom(options.seed * 31u + 104729u * uint32_t(kind) + 1u);
    CqdJPGSaver saver;
    saver.quality = options.jpegQuality;
    int32_t id = 1;
    for (const RigShot& r : rig.shots) {
        GeneratedShot shot;
        shot.id = id++;
        shot.gain = r.gain;
        shot.nominal = RigRotation(r.yaw, r.pitch);
        shot.yaw = r.yaw;
        shot.pitch = r.pitch;
        const double e = options.rigError;
        const double dy = e * (2 * rigRandom.Uniform() - 1), dp = e * (2 * rigRandom.Uniform() - 1),
                     dr = e * (2 * rigRandom.Uniform() - 1);
        shot.rotation = Matrix33Multiply(RigRotation(dy, dp, dr), shot.nominal);

        CqdImageRGB8 picture(options.width, options.height);
        RenderShot(*panorama, set.TrueCamera(shot).ToDisto1Camera(), shot.gain, options.noise, noiseRandom, picture);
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
    for (const GeneratedShot& s : set.shots) {
        out << "shot " << s.id << ' ' << s.path.substr(s.path.rfind('/') + 1) << ' ' << s.yaw << ' ' << s.pitch;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) out << ' ' << s.rotation(i, j);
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
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == "focal") s >> set.focal;
        if (key == "distortion") s >> set.distortion;
        if (key == "start_focal") s >> start;
        if (key == "size") s >> set.width >> set.height;
        if (key == "shot") {
            GeneratedShot shot;
            std::string file;
            s >> shot.id >> file >> shot.yaw >> shot.pitch;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) s >> shot.rotation(i, j);
            if (!s) return false;
            shot.path = folder + "/" + file;
            shot.nominal = RigRotation(shot.yaw, shot.pitch);
            set.shots.push_back(std::move(shot));
        }
    }
    if (startFocal) *startFocal = start;
    return set.focal > 0 && set.width > 0 && set.height > 0 && !set.shots.empty();
}

bool PrepareShotSetPoints(CmvStitchingComputationBasic& computation, const GeneratedShotSet& set, ShotPointMap& coarse,
                          ShotPointMap& fine) {
    int32_t nextId = 1;
    const int32_t levels = ShotLevelCount(set.width, set.height);
    for (const GeneratedShot& shot : set.shots) {
        ShotPointMap shotCoarse, shotFine;
        if (!computation.ComputeShotFeatures(shot.image.get(), shot.id, levels, shotCoarse, shotFine)) return false;
        for (const auto& [id, p] : shotCoarse[shot.id]) coarse[shot.id][nextId++] = p;
        for (const auto& [id, p] : shotFine[shot.id]) fine[shot.id][nextId++] = p;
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
    for (const GeneratedShot& a : set.shots) {
        const CqdDisto1Camera ca = set.TrueCamera(a).ToDisto1Camera();
        const std::vector<double>& la = smoothed[a.id];
        for (const GeneratedShot& b : set.shots) {
            if (a.id == b.id) continue;
            const CqdDisto1Camera cb = set.TrueCamera(b).ToDisto1Camera();
            const std::vector<double>& lb = smoothed[b.id];
            for (int y = 0; y < h; y += step)
                for (int x = 0; x < w; x += step) {
                    CqdVect2<double> p;
                    if (!ShotPixelOfDirection(cb, CameraPixelToWorldRay(ca, {double(x), double(y)}), p)) continue;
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
