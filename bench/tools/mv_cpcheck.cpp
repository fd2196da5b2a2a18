// The control points of a peer project (".pto", e.g. what cpfind and cpclean found on a folder of
// photographs) measured under a solution, for bench/peer_realshots.sh:
//
//   mv_cpcheck [--pairs] ours PROJECT.qdm POINTS.pto
//       our solution: the cameras of the saved project's shots (matched to the points' images by
//       file name), the shots of its largest stitched group placed;
//   mv_cpcheck [--pairs] peer OPTIMISED.pto POINTS.pto
//       the peer's solution: the angles and lens of its optimised project, the images of the
//       largest group the control points join placed.
//
// Prints one line of name=value fields: the images placed of all, the control points between two
// placed images of all, and their distances (pixels; each point taken both ways, carried from one
// image into the other through the solution's cameras): root mean square, median and largest.
// With --pairs, one line more for each pair of photographs with points between them: their file
// names and the same fields for that pair's points. Exit status 1 when a file cannot be read.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "ControlPointCheck.h"

namespace {

int Usage() {
    std::cerr << "usage: mv_cpcheck [--pairs] ours PROJECT.qdm POINTS.pto\n"
                 "       mv_cpcheck [--pairs] peer OPTIMISED.pto POINTS.pto\n";
    return 2;
}

// The fields of one line after its name: images placed (when given), points and their distances.
void PrintDistances(const ControlPointDistances& d, int images, size_t points) {
    if (images >= 0) std::printf(" placed=%d/%d", d.placed, images);
    std::printf(" points=%d", d.points);
    if (points) std::printf("/%zu", points);
    if (d.points) std::printf(" rms_px=%.3f median_px=%.3f worst_px=%.3f", d.rms, d.median, d.worst);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const bool byPair = argc > 1 && std::string(argv[1]) == "--pairs";
    if (byPair) {
        --argc;
        ++argv;
    }
    if (argc != 4) return Usage();
    const std::string who = argv[1];
    if (who != "ours" && who != "peer") return Usage();
    PeerProject points;
    std::string why;
    if (!ReadPeerProject(argv[3], points, &why)) {
        std::cerr << why << '\n';
        return 1;
    }
    ShotSetSolution solution;
    if (who == "ours") {
        if (!ProjectSolution(argv[2], points, solution, &why)) {
            std::cerr << why << '\n';
            return 1;
        }
    } else {
        PeerProject optimised;
        if (!ReadPeerProject(argv[2], optimised, &why)) {
            std::cerr << why << '\n';
            return 1;
        }
        if (optimised.images.size() != points.images.size()) {
            std::cerr << argv[2] << " has " << optimised.images.size() << " images, " << argv[3] << " "
                      << points.images.size() << '\n';
            return 1;
        }
        solution = PeerSolution(optimised);
        KeepLargestControlPointGroup(points, solution);
    }
    std::printf("%s", who.c_str());
    PrintDistances(MeasureControlPoints(points, solution), int(points.images.size()), points.points.size());
    if (!byPair) return 0;
    const auto name = [&points](int image) {
        return std::filesystem::path(points.images[size_t(image)].file).filename().string();
    };
    for (const auto& [pair, d] : MeasureControlPointsByPair(points, solution)) {
        std::printf("pair %s %s", name(pair.first).c_str(), name(pair.second).c_str());
        PrintDistances(d, -1, 0);
    }
    return 0;
}
