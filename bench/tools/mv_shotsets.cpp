// The shot sets of the stitching tests as files, and our stitching of them, for the comparison
// with a peer in bench/peer_shotsets.sh and bench/peer_batch.sh (and for samples/):
//
//   mv_shotsets generate KIND FOLDER [WIDTH HEIGHT SEED [TURN FOCAL]]
//       writes the set's JPEG files, truth.txt (the truth and the starting cameras), rig.qdt (the
//       rig's template for mvBatch: start rotations, the starting focal length) and start.pto
//       (the same start for the peer: the start's angles and field of view). WIDTH and HEIGHT 0
//       keep the kind's own size. The start is the rig's nominal rotations and the focal length
//       × 1.02 for the small sets; for the sets at the sizes photographers shoot, the truth turned
//       by TURN degrees (default 2) about random axes and the focal length × FOCAL (default 1.05).
//   mv_shotsets stitch FOLDER
//       stitches the set from its start as the batch program would (features, automatic linking,
//       focal length and distortion refinement), judges the result as the batch program does and
//       prints its errors against the truth.
//   mv_shotsets score FOLDER PTO
//       prints the errors of a peer's optimised project against the truth.
//
// KIND is row8, sphere3, gains6, row6, ring12, rows3x8, exposure6 or ring8_12mpx. Errors are
// printed as one line of name=value fields: shots placed, the neighbour pairs' relative rotation
// error (mean and largest, degrees), their transfer error (mean and worst pair, pixels), the focal
// length error (percent) and the distortion error (in the generator's model).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/CqdRotation.h"
#include "image/CqdImageConversion.h"
#include "image/CqdLoaderRegistry.h"
#include "stitch/CmvAlignmentCheck.h"
#include "stitch/CmvStitchingComputation.h"
#include "stitch/tests/AlignmentTestSupport.h"
#include "stitch/tests/ShotSetGenerator.h"

namespace {

constexpr double kDegree = M_PI / 180.0;
// How far the small sets' starting focal length is from the truth.
constexpr double kSmallSetFocalOffset = 0.02;

int Usage() {
    std::cerr << "usage: mv_shotsets generate KIND FOLDER [WIDTH HEIGHT SEED [TURN FOCAL]]\n"
                 "       mv_shotsets stitch FOLDER\n"
                 "       mv_shotsets score FOLDER PTO\n"
                 "KIND: row8 sphere3 gains6 row6 ring12 rows3x8 exposure6 ring8_12mpx\n";
    return 2;
}

// The world-to-camera rotation of the peer's angles (degrees): its camera-to-world rotation is a
// turn by roll about the view, then by pitch about the horizontal axis, then by yaw about the
// vertical, with yaw to the right and pitch up positive.
CqdMatrix33 RotationFromPeerAngles(double yaw, double pitch, double roll) {
    const CqdMatrix33 cameraToWorld =
        Matrix33Multiply(RotationAboutY(yaw * kDegree),
                         Matrix33Multiply(RotationAboutX(pitch * kDegree), RotationAboutZ(roll * kDegree)));
    return cameraToWorld.Transpose();
}

// The inverse: camera-to-world = Ry(yaw)·Rx(pitch)·Rz(roll) has -sin(pitch) at (1, 2), cos(pitch)
// times (sin, cos) of roll in the rest of row 1 and of yaw in the rest of column 2.
void PeerAnglesFromRotation(const CqdMatrix33& worldToCamera, double& yaw, double& pitch, double& roll) {
    const CqdMatrix33 c = worldToCamera.Transpose();
    pitch = std::asin(std::clamp(-c(1, 2), -1.0, 1.0)) / kDegree;
    roll = std::atan2(c(1, 0), c(1, 1)) / kDegree;
    yaw = std::atan2(c(0, 2), c(2, 2)) / kDegree;
}

// The peer's lens: an ideal pinhole image of focal length `focal` about the image centre, and a
// distorted one whose radius is the ideal's times a·x³ + b·x² + c·x + d, x the ideal radius over
// half the shorter image side. Its pixel (0, 0) is the centre of the first pixel, as ours is, and
// its centre lies at (w − 1) / 2 + d, (h − 1) / 2 + e (checked against the peer's own pano_trafo to
// a thousandth of a pixel).
struct PeerLens {
    double focal = 0;
    double a = 0, b = 0, c = 0, d = 1;
    double radius = 1;
    CqdVect2<double> centre;

    double DistortedRadius(double ideal) const {
        const double x = ideal / radius;
        return ideal * (((a * x + b) * x + c) * x + d);
    }
    // The ideal radius of a distorted one, by Newton's method from the distorted radius; a lens
    // that folds over before it gives NaN.
    double IdealRadius(double distorted) const {
        double r = distorted;
        for (int k = 0; k < 50; ++k) {
            const double x = r / radius;
            const double f = r * (((a * x + b) * x + c) * x + d) - distorted;
            const double slope = ((4 * a * x + 3 * b) * x + 2 * c) * x + d;
            if (!(slope > 0)) return NAN;
            const double step = f / slope;
            r -= step;
            if (std::fabs(step) < 1e-12 * (1 + r)) break;
        }
        return r;
    }
};

// The generator's lens (focal F, coefficient k) nearest to a peer's over the picture: ideal
// tangent t = (ρ / F)·(1 + k·ρ² / F²) for a distorted radius ρ is linear in 1 / F and k / F³,
// fitted by least squares at radii from the centre to the corner.
void GeneratorLensOfPeer(const PeerLens& lens, double corner, double& focal, double& distortion) {
    double s11 = 0, s12 = 0, s22 = 0, r1 = 0, r2 = 0;
    for (int k = 1; k <= 200; ++k) {
        const double rho = corner * k / 200.0;
        const double t = lens.IdealRadius(rho) / lens.focal;
        const double u = rho, v = rho * rho * rho;
        s11 += u * u, s12 += u * v, s22 += v * v, r1 += u * t, r2 += v * t;
    }
    const double det = s11 * s22 - s12 * s12;
    const double alpha = (r1 * s22 - r2 * s12) / det, beta = (s11 * r2 - s12 * r1) / det;
    focal = 1 / alpha;
    distortion = beta * focal * focal * focal;
}

bool ReadSet(const std::string& folder, GeneratedShotSet& set, double& startFocal) {
    if (ReadShotSetTruth(folder, set, &startFocal)) return true;
    std::cerr << "cannot read " << folder << "/truth.txt\n";
    return false;
}

// The peer's start: the same starting field of view for every shot (linked to the first) and the
// start's angles, in an equirectangular output of 360 x 180 degrees. Its lens centre is shifted by
// half a pixel onto the principal point that ours starts from (and the truth has), the image's
// w / 2, h / 2 in pixel indices.
bool WriteStartProject(const GeneratedShotSet& set, double startFocal, const std::string& folder) {
    std::ofstream out(folder + "/start.pto");
    out.precision(12);
    const double hfov = 2 * std::atan(set.width / 2.0 / startFocal) / kDegree;
    out << "p f2 w3000 h1500 v360 E0 R0 n\"TIFF_m c:LZW\"\nm i0\n";
    bool first = true;
    for (const GeneratedShot& s : set.shots) {
        double yaw, pitch, roll;
        PeerAnglesFromRotation(s.start, yaw, pitch, roll);
        out << "i w" << set.width << " h" << set.height << " f0 ";
        if (first)
            out << "v" << hfov << " a0 b0 c0 d0.5 e0.5 g0 t0 ";
        else
            out << "v=0 a=0 b=0 c=0 d=0 e=0 g=0 t=0 ";
        out << "Eev0 Er1 Eb1 r" << roll << " p" << pitch << " y" << yaw
            << " TrX0 TrY0 TrZ0 j0 Va1 Vb0 Vc0 Vd0 Vx0 Vy0 Vm5 n\"" << s.path.substr(s.path.rfind('/') + 1) << "\"\n";
        first = false;
    }
    return bool(out);
}

// The pairs' errors as "-" when no neighbour pair has both shots placed.
void PrintAccuracy(const char* who, const GeneratedShotSet& set, const ShotSetAccuracy& a) {
    std::printf("%s shots=%d/%zu", who, a.placed, set.shots.size());
    if (a.pairs)
        std::printf(
            " rotation_mean_deg=%.4f rotation_max_deg=%.4f transfer_mean_px=%.3f transfer_worst_px=%.3f "
            "worst_pair=%d-%d",
            a.rotationMeanDegrees, a.rotationMaxDegrees, a.transferMeanPixels, a.transferWorstPixels, a.worstPairA,
            a.worstPairB);
    std::printf(" focal_error_pct=%.3f distortion_error=%.4f", 100 * a.focalRelative, a.distortionError);
}

int Generate(int argc, char** argv) {
    if (argc < 4) return Usage();
    ShotSetKind kind;
    if (!ShotSetKindOfName(argv[2], kind)) return Usage();
    const std::string folder = argv[3];
    const bool realistic =
        std::find(std::begin(kRealisticShotSets), std::end(kRealisticShotSets), kind) != std::end(kRealisticShotSets);
    ShotSetOptions options = realistic ? RealisticShotSetOptions(kind, 1) : ShotSetOptions{};
    double focalOffset = realistic ? 0.05 : kSmallSetFocalOffset;
    if (argc >= 7) {
        if (std::atoi(argv[4]) > 0 && std::atoi(argv[5]) > 0) {
            options.width = std::atoi(argv[4]);
            options.height = std::atoi(argv[5]);
        }
        options.seed = uint32_t(std::strtoul(argv[6], nullptr, 10));
    }
    if (argc >= 9) {
        options.templateTurn = std::atof(argv[7]);
        focalOffset = std::atof(argv[8]) - 1;
    }
    GeneratedShotSet set;
    std::string why;
    if (!GenerateShotSet(kind, options, folder, set, &why)) {
        std::cerr << why << '\n';
        return 1;
    }
    const double startFocal = set.focal * (1 + focalOffset);
    if (!WriteShotSetTruth(set, startFocal, folder) || !WriteStartProject(set, startFocal, folder)) {
        std::cerr << "cannot write the truth or the start project into " << folder << '\n';
        return 1;
    }
    if (!WriteShotSetTemplate(set, focalOffset, folder + "/rig.qdt", &why)) {
        std::cerr << why << '\n';
        return 1;
    }
    return 0;
}

int Stitch(int argc, char** argv) {
    if (argc < 3) return Usage();
    GeneratedShotSet set;
    double startFocal = 0;
    if (!ReadSet(argv[2], set, startFocal)) return 1;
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
    ShotSetMosaic start(set, startFocal / set.focal - 1);
    ShotPointMap coarse, fine;
    if (!PrepareShotSetPoints(computation, set, coarse, fine)) return 1;
    const int linked = computation.LinkOverlappingShots(start.mosaic, &coarse, &fine, false, nullptr);
    bool adjusted = false;
    const bool refined = linked == 1 && computation.AutoAdjust(start.mosaic, true, true, fine, adjusted);
    const std::vector<CmvAlignmentProblem> problems = CheckAlignment(start.mosaic, fine, startFocal, &computation.GetLinkDisagreements());
    PrintAccuracy("ours", set, MeasureAccuracy(set, MosaicSolution(start.mosaic)));
    // The batch program's verdict: a run that fails its stitch or its check ends with an error.
    const bool failed = linked != 1 || !problems.empty();
    std::printf(" linked=%d refined=%d verdict=%s", linked, int(refined), failed ? "failed" : "ok");
    if (!problems.empty()) std::printf(" problems=%zu", problems.size());
    std::printf("\n");
    return failed ? 1 : 0;
}

// The peer's optimised project: one "i" line per image with its field of view (v, in degrees,
// "=n" when linked to image n), radial polynomial a, b, c, centre shift d, e and angles y, p, r.
int Score(int argc, char** argv) {
    if (argc < 4) return Usage();
    GeneratedShotSet set;
    double startFocal = 0;
    if (!ReadSet(argv[2], set, startFocal)) return 1;
    std::ifstream in(argv[3]);
    std::string line;
    std::vector<std::map<char, std::string>> images;
    while (std::getline(in, line)) {
        if (line.rfind("i ", 0) != 0) continue;
        std::map<char, std::string> values;
        std::istringstream s(line.substr(2));
        std::string token;
        while (s >> token)
            if (token.size() >= 2 && std::string("vabcdeypr").find(token[0]) != std::string::npos)
                values[token[0]] = token.substr(1);
        images.push_back(values);
    }
    if (images.size() != set.shots.size()) {
        std::cerr << "the peer's project has " << images.size() << " images, the set " << set.shots.size() << '\n';
        return 1;
    }
    auto value = [&](size_t i, char key) {
        std::string v = images[i].count(key) ? images[i][key] : "0";
        for (int hops = 0; !v.empty() && v[0] == '=' && hops < 4; ++hops) {
            const size_t other = std::strtoul(v.c_str() + 1, nullptr, 10);
            v = other < images.size() && images[other].count(key) ? images[other][key] : "0";
        }
        return std::strtod(v.c_str(), nullptr);
    };
    auto lenses = std::make_shared<std::map<int32_t, PeerLens>>();
    ShotSetSolution solution;
    for (size_t i = 0; i < images.size(); ++i) {
        const int32_t id = set.shots[i].id;
        PeerLens lens;
        lens.focal = set.width / 2.0 / std::tan(value(i, 'v') * kDegree / 2);
        lens.a = value(i, 'a');
        lens.b = value(i, 'b');
        lens.c = value(i, 'c');
        lens.d = 1 - lens.a - lens.b - lens.c;
        lens.radius = std::min(set.width, set.height) / 2.0;
        lens.centre = {(set.width - 1) / 2.0 + value(i, 'd'), (set.height - 1) / 2.0 + value(i, 'e')};
        (*lenses)[id] = lens;
        solution.rotations[id] = RotationFromPeerAngles(value(i, 'y'), value(i, 'p'), value(i, 'r'));
    }
    const auto rotations = std::make_shared<std::map<int32_t, CqdMatrix33>>(solution.rotations);
    solution.pixelToRay = [lenses, rotations](int32_t shot, const CqdVect2<double>& pixel) {
        const PeerLens& lens = lenses->at(shot);
        const double qx = pixel.x - lens.centre.x, qy = pixel.y - lens.centre.y, rho = std::hypot(qx, qy);
        const double scale = rho > 0 ? lens.IdealRadius(rho) / rho / lens.focal : 1 / lens.focal;
        return rotations->at(shot).TransposeMultiplyVector(CqdVect3<double>(qx * scale, qy * scale, 1.0));
    };
    solution.rayToPixel = [lenses, rotations](int32_t shot, const CqdVect3<double>& ray, CqdVect2<double>& pixel) {
        const PeerLens& lens = lenses->at(shot);
        const CqdVect3<double> v = rotations->at(shot).MultiplyVector(ray);
        if (!(v.z > 0)) return false;
        const double ix = lens.focal * v.x / v.z, iy = lens.focal * v.y / v.z, rho = std::hypot(ix, iy);
        const double scale = rho > 0 ? lens.DistortedRadius(rho) / rho : 1.0;
        pixel = {lens.centre.x + ix * scale, lens.centre.y + iy * scale};
        return std::isfinite(pixel.x) && std::isfinite(pixel.y);
    };
    GeneratorLensOfPeer(lenses->begin()->second, std::hypot(set.width, set.height) / 2, solution.focal,
                        solution.distortion);
    PrintAccuracy("peer", set, MeasureAccuracy(set, solution));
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
