// The shot sets of the stitching tests as files, and our stitching of them, for the comparison
// with a peer in bench/peer_shotsets.sh and bench/peer_batch.sh (and for samples/):
//
//   mv_shotsets generate [--place] KIND FOLDER [WIDTH HEIGHT SEED [TURN FOCAL]]
//       writes the set's JPEG files (views of the generator's own landscape with --place, of the
//       test photograph without), truth.txt (the truth and the starting cameras), rig.qdt (the
//       rig's template for mvBatch: start rotations, the starting focal length) and start.pto
//       (the same start for the peer: the start's angles and field of view). WIDTH and HEIGHT 0
//       keep the kind's own size. The start is the rig's nominal rotations and the focal length
//       × 1.02 for the small sets; for the sets at the sizes photographers shoot and the handheld
//       ones, the truth turned by TURN degrees (default 2) about random axes and the focal length
//       × FOCAL (default 1.05).
//   mv_shotsets stitch FOLDER
//       stitches the set from its start as the batch program would (features, automatic linking,
//       focal length and distortion refinement), judges the result as the batch program does and
//       prints its errors against the truth.
//   mv_shotsets score FOLDER PTO
//       prints the errors of a peer's optimised project against the truth.
//
// KIND is row8, sphere3, gains6, row6, ring12, rows3x8, exposure6, ring8_12mpx, handheld7 or
// handheld8_12mpx. Errors are printed as one line of name=value fields: shots placed, the neighbour
// pairs' relative rotation error (mean and largest, degrees), their transfer error (mean and worst
// pair, pixels; of the far scene alone in the handheld sets), the focal length error (percent) and
// the distortion error (in the generator's model).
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

#include "ControlPointCheck.h"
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
    std::cerr << "usage: mv_shotsets generate [--place] KIND FOLDER [WIDTH HEIGHT SEED [TURN FOCAL]]\n"
                 "       mv_shotsets stitch FOLDER\n"
                 "       mv_shotsets score FOLDER PTO\n"
                 "KIND: row8 sphere3 gains6 row6 ring12 rows3x8 exposure6 ring8_12mpx handheld7 handheld8_12mpx\n";
    return 2;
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
    const bool place = argc > 2 && std::string(argv[2]) == "--place";
    if (place) {
        // The rest reads as without the option.
        argv[2] = argv[1];
        ++argv;
        --argc;
    }
    if (argc < 4) return Usage();
    ShotSetKind kind;
    if (!ShotSetKindOfName(argv[2], kind)) return Usage();
    const std::string folder = argv[3];
    const bool realistic =
        std::find(std::begin(kRealisticShotSets), std::end(kRealisticShotSets), kind) != std::end(kRealisticShotSets) ||
        std::find(std::begin(kHandheldShotSets), std::end(kHandheldShotSets), kind) != std::end(kHandheldShotSets);
    ShotSetOptions options = realistic ? RealisticShotSetOptions(kind, 1) : ShotSetOptions{};
    if (place) options.scene = ShotSetScene::kPlace;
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
    const std::vector<CmvAlignmentProblem> problems =
        CheckAlignment(start.mosaic, fine, startFocal, &computation.GetLinkDisagreements());
    PrintAccuracy("ours", set, MeasureAccuracy(set, MosaicSolution(start.mosaic)));
    // The batch program's verdict: a run that fails its stitch or its check ends with an error.
    const bool failed = linked != 1 || !problems.empty();
    std::printf(" linked=%d refined=%d verdict=%s", linked, int(refined), failed ? "failed" : "ok");
    if (!problems.empty()) std::printf(" problems=%zu", problems.size());
    std::printf("\n");
    return failed ? 1 : 0;
}

// The peer's optimised project, image k the set's shot k + 1.
int Score(int argc, char** argv) {
    if (argc < 4) return Usage();
    GeneratedShotSet set;
    double startFocal = 0;
    if (!ReadSet(argv[2], set, startFocal)) return 1;
    PeerProject project;
    std::string why;
    if (!ReadPeerProject(argv[3], project, &why)) {
        std::cerr << why << '\n';
        return 1;
    }
    if (project.images.size() != set.shots.size()) {
        std::cerr << "the peer's project has " << project.images.size() << " images, the set " << set.shots.size()
                  << '\n';
        return 1;
    }
    PrintAccuracy("peer", set, MeasureAccuracy(set, PeerSolution(project)));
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
