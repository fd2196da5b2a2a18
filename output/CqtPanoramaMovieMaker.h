// Turns rendered panorama images into a QuickTime VR movie. The images are cut into tiles and
// compressed into a temporary tile movie (and a preview movie at a small size, when one is
// wanted), which the VR movie writer (QtvrMovieWriter.h) then builds the final movie from.
//
// A maker serves one movie. The caller constructs it, has the QuickTime settings kernel fill
// Settings() (CqtPrefsKernel::FillMovieSettings), and then either, for a cube, calls Begin, then
// AddImage for the six faces in the order front, right, back, left, top, bottom, then Finish (with
// abort true when it gives up); or, for a cylinder, calls MakeFromImage once. Images are RGBA8,
// or RGBA16 brought to 8 bits by rounding, and are read in buffer order: the first row in memory
// is the picture's top row.
//
// Results are 16-bit movie-layer errors (0 on success); a failure ends the movie, and every later
// call answers it. The final movie appears only complete; temporary files get names of their own
// beside it, are never files that existed before, and are removed whatever happens. A failed or
// cancelled movie leaves a file that was at the final path untouched.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/CqdString.h"
#include "image/CqdImage.h"
#include "output/CqtMovieSettings.h"
#include "output/QtvrMovieWriter.h"
#include "platform/MvQuickTime.h"

class CqtPanoramaMovieMaker {
public:
    // The time unit of the VR samples, shared out among the tiles.
    static constexpr int32_t kTimeUnit = 3600;
    // Tiles across a cylindrical panorama, at the least.
    static constexpr int32_t kMinCylinderColumns = 24;

    CqtPanoramaMovieMaker();
    // Leaves the movie toolbox; files are closed and removed by Finish, MakeFromImage and Abort.
    ~CqtPanoramaMovieMaker();
    CqtPanoramaMovieMaker(const CqtPanoramaMovieMaker&) = delete;
    CqtPanoramaMovieMaker& operator=(const CqtPanoramaMovieMaker&) = delete;

    // The compressors and the VR, preview and annotation records, to be filled before a movie.
    CqtMovieSettings& Settings() { return m_settings; }
    const CqtMovieSettings& Settings() const { return m_settings; }

    // Derives the names of the movie and of its tile and preview movies: a name ending in ".mov"
    // (in any case) is the movie's, and the temporaries take its stem; any other name gets ".mov"
    // appended. Answers an error when a name cannot be a file (a missing folder, a folder's name).
    MvQt::OSErr SetFileName(const CqdString& name);
    // Starts a cubic movie of faces `faceSize` pixels square. The preview face size is used when
    // the preview comes from a file (0: no preview); otherwise the preview settings give it.
    MvQt::OSErr Begin(const CqdString& name, int32_t faceSize, int32_t previewFaceSize);
    // Adds the next cube face (faceSize square) and, for a preview from a file, its preview face.
    MvQt::OSErr AddImage(const CqdImage& face, const CqdImage* previewFace);
    // Builds the cubic movie from the six faces, or discards everything with `abort` true
    // (answering kErrUserCanceled).
    MvQt::OSErr Finish(bool abort);
    // Makes a cylindrical movie of the whole panorama in one call; the preview image is used when
    // the preview comes from a file. True on success.
    bool MakeFromImage(const CqdImage& panorama, const CqdImage* preview, const CqdString& name);
    // Records `code` as the movie's end and removes the temporary files.
    void Abort(MvQt::OSErr code);

    // Adds the tiles of the image, cut into columns x rows from the top left, as samples of the
    // media. An image whose sides do not divide into the tiles is resampled to the nearest smaller
    // size that does. The compressor is any of the type (the settings' component may be the
    // default one); depth 8-bit grey with `grey`. Tiles are compressed on worker threads and added
    // in order, so the samples are the same whatever the thread count.
    MvQt::OSErr CompressImage(MvQt::Media media, MvQt::CodecType codecType, MvQt::Component component,
                              MvQt::CodecQ quality, const CqdImage& image, int32_t columns, int32_t rows, bool grey);
    // A new image where every channel of every pixel is the mean of its 5 x 5 neighbourhood inside
    // the image, the pixel itself weighing 25 and every other 1, truncated; null for an image
    // other than RGBA8 or when the memory cannot be had.
    static std::unique_ptr<CqdImage> BlurImage(const CqdImage& image);
    void FillBuildParameters(QtvrBuildParameters& parameters) const;

    // Threads that compress the tiles of one image: 0 one per hardware thread, 1 the calling
    // thread alone.
    void SetCompressionThreads(int32_t threads) { m_compressionThreads = threads; }

    // The three files of the movie as named now (the temporaries as created, once they are).
    const MvQt::FSSpec& GetMovieFile() const { return m_movieFile; }
    const MvQt::FSSpec& GetTileFile() const { return m_tileFile; }
    const MvQt::FSSpec& GetPreviewFile() const { return m_previewFile; }
    MvQt::OSErr GetAbortCode() const { return m_abortCode; }

private:
    // One temporary movie: its file, movie, video track and media while it is made.
    struct TileMovie {
        MvQt::MovieFileRef file = nullptr;
        MvQt::Movie movie = nullptr;
        MvQt::Track track = nullptr;
        MvQt::Media media = nullptr;
        // The file as created: ours to remove (empty while there is none).
        MvQt::FSSpec created;
    };

    // Creates the temporary movie file, the stem with `suffix` (or a free name beside it, which
    // `spec` then gets too), with a video track of tileWidth x tileHeight, and starts its edits.
    MvQt::OSErr StartTileMovie(TileMovie& movie, MvQt::FSSpec& spec, const char* suffix, int32_t tileWidth,
                               int32_t tileHeight);
    // Puts the media into its track and writes the movie into its file, which it closes.
    static MvQt::OSErr CompleteTileMovie(TileMovie& movie);
    static void Discard(TileMovie& movie);
    // Records the error (when there is one) and answers it.
    MvQt::OSErr Fail(MvQt::OSErr error);
    // Tile counts bounded to 1 .. side.
    static int32_t TileCount(int32_t wanted, int32_t side);

    CqtMovieSettings m_settings;
    // The movie's path without ".mov": where the temporaries' names come from.
    std::string m_stem;
    MvQt::FSSpec m_movieFile;
    MvQt::FSSpec m_tileFile;
    MvQt::FSSpec m_previewFile;
    TileMovie m_tiles;
    TileMovie m_preview;
    int32_t m_faceSize = 0;
    int32_t m_compressionThreads = 0;
    MvQt::OSErr m_abortCode = MvQt::kNoErr;
};
