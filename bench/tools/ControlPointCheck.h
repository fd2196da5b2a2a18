// Control points measured under camera solutions, to compare our stitching with the peer's
// (hugin-tools) on the same photographs: the peer's project files (".pto": image lines with their
// lens and angles, control-point lines), the peer's camera model, and our saved project read
// through the project library. mv_cpcheck (bench/peer_realshots.sh) and mv_shotsets score use it.
//
//     PeerProject points;
//     if (!ReadPeerProject("clean.pto", points, &why)) ...
//     ShotSetSolution ours;
//     if (!ProjectSolution("out.qdm", points, ours, &why)) ...
//     const ControlPointDistances d = MeasureControlPoints(points, ours);
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/CqdVect2.h"
#include "geometry/CqdMatrix33.h"
#include "stitch/tests/ShotSetGenerator.h"

// One image line of a peer project, a value linked to another image's ("v=0") taken from there.
struct PeerImage {
    std::string file;  // as written, folders and all
    int width = 0, height = 0;
    double fov = 0;                       // v: across the width, degrees
    double a = 0, b = 0, c = 0;           // the radial polynomial
    double d = 0, e = 0;                  // the lens centre's shift, pixels
    double yaw = 0, pitch = 0, roll = 0;  // degrees
};

// One scene point seen at `first` in image `imageA` and at `second` in image `imageB` (indices of
// the image lines, from 0); positions in pixels, (0, 0) the centre of the first pixel.
struct PeerControlPoint {
    int imageA = 0, imageB = 0;
    CqdVect2<double> first, second;
};

struct PeerProject {
    std::vector<PeerImage> images;
    std::vector<PeerControlPoint> points;
};

// The world-to-camera rotation of the peer's angles (degrees): its camera-to-world rotation is a
// turn by roll about the view, then by pitch about the horizontal axis, then by yaw about the
// vertical, with yaw to the right and pitch up positive. And back.
CqdMatrix33 RotationFromPeerAngles(double yaw, double pitch, double roll);
void PeerAnglesFromRotation(const CqdMatrix33& worldToCamera, double& yaw, double& pitch, double& roll);

// Reads the image and control-point lines of a peer project. False, with the reason, when the
// file cannot be read, holds no image, or has an image without a size or field of view, a link
// to an image that is not there, or a control point naming one.
bool ReadPeerProject(const std::string& path, PeerProject& project, std::string* error = nullptr);

// The peer's solution: image k as shot k + 1 (the ids of the generated sets), every image placed,
// through the peer's lens; the focal length and distortion are the generator's one-term lens
// nearest the first image's.
ShotSetSolution PeerSolution(const PeerProject& project);
// Leaves placed only the images of the largest group the control points join: the others kept
// the place they started from.
void KeepLargestControlPointGroup(const PeerProject& project, ShotSetSolution& solution);

// Our solution of the project's images: the shot of the saved project whose image file has the
// name of image k (folders aside) is shot k + 1, with the first frame's camera as the project
// reader gives it; placed when it belongs to the largest group of stitched shots (the most
// frequent stitch index other than 0). False, with the reason, when the project cannot be read or
// has no shot of one of the images.
bool ProjectSolution(const std::string& path, const PeerProject& images, ShotSetSolution& solution,
                     std::string* error = nullptr);

// How far the control points between two placed images land from each other under a solution:
// each taken both ways, its position in one image carried through the solution into the other and
// compared with its position there. A position the solution cannot carry counts as far as the
// image's diagonal, and none counts as further: a mismatch between two pictures that barely
// overlap lands near the horizon of the other's image plane, millions of pixels out, and would
// make the RMS of thousands of points that one point's.
struct ControlPointDistances {
    int placed = 0;                         // images the solution placed
    int points = 0;                         // control points between two placed images
    double rms = 0, median = 0, worst = 0;  // pixels
};
ControlPointDistances MeasureControlPoints(const PeerProject& project, const ShotSetSolution& solution);
// The same for each pair of images (indices from 0, the lower first) with control points between
// two placed images: where a solution's distances come from.
std::map<std::pair<int, int>, ControlPointDistances> MeasureControlPointsByPair(const PeerProject& project,
                                                                                const ShotSetSolution& solution);
