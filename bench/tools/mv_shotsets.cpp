// The shot sets of the stitching tests as files, and our stitching of them, for the comparison
// with a peer in bench/peer_shotsets.sh and bench/peer_batch.sh (and for samples/):
//
//   mv_shotsets generate KIND FOLDER [WIDTH HEIGHT SEED]
//       writes the set's JPEG files, truth.txt (the truth and the starting cameras), rig.qdt (the
//       rig's template for mvBatch: nominal rotations, the starting focal length) and start.pto
//       (the same start for the peer: nominal angles and the starting field of view).
//   mv_shotsets stitch FOLDER
//       stitches the set from its start as the batch program would (features, automatic linking,
//       focal length and distortion refinement) and prints its errors against the truth.
//   mv_shotsets score FOLDER PTO
//       prints the errors of a peer's optimised project against the truth.
//
// KIND is row8, sphere3 or gains6. Errors are printed as one line of name=value fields.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/CqdRotation.h"
#include "image/CqdImageConversion.h"
#include "image/CqdLoaderRegistry.h"
#include "stitch/CmvStitchingComputation.h"
#include "stitch/tests/AlignmentTestSupport.h"
#include "stitch/tests/ShotSetGenerator.h"

namespace {

constexpr double kDegree = M_PI / 180.0;
// How far the starting focal length is from the truth.
constexpr double kStartFocalOffset = 0.02;

int Usage() {
    std::cerr << "usage: mv_shotsets generate row8|sphere3|gains6 FOLDER [WIDTH HEIGHT SEED]\n"
                 "       mv_shotsets stitch FOLDER\n"
                 "       mv_shotsets score FOLDER PTO\n";
    return 2;
}

// The world-to-camera rotation of the peer's angles (degrees): its camera-to-world rotation is a
// turn by roll about the view, then by pitch about the horizontal axis, then by yaw about the
// vertical, with yaw to the right and pitch up positive. (Checked on these sets: the other roll
// sign leaves the peer's solutions a degree or more from the truth.)
CqdMatrix33 RotationFromPeerAngles(double yaw, double pitch, double roll) {
    const double rollSign = std::getenv("ROLLSIGN") ? std::atof(std::getenv("ROLLSIGN")) : 1.0;
    const CqdMatrix33 cameraToWorld =
        Matrix33Multiply(RotationAboutY(yaw * kDegree),
                         Matrix33Multiply(RotationAboutX(pitch * kDegree), RotationAboutZ(rollSign * roll * kDegree)));
    return cameraToWorld.Transpose();
}

// The peer's start: the same starting field of view for every shot (linked to the first) and
// the rig's nominal angles, in an equirectangular output of 360 x 180 degrees.
bool WriteStartProject(const GeneratedShotSet& set, const std::string& folder) {
    std::ofstream out(folder + "/start.pto");
    const double hfov = 2 * std::atan(set.width / 2.0 / (set.focal * (1 + kStartFocalOffset))) / kDegree;
    out << "p f2 w3000 h1500 v360 E0 R0 n\"TIFF_m c:LZW\"\nm i0\n";
    bool first = true;
    for (const GeneratedShot& s : set.shots) {
        out << "i w" << set.width << " h" << set.height << " f0 ";
        if (first)
            out << "v" << hfov << " a0 b0 c0 d0 e0 g0 t0 ";
        else
            out << "v=0 a=0 b=0 c=0 d=0 e=0 g=0 t=0 ";
        // The rig turns the view left for a positive yaw and down for a positive pitch.
        out << "Eev0 Er1 Eb1 r0 p" << -s.pitch << " y" << -s.yaw << " TrX0 TrY0 TrZ0 j0 Va1 Vb0 Vc0 Vd0 Vx0 Vy0 Vm5 n\""
            << s.path.substr(s.path.rfind('/') + 1) << "\"\n";
        first = false;
    }
    return bool(out);
}

struct Truth {
    double startFocal = 0;
    GeneratedShotSet set;  // truth rotations, nominal angles and file names (as paths)
};

bool ReadTruth(const std::string& folder, Truth& truth) {
    return ReadShotSetTruth(folder, truth.set, &truth.startFocal);
}

void PrintErrors(const char* who, const Truth& truth, const ShotSetErrors& e, int stitched, double focal) {
    std::printf(
        "%s shots=%d/%zu rotation_median_deg=%.4f rotation_worst_deg=%.4f focal_error_pct=%.3f focal=%.2f "
        "true_focal=%.2f",
        who, stitched, truth.set.shots.size(), e.medianRotationDegrees, e.worstRotationDegrees, 100 * e.focalRelative,
        focal, truth.set.focal);
}

int Generate(int argc, char** argv) {
    if (argc < 4) return Usage();
    const std::string kind = argv[2], folder = argv[3];
    ShotSetOptions options;
    if (argc >= 7) {
        options.width = std::atoi(argv[4]);
        options.height = std::atoi(argv[5]);
        options.seed = uint32_t(std::strtoul(argv[6], nullptr, 10));
    }
    ShotSetKind k;
    if (kind == "row8")
        k = ShotSetKind::kRowOf8;
    else if (kind == "sphere3")
        k = ShotSetKind::kSphere3Rows;
    else if (kind == "gains6")
        k = ShotSetKind::kGains6;
    else
        return Usage();
    GeneratedShotSet set;
    std::string why;
    if (!GenerateShotSet(k, options, folder, set, &why)) {
        std::cerr << why << '\n';
        return 1;
    }
    if (!WriteShotSetTruth(set, set.focal * (1 + kStartFocalOffset), folder) || !WriteStartProject(set, folder)) {
        std::cerr << "cannot write the truth or the start project into " << folder << '\n';
        return 1;
    }
    if (!WriteShotSetTemplate(set, kStartFocalOffset, folder + "/rig.qdt", &why)) {
        std::cerr << why << '\n';
        return 1;
    }
    return 0;
}

int Stitch(int argc, char** argv) {
    if (argc < 3) return Usage();
    Truth truth;
    if (!ReadTruth(argv[2], truth)) {
        std::cerr << "cannot read " << argv[2] << "/truth.txt\n";
        return 1;
    }
    GeneratedShotSet& set = truth.set;
    QuietComputation computation;
    for (GeneratedShot& s : set.shots) {
        std::string why;
        s.image = CqdLoaderRegistry::Instance().Load(s.path, &why);
        if (!s.image || !ConvertImageType(s.image, ImageTypeRGB8)) {
            std::cerr << "cannot read " << s.path << ": " << why << '\n';
            return 1;
        }
        computation.images[s.id] = s.image.get();
    }
    ShotSetMosaic start(set, truth.startFocal / set.focal - 1);
    ShotPointMap coarse, fine;
    if (!PrepareShotSetPoints(computation, set, coarse, fine)) return 1;
    const int linked = computation.LinkOverlappingShots(start.mosaic, &coarse, &fine, false, nullptr);
    bool adjusted = false;
    const bool refined = computation.AutoAdjust(start.mosaic, true, true, fine, adjusted);
    CqdCamera* first = start.mosaic.FindShotCamera(set.shots.front().id);
    const ShotSetErrors e =
        CompareWithTruth(set, MosaicRotations(start.mosaic), first->GetFirstFocal(), first->GetFirstDistortion());
    PrintErrors("ours", truth, e, start.mosaic.CountIndexedShots(), first->GetFirstFocal());
    std::printf(" distortion_error=%.4f linked=%d refined=%d\n", e.distortionAbsolute, linked, int(refined));
    return linked == 1 ? 0 : 1;
}

// The peer's optimised project: one "i" line per image with its field of view (v, in degrees,
// "=n" when linked to image n), radial polynomial a, b, c and angles y, p, r.
int Score(int argc, char** argv) {
    if (argc < 4) return Usage();
    Truth truth;
    if (!ReadTruth(argv[2], truth)) return 1;
    std::ifstream in(argv[3]);
    std::string line;
    struct Image {
        std::map<char, std::string> values;
    };
    std::vector<Image> images;
    while (std::getline(in, line)) {
        if (line.rfind("i ", 0) != 0) continue;
        Image image;
        std::istringstream s(line.substr(2));
        std::string token;
        while (s >> token) {
            if (token.size() >= 2 && (token[0] == 'v' || token[0] == 'a' || token[0] == 'b' || token[0] == 'c' ||
                                      token[0] == 'y' || token[0] == 'p' || token[0] == 'r' || token[0] == 'w'))
                image.values[token[0]] = token.substr(1);
        }
        images.push_back(image);
    }
    if (images.size() != truth.set.shots.size()) {
        std::cerr << "the peer's project has " << images.size() << " images, the set " << truth.set.shots.size()
                  << '\n';
        return 1;
    }
    auto value = [&](size_t i, char key) {
        std::string v = images[i].values.count(key) ? images[i].values[key] : "0";
        for (int hops = 0; !v.empty() && v[0] == '=' && hops < 4; ++hops) {
            const size_t other = std::strtoul(v.c_str() + 1, nullptr, 10);
            v = other < images.size() && images[other].values.count(key) ? images[other].values[key] : "0";
        }
        return std::strtod(v.c_str(), nullptr);
    };
    std::map<int32_t, CqdMatrix33> rotations;
    for (size_t i = 0; i < images.size(); ++i)
        rotations[truth.set.shots[i].id] = RotationFromPeerAngles(value(i, 'y'), value(i, 'p'), value(i, 'r'));
    // Near the centre the peer's lens maps a radius r to (a + b + c + d)... with d = 1 - a - b - c
    // times r: its focal length there is the field of view's times d.
    const double d = 1 - value(0, 'a') - value(0, 'b') - value(0, 'c');
    const double focal = truth.set.width / 2.0 / std::tan(value(0, 'v') * kDegree / 2) * d;
    const ShotSetErrors e = CompareWithTruth(truth.set, rotations, focal, 0);
    PrintErrors("peer", truth, e, int(images.size()), focal);
    std::printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "generate") return Generate(argc, argv);
    if (command == "stitch") return Stitch(argc, argv);
    if (command == "score") return Score(argc, argv);
    return Usage();
}
