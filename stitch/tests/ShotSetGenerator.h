// Test shots with a known truth: views of the test photograph (stitch/tests/data), laid around the
// viewing sphere as the six faces of a cube, taken through our own camera model with known
// rotations, one focal length and one radial distortion coefficient, each with an exposure gain,
// noise and JPEG compression. The same kind, options and seed give the same files, byte for byte.
//
// Three sets:
//   kRowOf8      8 shots around the horizon, 45 degrees apart;
//   kSphere3Rows a full sphere in 3 rows (8 around the horizon, 6 above and 6 below), whose
//                upper and lower rows reach past the poles;
//   kGains6      6 shots around the horizon with exposure gains from 0.6 to 1.6.
// The true rotations are the rig's nominal ones (what a template gives as the start) turned by a
// small seeded error, so that a stitch has to find them.
//
// Other folders' tests (and the benchmarks) add ShotSetGenerator_support.cpp to their program;
// it needs neither Google Test nor anything above the stitching engine.
//
//     GeneratedShotSet set;
//     if (!GenerateShotSet(ShotSetKind::kRowOf8, ShotSetOptions{}, folder, set, &why)) ...
//     ShotSetMosaic start(set, 0.03);  // cameras as a user's project would start them
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "geometry/CqdCamera.h"
#include "geometry/CqdCameraParameters.h"
#include "geometry/CqdMatrix33.h"
#include "image/CqdEqualizationFunction.h"
#include "image/CqdImage.h"
#include "project/CqdMosaic.h"
#include "stitch/CmvStitchingComputation.h"

enum class ShotSetKind { kRowOf8, kSphere3Rows, kGains6 };

struct ShotSetOptions {
    // Size of every shot; the field of view is the set's own, so the focal length follows.
    int width = 320;
    int height = 240;
    uint32_t seed = 1;
    int jpegQuality = 85;
    // Standard deviation of the Gaussian noise added to every channel before compression, levels.
    double noise = 2.0;
    // Largest rig error: each of yaw, pitch and roll of a shot is off by up to this many degrees.
    double rigError = 1.0;
};

struct GeneratedShot {
    int32_t id = 0;  // 1, 2, ... in the order of the rig
    // World-to-camera rotations: the truth, and the rig's nominal one, which turns the camera by
    // `yaw` about the vertical and then by `pitch` (degrees; with image y pointing down in the
    // world, a positive yaw turns the view to the left and a positive pitch down).
    CqdMatrix33 rotation;
    CqdMatrix33 nominal;
    double yaw = 0, pitch = 0;
    // Exposure factor applied to linear light.
    double gain = 1.0;
    std::string path;                 // the JPEG file
    std::unique_ptr<CqdImage> image;  // the file decoded (RGB8)
};

struct GeneratedShotSet {
    std::string name;  // "row8", "sphere3", "gains6"
    int width = 0;
    int height = 0;
    // The truth every shot shares: focal length in pixels and the distortion coefficient k
    // (ideal = distorted · (1 + k·r²) in focal-length units).
    double focal = 0;
    double distortion = 0;
    std::vector<GeneratedShot> shots;

    const GeneratedShot* Find(int32_t id) const;
    // The true camera record of a shot (principal point at the image centre).
    CqdCameraParameters TrueCamera(const GeneratedShot& shot) const;
    // The camera a user's project starts the shot with: the rig's nominal rotation, focal length
    // truth × (1 + focalOffset), no distortion, the principal point at the centre.
    CqdCameraParameters StartCamera(const GeneratedShot& shot, double focalOffset) const;
};

// Writes the set's JPEG files into `folder` (which must exist) as "<name>_<id>.jpg" and decodes
// them back. False, with the reason, when the photograph or a file cannot be read or written.
bool GenerateShotSet(ShotSetKind kind, const ShotSetOptions& options, const std::string& folder, GeneratedShotSet& set,
                     std::string* error = nullptr);
const char* ShotSetName(ShotSetKind kind);

// The rig as a template (".qdt") a user would apply to a new series of the set's shots: every
// shot at its start camera (StartCamera) and without an image, all in one selected stitch, nothing
// stitched; the stitch's viewing camera looks along the first shot with twice its focal length.
// False, with the reason, when the file cannot be written.
bool WriteShotSetTemplate(const GeneratedShotSet& set, double focalOffset, const std::string& path,
                          std::string* error = nullptr);

// The truth as a text file, "truth.txt" in `folder`, for programs that stitch the set's files
// later: "focal F", "distortion K", "size W H", "start_focal F0" (the focal length the template
// starts from), then one line per shot "shot ID FILE YAW PITCH r00 r01 ... r22" (the true
// world-to-camera rotation, FILE in the same folder).
bool WriteShotSetTruth(const GeneratedShotSet& set, double startFocal, const std::string& folder);
// Reads it back into a set whose shots have their paths in `folder` but no images; false when
// the file is missing or names no shot.
bool ReadShotSetTruth(const std::string& folder, GeneratedShotSet& set, double* startFocal = nullptr);

// The level count the application gives a shot of this size (1 below 350 pixels on the longer
// side, one more at each doubling from 350).
int32_t ShotLevelCount(int width, int height);

// A mosaic of the set's shots as a user's project would start: every camera at its nominal
// rotation, with focal length truth × (1 + focalOffset), no distortion, the principal point at the
// centre; stitch index 0, mask mode 0, coefficient 1, no table. The mosaic's cameras are owned
// here.
struct ShotSetMosaic {
    ShotSetMosaic(const GeneratedShotSet& set, double focalOffset);
    std::vector<std::unique_ptr<CqdCamera>> cameras;
    CqdMosaic mosaic;
};

// Every shot's coarse and fine feature points, renumbered as the marker database numbers them
// when the mosaic kernel prepares the shots: one id sequence for the whole set, so that an id
// names one point of one shot until matches add the same id under other shots. False when a
// shot's features cannot be computed.
bool PrepareShotSetPoints(CmvStitchingComputationBasic& computation, const GeneratedShotSet& set, ShotPointMap& coarse,
                          ShotPointMap& fine);

// Errors of a solution against the truth, once the one rotation that best carries the solved
// rotations onto the true ones (a panorama may be turned as a whole) is removed.
struct ShotSetErrors {
    int shots = 0;  // shots compared
    double medianRotationDegrees = 0;
    double worstRotationDegrees = 0;
    double focalRelative = 0;  // |f − truth| / truth
    double distortionAbsolute = 0;
    // The panorama's turn as a whole: solved ≈ truth · turn, so truth · turn is a shot's true
    // rotation in the solution's frame.
    CqdMatrix33 turn;
};
// `rotations`: shot id to its solved world-to-camera rotation; shots missing there are left out.
ShotSetErrors CompareWithTruth(const GeneratedShotSet& set, const std::map<int32_t, CqdMatrix33>& rotations,
                               double focal, double distortion);
// The solved first-frame rotations of a mosaic's cameras.
std::map<int32_t, CqdMatrix33> MosaicRotations(CqdMosaic& mosaic);

// The mean absolute luma difference between the shots where they overlap, through the true
// cameras: every `step`-th pixel of each shot that another shot sees is compared with that shot's
// pixel there, both corrected by their tables (shot id to table; missing or null: none) at full
// strength.
double MeanOverlapLumaDifference(const GeneratedShotSet& set,
                                 const std::map<int32_t, const CqdEqualizationFunction*>& tables, int step = 2);
