// The steps that the VR movie builders share (QtvrMovieWriter.cpp, QtvrMovieWriterImages.cpp):
// the build of a movie around the tracks a builder makes, and the copy of a tile movie's track.
// Not for use outside the writer.
#pragma once

#include <cstdint>
#include <functional>

#include "output/QtvrMovieWriter.h"

namespace QtvrSteps {

// Where the panorama's pictures are: the panorama type, the tile size and track reference index
// of the image, hot-spot and preview tracks (all 0 until known).
struct PanoramaLayout {
    int32_t type = 0;
    int32_t imageTileWidth = 0;
    int32_t imageTileHeight = 0;
    int32_t imageRefIndex = 0;
    int32_t hotSpotTileWidth = 0;
    int32_t hotSpotTileHeight = 0;
    int32_t hotSpotRefIndex = 0;
    int32_t previewTileWidth = 0;
    int32_t previewTileHeight = 0;
    int32_t previewRefIndex = 0;
};

// Adds the picture tracks to the movie, in the order preview, image, hot spot, and records their
// tile sizes: the image track must be made, the others may stay null.
struct PictureTracks {
    MvQt::Track image = nullptr;
    MvQt::Track hotSpot = nullptr;
    MvQt::Track preview = nullptr;
};
using TrackMaker = std::function<MvQt::OSErr(MvQt::Movie movie, PanoramaLayout& layout, PictureTracks& tracks)>;

// Builds the whole VR movie of `type` in a temporary movie file beside the final one, with the
// picture tracks from `makeTracks`, and writes it into the final file; `annotate` adds the
// parameters' annotations.
MvQt::OSErr BuildMovie(const QtvrBuildParameters& parameters, int32_t type, const TrackMaker& makeTracks, bool annotate,
                       const MvQt::FSSpec& finalMovie);

// Copies the first video track of the movie file `from` into `movie` as a new disabled track whose
// media, of the source's type and time scale 3600, gives each sample an even share of `total`
// time units; answers the track and its size in pixels.
MvQt::OSErr CopyVideoTrack(MvQt::Movie movie, const MvQt::FSSpec& from, int32_t total, MvQt::Track* track,
                           int32_t* width, int32_t* height);

}  // namespace QtvrSteps
