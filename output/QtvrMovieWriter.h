// The QuickTime VR movie writer: builds the final single-node panorama movie (version 2 VR atoms)
// of a horizontal cylinder, a vertical cylinder or a cube from the tile movie (and optionally the
// preview and hot-spot movies) that the panorama movie maker wrote. The movie holds a VR track
// whose one sample describes the node, a panorama track whose one sample gives the view limits and
// the image layout, and the disabled image, preview and hot-spot tracks with the tiles.
//
// A build is one call that answers a 16-bit movie-layer error (0 on success). The movie is put
// together in a temporary ".MV~" file of its own beside the final one and written self-contained
// into the final file through a temporary and a rename, so the final file appears only complete;
// a failed build leaves no temporary and leaves a file that was at the final path untouched.
// Files that exist are never replaced by a temporary: a taken temporary name makes way for a
// numbered one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/MvQuickTime.h"

// A hot spot of the node: its id, its name and, when not empty, the web link it leads to.
struct QtvrHotSpot {
    int32_t id = 0;
    std::string name;
    std::string webLink;
};

// What every builder reads; the movie maker fills it. Angles in degrees.
struct QtvrBuildParameters {
    static constexpr int kAnnotationCount = 8;
    static constexpr int kAnnotationSize = 251;
    // The order of the annotation slots, and of the user-data texts they become.
    enum Annotation { kArtist, kAuthor, kCopyright, kCreationDate, kDescription, kFullName, kSoftware, kWebLink };

    // Tiles across one face (cube) or the panorama (cylinder), and down.
    int32_t tileColumns = 0;
    int32_t tileRows = 0;
    // The compressor of the builders that compress image files or pictures themselves.
    MvQt::CodecType imageCodecType = 0;
    MvQt::CodecQ imageCodecQuality = 0;
    // Kept for callers of the writer; a node and a world are always written without a name.
    const char* worldName = nullptr;
    const char* nodeName = nullptr;
    // Codec qualities of the viewer's motion and static imaging.
    int32_t motionRenderQuality = 0;
    int32_t staticRenderQuality = 0;
    // Duration of the VR and panorama samples, and the total of each copied track's samples.
    int32_t duration = 0;
    // 1: the pan range covers the whole width without a seam pixel.
    int32_t fullWrap = 0;
    float minPan = 0;
    float maxPan = 0;
    // Both equal: derived from the image.
    float minTilt = 0;
    float maxTilt = 0;
    // 0 or less: derived.
    float minFieldOfView = 0;
    float maxFieldOfView = 0;
    // Screen pixels per panorama pixel at the minimum and the default field of view.
    float minPixelZoom = 0;
    float defaultPixelZoom = 0;
    float defaultPan = 0;
    float defaultTilt = 0;
    // 0: derived.
    float defaultFieldOfView = 0;
    // Size of the VR and panorama tracks: the viewer's window.
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    // Null: none.
    const std::vector<QtvrHotSpot>* hotSpots = nullptr;
    // Zero-terminated UTF-8 texts, in Annotation order.
    std::array<std::array<char, kAnnotationSize>, kAnnotationCount> annotations{};
    // For a flattener component: bit 0 make a preview, bit 1 blur it; and the preview resolution.
    int16_t flattenerPreviewFlags = 0;
    int16_t flattenerPreviewResolution = 0;
};

// Panorama types, as the panorama sample's layout names them.
enum QtvrPanoramaType : int32_t {
    kQtvrVerticalCylinder = 2,
    kQtvrHorizontalCylinder = 3,
    kQtvrCube = 4,
};

// Tile movies: one video track whose samples are the tiles; for a cube face by face (front, right,
// back, left, top, bottom), each face by rows from the top and each row from the left; for a
// cylinder one row from the left. A preview or hot-spot movie has the same layout at its own size;
// an FSSpec with an empty path stands for none.
MvQt::OSErr BuildHorizontalCylinderMovie(const QtvrBuildParameters& parameters, const MvQt::FSSpec& tileMovie,
                                         const MvQt::FSSpec& hotSpotMovie, const MvQt::FSSpec& previewMovie,
                                         const MvQt::FSSpec& finalMovie);
MvQt::OSErr BuildVerticalCylinderMovie(const QtvrBuildParameters& parameters, const MvQt::FSSpec& tileMovie,
                                       const MvQt::FSSpec& hotSpotMovie, const MvQt::FSSpec& previewMovie,
                                       const MvQt::FSSpec& finalMovie);
MvQt::OSErr BuildCubicMovie(const QtvrBuildParameters& parameters, const MvQt::FSSpec& tileMovie,
                            const MvQt::FSSpec& hotSpotMovie, const MvQt::FSSpec& previewMovie,
                            const MvQt::FSSpec& finalMovie);
// The common builder; `type` is a QtvrPanoramaType.
MvQt::OSErr BuildPanoramaMovie(const QtvrBuildParameters& parameters, int32_t type, const MvQt::FSSpec& tileMovie,
                               const MvQt::FSSpec& hotSpotMovie, const MvQt::FSSpec& previewMovie,
                               const MvQt::FSSpec& finalMovie);

// Builders that compress the panorama themselves: one image per cube face (six, in face order) or
// one for a cylinder, with optional hot-spot and preview images of the same count. A cube's tiles
// overlap their neighbours by one pixel, so a face of side s cuts into n tiles of (s + n - 1) / n;
// a size that does not cut into whole tiles gives kErrParam. An image list is used only when its
// first entry names a file (a picture list: when its first entry is a picture). The image track
// takes the parameters' codec at its own depth, the preview JPEG at codec quality 256, the hot
// spots an 8-bit graphics codec at codec quality 1024 (none exists in the movie layer, so a
// hot-spot list makes these builders fail with kErrNoCodec). No annotations are written.
MvQt::OSErr BuildVerticalCylinderMovieFromFiles(const QtvrBuildParameters& parameters,
                                                const std::vector<MvQt::FSSpec>& images,
                                                const std::vector<MvQt::FSSpec>& hotSpotImages,
                                                const std::vector<MvQt::FSSpec>& previewImages,
                                                const MvQt::FSSpec& finalMovie);
MvQt::OSErr BuildHorizontalCylinderMovieFromFiles(const QtvrBuildParameters& parameters,
                                                  const std::vector<MvQt::FSSpec>& images,
                                                  const std::vector<MvQt::FSSpec>& hotSpotImages,
                                                  const std::vector<MvQt::FSSpec>& previewImages,
                                                  const MvQt::FSSpec& finalMovie);
MvQt::OSErr BuildCubicMovieFromFiles(const QtvrBuildParameters& parameters, const std::vector<MvQt::FSSpec>& images,
                                     const std::vector<MvQt::FSSpec>& hotSpotImages,
                                     const std::vector<MvQt::FSSpec>& previewImages, const MvQt::FSSpec& finalMovie);
MvQt::OSErr BuildVerticalCylinderMovieFromPictures(const QtvrBuildParameters& parameters,
                                                   const std::vector<MvQt::GWorldPtr>& pictures,
                                                   const std::vector<MvQt::GWorldPtr>& hotSpotPictures,
                                                   const std::vector<MvQt::GWorldPtr>& previewPictures,
                                                   const MvQt::FSSpec& finalMovie);
MvQt::OSErr BuildHorizontalCylinderMovieFromPictures(const QtvrBuildParameters& parameters,
                                                     const std::vector<MvQt::GWorldPtr>& pictures,
                                                     const std::vector<MvQt::GWorldPtr>& hotSpotPictures,
                                                     const std::vector<MvQt::GWorldPtr>& previewPictures,
                                                     const MvQt::FSSpec& finalMovie);
MvQt::OSErr BuildCubicMovieFromPictures(const QtvrBuildParameters& parameters,
                                        const std::vector<MvQt::GWorldPtr>& pictures,
                                        const std::vector<MvQt::GWorldPtr>& hotSpotPictures,
                                        const std::vector<MvQt::GWorldPtr>& previewPictures,
                                        const MvQt::FSSpec& finalMovie);

// A panorama movie of the first VR format: the tile movie's (and a hot-spot movie's) video track,
// then a 'STpn' track whose one sample is the 64-byte panorama header, described by a 152-byte
// 'pano' description.
MvQt::OSErr BuildVersion1PanoramaMovie(const QtvrBuildParameters& parameters, const MvQt::FSSpec& tileMovie,
                                       const MvQt::FSSpec& hotSpotMovie, const MvQt::FSSpec& finalMovie);

// --- pieces the builders share, open for their tests and for the movie maker ----------------

// The view limits as the panorama sample and its constraints give them: `parameters` with the
// derived tilt and field-of-view limits filled in, for a panorama of `type` whose image is
// `width` x `height` pixels (one face for a cube) shown in the parameters' window. Fields that
// need no derivation come back as given; the duration is at least 1 (7200 when below).
QtvrBuildParameters QtvrNormalizeViewLimits(const QtvrBuildParameters& parameters, int32_t type, int32_t width,
                                            int32_t height);

// Settings for a movie-export flattener: 'VRWe' holding 'Prev' (the make-preview bit) and, when
// that bit is set, 'PRes' (the resolution) and 'Blur' (the blur bit). The caller disposes of it.
MvQt::OSErr QtvrMakeFlattenerSettings(int16_t previewFlags, int16_t previewResolution, MvQt::QTAtomContainer* settings);

// Creates a new, empty movie file beside `path`: `stem` + `suffix` where the stem's last
// component is cut (at a character boundary) so the name stays within 255 bytes, or, when a file
// of that name exists, the first free name with "~1", "~2" ... after the stem. Never replaces a
// file. `created` gets the name used; `ref` and `movie` as CreateMovieFile gives them. The file is
// a listed temporary (platform/CqdTemporaries.h) until DeleteMovieFile removes it.
MvQt::OSErr QtvrCreateTemporaryMovieFile(const std::string& stem, const std::string& suffix, MvQt::FSSpec* created,
                                         MvQt::MovieFileRef* ref, MvQt::Movie* movie);
