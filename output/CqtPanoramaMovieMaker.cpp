/*
 * Cuts cube faces or a cylindrical panorama into tiles, compresses each tile into one sample of a
 * temporary movie, and has the movie writer build the final VR movie from those files. Begin and
 * MakeFromImage first settle the tile grid and write it back into m_settings, where AddImage,
 * Finish and FillBuildParameters read it again. A temporary movie passes through StartTileMovie,
 * CompressImage and CompleteTileMovie in that order, and must be complete before the build reads
 * its file. Errors go through Fail to Abort, which also removes the temporaries after a successful
 * build.
 */
#include "output/CqtPanoramaMovieMaker.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/CqdParallel.h"
#include "output/CmosOutputSettings.h"
#include "output/CqtPrefsKernel.h"

using namespace MvQt;

namespace {

// Units per second of the temporary movies' media. The sample durations that CompressImage takes
// from kTimeUnit are counted in these units, so 150 units last a quarter of a second.
constexpr TimeScale kTileTimeScale = 600;

// A tile the codec could not compress, which ends the compression of the others.
struct TileFailure {
    // The codec's own error, which CompressImage catches and returns as its result.
    OSErr error;
};
// QuickTime writes grey depths as 32 plus the bits per pixel, so 8-bit grey is 40.
constexpr int16_t kGreyDepth = 40;
constexpr int kCubeFaces = 6;
// Annotations are cut to this many characters, and their UTF-8 form to this many bytes, so that
// each fits its slot with the terminating zero.
constexpr int kAnnotationCharacters = QtvrBuildParameters::kAnnotationSize - 1;

// The annotation's first characters as UTF-8 in its slot, never cutting a character in two.
void CopyAnnotation(const CqdString& text, std::array<char, QtvrBuildParameters::kAnnotationSize>& slot) {
    int keep = std::min(text.GetLength(), kAnnotationCharacters);
    // A surrogate pair is one character: keep both halves or neither.
    if (keep > 0 && keep < text.GetLength() && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
    const std::string narrow = text.Left(keep).GetMultiByte();
    // When the text is too long, narrow[bytes] is the first byte left out. If it is a continuation
    // byte (10xxxxxx), the cut lies inside a character, so the loop steps back to that character's
    // lead byte and drops it whole. A two-byte character with only its first byte inside the limit
    // thus loses both bytes.
    size_t bytes = std::min(narrow.size(), size_t(kAnnotationCharacters));
    while (bytes > 0 && bytes < narrow.size() && (uint8_t(narrow[bytes]) & 0xC0) == 0x80) --bytes;
    std::memcpy(slot.data(), narrow.data(), bytes);
    // At most kAnnotationSize - 1 bytes were copied, so the terminating zero still falls inside
    // the slot.
    slot[bytes] = 0;
}

// The movie's compressors take 8 bits per channel. A 16-bit picture (a project of 16-bit shots
// renders one) is brought down by rounding each value to the nearest of the 256 levels, v / 257,
// so that white stays white and no level is darkened by truncation. Null for any other type, or
// when the memory cannot be had.
std::unique_ptr<CqdImage> EightBitCopy(const CqdImage& image) {
    // Null stands both for a wrong type and for lack of memory. The callers check for RGBA16
    // first, so they can report a null as kErrMemFull.
    if (image.GetType() != ImageTypeRGBA16) return nullptr;
    try {
        auto copy = std::make_unique<CqdImageRGBA8>(image.width, image.height);
        const size_t values = size_t(image.width) * 4;
        for (int32_t y = 0; y < image.height; ++y) {
            const auto* in = reinterpret_cast<const uint16_t*>(image.rows[y]);
            uint8_t* out = copy->rows[y];
            // Adding 128, half of 257 rounded down, makes the division round to nearest: 128 gives
            // 256 / 257 = 0, 129 gives 1, and 65535 gives 65663 / 257 = 255. The sum is taken in
            // 32 bits because 65535 + 128 would not fit in 16.
            for (size_t i = 0; i < values; ++i) out[i] = uint8_t((uint32_t(in[i]) + 128) / 257);
        }
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The number of tiles whose size comes closest to the wanted one: a side of 1000 with tiles of 256
// gives 3.9, so 4. A side under half a tile gives 0, which the callers raise to 1 through
// TileCount. A tile size below 1 counts as 1, which avoids dividing by zero.
int32_t RoundedQuotient(int32_t side, int32_t tileSize) {
    return int32_t(double(side) / double(std::max(tileSize, 1)) + 0.5);
}

}  // namespace

CqtPanoramaMovieMaker::CqtPanoramaMovieMaker() = default;

CqtPanoramaMovieMaker::~CqtPanoramaMovieMaker() {
    // A maker dropped half way (its caller gave up without Finish) leaves no files and no movies.
    Discard(m_tiles);
    Discard(m_preview);
    ExitMovies();
}

OSErr CqtPanoramaMovieMaker::Fail(OSErr error) {
    // kNoErr passes through without touching the movie, so a method can end with Fail(error)
    // whether or not it succeeded. Any other code closes and deletes the temporaries before it is
    // returned.
    if (error != kNoErr) Abort(error);
    return error;
}

int32_t CqtPanoramaMovieMaker::TileCount(int32_t wanted, int32_t side) {
    // With no more tiles than pixels, side / count never drops below 1 for a positive side. The
    // inner max keeps the clamp's upper bound from falling under its lower one when side is 0 or
    // negative.
    return std::clamp(wanted, 1, std::max(side, 1));
}

// --- files -----------------------------------------------------------------------------------

OSErr CqtPanoramaMovieMaker::SetFileName(const CqdString& name) {
    const std::string movie = CmosOutput::GetMovieFileName(name).GetMultiByte();
    // Removes the four characters of ".mov", which GetMovieFileName guarantees at the end.
    // "pano.mov" leaves "pano", and so the temporaries "pano.til" and "pano.pre".
    m_stem = movie.substr(0, movie.size() - 4);
    const std::string names[] = {movie, m_stem + ".til", m_stem + ".pre"};
    FSSpec* specs[] = {&m_movieFile, &m_tileFile, &m_previewFile};
    for (int i = 0; i < 3; ++i) {
        const OSErr error = NativePathNameToFSSpec(names[i], specs[i], 0);
        // A file that does not exist yet is the normal case for a new movie, so kErrFileNotFound
        // is not a failure here.
        if (error != kNoErr && error != kErrFileNotFound) return error;
    }
    return kNoErr;
}

OSErr CqtPanoramaMovieMaker::StartTileMovie(TileMovie& movie, FSSpec& spec, const char* suffix, int32_t tileWidth,
                                            int32_t tileHeight) {
    // A grid finer than the image ends here: a preview 10 pixels wide in 12 columns has tiles of
    // 10 / 12 = 0 pixels.
    if (tileWidth < 1 || tileHeight < 1) return kErrParam;
    // A file that has the wanted name is left alone: the movie takes a free name beside it.
    OSErr error = QtvrCreateTemporaryMovieFile(m_stem, suffix, &movie.created, &movie.file, &movie.movie);
    if (error != kNoErr) return error;
    // The file may have been created under another name than the stem and suffix give, so the
    // caller's spec must follow it; the final build opens the file through that spec.
    spec = movie.created;
    movie.track = NewMovieTrack(movie.movie, FixedFromInt(tileWidth), FixedFromInt(tileHeight), 0);
    movie.media = movie.track ? NewTrackMedia(movie.track, kVideoMediaType, kTileTimeScale, nullptr, 0) : nullptr;
    // On this and the other error returns the movie may be half open. Nothing is undone here: the
    // caller's Fail discards whatever `movie` already holds.
    if (!movie.media) return kErrParam;
    return BeginMediaEdits(movie.media);
}

OSErr CqtPanoramaMovieMaker::CompleteTileMovie(TileMovie& movie) {
    // The order matters: the edits begun in StartTileMovie must end before the media goes into the
    // track, and the track must hold the media before the movie resource is written, or the file
    // would describe an empty track.
    OSErr error = EndMediaEdits(movie.media);
    if (error == kNoErr) error = InsertMediaIntoTrack(movie.track, 0, 0, GetMediaDuration(movie.media), kFixed1);
    int16_t resId = kMovieInDataForkResID;
    if (error == kNoErr) error = AddMovieResource(movie.movie, movie.file, &resId, nullptr);
    if (error == kNoErr) {
        error = CloseMovieFile(movie.file);
        // Cleared so that Discard does not close the file a second time. `created` stays set,
        // because the file must last until the final movie is built and be deleted afterwards.
        movie.file = nullptr;
    }
    return error;
}

void CqtPanoramaMovieMaker::Discard(TileMovie& movie) {
    if (movie.file) CloseMovieFile(movie.file);
    DisposeMovie(movie.movie);
    // Only a path recorded when this maker created the file is deleted, never one merely derived
    // from the movie's name. The file is closed and the movie disposed of before the deletion.
    if (!movie.created.path.empty()) DeleteMovieFile(movie.created);
    movie = TileMovie();
}

void CqtPanoramaMovieMaker::Abort(OSErr code) {
    // The code may be kNoErr: Begin and MakeFromImage use that to clear an earlier movie and its
    // error, and a successful build uses it to remove the temporaries.
    m_abortCode = code;
    Discard(m_tiles);
    Discard(m_preview);
    // The final movie is written in one step by the writer, so it exists only when complete: a
    // file at its path is the user's earlier movie, which a failure must not take away.
}

// --- cube --------------------------------------------------------------------------------------

OSErr CqtPanoramaMovieMaker::Begin(const CqdString& name, int32_t faceSize, int32_t previewFaceSize) {
    EnterMovies();
    // Resets the error of an earlier movie too; otherwise AddImage and Finish would go on
    // answering it.
    Abort(kNoErr);
    m_faceSize = faceSize;
    if (faceSize < 1) return Fail(kErrParam);
    OSErr error = SetFileName(name);
    if (error != kNoErr) return Fail(error);

    CqtParametersQTVR& qtvr = m_settings.qtvr;
    // The results are stored back into the settings because AddImage, Finish and
    // FillBuildParameters must all use the same grid. The faces are square, so one rounded count
    // serves for columns and rows.
    if (qtvr.autoTiling) {
        qtvr.tileColumns = RoundedQuotient(faceSize, qtvr.autoTileSize);
        qtvr.tileRows = qtvr.tileColumns;
    }
    qtvr.tileColumns = TileCount(qtvr.tileColumns, faceSize);
    qtvr.tileRows = TileCount(qtvr.tileRows, faceSize);
    const int32_t columns = qtvr.tileColumns;
    const int32_t rows = qtvr.tileRows;
    // Every tile of the movie needs a whole time unit of the VR sample.
    if (int64_t(kCubeFaces) * columns * rows > kTimeUnit) return Fail(kErrParam);

    // The division truncates exactly as CompressImage does: a face of 1000 in 3 columns gets a
    // track 333 wide, and its picture is later resampled to 999.
    error = StartTileMovie(m_tiles, m_tileFile, ".til", faceSize / columns, faceSize / rows);
    if (error != kNoErr) return Fail(error);

    CqtParametersPreview& preview = m_settings.preview;
    // Stays 0 for a source that is neither of the two below, and for a file preview without a
    // size. The preview is then switched off in the settings, so AddImage and Finish skip it as
    // well.
    int32_t previewSize = 0;
    if (preview.makePreview) {
        if (preview.source == CqtParametersPreview::kFromPanorama) {
            previewSize = preview.size;
        } else if (preview.source == CqtParametersPreview::kFromFile) {
            previewSize = previewFaceSize;
        }
        if (previewSize <= 0) preview.makePreview = false;
    }
    if (preview.makePreview) {
        error = StartTileMovie(m_preview, m_previewFile, ".pre", previewSize / columns, previewSize / rows);
        if (error != kNoErr) return Fail(error);
    }
    return kNoErr;
}

OSErr CqtPanoramaMovieMaker::AddImage(const CqdImage& face, const CqdImage* previewFace) {
    if (m_abortCode != kNoErr) return m_abortCode;
    if (face.GetType() == ImageTypeRGBA16) {
        const std::unique_ptr<CqdImage> eight = EightBitCopy(face);
        // Starts over with the 8-bit copy, which no longer takes this branch. The copy lives until
        // the inner call returns, and that call has finished with its pixels by then.
        return eight ? AddImage(*eight, previewFace) : Fail(kErrMemFull);
    }
    // The media is null before Begin and again after Finish, so a face added at the wrong time is
    // refused here. The refusal ends the movie, like any other failure.
    if (!m_tiles.media || face.width != m_faceSize || face.height != m_faceSize) return Fail(kErrParam);
    const CqtParametersQTVR& qtvr = m_settings.qtvr;
    const CqtParametersPreview& preview = m_settings.preview;
    const CqtMovieCodec& codec = m_settings.movieCodec;
    const CqtMovieCodec& previewCodec = m_settings.previewCodec;
    OSErr error = CompressImage(m_tiles.media, codec.type, codec.component, codec.quality, face, qtvr.tileColumns,
                                qtvr.tileRows, false);
    if (error != kNoErr) return Fail(error);
    if (!preview.makePreview) return kNoErr;

    if (preview.source == CqtParametersPreview::kFromPanorama) {
        std::unique_ptr<CqdImage> small = face.Resample(preview.size, preview.size, nullptr);
        // The blur runs after the reduction, so its 5 x 5 neighbourhood is measured in preview
        // pixels.
        if (small && preview.blur) small = BlurImage(*small);
        if (!small) return Fail(kErrMemFull);
        error = CompressImage(m_preview.media, previewCodec.type, previewCodec.component, previewCodec.quality, *small,
                              qtvr.tileColumns, qtvr.tileRows, preview.grey);
    } else if (previewFace) {
        Fixed trackWidth = 0;
        Fixed trackHeight = 0;
        GetTrackDimensions(m_preview.track, &trackWidth, &trackHeight);
        // The wanted size is rebuilt from the track's whole-pixel tiles instead of the size given
        // to Begin: 100 pixels in 3 columns made tiles of 33, so the face is brought to 99. One
        // resampling here then suffices, as CompressImage finds sides that divide evenly.
        const int32_t width = qtvr.tileColumns * FixedToInt(trackWidth);
        const int32_t height = qtvr.tileRows * FixedToInt(trackHeight);
        std::unique_ptr<CqdImage> sized;
        if (previewFace->width != width || previewFace->height != height) {
            sized = previewFace->Resample(width, height, nullptr);
            if (!sized) return Fail(kErrMemFull);
        }
        error = CompressImage(m_preview.media, previewCodec.type, previewCodec.component, previewCodec.quality,
                              sized ? *sized : *previewFace, qtvr.tileColumns, qtvr.tileRows, false);
    }
    // When the preview comes from a file but no preview face was given, error is still kNoErr and
    // the call succeeds. Finish then finds too few preview samples and answers kErrParam.
    return Fail(error);
}

OSErr CqtPanoramaMovieMaker::Finish(bool abort) {
    if (m_abortCode != kNoErr) {
        Abort(m_abortCode);
        return m_abortCode;
    }
    if (abort) return Fail(kErrUserCanceled);
    // Also catches a second Finish after a successful one, since the build's cleanup has reset the
    // tile movie.
    if (!m_tiles.media) return Fail(kErrParam);
    // A cube of fewer (or more) faces than six would be written as a broken movie.
    const int32_t tiles = kCubeFaces * m_settings.qtvr.tileColumns * m_settings.qtvr.tileRows;
    const bool preview = m_settings.preview.makePreview;
    if (GetMediaSampleCount(m_tiles.media) != tiles || (preview && GetMediaSampleCount(m_preview.media) != tiles))
        return Fail(kErrParam);

    OSErr error = CompleteTileMovie(m_tiles);
    if (error == kNoErr && preview) error = CompleteTileMovie(m_preview);
    if (error != kNoErr) return Fail(error);
    QtvrBuildParameters parameters;
    FillBuildParameters(parameters);
    error = BuildCubicMovie(parameters, m_tileFile, FSSpec(), preview ? m_previewFile : FSSpec(), m_movieFile);
    // Runs on success too: the final movie is built, so the tile and preview files are no longer
    // needed.
    Abort(error);
    return error;
}

// --- cylinder ----------------------------------------------------------------------------------

bool CqtPanoramaMovieMaker::MakeFromImage(const CqdImage& panorama, const CqdImage* preview, const CqdString& name) {
    if (panorama.GetType() == ImageTypeRGBA16) {
        const std::unique_ptr<CqdImage> eight = EightBitCopy(panorama);
        // Fail returns the non-zero code it was given, so comparing it with kNoErr yields false.
        // The other early exits of this method turn their error into the bool result in the same
        // way.
        return eight ? MakeFromImage(*eight, preview, name) : Fail(kErrMemFull) == kNoErr;
    }
    EnterMovies();
    // Whatever an earlier movie of this maker left open goes first.
    Abort(kNoErr);
    if (panorama.GetType() != ImageTypeRGBA8 || panorama.IsEmpty()) return Fail(kErrParam) == kNoErr;
    const int32_t width = panorama.width;
    const int32_t height = panorama.height;

    CqtParametersPreview& previewSettings = m_settings.preview;
    std::unique_ptr<CqdImage> made;
    const CqdImage* previewImage = nullptr;
    if (previewSettings.makePreview && previewSettings.source == CqtParametersPreview::kFromPanorama) {
        // Keeps the panorama's proportions: 4000 x 1000 with a preview size of 400 gives a height
        // of 100. The product is taken in 64 bits so that it cannot overflow, and a very flat
        // panorama still gets one row.
        const int32_t previewHeight =
            std::max<int32_t>(1, int32_t(int64_t(height) * previewSettings.size / std::max(width, 1)));
        made = panorama.Resample(previewSettings.size, previewHeight, nullptr);
        if (made && previewSettings.blur) made = BlurImage(*made);
        if (!made) return Fail(kErrMemFull) == kNoErr;
        previewImage = made.get();
    } else if (previewSettings.makePreview && previewSettings.source == CqtParametersPreview::kFromFile) {
        previewImage = preview;
        // A missing preview picture does not fail the movie; it is made without a preview.
        if (!preview) previewSettings.makePreview = false;
    }

    CqtParametersQTVR& qtvr = m_settings.qtvr;
    if (qtvr.autoTiling) qtvr.tileColumns = RoundedQuotient(width, qtvr.autoTileSize);
    // The minimum is applied before the bound by width: 6000 pixels with tiles of 256 round to 23
    // columns and are raised to 24, while a panorama only 10 pixels wide ends with 10.
    qtvr.tileColumns = TileCount(std::max(qtvr.tileColumns, kMinCylinderColumns), width);
    qtvr.tileRows = 1;
    const int32_t columns = qtvr.tileColumns;
    if (columns > kTimeUnit) return Fail(kErrParam) == kNoErr;

    // From here the first error skips the remaining steps and falls through to the single Fail
    // below, which removes whatever was started.
    OSErr error = SetFileName(name);
    if (error == kNoErr) error = StartTileMovie(m_tiles, m_tileFile, ".til", width / columns, height);
    const CqtMovieCodec& codec = m_settings.movieCodec;
    if (error == kNoErr)
        error = CompressImage(m_tiles.media, codec.type, codec.component, codec.quality, panorama, columns, 1, false);
    if (error == kNoErr) error = CompleteTileMovie(m_tiles);
    if (error == kNoErr && previewImage) {
        const CqtMovieCodec& previewCodec = m_settings.previewCodec;
        // The preview uses the panorama's column count, so a preview narrower than that many
        // pixels makes StartTileMovie fail, and the whole movie with it.
        error = StartTileMovie(m_preview, m_previewFile, ".pre", previewImage->width / columns, previewImage->height);
        if (error == kNoErr)
            error = CompressImage(m_preview.media, previewCodec.type, previewCodec.component, previewCodec.quality,
                                  *previewImage, columns, 1, previewSettings.grey);
        if (error == kNoErr) error = CompleteTileMovie(m_preview);
    }
    if (error != kNoErr) return Fail(error) == kNoErr;

    QtvrBuildParameters parameters;
    // Must follow the settling of the grid above, since it copies the tile counts from the
    // settings. The tilt limits it fills in are then replaced.
    FillBuildParameters(parameters);
    // Zero tilt limits: the writer derives them from the panorama's height.
    parameters.minTilt = 0;
    parameters.maxTilt = 0;
    error = BuildHorizontalCylinderMovie(parameters, m_tileFile, FSSpec(), previewImage ? m_previewFile : FSSpec(),
                                         m_movieFile);
    Abort(error);
    return error == kNoErr;
}

// --- pictures ----------------------------------------------------------------------------------

OSErr CqtPanoramaMovieMaker::CompressImage(Media media, CodecType codecType, Component /*component*/, CodecQ quality,
                                           const CqdImage& image, int32_t columns, int32_t rows, bool grey) {
    if (!media || columns < 1 || rows < 1 || image.GetType() != ImageTypeRGBA8 || image.width / columns < 1 ||
        image.height / rows < 1)
        return kErrParam;
    const TimeValue duration = (kTimeUnit / columns) * rows;
    // More than kTimeUnit columns make the integer division 0, which would give samples without
    // duration.
    if (duration < 1) return kErrParam;

    // Tiles of whole pixels: an image whose sides do not divide is brought to the size that does.
    const CqdImage* source = &image;
    std::unique_ptr<CqdImage> resampled;
    if (image.width % columns != 0 || image.height % rows != 0) {
        // For example, 1000 x 500 in 3 columns and 2 rows becomes 999 x 500, with tiles of 333 x
        // 250.
        resampled = image.Resample(columns * (image.width / columns), rows * (image.height / rows), nullptr);
        if (!resampled) return kErrMemFull;
        source = resampled.get();
    }
    const int32_t tileWidth = source->width / columns;
    const int32_t tileHeight = source->height / rows;
    const int16_t depth = grey ? kGreyDepth : 0;

    // The picture runs through the pixels in buffer order.
    Rect bounds;
    SetRect(&bounds, 0, 0, source->width, source->height);
    GWorldPtr world = nullptr;
    // The world wraps the image's own pixels without copying them, so `source`, and with it
    // `resampled`, must outlive it. Disposing of the world leaves the pixels to the image.
    OSErr error = NewGWorldFromPtr(&world, k32BGRAPixelFormat, bounds, source->GetPixels(), source->stride);
    if (error != kNoErr) return error;
    PixMap* map = GetGWorldPixMap(world);
    Rect first;
    SetRect(&first, 0, 0, tileWidth, tileHeight);
    int64_t capacity = 0;
    LockPixels(map);
    // All tiles have the same size, so the bound found for the first one serves for each. An error
    // is kept, not returned, so that the unlocking and disposal below still happen.
    error = GetMaxCompressionSize(map, first, depth, quality, codecType, nullptr, &capacity);

    // Each tile is compressed on its own, into its own sample and description; they are added to
    // the media in tile order afterwards. The first tile that fails stops the others.
    struct CompressedTile {
        OSErr error = kNoErr;
        int64_t size = 0;
        HandleBlock data;
        HandleBlock description;
    };
    const int32_t count = columns * rows;
    std::vector<CompressedTile> tiles;
    if (error == kNoErr) {
        try {
            // All slots exist before the workers start, and each worker writes only to the slot of
            // its own tile, so the results need no lock and the vector never moves under them.
            tiles.resize(size_t(count));
            // One compression buffer per thread.
            std::vector<std::vector<uint8_t>> buffers(size_t(CqdParallel::ThreadCount(count, m_compressionThreads)));
            CqdParallel run(count, m_compressionThreads, [&](int64_t i, CqdParallelContext& context) {
                std::vector<uint8_t>& buffer = buffers[size_t(context.GetWorker())];
                // Allocated by the worker's first tile and reused for its later ones, so a worker
                // that gets no tile takes no memory.
                if (buffer.empty()) buffer.resize(size_t(capacity));
                CompressedTile& tile = tiles[size_t(i)];
                // Tiles are numbered row by row: with 4 columns, tile 6 lies in row 1, column 2.
                const int32_t row = int32_t(i) / columns;
                const int32_t column = int32_t(i) % columns;
                Rect rect;
                SetRect(&rect, column * tileWidth, row * tileHeight, (column + 1) * tileWidth, (row + 1) * tileHeight);
                tile.error = FCompressImage(map, rect, depth, quality, codecType, nullptr, &tile.description,
                                            buffer.data(), capacity);
                ImageDescription fields;
                if (tile.error == kNoErr) tile.error = GetImageDescription(&tile.description, &fields);
                if (tile.error != kNoErr) throw TileFailure{tile.error};
                // Only the compressed bytes are copied out, because the worker's next tile
                // overwrites the buffer.
                tile.data.bytes.assign(buffer.begin(), buffer.begin() + fields.dataSize);
                tile.size = fields.dataSize;
            });
            // Has to come before UnlockPixels and before `buffers` goes out of scope, since the
            // workers use both the pixel map and the buffers.
            run.Finish();
        } catch (const TileFailure& failure) {
            error = failure.error;
        } catch (const std::bad_alloc&) {
            error = kErrMemFull;
        }
    }
    UnlockPixels(map);

    // Runs on the calling thread after all compression, in index order. A tile that failed to
    // compress has already set error, so no sample of this image is added; if adding one fails,
    // the earlier ones stay in the media until the caller discards the movie.
    for (size_t i = 0; i < tiles.size() && error == kNoErr; ++i) {
        error = tiles[i].error;
        if (error == kNoErr)
            error =
                AddMediaSample(media, &tiles[i].data, 0, tiles[i].size, duration, &tiles[i].description, 1, 0, nullptr);
    }
    DisposeGWorld(world);
    return error;
}

std::unique_ptr<CqdImage> CqtPanoramaMovieMaker::BlurImage(const CqdImage& image) {
    if (image.GetType() != ImageTypeRGBA8) return nullptr;
    const int32_t width = image.width;
    const int32_t height = image.height;
    try {
        auto blurred = std::make_unique<CqdImageRGBA8>(width, height);
        // The clipped 5 x 5 box sum, as a row pass into `across` and a column pass over it; the
        // pixel itself then weighs 24 more.
        std::vector<uint32_t> across(size_t(width) * size_t(height) * 4);
        // Holds, for each pixel and channel, the sum of up to five neighbours in its row. The
        // column pass then adds at most five of these sums instead of 25 pixels.
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = image.rows[y];
            uint32_t* sums = &across[size_t(y) * size_t(width) * 4];
            for (int32_t x = 0; x < width; ++x) {
                const int32_t from = std::max(x - 2, 0);
                const int32_t to = std::min(x + 2, width - 1);
                for (int c = 0; c < 4; ++c) {
                    uint32_t sum = 0;
                    for (int32_t i = from; i <= to; ++i) sum += row[size_t(i) * 4 + size_t(c)];
                    sums[size_t(x) * 4 + size_t(c)] = sum;
                }
            }
        }
        for (int32_t y = 0; y < height; ++y) {
            const int32_t from = std::max(y - 2, 0);
            const int32_t to = std::min(y + 2, height - 1);
            const uint8_t* centre = image.rows[y];
            uint8_t* out = blurred->rows[y];
            for (int32_t x = 0; x < width; ++x) {
                // The total weight, which shrinks where the box is clipped: 25 + 24 = 49 inside
                // the image, but 9 + 24 = 33 in a corner of a large enough one. Dividing by the
                // true weight keeps the edges from darkening.
                const uint32_t count =
                    uint32_t((std::min(x + 2, width - 1) - std::max(x - 2, 0) + 1) * (to - from + 1)) + 24;
                for (int c = 0; c < 4; ++c) {
                    const size_t at = size_t(x) * 4 + size_t(c);
                    // The box sum contains the centre once more, which makes its weight 25. A lone
                    // 255 among zeros, away from the edges, becomes 25 * 255 / 49 = 130, and each
                    // of its neighbours 255 / 49 = 5.
                    uint32_t sum = 24u * centre[at];
                    for (int32_t i = from; i <= to; ++i) sum += across[size_t(i) * size_t(width) * 4 + at];
                    out[at] = uint8_t(sum / count);
                }
            }
        }
        return blurred;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CqtPanoramaMovieMaker::FillBuildParameters(QtvrBuildParameters& parameters) const {
    // Starts from the defaults so that nothing set earlier in the caller's record survives.
    parameters = QtvrBuildParameters();
    const CqtParametersQTVR& qtvr = m_settings.qtvr;
    parameters.tileColumns = qtvr.tileColumns;
    parameters.tileRows = qtvr.tileRows;
    parameters.motionRenderQuality = int32_t(CodecQualityFromLevel(qtvr.motionRenderQuality));
    parameters.staticRenderQuality = int32_t(CodecQualityFromLevel(qtvr.staticRenderQuality));
    parameters.duration = kTimeUnit;
    parameters.fullWrap = 1;
    parameters.minPan = float(qtvr.panMinimum);
    parameters.maxPan = float(qtvr.panMaximum);
    parameters.defaultPan = float(qtvr.panDefault);
    parameters.minTilt = float(qtvr.tiltMinimum);
    parameters.maxTilt = float(qtvr.tiltMaximum);
    parameters.defaultTilt = float(qtvr.tiltDefault);
    parameters.maxFieldOfView = float(qtvr.fovMaximum);
    parameters.minPixelZoom = float(qtvr.fovMinZoom);
    parameters.defaultPixelZoom = float(qtvr.fovDefZoom);
    // 0 asks the writer to derive the value from the pixel zoom; a stored 0 is not that request.
    parameters.minFieldOfView = qtvr.optimalMinFov ? 0.0f : float(qtvr.fovMinimum == 0 ? 0.1 : qtvr.fovMinimum);
    // The optimal flag wins over a stored angle. Without it a stored 0 is passed as 0.1, so the
    // writer does not take it for a request to derive the value.
    parameters.defaultFieldOfView = qtvr.optimalDefFov ? 0.0f : float(qtvr.fovDefault == 0 ? 0.1 : qtvr.fovDefault);
    parameters.windowWidth = qtvr.windowWidth;
    parameters.windowHeight = qtvr.windowHeight;
    const CqtParametersAnnotations& a = m_settings.annotations;
    // The position in this list is the slot number, from artist in 0 to webLink in 7. The list
    // must have kAnnotationCount entries: a larger count would leave null pointers for the loop
    // below to dereference.
    const CqdString* texts[QtvrBuildParameters::kAnnotationCount] = {
        &a.artist, &a.author, &a.copyright, &a.creationDate, &a.description, &a.fullName, &a.software, &a.webLink};
    for (int i = 0; i < QtvrBuildParameters::kAnnotationCount; ++i)
        CopyAnnotation(*texts[i], parameters.annotations[size_t(i)]);
}
