// The VR movie builders that cut and compress the panorama's images themselves, from image files
// (drawn tile by tile through a graphics importer) or from pictures in memory (compressed straight
// from the tile's rectangle), instead of copying the tracks of tile movies.
#include <memory>

#include "output/QtvrMovieWriter.h"
#include "output/QtvrMovieWriterSteps.h"

using namespace MvQt;

namespace {

// The builders here differ only in panorama type and image list: each calls one template, which
// checks the lists and gives QtvrSteps::BuildMovie a callback that adds the preview, image and
// hot-spot tracks in that order. For each track a new tile source opens the images one after
// another and answers a pixel map and rectangle per tile, which is compressed and stored as one
// media sample. A source works on its current image, so Open has to succeed before Tile is called.
// The tile sizes found while cutting go back through the layout, and the finished tracks through
// the picture tracks.
constexpr TimeScale kTrackTimeScale = 3600;
constexpr CodecType kPreviewCodecType = kJpegCodecType;
constexpr CodecQ kPreviewCodecQuality = kCodecLowQuality;
constexpr CodecType kHotSpotCodecType = FourCC("smc ");
constexpr CodecQ kHotSpotCodecQuality = kCodecLosslessQuality;
// The image and preview tracks pass depth 0 instead of a fixed one.
constexpr int16_t kHotSpotDepth = 8;

// The images of one list, one at a time, and the pixels of a tile of the current one.
class TileSource {
public:
    virtual ~TileSource() = default;
    // Makes image `index` the current one and answers its size.
    virtual OSErr Open(size_t index, int32_t* width, int32_t* height) = 0;
    // The picture and its rectangle that hold `tile` (in the current image's own pixels).
    virtual OSErr Tile(const Rect& tile, const PixMap** map, Rect* rect) = 0;
};

// Holds one importer, replaced by each Open, and one drawing world kept across images. The map
// that Tile gives belongs to that world, so the next Tile call draws over it or disposes of it: a
// tile must be compressed before the next is asked for.
class FileTiles final : public TileSource {
public:
    explicit FileTiles(const std::vector<FSSpec>& files) : m_files(files) {}
    ~FileTiles() override {
        // The importer goes before the world it was last set to draw into.
        CloseComponent(m_importer);
        DisposeGWorld(m_world);
    }

    OSErr Open(size_t index, int32_t* width, int32_t* height) override {
        CloseComponent(m_importer);
        // Cleared so that, when no importer is found for the new file, the destructor does not
        // close the old one a second time.
        m_importer = nullptr;
        OSErr error = GetGraphicsImporterForFile(m_files[index], &m_importer);
        // The natural bounds are kept because Tile shifts them to place the image; the size is
        // taken as a difference of edges.
        if (error == kNoErr) error = GraphicsImportGetNaturalBounds(m_importer, &m_bounds);
        *width = m_bounds.right - m_bounds.left;
        *height = m_bounds.bottom - m_bounds.top;
        // The sizes are written on failure too, so a caller must check the error before using
        // them.
        return error;
    }

    OSErr Tile(const Rect& tile, const PixMap** map, Rect* rect) override {
        const int32_t width = tile.right - tile.left;
        const int32_t height = tile.bottom - tile.top;
        // One picture of the tile's size, reused for every tile of every image.
        if (!m_world || m_worldWidth != width || m_worldHeight != height) {
            DisposeGWorld(m_world);
            // With the pointer cleared and the stored size updated only after success, a failed
            // NewGWorld leaves no dangling world, and a later call tries again.
            m_world = nullptr;
            Rect bounds;
            SetRect(&bounds, 0, 0, width, height);
            // The world is 32 bits deep whatever the depth of the file.
            const OSErr error = NewGWorld(&m_world, 32, bounds);
            if (error != kNoErr) return error;
            m_worldWidth = width;
            m_worldHeight = height;
        }
        // The whole image drawn so that the tile falls on the picture.
        Rect placed = m_bounds;
        // For a tile with left edge 255 in a 511-pixel image whose bounds start at 0, the image is
        // placed from -255 to 256, so its pixels 255 to 510 land on the 256-pixel world and the
        // rest falls outside.
        OffsetRect(&placed, -tile.left, -tile.top);
        OSErr error = GraphicsImportSetGWorld(m_importer, m_world);
        if (error == kNoErr) error = GraphicsImportSetBoundsRect(m_importer, placed);
        if (error == kNoErr) error = GraphicsImportDraw(m_importer);
        *map = GetGWorldPixMap(m_world);
        SetRect(rect, 0, 0, width, height);
        return error;
    }

private:
    const std::vector<FSSpec>& m_files;
    ComponentInstance m_importer = nullptr;
    Rect m_bounds;
    GWorldPtr m_world = nullptr;
    int32_t m_worldWidth = 0;
    int32_t m_worldHeight = 0;
};

// Copies no pixels: the map it answers is the caller's own picture, so the pictures must stay
// alive and unchanged until the build returns.
class PictureTiles final : public TileSource {
public:
    explicit PictureTiles(const std::vector<GWorldPtr>& pictures) : m_pictures(pictures) {}

    OSErr Open(size_t index, int32_t* width, int32_t* height) override {
        m_map = GetGWorldPixMap(m_pictures[index]);
        // Stops here because the size below and every later Tile call read through the map.
        if (!m_map) return kErrParam;
        *width = m_map->bounds.right - m_map->bounds.left;
        *height = m_map->bounds.bottom - m_map->bounds.top;
        return kNoErr;
    }

    OSErr Tile(const Rect& tile, const PixMap** map, Rect* rect) override {
        *map = m_map;
        *rect = tile;
        // Tiles count from 0 while the map's bounds may start elsewhere: with bounds.left 10, a
        // tile at 255 is read at 265.
        OffsetRect(rect, m_map->bounds.left, m_map->bounds.top);
        return kNoErr;
    }

private:
    // A reference, not a copy, so the list must outlive the source.
    const std::vector<GWorldPtr>& m_pictures;
    const PixMap* m_map = nullptr;
};

struct Compression {
    CodecType type;
    CodecQ quality;
    int16_t depth;
};

// The tile size of an image side cut into `count` tiles, overlapping by one pixel for a cube;
// 0 when the side does not cut into whole tiles.
int32_t TileSide(int32_t side, int32_t count, bool overlap) {
    // Also keeps a zero count away from the division below.
    if (side < 1 || count < 1) return 0;
    // Each of the count - 1 seams uses one pixel twice, so that many are added to the side. A side
    // of 511 in 2 tiles gives 512 / 2 = 256, while 512 gives 513, which leaves a remainder and
    // answers 0. The sum is 64-bit so that a large side cannot overflow.
    const int64_t covered = int64_t(side) + (overlap ? count - 1 : 0);
    return covered % count == 0 ? int32_t(covered / count) : 0;
}

// A disabled video track of the tiles of `images` images of the source, compressed in tile order.
OSErr AddCompressedTrack(Movie movie, TileSource& source, size_t images, int32_t columns, int32_t rows, bool overlap,
                         const Compression& codec, int32_t total, Track* track, int32_t* tileWidth,
                         int32_t* tileHeight) {
    *track = nullptr;
    // Keeps the tile count below above zero, as it is the divisor of the duration.
    if (columns < 1 || rows < 1) return kErrParam;
    const int64_t tiles = int64_t(images) * columns * rows;
    // Whole units only, with the remainder dropped: a cube of 2 x 2 tiles has 24, so a total of
    // 7200 gives 300 each, and a total of 100 gives 4 each, 96 in all.
    const TimeValue duration = TimeValue(total / tiles);
    // A total smaller than the number of tiles would give samples of no length.
    if (duration < 1) return kErrParam;

    int32_t width = 0;
    int32_t height = 0;
    // The first image is opened before the track is made, because the track takes the size of one
    // tile.
    OSErr error = source.Open(0, &width, &height);
    if (error != kNoErr) return error;
    *tileWidth = TileSide(width, columns, overlap);
    *tileHeight = TileSide(height, rows, overlap);
    if (*tileWidth == 0 || *tileHeight == 0) return kErrParam;
    // Adjacent cube tiles share their edge pixels.
    const int32_t stepX = overlap ? *tileWidth - 1 : *tileWidth;
    // With tiles of 256 the step is 255, so the second of two ends at 255 + 256 = 511, exactly the
    // side that TileSide accepted.
    const int32_t stepY = overlap ? *tileHeight - 1 : *tileHeight;

    Track made = NewMovieTrack(movie, FixedFromInt(*tileWidth), FixedFromInt(*tileHeight), 0);
    Media media = made ? NewTrackMedia(made, kVideoMediaType, kTrackTimeScale, nullptr, 0) : nullptr;
    // The caller's track stays null unless both the track and its media were made.
    if (!media) return GetMoviesError();
    *track = made;

    // Starts empty; compression fills it in, and the same handle then describes each sample.
    Handle description = NewHandle(0);
    Handle buffer = nullptr;
    int64_t capacity = 0;
    error = description ? BeginMediaEdits(media) : kErrMemFull;
    // Every loop tests the error, so the first failure ends all three and still reaches the
    // disposal of the handles.
    for (size_t image = 0; image < images && error == kNoErr; ++image) {
        int32_t w = width;
        int32_t h = height;
        // Image 0 is already open from the size check.
        if (image > 0) error = source.Open(image, &w, &h);
        // Tile size, steps and the buffer all come from the first image, so a different size
        // cannot be cut with them.
        if (error == kNoErr && (w != width || h != height)) error = kErrParam;
        for (int32_t row = 0; row < rows && error == kNoErr; ++row) {
            for (int32_t column = 0; column < columns && error == kNoErr; ++column) {
                Rect tile;
                SetRect(&tile, column * stepX, row * stepY, column * stepX + *tileWidth, row * stepY + *tileHeight);
                const PixMap* map = nullptr;
                Rect rect;
                error = source.Tile(tile, &map, &rect);
                if (error == kNoErr && !buffer) {
                    // Asked once, for the first tile: later tiles have the same size, depth,
                    // quality and codec, so the same worst-case capacity holds for them.
                    error =
                        GetMaxCompressionSize(map, rect, codec.depth, codec.quality, codec.type, nullptr, &capacity);
                    if (error == kNoErr) buffer = NewHandle(capacity);
                    if (error == kNoErr && !buffer) error = kErrMemFull;
                }
                if (error == kNoErr)
                    error = FCompressImage(map, rect, codec.depth, codec.quality, codec.type, nullptr, description,
                                           HandleData(buffer), capacity);
                ImageDescription fields;
                // The compressed size is read back for each tile, as it varies with the content;
                // only that much of the buffer goes into the sample.
                if (error == kNoErr) error = GetImageDescription(description, &fields);
                if (error == kNoErr)
                    error = AddMediaSample(media, buffer, 0, fields.dataSize, duration, description, 1, 0, nullptr);
            }
        }
    }
    // Disposed before the error is looked at, so that failed runs release them too.
    DisposeHandle(buffer);
    DisposeHandle(description);
    if (error == kNoErr) error = EndMediaEdits(media);
    // Places the whole media at the start of the track at normal rate; its length is known only
    // once all samples are in.
    if (error == kNoErr) error = InsertMediaIntoTrack(made, 0, 0, GetMediaDuration(media), kFixed1);
    if (error == kNoErr) SetTrackEnabled(made, false);
    return error;
}

// Only the first entry decides whether a list counts as given; its length is checked separately by
// the template.
bool Usable(const std::vector<FSSpec>& files) { return !files.empty() && !files.front().Name().empty(); }
bool Usable(const std::vector<GWorldPtr>& pictures) { return !pictures.empty() && pictures.front(); }

// Builds a movie of `type` from lists of image files or of pictures.
template <typename List, typename Source>
OSErr BuildFromImages(const QtvrBuildParameters& parameters, int32_t type, const List& images,
                      const List& hotSpotImages, const List& previewImages, const FSSpec& finalMovie) {
    const bool cube = type == kQtvrCube;
    const size_t count = cube ? 6 : 1;
    // The main images are required, whereas a preview or hot-spot list that is not usable just
    // leaves its track out.
    if (!Usable(images) || images.size() < count) return kErrParam;
    const bool preview = Usable(previewImages);
    const bool hotSpots = Usable(hotSpotImages);
    // A list that was given but is too short is an error, not skipped. Entries beyond the count
    // are ignored.
    if ((preview && previewImages.size() < count) || (hotSpots && hotSpotImages.size() < count)) return kErrParam;

    const int32_t columns = parameters.tileColumns;
    const int32_t rows = parameters.tileRows;
    // Taken as given, without the default that the view limits apply, so a duration of 0 fails
    // when the tiles are timed.
    const int32_t total = parameters.duration;
    auto makeTracks = [&](Movie movie, QtvrSteps::PanoramaLayout& layout, QtvrSteps::PictureTracks& tracks) {
        OSErr error = kNoErr;
        if (preview) {
            // Each source lives in its own block, so its importer and drawing world are gone
            // before the next track starts.
            Source source(previewImages);
            // Columns and rows are those of the main image, so a preview has as many tiles at its
            // own size: a cube face of 127 in 2 columns gives tiles of 64.
            error = AddCompressedTrack(movie, source, count, columns, rows, cube,
                                       {kPreviewCodecType, kPreviewCodecQuality, 0}, total, &tracks.preview,
                                       &layout.previewTileWidth, &layout.previewTileHeight);
        }
        if (error == kNoErr) {
            Source source(images);
            error = AddCompressedTrack(movie, source, count, columns, rows, cube,
                                       {parameters.imageCodecType, parameters.imageCodecQuality, 0}, total,
                                       &tracks.image, &layout.imageTileWidth, &layout.imageTileHeight);
        }
        // Comes last, so a failure here comes after the preview and image tracks have been
        // compressed; the error goes back to BuildMovie.
        if (error == kNoErr && hotSpots) {
            Source source(hotSpotImages);
            error = AddCompressedTrack(movie, source, count, columns, rows, cube,
                                       {kHotSpotCodecType, kHotSpotCodecQuality, kHotSpotDepth}, total, &tracks.hotSpot,
                                       &layout.hotSpotTileWidth, &layout.hotSpotTileHeight);
        }
        return error;
    };
    return QtvrSteps::BuildMovie(parameters, type, makeTracks, false, finalMovie);
}

}  // namespace

OSErr BuildVerticalCylinderMovieFromFiles(const QtvrBuildParameters& parameters, const std::vector<FSSpec>& images,
                                          const std::vector<FSSpec>& hotSpotImages,
                                          const std::vector<FSSpec>& previewImages, const FSSpec& finalMovie) {
    // The source type appears in no argument, so it cannot be deduced and is spelled out, and the
    // list type before it.
    return BuildFromImages<std::vector<FSSpec>, FileTiles>(parameters, kQtvrVerticalCylinder, images, hotSpotImages,
                                                           previewImages, finalMovie);
}

OSErr BuildHorizontalCylinderMovieFromFiles(const QtvrBuildParameters& parameters, const std::vector<FSSpec>& images,
                                            const std::vector<FSSpec>& hotSpotImages,
                                            const std::vector<FSSpec>& previewImages, const FSSpec& finalMovie) {
    return BuildFromImages<std::vector<FSSpec>, FileTiles>(parameters, kQtvrHorizontalCylinder, images, hotSpotImages,
                                                           previewImages, finalMovie);
}

OSErr BuildCubicMovieFromFiles(const QtvrBuildParameters& parameters, const std::vector<FSSpec>& images,
                               const std::vector<FSSpec>& hotSpotImages, const std::vector<FSSpec>& previewImages,
                               const FSSpec& finalMovie) {
    // The cube type makes the template ask for six files and cut them with the one-pixel overlap.
    return BuildFromImages<std::vector<FSSpec>, FileTiles>(parameters, kQtvrCube, images, hotSpotImages, previewImages,
                                                           finalMovie);
}

OSErr BuildVerticalCylinderMovieFromPictures(const QtvrBuildParameters& parameters,
                                             const std::vector<GWorldPtr>& pictures,
                                             const std::vector<GWorldPtr>& hotSpotPictures,
                                             const std::vector<GWorldPtr>& previewPictures, const FSSpec& finalMovie) {
    // A cylinder takes the first picture only and cuts it without overlap, so its sides must be
    // exact multiples of the columns and rows.
    return BuildFromImages<std::vector<GWorldPtr>, PictureTiles>(parameters, kQtvrVerticalCylinder, pictures,
                                                                 hotSpotPictures, previewPictures, finalMovie);
}

OSErr BuildHorizontalCylinderMovieFromPictures(const QtvrBuildParameters& parameters,
                                               const std::vector<GWorldPtr>& pictures,
                                               const std::vector<GWorldPtr>& hotSpotPictures,
                                               const std::vector<GWorldPtr>& previewPictures,
                                               const FSSpec& finalMovie) {
    return BuildFromImages<std::vector<GWorldPtr>, PictureTiles>(parameters, kQtvrHorizontalCylinder, pictures,
                                                                 hotSpotPictures, previewPictures, finalMovie);
}

OSErr BuildCubicMovieFromPictures(const QtvrBuildParameters& parameters, const std::vector<GWorldPtr>& pictures,
                                  const std::vector<GWorldPtr>& hotSpotPictures,
                                  const std::vector<GWorldPtr>& previewPictures, const FSSpec& finalMovie) {
    // All six pictures must have the same size, though the origins of their bounds may differ.
    return BuildFromImages<std::vector<GWorldPtr>, PictureTiles>(parameters, kQtvrCube, pictures, hotSpotPictures,
                                                                 previewPictures, finalMovie);
}
