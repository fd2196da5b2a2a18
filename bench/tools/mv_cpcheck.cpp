// The control points of a peer project (".pto", e.g. what cpfind and cpclean found on a folder of
// photographs) measured under a solution, for bench/peer_realshots.sh:
//
//   mv_cpcheck ours PROJECT.qdm POINTS.pto
//       our solution: the cameras of the saved project's shots (matched to the points' images by
//       file name), the shots of its largest stitched group placed;
//   mv_cpcheck peer OPTIMISED.pto POINTS.pto
//       the peer's solution: the angles and lens of its optimised project, the images of the
//       largest group the control points join placed.
//
// Prints one line of name=value fields: the images placed of all, the control points between two
// placed images of all, and their distances (pixels; each point taken both ways, carried from one
// image into the other through the solution's cameras): root mean square, median and largest.
// Exit status 1 when a file cannot be read.
#include <cstdio>
#include <iostream>
#include <string>

#include "ControlPointCheck.h"

namespace {

int Usage() {
    std::cerr << "usage: mv_cpcheck ours PROJECT.qdm POINTS.pto\n"
                 "       mv_cpcheck peer OPTIMISED.pto POINTS.pto\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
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
    const ControlPointDistances d = MeasureControlPoints(points, solution);
    std::printf("%s placed=%d/%zu points=%d/%zu", who.c_str(), d.placed, points.images.size(), d.points,
                points.points.size());
    if (d.points) std::printf(" rms_px=%.3f median_px=%.3f worst_px=%.3f", d.rms, d.median, d.worst);
    std::printf("\n");
    return 0;
}
