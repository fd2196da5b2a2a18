/*
 * Tests that build panorama movies with CqtPanoramaMovieMaker in a scratch folder and inspect what
 * is left there. A cube movie takes Begin, six AddImage calls and Finish; a cylinder takes one
 * MakeFromImage. The settings must be in place before either, because tile counts and temporary
 * files are worked out at the start. Tiles and preview are gathered in .til and .pre files, which
 * must be gone however the movie ends. The first tests parse the movie with the qtvr_test helpers;
 * the end-to-end ones fill the settings from the preferences kernel and read the result with
 * ffprobe, ffmpeg and montage, which must be installed.
 */
#include "output/CqtPanoramaMovieMaker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/CqdDataServer.h"
#include "core/CqdPreferences.h"
#include "core/CqdPreferencesKernel.h"
#include "output/CqtPrefsKernel.h"
#include "output/tests/QtvrTestSupport.h"

namespace {

using namespace qtvr_test;
using namespace MvQt;
using mvqt_test::Picture;
namespace fs = std::filesystem;

// The settings a maker gets from the stored defaults, with JPEG tiles at High quality and a
// preview at Low.
CqtMovieSettings DefaultSettings() {
    // A default-constructed CqdPreferences supplies the stored values, and each of the three
    // groups loads its own part of them. The two codecs are set by hand after that.
    CqtMovieSettings s;
    const CqdPreferences defaults;
    s.qtvr.Load(defaults);
    s.preview.Load(defaults);
    s.annotations.Load(defaults);
    s.movieCodec.type = kJpegCodecType;
    s.movieCodec.quality = kCodecHighQuality;
    s.previewCodec.type = kJpegCodecType;
    s.previewCodec.quality = kCodecLowQuality;
    return s;
}

// A maker with those settings, with or without a preview.
void UseDefaults(CqtPanoramaMovieMaker& maker, bool preview) {
    // This replaces the whole settings object, so a test must make its own changes after the call
    // or they are lost.
    maker.Settings() = DefaultSettings();
    maker.Settings().preview.makePreview = preview;
}

// Fixture with a scratch folder and one maker whose preview is off. Entry f of faces and entry f
// of images show the same cube face, so a test can feed the image to the maker and compare the
// movie with the picture. Tests that need several makers create their own and call UseDefaults on
// them.
class MovieMaker : public mvqt_test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        UseDefaults(maker, false);
    }

    // Six faces told apart by their colours, and images of them.
    void MakeFaces(int32_t size) {
        faces.clear();
        images.clear();
        for (int f = 0; f < 6; ++f) {
            faces.push_back(SeededPicture(size, size, f));
            images.push_back(ImageOf(faces.back()));
        }
    }
    // Feeds the first `count` faces without preview images and stops at the first error, which it
    // returns. MakeFaces must have run before, and count may not exceed its six images.
    OSErr AddFaces(int count) {
        for (int f = 0; f < count; ++f) {
            const OSErr error = maker.AddImage(*images[size_t(f)], nullptr);
            if (error != kNoErr) return error;
        }
        return kNoErr;
    }

    CqtPanoramaMovieMaker maker;
    std::vector<Picture> faces;
    std::vector<std::unique_ptr<CqdImageRGBA8>> images;
};

TEST_F(MovieMaker, FileNames) {
    const struct {
        std::string name, movie, tiles, preview;
    } cases[] = {
        {"pano", "pano.mov", "pano.til", "pano.pre"},
        {"pano.mov", "pano.mov", "pano.til", "pano.pre"},
        // Any case of the ending is the movie's own.
        {"pano.MOV", "pano.MOV", "pano.til", "pano.pre"},
        // Only the file's own name counts: the temporaries stay in the movie's folder.
        {"my.movies/pano.mov", "my.movies/pano.mov", "my.movies/pano.til", "my.movies/pano.pre"},
        {"my.movies/pano", "my.movies/pano.mov", "my.movies/pano.til", "my.movies/pano.pre"},
        {"pano.mov.x", "pano.mov.x.mov", "pano.mov.x.til", "pano.mov.x.pre"},
    };
    // The folder has to exist first, since SetFileName refuses a path whose folder is missing.
    fs::create_directory(Path("my.movies"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(maker.SetFileName(Path(c.name).c_str()), kNoErr);
        EXPECT_EQ(maker.GetMovieFile().path, Path(c.movie));
        EXPECT_EQ(maker.GetTileFile().path, Path(c.tiles));
        EXPECT_EQ(maker.GetPreviewFile().path, Path(c.preview));
    }
    EXPECT_EQ(maker.SetFileName(Path("no/such/folder/pano").c_str()), kErrFolderNotFound);
    // A directory that already bears the movie's name cannot become the movie file, and this is
    // told apart from a missing folder by its error code.
    fs::create_directory(Path("folder.mov"));
    EXPECT_EQ(maker.SetFileName(Path("folder.mov").c_str()), kErrParam);
}

// A face of 1000 pixels does not divide by 3, so each tile is 1000 / 3 = 333 pixels and the face
// is brought down to 3 x 333 = 999. Six faces of 3 x 3 tiles make 54 samples, one per tile.
TEST_F(MovieMaker, CubeFacesAreResampledToWholeTiles) {
    MakeFaces(1000);
    maker.Settings().qtvr.tileColumns = 3;
    maker.Settings().qtvr.tileRows = 3;
    ASSERT_EQ(maker.Begin(Path("cube").c_str(), 1000, 0), kNoErr);
    ASSERT_EQ(AddFaces(6), kNoErr);
    ASSERT_EQ(maker.Finish(false), kNoErr);
    EXPECT_EQ(Files(), std::vector<std::string>{"cube.mov"});

    const FileMovie movie = ParseMovie(Path("cube.mov"));
    ASSERT_EQ(movie.tracks.size(), 3u);
    const FileTrack* image = movie.TrackOf("vide");
    ASSERT_NE(image, nullptr);
    // Track dimensions in a QuickTime file are 16.16 fixed point, hence the shift.
    EXPECT_EQ(image->width, 333u << 16);
    EXPECT_EQ(image->height, 333u << 16);
    ASSERT_EQ(image->samples.size(), 54u);
    // The 3600 time units are shared out in whole units: 3600 / 54 gives 66.
    for (const FileSample& s : image->samples) EXPECT_EQ(s.duration, 3600u / 54u);
    const QtAtom sample = ParseContainer(movie.TrackOf("pano")->samples[0].bytes);
    Fields pdat(sample.Child("pdat")->data);
    // Skips the version numbers, the two track references and the nine 4-byte floats for the
    // view's limits and defaults, to reach the image size and the tile counts. The width counts
    // four faces, 4 x 999 = 3996 pixels in 4 x 3 = 12 columns, while the height counts one.
    pdat.Skip(4 + 8 + 36);
    EXPECT_EQ(pdat.U32(), 4u * 999u);
    EXPECT_EQ(pdat.U32(), 999u);
    EXPECT_EQ(pdat.U16(), 12u);
    EXPECT_EQ(pdat.U16(), 3u);
}

// Tile counts follow the face: rounded from the automatic tile size, and never below 1 tile or
// above 1 pixel per tile.
TEST_F(MovieMaker, CubeTiling) {
    const struct {
        const char* name;
        int32_t face;
        bool automatic;
        int32_t autoSize, columns, rows;
        int32_t expectColumns, expectRows;
    } cases[] = {
        {"2.56 rounds to 3", 1024, true, 400, 1, 1, 3, 3},
        {"0.375 would give no tile", 150, true, 400, 1, 1, 1, 1},
        {"more tiles than pixels", 8, false, 400, 20, 2, 8, 2},
        {"as set", 64, false, 400, 4, 2, 4, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new maker for each case, because Begin writes the tile counts it settled on back into
        // the settings, where the next case would find them.
        CqtPanoramaMovieMaker m;
        UseDefaults(m, false);
        m.Settings().qtvr.autoTiling = c.automatic;
        m.Settings().qtvr.autoTileSize = c.autoSize;
        m.Settings().qtvr.tileColumns = c.columns;
        m.Settings().qtvr.tileRows = c.rows;
        ASSERT_EQ(m.Begin(Path("t").c_str(), c.face, 0), kNoErr);
        EXPECT_EQ(m.Settings().qtvr.tileColumns, c.expectColumns);
        EXPECT_EQ(m.Settings().qtvr.tileRows, c.expectRows);
        // Finish(true) cancels. The movie has no faces yet, and the cancel code is the expected
        // answer, not an error about missing images.
        EXPECT_EQ(m.Finish(true), kErrUserCanceled);
    }
    // Every tile needs one of the movie's 3600 time units: 6 x 25 x 25 tiles cannot be.
    maker.Settings().qtvr.tileColumns = 25;
    maker.Settings().qtvr.tileRows = 25;
    // 6 x 25 x 25 is 3750 tiles, more than 3600. Begin itself refuses this, before a file is left
    // in the folder.
    EXPECT_EQ(maker.Begin(Path("t").c_str(), 100, 0), kErrParam);
    EXPECT_TRUE(Files().empty());
}

// A cylinder has a single row of tiles and at least 24 columns, unless it is narrower than 24
// pixels. The 24 is a lower limit, not a step: 40 columns stay 40. The automatic cases work with
// tiles of 400 pixels, so 2400 / 400 = 6 is raised to 24 and 16000 / 400 = 40 is kept.
TEST_F(MovieMaker, CylinderTiling) {
    const struct {
        const char* name;
        int32_t width;
        bool automatic;
        int32_t columns;
        int32_t expectColumns;
    } cases[] = {
        {"one column becomes 24", 2400, false, 1, 24},
        {"6 automatic columns become 24", 2400, true, 1, 24},
        {"40 automatic columns", 16000, true, 1, 40},
        {"no more columns than pixels", 16, false, 1, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CqtPanoramaMovieMaker m;
        UseDefaults(m, false);
        m.Settings().qtvr.autoTiling = c.automatic;
        m.Settings().qtvr.tileColumns = c.columns;
        const Picture panorama = SeededPicture(c.width, 32, 0);
        ASSERT_TRUE(m.MakeFromImage(*ImageOf(panorama), nullptr, Path("cyl").c_str()));
        EXPECT_EQ(m.Settings().qtvr.tileColumns, c.expectColumns);
        EXPECT_EQ(Files(), std::vector<std::string>{"cyl.mov"});
        const FileMovie movie = ParseMovie(Path("cyl.mov"));
        const FileTrack* image = movie.TrackOf("vide");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->samples.size(), size_t(c.expectColumns));
        // The tile width is the panorama's divided by its columns, for instance 2400 / 24 = 100.
        // All four widths divide evenly, so no pixels are lost.
        EXPECT_EQ(image->width, uint32_t(c.width / c.expectColumns) << 16);
        // The cases share one name, so the movie goes before the next case writes its own.
        fs::remove(Path("cyl.mov"));
    }
}

// Compression may be spread over threads, but each tile's bytes and the order of the tiles must
// not depend on how many. The same panorama is made into a movie with 1 and with 7 threads for
// both codecs, and the samples are compared byte for byte. 40 does not divide by 7, so the threads
// cannot all get equal shares.
TEST_F(MovieMaker, TilesAreTheSameOnAnyNumberOfThreads) {
    const Picture panorama = SeededPicture(960, 96, 2);
    for (CodecType codec : {kJpegCodecType, kCinepakCodecType}) {
        SCOPED_TRACE(Code(codec));
        std::vector<Bytes> tiles[2];
        const int32_t threads[2] = {1, 7};
        for (int run = 0; run < 2; ++run) {
            CqtPanoramaMovieMaker m;
            UseDefaults(m, false);
            m.Settings().movieCodec.type = codec;
            m.Settings().qtvr.tileColumns = 40;
            m.SetCompressionThreads(threads[run]);
            ASSERT_TRUE(m.MakeFromImage(*ImageOf(panorama), nullptr, Path("cyl").c_str()));
            const FileMovie movie = ParseMovie(Path("cyl.mov"));
            ASSERT_NE(movie.TrackOf("vide"), nullptr);
            for (const FileSample& sample : movie.TrackOf("vide")->samples) tiles[run].push_back(sample.bytes);
            fs::remove(Path("cyl.mov"));
        }
        EXPECT_EQ(tiles[0].size(), 40u);
        EXPECT_TRUE(tiles[0] == tiles[1]);
    }
}

TEST_F(MovieMaker, CancelRemovesItsFilesAndOnlyThose) {
    // Files of the user's that bear the movie's names stay as they are.
    mvqt_test::WriteFile(Path("pano.mov"), {1});
    mvqt_test::WriteFile(Path("pano.til"), {2});
    MakeFaces(64);
    maker.Settings().preview.makePreview = true;
    ASSERT_EQ(maker.Begin(Path("pano").c_str(), 64, 0), kNoErr);
    // pano.til is taken by the user's file, so the maker moves aside to pano~1.til. No file has
    // the preview's name, so that one stays plain.
    EXPECT_EQ(maker.GetTileFile().path, Path("pano~1.til"));
    EXPECT_EQ(maker.GetPreviewFile().path, Path("pano.pre"));
    ASSERT_EQ(AddFaces(4), kNoErr);
    EXPECT_TRUE(fs::exists(Path("pano~1.til")));
    EXPECT_TRUE(fs::exists(Path("pano.pre")));
    // Naming the movie again names the user's file, which the maker still never removes.
    ASSERT_EQ(maker.SetFileName(Path("pano").c_str()), kNoErr);
    // The maker must remove the files it created, not those that GetTileFile() names now: after
    // the renaming that would be the user's pano.til.
    EXPECT_EQ(maker.Finish(true), kErrUserCanceled);
    EXPECT_EQ(Files(), (std::vector<std::string>{"pano.mov", "pano.til"}));
    EXPECT_EQ(mvqt_test::ReadFile(Path("pano.mov")), Bytes{1});
    EXPECT_EQ(mvqt_test::ReadFile(Path("pano.til")), Bytes{2});
    // The end is final.
    EXPECT_EQ(maker.AddImage(*images[4], nullptr), kErrUserCanceled);
    // Asking for a regular finish does not revive a cancelled movie; the first end code is what
    // later calls return.
    EXPECT_EQ(maker.Finish(false), kErrUserCanceled);
}

// Each case starts a movie, makes it fail and then checks three things: the failing call returns
// the error, GetAbortCode() and a later Finish(false) repeat it, and only the user's pano.mov is
// left, with its content unchanged.
TEST_F(MovieMaker, FailuresEndTheMovieAndLeaveNoFiles) {
    MakeFaces(64);
    // Of the right size, so that only its pixel type can be the reason for the refusal.
    const CqdImageRGB8 rgb(64, 64);
    const struct {
        const char* name;
        std::function<OSErr(CqtPanoramaMovieMaker&)> run;
        OSErr error;
    } cases[] = {
        {"a face of another size",
         [&](CqtPanoramaMovieMaker& m) {
             m.AddImage(*images[0], nullptr);
             return m.AddImage(*ImageOf(SeededPicture(32, 32, 1)), nullptr);
         },
         kErrParam},
        {"a face of another pixel type", [&](CqtPanoramaMovieMaker& m) { return m.AddImage(rgb, nullptr); }, kErrParam},
        {"five faces",
         [&](CqtPanoramaMovieMaker& m) {
             for (int f = 0; f < 5; ++f) m.AddImage(*images[size_t(f)], nullptr);
             return m.Finish(false);
         },
         kErrParam},
    };
    mvqt_test::WriteFile(Path("pano.mov"), {7});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CqtPanoramaMovieMaker m;
        // With the preview on there are two temporary files to clean up instead of one.
        UseDefaults(m, true);
        ASSERT_EQ(m.Begin(Path("pano").c_str(), 64, 0), kNoErr);
        EXPECT_EQ(c.run(m), c.error);
        EXPECT_EQ(m.GetAbortCode(), c.error);
        EXPECT_EQ(m.Finish(false), c.error);
        EXPECT_EQ(Files(), std::vector<std::string>{"pano.mov"});
        EXPECT_EQ(mvqt_test::ReadFile(Path("pano.mov")), Bytes{7});
    }
    // A failed Begin also counts as the end of the movie: Finish repeats its error. MakeFromImage
    // reports failure as false instead of a code.
    EXPECT_EQ(maker.Begin(Path("missing/pano").c_str(), 64, 0), kErrFolderNotFound);
    EXPECT_EQ(maker.Finish(false), kErrFolderNotFound);
    EXPECT_EQ(maker.Begin(Path("pano").c_str(), 0, 0), kErrParam);
    EXPECT_FALSE(maker.MakeFromImage(rgb, nullptr, Path("pano").c_str()));
    EXPECT_EQ(Files(), std::vector<std::string>{"pano.mov"});
}

// The inner block makes the maker's destructor run before the last check, so that an unfinished
// movie is dropped without any call to Finish.
TEST_F(MovieMaker, DroppedHalfWayLeavesNoFiles) {
    MakeFaces(32);
    {
        CqtPanoramaMovieMaker m;
        UseDefaults(m, true);
        ASSERT_EQ(m.Begin(Path("pano").c_str(), 32, 0), kNoErr);
        ASSERT_EQ(m.AddImage(*images[0], nullptr), kNoErr);
        // Both temporaries exist after the first face. If they did not, the checks for their
        // removal would prove nothing.
        EXPECT_EQ(Files(), (std::vector<std::string>{"pano.pre", "pano.til"}));
        // Started again, it drops the first movie's files.
        ASSERT_EQ(m.Begin(Path("next").c_str(), 32, 0), kNoErr);
        EXPECT_EQ(Files(), (std::vector<std::string>{"next.pre", "next.til"}));
    }
    EXPECT_TRUE(Files().empty());
}

// With kFromFile the preview comes from the second argument of AddImage. The first movie passes no
// such images and must come out without a preview track; the second passes a small picture with
// each face.
TEST_F(MovieMaker, PreviewFromAFile) {
    MakeFaces(96);
    CqtParametersPreview& preview = maker.Settings().preview;
    preview.makePreview = true;
    preview.source = CqtParametersPreview::kFromFile;
    // No preview faces: no preview movie at all.
    ASSERT_EQ(maker.Begin(Path("none").c_str(), 96, 0), kNoErr);
    ASSERT_EQ(AddFaces(6), kNoErr);
    ASSERT_EQ(maker.Finish(false), kNoErr);
    const FileMovie without = ParseMovie(Path("none.mov"));
    EXPECT_EQ(without.tracks.size(), 3u);
    // The tref atom of the panorama sample is there only when the movie has a preview track to
    // point at, as the second movie shows.
    EXPECT_EQ(ParseContainer(without.TrackOf("pano")->samples[0].bytes).Child("tref"), nullptr);

    // Preview faces of another size are brought to the preview track's.
    CqtPanoramaMovieMaker m;
    UseDefaults(m, true);
    m.Settings().preview.source = CqtParametersPreview::kFromFile;
    // The last argument is the size of the preview faces. The 40 x 40 pictures are enlarged to 48,
    // and with one tile per face the preview track has six samples.
    ASSERT_EQ(m.Begin(Path("with").c_str(), 96, 48), kNoErr);
    const Picture small = SeededPicture(40, 40, 3);
    for (int f = 0; f < 6; ++f) ASSERT_EQ(m.AddImage(*images[size_t(f)], ImageOf(small).get()), kNoErr);
    ASSERT_EQ(m.Finish(false), kNoErr);
    const FileMovie with = ParseMovie(Path("with.mov"));
    ASSERT_EQ(with.tracks.size(), 4u);
    const FileTrack* previewTrack = with.TrackOf("vide", 1);
    EXPECT_EQ(previewTrack->width, 48u << 16);
    EXPECT_EQ(previewTrack->samples.size(), 6u);
    ASSERT_NE(ParseContainer(with.TrackOf("pano")->samples[0].bytes).Child("tref"), nullptr);
    EXPECT_EQ(Files(), (std::vector<std::string>{"none.mov", "with.mov"}));
}

// The preview made from the panorama: resampled to the preview size, blurred, in grey.
TEST_F(MovieMaker, PreviewFromThePanorama) {
    // The preview's source is left at its default, the panorama, so AddFaces passing no preview
    // images is enough here.
    MakeFaces(128);
    CqtParametersPreview& preview = maker.Settings().preview;
    preview.makePreview = true;
    preview.size = 90;
    preview.blur = true;
    preview.grey = true;
    maker.Settings().qtvr.tileColumns = 2;
    maker.Settings().qtvr.tileRows = 2;
    ASSERT_EQ(maker.Begin(Path("p").c_str(), 128, 0), kNoErr);
    ASSERT_EQ(AddFaces(6), kNoErr);
    ASSERT_EQ(maker.Finish(false), kNoErr);
    const FileMovie movie = ParseMovie(Path("p.mov"));
    const FileTrack* previewTrack = movie.TrackOf("vide", 1);
    ASSERT_NE(previewTrack, nullptr);
    // A preview face of 90 pixels is cut into the same 2 x 2 tiles as the main image, 45 pixels
    // each, which makes 6 x 4 = 24 samples.
    EXPECT_EQ(previewTrack->width, 45u << 16);
    ASSERT_EQ(previewTrack->samples.size(), 24u);
    const PictureDescription description = ReadPictureDescription(previewTrack->descriptions[0]);
    EXPECT_EQ(description.codec, "jpeg");
    EXPECT_EQ(description.spatialQuality, 256u);  // the preview's quality
    EXPECT_EQ(description.depth, 40u);            // grey

    // The first preview tile is the blurred, resampled front face's top left quarter.
    auto expected = CqtPanoramaMovieMaker::BlurImage(*images[0]->Resample(90, 90, nullptr));
    ASSERT_NE(expected, nullptr);
    Picture quarter(45, 45);
    // Copied row by row, because a row of the 90 pixel wide source is longer than one of the
    // quarter. Each pixel takes 4 bytes.
    for (int32_t y = 0; y < 45; ++y)
        std::memcpy(quarter.At(0, y), expected->GetPixels() + size_t(y) * size_t(expected->stride), 45 * 4);
    Rect all;
    SetRect(&all, 0, 0, 45, 45);
    quarter.WriteNetpbm(Path("expected.pgm"), all, true);
    mvqt_test::WriteFile(Path("tile.jpg"), previewTrack->samples[0].bytes);
    // The tile has been through JPEG at low quality, so it can only be close to the expected
    // picture, not equal to it.
    EXPECT_GT(mvqt_test::Psnr(Path("tile.jpg"), Path("expected.pgm")), 30);
}

// The blur averages a 5 x 5 neighbourhood in which the centre weighs 25 and each other pixel 1, so
// the full sum of weights is 24 + 25 = 49. At an edge the missing pixels are left out of the sum
// as well. For (1, 2) there are 4 x 5 = 20 pixels, weighing 19 + 25 = 44, and the bright one adds
// 255 / 44 = 5 in whole numbers. Alpha is averaged just like the colours.
TEST(MovieMakerBlur, WeightsTheCentreAndClipsAtTheEdges) {
    // One bright pixel in the middle of a black 5 x 5 image.
    CqdImageRGBA8 spot(5, 5, true);
    spot.At(2, 2) = CqdRGBA(255, 255, 255, 255);
    auto blurred = CqtPanoramaMovieMaker::BlurImage(spot);
    ASSERT_NE(blurred, nullptr);
    auto& out = static_cast<CqdImageRGBA8&>(*blurred);
    const struct {
        int x, y;
        uint8_t value;
    } cases[] = {
        {2, 2, 25 * 255 / 49},  // itself with weight 25 among 25 pixels
        {1, 2, 255 / 44},       // a 4 x 5 neighbourhood
        {0, 0, 255 / 33},       // a 3 x 3 corner
        {4, 1, 255 / 36},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(out.At(c.x, c.y).r, c.value) << c.x << "," << c.y;
        EXPECT_EQ(out.At(c.x, c.y).a, c.value) << c.x << "," << c.y;
    }
    // A flat image stays flat, whatever its size.
    CqdImageRGBA8 flat(7, 3, false);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) flat.At(x, y) = CqdRGBA(10, 200, 77, 255);
    auto same = CqtPanoramaMovieMaker::BlurImage(flat);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(static_cast<CqdImageRGBA8&>(*same).At(x, y), CqdRGBA(10, 200, 77, 255));
    // Only the pixel type differs here: an image without alpha gives a null result, which callers
    // have to check for.
    EXPECT_EQ(CqtPanoramaMovieMaker::BlurImage(CqdImageRGB8(4, 4)), nullptr);
}

// Checks how FillBuildParameters carries the settings over, including values it limits, derives or
// leaves at nothing. Each text holds at most 250 bytes and is cut between whole characters.
TEST(MovieMakerParameters, FilledFromTheSettings) {
    CqtPanoramaMovieMaker maker;
    UseDefaults(maker, true);
    CqtMovieSettings& s = maker.Settings();
    s.qtvr.tileColumns = 5;
    s.qtvr.tileRows = 2;
    s.qtvr.fovMinimum = 0;
    s.qtvr.optimalDefFov = true;
    s.annotations.artist = std::u16string(300, u'x');
    // 125 two-byte characters fill 250 bytes; the 126th does not fit.
    s.annotations.description = std::u16string(126, u'\u00e9');
    // A surrogate pair straddling the 250th character is left out whole.
    s.annotations.fullName = std::u16string(249, u'a') + u"\U0001F600";
    QtvrBuildParameters p;
    // A value left over from earlier must be overwritten with the movie's 3600.
    p.duration = 99;
    maker.FillBuildParameters(p);
    EXPECT_EQ(p.tileColumns, 5);
    EXPECT_EQ(p.tileRows, 2);
    // Stays 0 although the movie codec in the settings is JPEG, so the codec does not travel in
    // this field.
    EXPECT_EQ(p.imageCodecType, 0u);
    EXPECT_EQ(p.motionRenderQuality, 512);
    EXPECT_EQ(p.staticRenderQuality, 768);
    EXPECT_EQ(p.duration, 3600);
    EXPECT_EQ(p.fullWrap, 1);
    EXPECT_FLOAT_EQ(p.minPan, 0);
    EXPECT_FLOAT_EQ(p.maxPan, 360);
    EXPECT_FLOAT_EQ(p.minTilt, -90);
    EXPECT_FLOAT_EQ(p.maxTilt, 90);
    EXPECT_FLOAT_EQ(p.minFieldOfView, 0.1f);  // a stored 0 is no request to derive it
    EXPECT_FLOAT_EQ(p.maxFieldOfView, 120);
    // For this field 0 does ask for a derived value: optimalDefFov is on, and the default zoom of
    // 1 decides. The minimum above is different, since there a 0 is raised to 0.1.
    EXPECT_FLOAT_EQ(p.defaultFieldOfView, 0);  // derived from the zoom
    EXPECT_FLOAT_EQ(p.minPixelZoom, 2);
    EXPECT_FLOAT_EQ(p.defaultPixelZoom, 1);
    EXPECT_EQ(p.windowWidth, 640);
    EXPECT_EQ(p.windowHeight, 480);
    EXPECT_EQ(p.hotSpots, nullptr);
    EXPECT_EQ(p.flattenerPreviewFlags, 0);
    using P = QtvrBuildParameters;
    // The fields are read as C strings, so each must end in a zero byte. The 300 letters are cut
    // to 250.
    EXPECT_EQ(std::string(p.annotations[P::kArtist].data()), std::string(250, 'x'));
    EXPECT_EQ(std::string(p.annotations[P::kDescription].data()).size(), 250u);
    EXPECT_EQ(std::string(p.annotations[P::kFullName].data()), std::string(249, 'a'));
    EXPECT_EQ(std::string(p.annotations[P::kSoftware].data()), "Quandor Software");
    EXPECT_EQ(std::string(p.annotations[P::kWebLink].data()), "http://www.quandor.com");
    EXPECT_EQ(p.annotations[P::kAuthor][0], 0);
}

// The whole road as the export drives it: settings from the settings kernel, the movie from the
// maker, and the result read by the video library's tools, tile by tile against the faces.
class MovieMakerEndToEnd : public MovieMaker {
protected:
    // The order matters. The base class fills in fixed defaults with the preview off, and
    // FillMovieSettings then overwrites them from the preferences, which turns the preview on. The
    // preferences are attached before the kernel that uses them, and the grey preview is switched
    // off before the settings are read from them.
    void SetUp() override {
        MovieMaker::SetUp();
        preferences.Attach(&preferences, &server, &preferences);
        kernel.Attach(&preferences, &server, &preferences);
        preferences.GetPreferences()->SetQtGrayPreview(false);
        kernel.FillMovieSettings(maker.Settings());
    }

    // Streams of the movie by ffprobe: codec type, sample format, the track's media handler and
    // frame count.
    std::vector<std::string> Streams(const std::string& movie) {
        std::vector<std::string> streams;
        // Probe also returns an entry for the file as a whole, named "format", which is no stream.
        // A field that ffprobe does not give becomes an empty string, as at() would throw for a
        // missing key.
        for (const auto& [index, fields] : mvqt_test::Probe(movie)) {
            if (index == "format") continue;
            const auto field = [&](const char* key) { return fields.count(key) ? fields.at(key) : std::string(); };
            streams.push_back(field("codec_type") + "/" + field("codec_tag_string") + "/" + field("TAG:handler_name") +
                              "/" + field("nb_frames"));
        }
        return streams;
    }

    // Tiles of video stream `stream` extracted by ffmpeg and put back together by montage,
    // compared with the picture, for `count` pictures of columns x rows tiles.
    void ExpectTilesShowPictures(const std::string& movie, int stream, const std::vector<Picture>& pictures,
                                 int columns, int rows) {
        // ffmpeg writes one PNG per frame, numbered from 1, and passthrough keeps it from dropping
        // or doubling frames. Picture p therefore starts at file p x columns x rows + 1: with 3 x
        // 3 tiles the second picture starts at t010. Tiles run along each row from left to right.
        // A failed ASSERT leaves only this helper, so the calling test goes on.
        fs::create_directory(Path("tiles"));
        const auto extract =
            mvqt_test::RunTool("ffmpeg -v error -i '" + movie + "' -map 0:v:" + std::to_string(stream) +
                               " -vsync passthrough '" + Path("tiles/t%03d.png") + "'");
        ASSERT_EQ(extract.status, 0) << extract.output;
        const int perPicture = columns * rows;
        for (size_t p = 0; p < pictures.size(); ++p) {
            std::string list;
            for (int t = 0; t < perPicture; ++t) {
                char name[32];
                std::snprintf(name, sizeof name, "tiles/t%03d.png", int(p) * perPicture + t + 1);
                list += " '" + Path(name) + "'";
            }
            const std::string joined = Path("joined" + std::to_string(p) + ".png");
            // The +0+0 geometry sets the tiles edge to edge. Without it montage would add borders
            // and the joined picture would not have the size of the original.
            const auto montage = mvqt_test::RunTool("montage" + list + " -tile " + std::to_string(columns) + "x" +
                                                    std::to_string(rows) + " -geometry +0+0 '" + joined + "'");
            ASSERT_EQ(montage.status, 0) << montage.output;
            Rect all;
            SetRect(&all, 0, 0, pictures[p].width, pictures[p].height);
            const std::string original = Path("original" + std::to_string(p) + ".ppm");
            pictures[p].WriteNetpbm(original, all, false);
            EXPECT_GT(mvqt_test::Psnr(joined, original), 35) << "picture " << p;
        }
        fs::remove_all(Path("tiles"));
    }

    // The kernels are given pointers to these objects. Members are destroyed in reverse order, so
    // the server and the preferences outlive the kernel declared after them.
    CqdDataServer server;
    CqdPreferencesKernel preferences;
    CqtPrefsKernel kernel;
};

TEST_F(MovieMakerEndToEnd, CubeMovieReadByTheVideoTools) {
    EXPECT_EQ(maker.Settings().movieCodec.type, kJpegCodecType);
    // Tiles of 100 pixels divide the 300 pixel face exactly into 3 x 3, so the faces are not
    // resampled and can be compared with the originals. Faces and preview have 6 x 9 = 54 tiles
    // each.
    maker.Settings().qtvr.autoTiling = true;
    maker.Settings().qtvr.autoTileSize = 100;
    MakeFaces(300);
    ASSERT_EQ(maker.Begin(Path("cube.mov").c_str(), 300, 0), kNoErr);
    ASSERT_EQ(AddFaces(6), kNoErr);
    ASSERT_EQ(maker.Finish(false), kNoErr);
    EXPECT_EQ(Files(), std::vector<std::string>{"cube.mov"});
    // A codec tag of zero is printed by ffprobe as [0][0][0][0], which is what the panorama track
    // shows.
    EXPECT_EQ(Streams(Path("cube.mov")),
              (std::vector<std::string>{"data/qtvr/Merivane VR/1", "data/[0][0][0][0]/Merivane panorama/1",
                                        "video/jpeg/Merivane video/54", "video/jpeg/Merivane video/54"}));
    // The preview (the first video stream) and the faces (the second) at 3 x 3 tiles each.
    ExpectTilesShowPictures(Path("cube.mov"), 1, faces, 3, 3);
}

TEST_F(MovieMakerEndToEnd, CylinderMovieReadByTheVideoTools) {
    const std::vector<Picture> panorama{SeededPicture(2400, 600, 4)};
    ASSERT_TRUE(maker.MakeFromImage(*ImageOf(panorama[0]), nullptr, Path("cyl").c_str()));
    EXPECT_EQ(Files(), std::vector<std::string>{"cyl.mov"});
    EXPECT_EQ(Streams(Path("cyl.mov")),
              (std::vector<std::string>{"data/qtvr/Merivane VR/1", "data/[0][0][0][0]/Merivane panorama/1",
                                        "video/jpeg/Merivane video/24", "video/jpeg/Merivane video/24"}));
    // 24 columns of 100 pixels make up the full 2400, so the joined tiles have the size of the
    // panorama.
    ExpectTilesShowPictures(Path("cyl.mov"), 1, panorama, 24, 1);
    const FileMovie movie = ParseMovie(Path("cyl.mov"));
    // Index 1 of this helper is the preview, whereas ffmpeg's 0:v:1 above picks the full-size
    // tiles. The two numberings must not be mixed up.
    const FileTrack* preview = movie.TrackOf("vide", 1);
    ASSERT_NE(preview, nullptr);
    // 90 wide, 600 x 90 / 2400 = 22 high, cut into 24 columns of 3.
    EXPECT_EQ(preview->width, 3u << 16);
    EXPECT_EQ(preview->height, 22u << 16);
    const Bytes* software = movie.UserData("\251swr");
    ASSERT_NE(software, nullptr);
    // In QuickTime user data the text follows two bytes of length and two of language code, which
    // are skipped.
    EXPECT_EQ(std::string(software->begin() + 4, software->end()), "Quandor Software");
}

// A 16-bit panorama (a project of 16-bit shots renders one) makes the movie at 8 bits, each level
// rounded: 129 is nearer 257 x 1 than 0, and 25829 nearer 257 x 101 than 257 x 100, where cutting
// the low byte would give 0 and 100. An even grey survives the tiles' JPEG at the lossless setting
// exactly, so the level is read back from the decoded frame.
TEST_F(MovieMakerEndToEnd, SixteenBitPanoramasAreRoundedToEightBits) {
    maker.Settings().movieCodec.quality = kCodecLosslessQuality;
    const struct {
        uint16_t level;
        int eightBits;
    } cases[] = {{0, 0}, {129, 1}, {25829, 101}, {65535, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        CqdImageRGBA16 panorama(240, 24);
        for (int y = 0; y < panorama.height; ++y)
            for (int x = 0; x < panorama.width; ++x) {
                CqdRGBA16& pixel = panorama.At(x, y);
                pixel.r = pixel.g = pixel.b = c.level;
                pixel.a = 65535;
            }
        // Each level gets its own file name, so the four movies made by the same maker do not meet
        // in the folder.
        const std::string movie = Path("grey" + std::to_string(c.level) + ".mov");
        ASSERT_TRUE(maker.MakeFromImage(panorama, nullptr, CqdString(movie.c_str())));
        // Takes only the first full-size tile, as raw grey bytes on standard output. The panorama
        // of 240 pixels in 24 columns has tiles of 10 x 24, so exactly 240 bytes must arrive.
        const mvqt_test::ToolResult frame =
            mvqt_test::RunTool("ffmpeg -v error -i '" + movie + "' -map 0:v:1 -frames:v 1 -pix_fmt gray -f rawvideo -");
        ASSERT_EQ(frame.status, 0) << frame.output;
        ASSERT_EQ(frame.output.size(), 10u * 24u);
        // The cast is needed because char may be signed, and 255 would then read as -1.
        for (const char value : frame.output) ASSERT_EQ(uint8_t(value), c.eightBits);
    }
}

}  // namespace
