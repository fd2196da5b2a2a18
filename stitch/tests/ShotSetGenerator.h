// Test shots with a known truth: views of the test photograph (stitch/tests/data), laid around the
// viewing sphere as the six faces of a cube, taken through our own camera model with known
// rotations, one focal length and one radial distortion coefficient, each with an exposure gain,
// noise and JPEG compression. The same kind, options and seed give the same files, byte for byte.
// With ShotSetOptions::scene kPlace the shots are views of the generator's own landscape instead
// (the sample shots of samples/ are); the handheld sets have no such views.
//
// Three small sets (320 x 240 unless the options say otherwise):
//   kRowOf8      8 shots around the horizon, 45 degrees apart;
//   kSphere3Rows a full sphere in 3 rows (8 around the horizon, 6 above and 6 below), whose
//                upper and lower rows reach past the poles;
//   kGains6      6 shots around the horizon with exposure gains from 0.6 to 1.6.
// The true rotations are the rig's nominal ones (what a template gives as the start) turned by a
// small seeded error, so that a stitch has to find them.
//
// Six sets at the sizes photographers shoot, made with RealisticShotSetOptions (their own size,
// JPEG quality 92, noise 1.5):
//   kRow6         1024 x 768, f 1100: an open row of 6, 32 degrees apart (36 % overlap);
//   kRing12       1024 x 768, f 1100: 12 around the horizon;
//   kRows3x8      1024 x 768, f 760 and a stronger barrel: three rows of 8 (35 degrees up, level,
//                 35 degrees down);
//   kExposureRow6 the row of 6 with exposure gains from 0.45 to 1.9, the brightest one clipped;
//   kRing8Large   4000 x 3000, f 2600: 8 around the horizon;
//   kRows4x12     2000 x 1500, f 1880: four rows of 12 (45 and 15 degrees up and down), 48
//                 shots, for the benchmarks of a large project.
// Their truth is the rig turned by a small seeded error, and their start (the rig's template) is
// every true rotation turned by a given angle about a random axis (TurnShotSetStart), the way a
// photographer's rig and the focal length of a camera's own record are off. Their shots magnify
// the photograph 2 to 6 times, so its texture is carried below its own resolution by a fine
// grain fixed on the sphere, as strong as the photograph's local contrast: smooth sky stays
// smooth, shore and boats stay textured at every pixel size.
//
// Two handheld sets, made with RealisticShotSetOptions too, are shots as a photographer takes them
// without a tripod: the camera stands where the hand holds it, 2 to 10 cm (seeded) from where it
// stood for the shot before, and turns up to 2.5 degrees off the rig in each of yaw, pitch and
// roll. Before the far panorama (at infinity: it has no parallax) stand near things, 1.2 to 5.5 m
// away: a paved ground out to 8 m, trees, bollards and boxes, and people who walk 0.3 to 0.9 m
// between shots, each with a texture of its own. Every shot has its own exposure (up to half a
// stop either way) and a lens that darkens its corners to 0.6 of its centre:
//   kHandheldRow7        1024 x 768, f 720 (a compact camera's wide end): an open row of 7, 44
//                        degrees apart (38 % overlap);
//   kHandheldRing8Large  4000 x 3000, f 2600: 8 around the horizon, 45 degrees apart.
// Only the far scene can agree through a rotation: MeasureAccuracy measures there alone
// (GeneratedShotSet::SeesFarScene).
//
// Other folders' tests (and the benchmarks) add ShotSetGenerator_support.cpp and
// ShotSetPlace_support.cpp to their program (the library mv_shotset_generator holds the two); they
// need neither Google Test nor anything above the stitching engine.
//
//     GeneratedShotSet set;
//     if (!GenerateShotSet(ShotSetKind::kRowOf8, ShotSetOptions{}, folder, set, &why)) ...
//     ShotSetMosaic start(set, 0.03);  // cameras as a user's project would start them
//     ... stitch ...
//     ShotSetAccuracy a = MeasureAccuracy(set, MosaicSolution(start.mosaic));
#pragma once

#include <cstdint>
#include <functional>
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

// What the shots are views of: the test photograph's crops on a cube (the sets the stitching tests
// measure), or the generator's own landscape (ShotSetPlace.h), one continuous scene around the
// viewer, for sets whose panorama is to be looked at.
enum class ShotSetScene { kPhotograph, kPlace };

enum class ShotSetKind {
    kRowOf8,
    kSphere3Rows,
    kGains6,
    kRow6,
    kRing12,
    kRows3x8,
    kExposureRow6,
    kRing8Large,
    kRows4x12,
    kHandheldRow7,
    kHandheldRing8Large
};
// The sets at the sizes photographers shoot whose stitching the tests judge, in the order above.
inline constexpr ShotSetKind kRealisticShotSets[] = {ShotSetKind::kRow6, ShotSetKind::kRing12, ShotSetKind::kRows3x8,
                                                     ShotSetKind::kExposureRow6, ShotSetKind::kRing8Large};
// The handheld sets, in the order above.
inline constexpr ShotSetKind kHandheldShotSets[] = {ShotSetKind::kHandheldRow7, ShotSetKind::kHandheldRing8Large};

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
    // Above 0: every shot starts (GeneratedShot::start) from its true rotation turned by this many
    // degrees about a random axis (TurnShotSetStart with the same seed); else from the rig's
    // nominal rotation.
    double templateTurn = 0;
    // Threads drawing the realistic sets' pictures, row by row (0: as many as there are cores, at
    // most 4). Every row is drawn alike whatever thread draws it.
    int threads = 0;
    ShotSetScene scene = ShotSetScene::kPhotograph;

    bool operator==(const ShotSetOptions&) const = default;
};

// Whether the kind is a set at the sizes photographers shoot (kRealisticShotSets, kRows4x12 and the
// handheld sets).
bool IsRealisticShotSet(ShotSetKind kind);

// The options of a set at the sizes photographers shoot (a handheld one too): the kind's own size,
// JPEG quality 92, noise 1.5, the kind's own rig error, the start turned by `templateTurn` degrees.
ShotSetOptions RealisticShotSetOptions(ShotSetKind kind, uint32_t seed, double templateTurn = 2.0);

struct GeneratedShot {
    int32_t id = 0;  // 1, 2, ... in the order of the rig
    // World-to-camera rotations: the truth, and the rig's nominal one, which turns the camera by
    // `yaw` about the vertical and then by `pitch` (degrees; with image y pointing down in the
    // world, a positive yaw turns the view to the left and a positive pitch down).
    CqdMatrix33 rotation;
    CqdMatrix33 nominal;
    double yaw = 0, pitch = 0;
    // The rotation the rig's template starts the shot from: the nominal one, or the truth turned
    // (TurnShotSetStart).
    CqdMatrix33 start;
    // Exposure factor applied to linear light.
    double gain = 1.0;
    // Where the camera stood, in metres (world y points down); the origin but in the handheld sets.
    CqdVect3<double> centre;
    std::string path;                 // the JPEG file
    std::unique_ptr<CqdImage> image;  // the file decoded (RGB8)
};

// The near things of a handheld set and where the camera stood for each shot.
class HandheldScene;

struct GeneratedShotSet {
    std::string name;  // ShotSetName of its kind
    int width = 0;
    int height = 0;
    // The truth every shot shares: focal length in pixels and the distortion coefficient k
    // (ideal = distorted · (1 + k·r²) in focal-length units).
    double focal = 0;
    double distortion = 0;
    std::vector<GeneratedShot> shots;
    // The near things of a handheld set; null for a set taken from one point.
    std::shared_ptr<const HandheldScene> scene;

    const GeneratedShot* Find(int32_t id) const;
    // Whether the ray of the shot's pixel (through its true camera, from where it stood) meets the
    // far panorama rather than a near thing or the ground. Always so in a set without near things.
    bool SeesFarScene(const GeneratedShot& shot, const CqdVect2<double>& pixel) const;
    // The true camera record of a shot (principal point at the image centre).
    CqdCameraParameters TrueCamera(const GeneratedShot& shot) const;
    // The camera a user's project starts the shot with: the start rotation, focal length truth ×
    // (1 + focalOffset), no distortion, the principal point at the centre.
    CqdCameraParameters StartCamera(const GeneratedShot& shot, double focalOffset) const;
};

// Writes the set's JPEG files into `folder` (which must exist) as "<name>_<id>.jpg" and decodes
// them back. False, with the reason, when the photograph or a file cannot be read or written.
bool GenerateShotSet(ShotSetKind kind, const ShotSetOptions& options, const std::string& folder, GeneratedShotSet& set,
                     std::string* error = nullptr);
// The same set as GenerateShotSet gives, its pictures drawn once per process: the first call for a
// kind and options generates it into a scratch folder of the process's own (removed at exit), and
// every call copies those files into `folder` and their decoded images into `set`, so that each
// caller owns its files and images as if it had generated them. For the small sets that many tests
// of one program start from; a realistic set would stay in memory until the program ends.
bool GenerateShotSetOnce(ShotSetKind kind, const ShotSetOptions& options, const std::string& folder,
                         GeneratedShotSet& set, std::string* error = nullptr);
const char* ShotSetName(ShotSetKind kind);
// The kind of a name; false for a name of no set.
bool ShotSetKindOfName(const std::string& name, ShotSetKind& kind);

// Gives every shot of the set a start rotation that is its truth turned by exactly `degrees`
// about an axis drawn from `seed` (a stream of its own: the pictures do not change). 0 gives the
// rig's nominal rotations back.
void TurnShotSetStart(GeneratedShotSet& set, double degrees, uint32_t seed);

// The rig as a template (".qdt") a user would apply to a new series of the set's shots: every
// shot at its start camera (StartCamera) and without an image, all in one selected stitch, nothing
// stitched; the stitch's viewing camera looks along the first shot with twice its focal length.
// False, with the reason, when the file cannot be written.
bool WriteShotSetTemplate(const GeneratedShotSet& set, double focalOffset, const std::string& path,
                          std::string* error = nullptr);

// The truth as a text file, "truth.txt" in `folder`, for programs that stitch the set's files
// later: "focal F", "distortion K", "size W H", "start_focal F0" (the focal length the template
// starts from), then one line per shot "shot ID FILE YAW PITCH r00 r01 ... r22 s00 ... s22" (the
// true world-to-camera rotation and the start's, FILE in the same folder). A file without the
// start's nine numbers starts from the rig's nominal rotations. A handheld set adds "scene NAME
// SEED": the scene is made again from its kind and seed, as the generator made it.
bool WriteShotSetTruth(const GeneratedShotSet& set, double startFocal, const std::string& folder);
// Reads it back into a set whose shots have their paths in `folder` but no images; false when
// the file is missing or names no shot.
bool ReadShotSetTruth(const std::string& folder, GeneratedShotSet& set, double* startFocal = nullptr);

// The level count the application gives a shot of this size (1 below 350 pixels on the longer
// side, one more at each doubling from 350).
int32_t ShotLevelCount(int width, int height);

// A mosaic of the set's shots as a user's project would start: every camera at its start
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

// A solution of a set by any solver: the world-to-camera rotation of every shot it placed, and
// the mappings of a placed shot's pixels to world directions and back through the solver's own
// lens model; its focal length and distortion in the generator's model (see
// GeneratedShotSet::distortion).
struct ShotSetSolution {
    std::map<int32_t, CqdMatrix33> rotations;
    std::function<CqdVect3<double>(int32_t shot, const CqdVect2<double>& pixel)> pixelToRay;
    // False when the shot cannot see the direction.
    std::function<bool(int32_t shot, const CqdVect3<double>& ray, CqdVect2<double>& pixel)> rayToPixel;
    double focal = 0;
    double distortion = 0;
};
// Our solution: the first-frame cameras of the mosaic's shots, of the placed ones only (a stitch
// index other than 0) when `placedOnly`. The focal length and distortion are the first shot's.
// The solution refers to the mosaic's cameras, which must outlive it.
ShotSetSolution MosaicSolution(CqdMosaic& mosaic, bool placedOnly = true);

// The pairs of shots (first id lower) whose true views overlap: at least `fraction` of a grid over
// the first shot lies inside the second.
std::vector<std::pair<int32_t, int32_t>> NeighbourPairs(const GeneratedShotSet& set, double fraction = 0.1);

// How far a solution is from the truth, over the neighbour pairs whose shots it both placed.
struct ShotSetAccuracy {
    int placed = 0;  // shots of the set the solution placed
    int pairs = 0;   // neighbour pairs compared
    // The angle between a pair's solved and true relative rotation: mean and largest, degrees.
    double rotationMeanDegrees = 0;
    double rotationMaxDegrees = 0;
    // A pair's transfer error: the mean distance, over a grid of points of each shot that the
    // other one truly sees, between where the solution takes the point into the other shot and
    // where it belongs. The mean over the pairs, and the worst pair's with its shots. In a
    // handheld set only points where both shots see the far scene count: a near thing has no
    // place in the other shot that a rotation could give.
    double transferMeanPixels = 0;
    double transferWorstPixels = 0;
    int32_t worstPairA = 0;
    int32_t worstPairB = 0;
    double focalRelative = 0;    // (f − truth) / truth
    double distortionError = 0;  // k − truth
};
ShotSetAccuracy MeasureAccuracy(const GeneratedShotSet& set, const ShotSetSolution& solution);

// The mean absolute luma difference between the shots where they overlap, through the true
// cameras: every `step`-th pixel of each shot that another shot sees is compared with that shot's
// pixel there, both corrected by their tables (shot id to table; missing or null: none) at full
// strength.
double MeanOverlapLumaDifference(const GeneratedShotSet& set,
                                 const std::map<int32_t, const CqdEqualizationFunction*>& tables, int step = 2);
