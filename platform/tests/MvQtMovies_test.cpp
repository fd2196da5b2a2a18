/*
 * Checks a QuickTime movie layer by writing movies with it and reading them back two ways: through
 * the layer's own reader, and from outside with a byte-level atom walk, ffmpeg and AtomicParsley.
 * Movies are built in a fixed order: create the file and movie, add a track and its media, open
 * the media for edits, add samples, insert the media into the track, then flatten or add the movie
 * resource. The fixtures work in a scratch folder, so listing it also shows whether temporaries
 * were left behind. The last part damages a good file one field at a time and expects a refusal
 * from the reader.
 */
#include "platform/MvQtMovies.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/tests/MvQtTestSupport.h"

namespace {

using namespace mvqt_test;
using QtMoviesBytes = std::vector<uint8_t>;

// Reads four bytes as a big-endian number, so 0 0 0 12 gives 12. The caller makes sure that at + 4
// lies inside the vector. The casts come before the shifts because a byte of 0x80 or more,
// promoted to a signed int, would not fit once shifted by 24.
uint32_t Be32(const QtMoviesBytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
// Overwrites four bytes in place, the highest first: the shift runs 24, 16, 8, 0. The vector never
// grows here, so the field must already exist.
void SetBe32(QtMoviesBytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// The offset of the atom at `path` ("moov/trak/mdia"; "trak#2" is the second trak) in a movie
// file, walking the atoms independently of the layer's reader; npos when it is not there.
size_t FindAtom(const QtMoviesBytes& file, const std::string& path) {
    // The window [begin, end) starts as the whole file and narrows to the body of each atom found,
    // so a name is looked up among the children of the one before it.
    size_t begin = 0;
    size_t end = file.size();
    size_t found = std::string::npos;
    size_t from = 0;
    // The last name ends at path.size(), which sets `from` to one past the end and stops the loop.
    // Hence <= here and the clamp of npos in the next line.
    while (from <= path.size()) {
        const size_t slash = std::min(path.find('/', from), path.size());
        std::string name = path.substr(from, slash - from);
        // Counts down over matching atoms. "trak" and "trak#1" mean the same, while "trak#2"
        // passes over one match first.
        int wanted = 1;
        if (const size_t hash = name.find('#'); hash != std::string::npos) {
            wanted = std::stoi(name.substr(hash + 1));
            name = name.substr(0, hash);
        }
        found = std::string::npos;
        // An atom needs its 8 bytes of size and type inside the window before either is read.
        for (size_t at = begin; at + 8 <= end;) {
            const size_t size = Be32(file, at);
            // A size under 8 could not move the walk past the header, and 0 would loop for ever.
            // Sizes 0 and 1, which have special meanings in the format, therefore count as not
            // found.
            if (size < 8 || at + size > end) return std::string::npos;
            // Four bytes are compared, so names in a path must have four characters. The count
            // goes down on a matching type alone, because && skips the decrement otherwise.
            if (std::memcmp(&file[at + 4], name.data(), 4) == 0 && --wanted == 0) {
                found = at;
                break;
            }
            at += size;
        }
        if (found == std::string::npos) return found;
        // Children are taken to start right behind the 8-byte header. That holds for plain
        // containers such as moov or trak; an atom with fields before its children, such as stsd,
        // can only be the last name in a path.
        begin = found + 8;
        end = found + Be32(file, found);
        from = slash + 1;
    }
    return found;
}

// Lists the types in file order by hopping from size to size. A name is noted before its size is
// checked, so an atom with a bad size still shows up as the last entry, and one that claims to
// reach past the end simply ends the walk.
std::vector<std::string> TopLevelAtoms(const QtMoviesBytes& file) {
    std::vector<std::string> names;
    for (size_t at = 0; at + 8 <= file.size();) {
        names.emplace_back(reinterpret_cast<const char*>(&file[at + 4]), 4);
        const size_t size = Be32(file, at);
        if (size < 8) break;
        at += size;
    }
    return names;
}

// Frames in ffmpeg's framemd5 output: the lines that are no comment.
size_t FrameLines(const std::string& output) {
    // Blank lines are skipped by end > at, and a last line without a newline still counts because
    // the missing newline is clamped to the end of the text.
    size_t frames = 0;
    for (size_t at = 0; at < output.size();) {
        const size_t end = std::min(output.find('\n', at), output.size());
        if (end > at && output[at] != '#') ++frames;
        at = end + 1;
    }
    return frames;
}

// Makes a handle holding the characters without a closing zero. The caller owns it and disposes of
// it.
Handle TextHandle(const std::string& text) {
    Handle h = NewHandle(int64_t(text.size()));
    std::memcpy(HandleData(h), text.data(), text.size());
    return h;
}

// --- tile movies -------------------------------------------------------------------------------

class TileMovies : public ScratchFolder {};

// What the export's tile movies look like to the outside tools: one video stream of the tile
// size, one frame per tile, the media's time base, the whole movie one second long.
TEST_F(TileMovies, OutsideToolsReadThem) {
    struct Case {
        const char* name;
        CodecType type;
        int32_t columns;
        int32_t rows;
        TimeScale scale;
        const char* codec;
    };
    // The grids divide the 96 x 96 picture evenly: tiles of 24 x 96, 48 x 32 and 32 x 96. The
    // scales divide evenly too, so one second splits into whole durations of 600 / 4 = 150, 3600 /
    // 6 = 600 and 3600 / 3 = 1200.
    const Case cases[] = {
        {"jpeg 4x1 at 600", kJpegCodecType, 4, 1, 600, "mjpeg"},
        {"jpeg 2x3 at 3600", kJpegCodecType, 2, 3, 3600, "mjpeg"},
        {"cinepak 3x1 at 3600", kCinepakCodecType, 3, 1, 3600, "cinepak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture(96, 96);
        const std::string path = Path(std::string(c.name) + ".mov");
        ASSERT_EQ(WriteTileMovie(path, picture, c.columns, c.rows, c.type, kCodecHighQuality, 0, c.scale), kNoErr);
        const ProbeFields probe = Probe(path);
        // Streams are keyed by their index, so "0" present and "1" absent means exactly one
        // stream. The assertion must stop the test here, as at() below throws on a missing key.
        ASSERT_EQ(probe.count("0"), 1u);
        EXPECT_EQ(probe.count("1"), 0u);
        // A copy, because the lookups with [] need a map that is not const. A field the tool did
        // not report then compares as empty and fails its line without ending the test.
        auto stream = probe.at("0");
        EXPECT_EQ(stream["codec_name"], c.codec);
        EXPECT_EQ(stream["width"], std::to_string(96 / c.columns));
        EXPECT_EQ(stream["height"], std::to_string(96 / c.rows));
        EXPECT_EQ(stream["nb_frames"], std::to_string(c.columns * c.rows));
        EXPECT_EQ(stream["time_base"], "1/" + std::to_string(c.scale));
        EXPECT_EQ(stream["duration"], "1.000000");
        auto format = probe.at("format");
        EXPECT_EQ(format["format_name"], "mov,mp4,m4a,3gp,3g2,mj2");
        // A brand has four characters, so the two trailing spaces belong to it.
        EXPECT_EQ(format["TAG:major_brand"], "qt  ");
        // moov before mdat, nothing else beside the file.
        EXPECT_EQ(TopLevelAtoms(ReadFile(path)), (std::vector<std::string>{"ftyp", "moov", "mdat"}));
        // The header fields can be right while the samples are not, so every frame is decoded as
        // well. With -v error the tool stays quiet about anything less than an error.
        const ToolResult decode = RunTool("ffmpeg -v error -i '" + path + "' -map 0:v:0 -f framemd5 -");
        EXPECT_EQ(decode.status, 0) << decode.output;
        EXPECT_EQ(FrameLines(decode.output), size_t(c.columns * c.rows)) << decode.output;
    }
    // One movie per case and nothing more: writing a tile movie leaves no temporary in the folder.
    EXPECT_EQ(Files().size(), std::size(cases));
}

// The layer's reader gives back exactly what was written: samples byte for byte with their
// times and descriptions, and the track's size, volume and state.
TEST_F(TileMovies, ReaderReturnsWhatWasWritten) {
    // Three columns and two rows cut 120 x 80 into six tiles of 40 x 40. One second at the default
    // scale of 600 gives each of them 600 / 6 = 100 units.
    Picture picture(120, 80);
    const std::string path = Path("tiles.til");
    ASSERT_EQ(WriteTileMovie(path, picture, 3, 2, kJpegCodecType, kCodecNormalQuality, 0), kNoErr);

    // The same tiles compressed again in memory: compression is deterministic.
    Movie memory = nullptr;
    MovieFileRef scratch = nullptr;
    FSSpec scratchSpec{Path("scratch.mov")};
    // A movie always comes with a file here, so the in-memory copy needs one too. The comparison
    // uses the samples added to its media; no movie is written into the scratch file.
    ASSERT_EQ(CreateMovieFile(scratchSpec, 0, 0, 0, &scratch, &memory), kNoErr);
    Media expected =
        NewTrackMedia(NewMovieTrack(memory, FixedFromInt(40), FixedFromInt(40), 0), kVideoMediaType, 600, nullptr, 0);
    BeginMediaEdits(expected);
    // The arguments match those given to WriteTileMovie above, with the duration of 100 spelled
    // out. Any difference in grid, codec or quality would make the byte comparison below
    // meaningless.
    ASSERT_EQ(AddTiles(expected, picture, 3, 2, kJpegCodecType, kCodecNormalQuality, 0, 100), kNoErr);
    const std::vector<SampleCopy> want = ReadSamples(expected);

    OpenedMovie read(path);
    ASSERT_EQ(read.error, kNoErr);
    ASSERT_EQ(GetMovieTrackCount(read.movie), 1);
    EXPECT_EQ(GetMovieTimeScale(read.movie), 600);
    // Movie and media both count 600 units a second, so six samples of 100 make one second in
    // either scale.
    EXPECT_EQ(GetMovieDuration(read.movie), 600);
    Track track = GetMovieIndTrackType(read.movie, 1, kVideoMediaType, kMovieTrackMediaType);
    ASSERT_NE(track, nullptr);
    Fixed width = 0, height = 0;
    GetTrackDimensions(track, &width, &height);
    EXPECT_EQ(width, FixedFromInt(40));
    EXPECT_EQ(height, FixedFromInt(40));
    EXPECT_EQ(GetTrackVolume(track), 0);
    EXPECT_TRUE(GetTrackEnabled(track));
    EXPECT_EQ(GetTrackID(track), 1);
    Media media = GetTrackMedia(track);
    OSType type = 0;
    GetMediaHandlerDescription(media, &type, nullptr, nullptr);
    EXPECT_EQ(type, kVideoMediaType);
    EXPECT_EQ(GetMediaTimeScale(media), 600);
    EXPECT_EQ(GetMediaSampleCount(media), 6);
    EXPECT_EQ(GetMediaSampleDescriptionCount(media), 1);
    const std::vector<SampleCopy> got = ReadSamples(media);
    // Stops here on a count mismatch, since the loop indexes both lists with the same i.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].bytes, want[i].bytes);
        EXPECT_EQ(got[i].start, TimeValue(100 * i));
        EXPECT_EQ(got[i].duration, 100);
        EXPECT_EQ(got[i].description, want[i].description);
        // Must hold before the next line reads byte 15.
        ASSERT_EQ(got[i].description.size(), size_t(kImageDescriptionSize));
        EXPECT_EQ(got[i].description[15], 1);  // data-reference index 1
    }
    // Samples stay readable once the file is closed.
    CloseMovieFile(read.file);
    // Cleared so that the OpenedMovie no longer holds a reference that has been closed.
    read.file = nullptr;
    EXPECT_EQ(ReadSamples(media).size(), 6u);
    CloseMovieFile(scratch);
    DisposeMovie(memory);
}

// --- a movie of several tracks, as the VR writer builds one -----------------------------------

class VrMovie : public ScratchFolder {
protected:
    // Track 1 ('qtvr', volume 256, an atom-container description and sample), track 2 ('pano',
    // a zeroed 16-byte description), tracks 3 and 4 (tiles copied from a tile movie, disabled),
    // with references, a controller type and texts. Written through a temporary movie file and
    // flattened into `final`.
    OSErr Build(const std::string& final) {
        // Two columns over 64 x 32 make two tiles of 32 x 32, the size and sample count expected
        // later for tracks 3 and 4.
        Picture picture(64, 32);
        const std::string tiles = Path("pano.til");
        OSErr error = WriteTileMovie(tiles, picture, 2, 1, kJpegCodecType, kCodecHighQuality, 0);
        if (error != kNoErr) return error;

        FSSpec temporary{final + ".MV~"};
        MovieFileRef file = nullptr;
        Movie movie = nullptr;
        error = CreateMovieFile(temporary, FourCC("TVOD"), -2, kCreateMovieFileDeleteCurFile, &file, &movie);
        if (error != kNoErr) return error;

        Track vr = NewMovieTrack(movie, FixedFromInt(640), FixedFromInt(480), 256);
        Media vrMedia = NewTrackMedia(vr, FourCC("qtvr"), 3600, nullptr, 0);
        // Movie and media now share a scale, so 3600 means one second in both, in the sample
        // durations as well as in the inserts below.
        SetMovieTimeScale(movie, 3600);
        QTAtomContainer world = nullptr;
        QTNewAtomContainer(&world);
        const uint8_t header[] = {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        QTInsertChild(world, kParentAtomIsContainer, FourCC("vrsc"), 1, 1, sizeof header, header, nullptr);
        Handle worldBytes = QTAtomContainerData(world);
        // The first 16 bytes are the fixed part of a sample description: its size in bytes 0 to 3,
        // its format in 4 to 7, its data-reference index in 14 and 15. Just the format is set
        // here. Size and index stay zero, and ReadsBackTrackByTrack expects both filled in.
        Handle description = NewHandleClear(16 + GetHandleSize(worldBytes));
        std::memcpy(HandleData(description) + 4, "qtvr", 4);
        std::memcpy(HandleData(description) + 16, HandleData(worldBytes), size_t(GetHandleSize(worldBytes)));
        QTAtomContainer node = nullptr;
        QTNewAtomContainer(&node);
        QTInsertChild(node, kParentAtomIsContainer, FourCC("ndhd"), 1, 1, 4, "pano", nullptr);
        Handle nodeBytes = QTAtomContainerData(node);
        BeginMediaEdits(vrMedia);
        error = AddMediaSample(vrMedia, nodeBytes, 0, GetHandleSize(nodeBytes), 3600, description, 1, 0, nullptr);
        EndMediaEdits(vrMedia);
        // From here on the first error sticks: later steps that return an error code are skipped,
        // while the disposals still run, so nothing is leaked on the way to the single return at
        // the end.
        if (error == kNoErr) error = InsertMediaIntoTrack(vr, 0, 0, 3600, kFixed1);
        // Copied before the container is disposed of below, so that the test can compare the
        // sample with these exact bytes.
        nodeContainer = nodeBytes->bytes;
        DisposeHandle(description);
        QTDisposeAtomContainer(world);
        QTDisposeAtomContainer(node);

        Track pano = NewMovieTrack(movie, FixedFromInt(640), FixedFromInt(480), 0);
        Media panoMedia = NewTrackMedia(pano, FourCC("pano"), 3600, nullptr, 0);
        Handle zeroed = NewHandleClear(16);
        Handle sample = TextHandle("panorama sample");
        BeginMediaEdits(panoMedia);
        // 15 is the length of "panorama sample".
        if (error == kNoErr) error = AddMediaSample(panoMedia, sample, 0, 15, 3600, zeroed, 1, 0, nullptr);
        EndMediaEdits(panoMedia);
        if (error == kNoErr) error = InsertMediaIntoTrack(pano, 0, 0, 3600, kFixed1);
        DisposeHandle(zeroed);
        DisposeHandle(sample);

        Track image = nullptr;
        Track preview = nullptr;
        // The same tile movie is copied twice, giving two tracks with equal content that differ by
        // their place in the movie and by their reference index.
        if (error == kNoErr) error = CopyTrack(tiles, movie, &image);
        if (error == kNoErr) error = CopyTrack(tiles, movie, &preview);

        int32_t index = 0;
        if (error == kNoErr) error = AddTrackReference(vr, pano, FourCC("pano"), &index);
        // The index counts the references of one type on the referring track, so the image becomes
        // 1 and the preview 2. The VR writer's data names tracks by such indexes, which makes the
        // order of these two lines matter.
        if (error == kNoErr) error = AddTrackReference(pano, image, FourCC("imgt"), &imageIndex);
        if (error == kNoErr) error = AddTrackReference(pano, preview, FourCC("imgt"), &previewIndex);

        UserData data = GetMovieUserData(movie);
        // Added before the texts, as the item is expected ahead of them in the user data.
        if (error == kNoErr) error = SetUserDataItem(data, "qtvr", 4, FourCC("ctyp"), 0);
        for (const auto& [type, text] : kTexts) {
            // Made and disposed of on each turn, also when an earlier error means that the text is
            // not added.
            Handle h = TextHandle(text);
            if (error == kNoErr)
                error = AddUserDataText(data, h, type, 1, int16_t(GetScriptManagerVariable(kSmRegionCode)));
            DisposeHandle(h);
        }

        if (error == kNoErr) {
            SetMovieProgressProc(movie, kDefaultMovieProgressProc, 0);
            Movie flat = FlattenMovieData(
                movie,
                kFlattenAddMovieToDataFork | kFlattenDontInterleaveFlatten | kFlattenForceMovieResourceBeforeMovieData,
                FSSpec{final}, FourCC("TVOD"), -1, kCreateMovieFileDeleteCurFile);
            // A null movie is the sign of failure, and the code has to be fetched right away,
            // before another call replaces it.
            error = flat ? kNoErr : GetMoviesError();
            DisposeMovie(flat);
        }
        // Reached on success and failure alike. The temporary is closed before it is deleted, and
        // the tile movie can go because its samples were copied into the new tracks' media.
        CloseMovieFile(file);
        DisposeMovie(movie);
        DeleteMovieFile(temporary);
        DeleteMovieFile(FSSpec{tiles});
        return error;
    }

    // Copies the first video track of a movie file into `into`, samples lasting 3600 / count,
    // and disables it: the VR writer's track copy.
    OSErr CopyTrack(const std::string& from, Movie into, Track* copied) {
        OpenedMovie source(from);
        if (source.error != kNoErr) return source.error;
        SetMoviePlayHints(source.movie, kHintsHighQuality, kHintsHighQuality);
        // The calls below are not checked one by one. The sticky error is cleared here and
        // returned at the end, so it covers this copy and nothing that happened earlier.
        ClearMoviesStickyError();
        Track track = GetMovieIndTrackType(source.movie, 1, kVideoMediaType, kMovieTrackMediaType);
        if (!track) return kErrParam;
        Fixed width = 0, height = 0;
        GetTrackDimensions(track, &width, &height);
        *copied = NewMovieTrack(into, width, height, GetTrackVolume(track));
        OSType type = 0;
        GetMediaHandlerDescription(GetTrackMedia(track), &type, nullptr, nullptr);
        // The copy counts in 3600ths of a second whatever scale the source uses.
        Media media = NewTrackMedia(*copied, type, 3600, nullptr, 0);
        Media sourceMedia = GetTrackMedia(track);
        const int32_t count = GetMediaSampleCount(sourceMedia);
        Handle data = NewHandle(0);
        Handle description = NewHandle(0);
        BeginMediaEdits(media);
        // Runs in the source media's units, not the copy's. For the two tiles of Build it goes 0,
        // 300 at scale 600, while each copied sample lasts 3600 / 2 = 1800.
        TimeValue time = 0;
        for (int32_t i = 0; i < count; ++i) {
            TimeValue duration = 0;
            GetMediaSample(sourceMedia, data, 0, nullptr, time, nullptr, &duration, description, nullptr, 1, nullptr,
                           nullptr);
            // The division rounds down and is never reached with a count of 0, since the loop then
            // has no turns.
            AddMediaSample(media, data, 0, GetHandleSize(data), 3600 / count, description, 1, 0, nullptr);
            time += duration;
        }
        EndMediaEdits(media);
        // The media's own duration is used because the rounded samples may not fill 3600: seven of
        // them would last 7 * 514 = 3598, and an insert past the end of the media is refused.
        InsertMediaIntoTrack(*copied, 0, 0, GetMediaDuration(media), kFixed1);
        SetTrackEnabled(*copied, false);
        DisposeHandle(data);
        DisposeHandle(description);
        return GetMoviesStickyError();
    }

    // The type codes start with the byte 0xA9. The second one is split into two literals because c
    // is a hex digit, and "\xA9cpy" would be read with the c as part of the escape. The n of "nam"
    // is no hex digit, so the first needs no split.
    const std::vector<std::pair<OSType, std::string>> kTexts = {
        {FourCC("\xA9nam"), "Harbour at dusk"},
        {FourCC("\xA9"
                "cpy"),
         "(c) the photographer"},
    };
    // Left behind by Build for the tests: the exact bytes of the node container, and the two
    // indexes handed out for the 'imgt' references.
    QtMoviesBytes nodeContainer;
    int32_t imageIndex = 0;
    int32_t previewIndex = 0;
};

// Builds the movie, then compares it with what Build put in, track by track, followed by
// references and user data. Tracks are found by position, so this also fixes that they keep the
// order in which they were created.
TEST_F(VrMovie, ReadsBackTrackByTrack) {
    const std::string final = Path("pano.mov");
    ASSERT_EQ(Build(final), kNoErr);
    // Only the final movie remains: the temporary and the tile movie are gone, and the flattening
    // left no temporary of its own.
    EXPECT_EQ(Files(), std::vector<std::string>{"pano.mov"});
    EXPECT_EQ(imageIndex, 1);
    EXPECT_EQ(previewIndex, 2);

    OpenedMovie read(final);
    ASSERT_EQ(read.error, kNoErr);
    EXPECT_EQ(GetMovieTimeScale(read.movie), 3600);
    ASSERT_EQ(GetMovieTrackCount(read.movie), 4);
    struct Expected {
        const char* mediaType;
        int32_t width;
        int32_t height;
        int16_t volume;
        bool enabled;
        int32_t samples;
        TimeValue sampleDuration;
    };
    // One row per track in creation order. The copies are 64 / 2 = 32 wide and hold two samples of
    // 3600 / 2 = 1800. They take volume 0 from the tile movie and are disabled by CopyTrack.
    const Expected expected[] = {
        {"qtvr", 640, 480, 256, true, 1, 3600},
        {"pano", 640, 480, 0, true, 1, 3600},
        {"vide", 32, 32, 0, false, 2, 1800},
        {"vide", 32, 32, 0, false, 2, 1800},
    };
    // Tracks count from 1, the table from 0. The assertion on four tracks above keeps both in
    // range.
    for (int32_t i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        const Expected& e = expected[i - 1];
        Track track = GetMovieIndTrack(read.movie, i);
        EXPECT_EQ(GetTrackID(track), i);
        Fixed width = 0, height = 0;
        GetTrackDimensions(track, &width, &height);
        EXPECT_EQ(width, FixedFromInt(e.width));
        EXPECT_EQ(height, FixedFromInt(e.height));
        EXPECT_EQ(GetTrackVolume(track), e.volume);
        EXPECT_EQ(GetTrackEnabled(track), e.enabled);
        EXPECT_EQ(GetTrackDuration(track), 3600);
        OSType type = 0;
        GetMediaHandlerDescription(GetTrackMedia(track), &type, nullptr, nullptr);
        EXPECT_EQ(FourCCText(type), e.mediaType);
        EXPECT_EQ(GetMediaTimeScale(GetTrackMedia(track)), 3600);
        const std::vector<SampleCopy> samples = ReadSamples(GetTrackMedia(track));
        ASSERT_EQ(samples.size(), size_t(e.samples));
        for (const SampleCopy& s : samples) {
            EXPECT_EQ(s.duration, e.sampleDuration);
            // A description starts with its own length, and the two bytes at 14 and 15 form the
            // big-endian data-reference index.
            EXPECT_EQ(Be32(s.description, 0), s.description.size());
            EXPECT_EQ(s.description[14] << 8 | s.description[15], 1);
        }
    }
    // The VR sample is the node container byte for byte, its description the world container
    // behind 16 bytes; the panorama description keeps its zero format.
    const std::vector<SampleCopy> vr = ReadSamples(GetTrackMedia(GetMovieIndTrack(read.movie, 1)));
    EXPECT_EQ(vr[0].bytes, nodeContainer);
    QTAtomContainer world = nullptr;
    // Parsing starts behind the 16 fixed bytes and takes the rest of the description as the
    // container. Success shows that the variable part was kept whole.
    ASSERT_EQ(QTAtomContainerFromBytes(vr[0].description.data() + 16, int64_t(vr[0].description.size()) - 16, &world),
              kNoErr);
    EXPECT_NE(QTFindChildByID(world, kParentAtomIsContainer, FourCC("vrsc"), 1, nullptr), 0);
    QTDisposeAtomContainer(world);
    const std::vector<SampleCopy> pano = ReadSamples(GetTrackMedia(GetMovieIndTrack(read.movie, 2)));
    EXPECT_EQ(std::string(pano[0].bytes.begin(), pano[0].bytes.end()), "panorama sample");
    EXPECT_EQ(pano[0].description, (QtMoviesBytes{0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));

    // References by type and index.
    Track vrTrack = GetMovieIndTrack(read.movie, 1);
    Track panoTrack = GetMovieIndTrack(read.movie, 2);
    // Walks the reference types: 0 asks for the first, a type asks for the one after it, and a
    // result of 0 ends the walk.
    EXPECT_EQ(GetNextTrackReferenceType(vrTrack, 0), FourCC("pano"));
    EXPECT_EQ(GetNextTrackReferenceType(vrTrack, FourCC("pano")), 0u);
    EXPECT_EQ(GetTrackReference(vrTrack, FourCC("pano"), 1), panoTrack);
    EXPECT_EQ(GetTrackReferenceCount(panoTrack, FourCC("imgt")), 2);
    EXPECT_EQ(GetTrackReference(panoTrack, FourCC("imgt"), 1), GetMovieIndTrack(read.movie, 3));
    EXPECT_EQ(GetTrackReference(panoTrack, FourCC("imgt"), 2), GetMovieIndTrack(read.movie, 4));
    // A type without references gives null, not an error to be handled first.
    EXPECT_EQ(GetTrackReference(panoTrack, FourCC("hott"), 1), nullptr);

    // User data in the order added.
    UserData data = GetMovieUserData(read.movie);
    Handle item = NewHandle(0);
    ASSERT_EQ(GetUserDataItem(data, item, FourCC("ctyp"), 1), kNoErr);
    EXPECT_EQ(std::string(item->bytes.begin(), item->bytes.end()), "qtvr");
    for (const auto& [type, text] : kTexts) {
        ASSERT_EQ(GetUserDataText(data, item, type, 1, 0), kNoErr);
        EXPECT_EQ(std::string(item->bytes.begin(), item->bytes.end()), text);
    }
    DisposeHandle(item);
}

// Looks at the same movie without the layer's reader, first byte by byte and then through two
// tools, so that a mistake shared by writer and reader would still show.
TEST_F(VrMovie, OutsideToolsListItsStructure) {
    const std::string final = Path("pano.mov");
    ASSERT_EQ(Build(final), kNoErr);
    const QtMoviesBytes file = ReadFile(final);
    EXPECT_EQ(TopLevelAtoms(file), (std::vector<std::string>{"ftyp", "moov", "mdat"}));
    // The controller type item sits in the movie's user data, the texts behind it.
    const size_t ctyp = FindAtom(file, "moov/udta/ctyp");
    ASSERT_NE(ctyp, std::string::npos);
    // 8 bytes of size and type plus the 4 of "qtvr" make 12; the value itself starts at offset 8.
    EXPECT_EQ(Be32(file, ctyp), 12u);
    EXPECT_EQ(Be32(file, ctyp + 8), FourCC("qtvr"));
    // A disabled track has the enabled bit clear; an enabled one has it set.
    EXPECT_EQ(Be32(file, FindAtom(file, "moov/trak#1/tkhd") + 8) & 1, 1u);
    EXPECT_EQ(Be32(file, FindAtom(file, "moov/trak#3/tkhd") + 8) & 1, 0u);
    EXPECT_NE(FindAtom(file, "moov/trak#2/tref/imgt"), std::string::npos);

    const ProbeFields probe = Probe(final);
    // Streams count from 0, so "2" is track 3, the image.
    ASSERT_EQ(probe.count("2"), 1u);
    auto image = probe.at("2");
    EXPECT_EQ(image["codec_name"], "mjpeg");
    EXPECT_EQ(image["width"], "32");
    EXPECT_EQ(image["time_base"], "1/3600");
    EXPECT_EQ(image["nb_frames"], "2");
    EXPECT_EQ(probe.at("format").at("TAG:title"), "Harbour at dusk");
    // 0:v:1 is the second video stream, the preview copy in track 4. The fields above came from
    // the first, so both copies are looked at.
    const ToolResult decode = RunTool("ffmpeg -v error -i '" + final + "' -map 0:v:1 -f framemd5 -");
    EXPECT_EQ(decode.status, 0) << decode.output;
    EXPECT_EQ(FrameLines(decode.output), 2u) << decode.output;

    // The tree dumper lists only files that declare an MPEG-4 brand: it gets a copy whose brand
    // says so, every other byte ours.
    QtMoviesBytes branded = file;
    // The major brand follows the size and type of the leading ftyp atom, at offset 8. It is
    // replaced by one of equal length, so the chunk offsets still point at the samples.
    std::memcpy(&branded[8], "mp42", 4);
    WriteFile(Path("branded.mp4"), branded);
    const ToolResult tree = RunTool("AtomicParsley '" + Path("branded.mp4") + "' -T");
    EXPECT_EQ(tree.status, 0) << tree.output;
    for (const char* atom :
         {"ftyp", "moov", "mvhd", "trak", "tkhd", "tref", "mdia", "stsd", "stco", "udta", "ctyp", "mdat"})
        EXPECT_NE(tree.output.find(std::string("Atom ") + atom), std::string::npos) << atom << "\n" << tree.output;
}

// --- writing files -----------------------------------------------------------------------------

class MovieFiles : public ScratchFolder {
protected:
    // A small movie in memory with one sample.
    void SetUp() override {
        // The folder's own set-up comes first here and its tear-down comes last, so that the movie
        // file lives within the life of the folder.
        ScratchFolder::SetUp();
        ASSERT_EQ(CreateMovieFile(FSSpec{Path("made.mov")}, 0, 0, 0, &file, &movie), kNoErr);
        Media media = NewTrackMedia(NewMovieTrack(movie, 0, 0, 0), FourCC("data"), 600, nullptr, 0);
        Handle sample = TextHandle("sample bytes");
        // 16 bytes is the shortest description accepted; EditsRefuseBadArguments shows 15 being
        // refused.
        Handle description = NewHandleClear(16);
        BeginMediaEdits(media);
        ASSERT_EQ(AddMediaSample(media, sample, 0, GetHandleSize(sample), 600, description, 1, 0, nullptr), kNoErr);
        EndMediaEdits(media);
        InsertMediaIntoTrack(GetMovieIndTrack(movie, 1), 0, 0, 600, kFixed1);
        DisposeHandle(sample);
        DisposeHandle(description);
    }
    void TearDown() override {
        CloseMovieFile(file);
        DisposeMovie(movie);
        ScratchFolder::TearDown();
    }

    MovieFileRef file = nullptr;
    Movie movie = nullptr;
};

// Without the delete flag an existing file is refused, its bytes stay and both results stay null.
// With the flag the file is emptied at once, and it stays empty because creating a movie writes
// nothing yet.
TEST_F(MovieFiles, CreateKeepsOrReplacesAnExistingFile) {
    WriteFile(Path("old.mov"), QtMoviesBytes{'o', 'l', 'd'});
    MovieFileRef ref = nullptr;
    Movie made = nullptr;
    EXPECT_EQ(CreateMovieFile(FSSpec{Path("old.mov")}, 0, 0, 0, &ref, &made), kErrFileExists);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(ReadFile(Path("old.mov")), (QtMoviesBytes{'o', 'l', 'd'}));
    EXPECT_EQ(CreateMovieFile(FSSpec{Path("missing/new.mov")}, 0, 0, 0, &ref, &made), kErrFolderNotFound);
    ASSERT_EQ(CreateMovieFile(FSSpec{Path("old.mov")}, 0, 0, kCreateMovieFileDeleteCurFile, &ref, &made), kNoErr);
    EXPECT_TRUE(ReadFile(Path("old.mov")).empty());
    EXPECT_EQ(GetMovieTimeScale(made), 600);
    CloseMovieFile(ref);
    DisposeMovie(made);
    EXPECT_EQ(DeleteMovieFile(FSSpec{Path("old.mov")}), kNoErr);
    // Deleting a second time reports the missing file, so success above really meant removal.
    EXPECT_EQ(DeleteMovieFile(FSSpec{Path("old.mov")}), kErrFileNotFound);
}

TEST_F(MovieFiles, PathsNameFiles) {
    WriteFile(Path("there.mov"), QtMoviesBytes{1});
    fs::create_directory(Path("folder"));
    struct Case {
        std::string path;
        OSErr expected;
    };
    // A new name in an existing folder reports "not found" but still fills in the spec, which is
    // what a caller needs to create the file. A missing folder, a folder in place of a file and an
    // empty path give errors of their own, and the spec is not looked at.
    const Case cases[] = {
        {Path("there.mov"), kNoErr},  {Path("new.mov"), kErrFileNotFound},           {Path("folder"), kErrParam},
        {Path("folder/"), kErrParam}, {Path("nowhere/new.mov"), kErrFolderNotFound}, {"", kErrParam},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FSSpec spec;
        EXPECT_EQ(NativePathNameToFSSpec(c.path, &spec, 0), c.expected);
        if (c.expected == kNoErr || c.expected == kErrFileNotFound) {
            EXPECT_EQ(spec.path, c.path);
        }
    }
    EXPECT_EQ(FSSpec{Path("folder/pano.mov")}.Name(), "pano.mov");
}

// The target of a flattening is replaced only when asked, and only by a complete file: a refused
// or cancelled flattening leaves it as it was and leaves no temporary behind.
TEST_F(MovieFiles, FlatteningReplacesTheTargetOnlyWhole) {
    const std::string target = Path("final.mov");
    const QtMoviesBytes old{'k', 'e', 'e', 'p'};
    WriteFile(target, old);
    // The last argument is 0, so the delete flag is missing and the existing target is refused.
    EXPECT_EQ(FlattenMovieData(movie, kFlattenAddMovieToDataFork, FSSpec{target}, 0, -1, 0), nullptr);
    EXPECT_EQ(GetMoviesError(), kErrFileExists);
    EXPECT_EQ(ReadFile(target), old);

    struct Cancel {
        static OSErr Proc(Movie, int16_t message, int16_t, Fixed, int32_t refcon) {
            // Cancels at the first percent message, and only when the refcon is the 7 passed at
            // registration, which also proves that the value reaches the procedure.
            return message == kProgressUpdatePercent && refcon == 7 ? kErrUserCanceled : kNoErr;
        }
    };
    SetMovieProgressProc(movie, &Cancel::Proc, 7);
    // This time replacing is allowed, so the old bytes survive because of the cancel and not
    // because of the flag.
    EXPECT_EQ(FlattenMovieData(movie, 0, FSSpec{target}, 0, -1, kCreateMovieFileDeleteCurFile), nullptr);
    EXPECT_EQ(GetMoviesError(), kErrUserCanceled);
    EXPECT_EQ(ReadFile(target), old);

    std::vector<int16_t> messages;
    // A member function of a local class cannot use the test's automatic variables, so the list is
    // reached through a static pointer set before the procedure is installed.
    static std::vector<int16_t>* seen;
    seen = &messages;
    struct Record {
        static OSErr Proc(Movie, int16_t message, int16_t, Fixed, int32_t) {
            seen->push_back(message);
            return kNoErr;
        }
    };
    SetMovieProgressProc(movie, &Record::Proc, 0);
    Movie flat = FlattenMovieData(movie, 0, FSSpec{target}, 0, -1, kCreateMovieFileDeleteCurFile);
    ASSERT_NE(flat, nullptr);
    // One open, one percent update and one close, in that order, for a movie with a single sample.
    EXPECT_EQ(messages, (std::vector<int16_t>{kProgressOpen, kProgressUpdatePercent, kProgressClose}));
    const QtMoviesBytes flatSample = ReadSamples(GetTrackMedia(GetMovieIndTrack(flat, 1)))[0].bytes;
    EXPECT_EQ(std::string(flatSample.begin(), flatSample.end()), "sample bytes");
    DisposeMovie(flat);
    // The finished target and the fixture's own file are left; the flattening, the refusal and the
    // cancel added nothing.
    EXPECT_EQ(Files(), (std::vector<std::string>{"final.mov", "made.mov"}));

    // AddMovieResource writes into the file the movie was created with.
    EXPECT_TRUE(ReadFile(Path("made.mov")).empty());
    ASSERT_EQ(AddMovieResource(movie, file, nullptr, nullptr), kNoErr);
    OpenedMovie made(Path("made.mov"));
    ASSERT_EQ(made.error, kNoErr);
    const QtMoviesBytes sample = ReadSamples(GetTrackMedia(GetMovieIndTrack(made.movie, 1)))[0].bytes;
    EXPECT_EQ(std::string(sample.begin(), sample.end()), "sample bytes");
}

// A track's sample sizes are written as one size when they are all alike, and in a table else;
// one size of 0 would say that a table follows, so samples that are all empty go in the table,
// and the written file reads back with the samples it was given.
TEST_F(MovieFiles, SampleSizesReadBackAsWritten) {
    struct Case {
        const char* name;
        std::vector<int64_t> sizes;
    };
    const Case cases[] = {{"all empty", {0, 0}}, {"alike", {3, 3}}, {"mixed", {0, 3}}};
    // Three bytes, from which each sample takes its first 0 or 3, so one handle serves the whole
    // table.
    Handle data = TextHandle("abc");
    Handle description = NewHandleClear(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Movie made = nullptr;
        MovieFileRef ref = nullptr;
        const std::string name = std::string(c.name) + ".mov";
        // The source file gets the prefix "made " so that it does not collide with the flattened
        // file of the same case.
        ASSERT_EQ(CreateMovieFile(FSSpec{Path("made " + name)}, 0, 0, 0, &ref, &made), kNoErr);
        Track track = NewMovieTrack(made, 0, 0, 0);
        Media media = NewTrackMedia(track, FourCC("data"), 600, nullptr, 0);
        ASSERT_EQ(BeginMediaEdits(media), kNoErr);
        for (int64_t size : c.sizes)
            ASSERT_EQ(AddMediaSample(media, data, 0, size, 300, description, 1, 0, nullptr), kNoErr);
        EndMediaEdits(media);
        // Two samples of 300 fill the 600 inserted here.
        ASSERT_EQ(InsertMediaIntoTrack(track, 0, 0, 600, kFixed1), kNoErr);
        Movie flat = FlattenMovieData(made, 0, FSSpec{Path(name)}, 0, -1, kCreateMovieFileDeleteCurFile);
        ASSERT_NE(flat, nullptr) << GetMoviesError();
        // Sizes are collected and compared as a list, which checks their number and order along
        // with their values.
        std::vector<int64_t> sizes;
        for (const auto& sample : ReadSamples(GetTrackMedia(GetMovieIndTrack(flat, 1))))
            sizes.push_back(int64_t(sample.bytes.size()));
        EXPECT_EQ(sizes, c.sizes);
        DisposeMovie(flat);
        CloseMovieFile(ref);
        DisposeMovie(made);
    }
    DisposeHandle(data);
    DisposeHandle(description);
}

// What edits and samples refuse, and how the sticky error keeps the first refusal.
TEST_F(MovieFiles, EditsRefuseBadArguments) {
    Track track = NewMovieTrack(movie, FixedFromInt(8), FixedFromInt(8), 0);
    Media media = NewTrackMedia(track, kVideoMediaType, 600, nullptr, 0);
    // A track takes one media; a second is refused, and so is a time scale of 0 below.
    EXPECT_EQ(NewTrackMedia(track, kVideoMediaType, 600, nullptr, 0), nullptr);
    EXPECT_EQ(GetMoviesError(), kErrParam);
    EXPECT_EQ(NewTrackMedia(NewMovieTrack(movie, 0, 0, 0), kVideoMediaType, 0, nullptr, 0), nullptr);

    Handle data = TextHandle("0123456789");
    Handle description = NewHandleClear(16);
    Handle shortDescription = NewHandleClear(15);
    // Valid in its arguments and refused only for its timing: samples may be added between
    // BeginMediaEdits and EndMediaEdits.
    EXPECT_EQ(AddMediaSample(media, data, 0, 10, 10, description, 1, 0, nullptr), kErrNotEditing);
    ASSERT_EQ(BeginMediaEdits(media), kNoErr);
    struct Case {
        const char* name;
        int64_t offset;
        int64_t size;
        TimeValue duration;
        Handle description;
        int32_t count;
        int16_t flags;
    };
    // Each row breaks one rule and keeps the rest valid. "Past the data" asks for bytes 4 to 11 of
    // a handle of 10. A call adds exactly one sample with flags 0, so a count of 2 or a flag of 1
    // is refused as well.
    const Case cases[] = {
        {"past the data", 4, 7, 10, description, 1, 0},    {"negative offset", -1, 2, 10, description, 1, 0},
        {"no duration", 0, 10, 0, description, 1, 0},      {"short description", 0, 10, 10, shortDescription, 1, 0},
        {"no description", 0, 10, 10, nullptr, 1, 0},      {"two samples", 0, 10, 10, description, 2, 0},
        {"not a key frame", 0, 10, 10, description, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AddMediaSample(media, data, c.offset, c.size, c.duration, c.description, c.count, c.flags, nullptr),
                  kErrParam);
    }
    // The refusals left no half-added sample behind, which the start times below rely on.
    EXPECT_EQ(GetMediaSampleCount(media), 0);
    TimeValue at = -1;
    // Offset 4 plus size 6 ends exactly at the handle's 10 bytes and is accepted. The sample
    // starts at 0 and lasts 10, so the next one, empty but with a duration of 5, starts at 10 and
    // the media ends at 15.
    ASSERT_EQ(AddMediaSample(media, data, 4, 6, 10, description, 1, 0, &at), kNoErr);
    EXPECT_EQ(at, 0);
    ASSERT_EQ(AddMediaSample(media, data, 0, 0, 5, description, 1, 0, &at), kNoErr);
    EXPECT_EQ(at, 10);
    EndMediaEdits(media);

    // Drops the refusals above, so that the sticky error checked further down comes from the
    // inserts.
    ClearMoviesStickyError();
    // Refused in turn: a rate other than 1, a range ending at 16 in a media of 15, and a start at
    // 5 in a track that is still empty.
    EXPECT_EQ(InsertMediaIntoTrack(track, 0, 0, 15, 2 * kFixed1), kErrParam);
    EXPECT_EQ(InsertMediaIntoTrack(track, 0, 0, 16, kFixed1), kErrParam);
    EXPECT_EQ(InsertMediaIntoTrack(track, 5, 0, 15, kFixed1), kErrParam);
    // The piece from 10 to 15 goes in first, then -1 appends the piece from 0 to 10 at the end, so
    // the track lasts 5 + 10 = 15.
    ASSERT_EQ(InsertMediaIntoTrack(track, 0, 10, 5, kFixed1), kNoErr);
    ASSERT_EQ(InsertMediaIntoTrack(track, -1, 0, 10, kFixed1), kNoErr);
    EXPECT_EQ(GetTrackDuration(track), 15);
    // The last call succeeded and reset the plain error, while the sticky one still holds the
    // earlier refusal until it is cleared.
    EXPECT_EQ(GetMoviesError(), kNoErr);
    EXPECT_EQ(GetMoviesStickyError(), kErrParam);
    ClearMoviesStickyError();
    EXPECT_EQ(GetMoviesStickyError(), kNoErr);

    int32_t index = 0;
    Movie other = nullptr;
    MovieFileRef otherFile = nullptr;
    ASSERT_EQ(CreateMovieFile(FSSpec{Path("other.mov")}, 0, 0, 0, &otherFile, &other), kNoErr);
    // References stay within one movie; a track of another is refused.
    EXPECT_EQ(AddTrackReference(track, NewMovieTrack(other, 0, 0, 0), FourCC("imgt"), &index), kErrParam);
    CloseMovieFile(otherFile);
    DisposeMovie(other);
    DisposeHandle(data);
    DisposeHandle(description);
    DisposeHandle(shortDescription);
}

// Stepping through a track's sample starts in movie time, as the VR writer counted samples.
TEST_F(MovieFiles, NextInterestingTimeStepsThroughSamples) {
    // The movie counts six units for each one of the media, so the samples of 100, 200 and 300
    // start at 0, 600 and 1800 in movie time and last 600, 1200 and 1800.
    SetMovieTimeScale(movie, 3600);
    Track track = NewMovieTrack(movie, 0, 0, 0);
    Media media = NewTrackMedia(track, kVideoMediaType, 600, nullptr, 0);
    Handle data = TextHandle("x");
    Handle description = NewHandleClear(16);
    BeginMediaEdits(media);
    for (TimeValue duration : {100, 200, 300}) AddMediaSample(media, data, 0, 1, duration, description, 1, 0, nullptr);
    EndMediaEdits(media);
    InsertMediaIntoTrack(track, 0, 0, 600, kFixed1);
    DisposeHandle(data);
    DisposeHandle(description);

    struct Case {
        int16_t flags;
        TimeValue time;
        Fixed rate;
        TimeValue next;
        TimeValue duration;
    };
    // A start at the given time itself counts only with kNextTimeEdgeOK: from 0 the answer is 600
    // without it and 0 with it. A negative rate searches backwards, so 1800 leads to 600. When no
    // start is left, the time is -1 and the duration 0.
    const Case cases[] = {
        {kNextTimeMediaSample, 0, kFixed1, 600, 1200},
        {kNextTimeMediaSample | kNextTimeEdgeOK, 0, kFixed1, 0, 600},
        {kNextTimeMediaSample, 600, kFixed1, 1800, 1800},
        {kNextTimeMediaSample, 1800, kFixed1, -1, 0},
        {kNextTimeMediaSample, 1800, -kFixed1, 600, 1200},
        {kNextTimeMediaSample | kNextTimeEdgeOK, 1800, -kFixed1, 1800, 1800},
        {kNextTimeMediaSample, 0, -kFixed1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " flags " << c.flags << " rate " << c.rate);
        TimeValue next = 0, duration = 0;
        GetTrackNextInterestingTime(track, c.flags, c.time, c.rate, &next, &duration);
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(duration, c.duration);
    }
    int count = 0;
    // The edge flag is set for the first call alone, to catch the sample at 0. Left on, it would
    // return the same start again and again. The calls give 0, 600, 1800 and then -1, which breaks
    // out before the count goes up, leaving 3.
    for (TimeValue t = 0; t >= 0; ++count) {
        GetTrackNextInterestingTime(track, kNextTimeMediaSample | (count == 0 ? kNextTimeEdgeOK : 0), t, kFixed1, &t,
                                    nullptr);
        if (t < 0) break;
    }
    EXPECT_EQ(count, 3);
}

// Texts of one type share a single item, told apart by region. Writing region 0 again removes its
// old text and leaves region 3 alone.
TEST_F(MovieFiles, TextsReplaceTheirRegionOnly) {
    UserData data = GetMovieUserData(movie);
    const OSType name = FourCC("\xA9nam");
    Handle first = TextHandle("first");
    Handle other = TextHandle("other region");
    Handle second = TextHandle("second");
    ASSERT_EQ(AddUserDataText(data, first, name, 1, 0), kNoErr);
    ASSERT_EQ(AddUserDataText(data, other, name, 1, 3), kNoErr);
    ASSERT_EQ(AddUserDataText(data, second, name, 1, 0), kNoErr);
    // One item of this type exists, so index 3 would leave a gap and is refused.
    EXPECT_EQ(AddUserDataText(data, second, name, 3, 0), kErrParam);
    EXPECT_EQ(CountUserDataType(data, name), 1);
    Handle out = NewHandle(0);
    ASSERT_EQ(GetUserDataItem(data, out, name, 1), kNoErr);
    // Each text is stored as a 16-bit length, a 16-bit region and the characters: 12 and 3 for
    // "other region", then 6 and 0 for "second". The replaced text moves to the end instead of
    // keeping its old place.
    const QtMoviesBytes expected = {0,   12,  0,   3, 'o', 't', 'h', 'e', 'r', ' ', 'r', 'e', 'g',
                                    'i', 'o', 'n', 0, 6,   0,   0,   's', 'e', 'c', 'o', 'n', 'd'};
    EXPECT_EQ(out->bytes, expected);
    EXPECT_EQ(GetUserDataText(data, out, name, 1, 5), kErrParam);
    for (Handle h : {first, other, second, out}) DisposeHandle(h);
}

// --- hostile files -----------------------------------------------------------------------------

class HostileMovies : public ScratchFolder {};

// Our own tile movie, cut short or with one field changed, fails to open with a clear result and
// without reading outside the file.
TEST_F(HostileMovies, DamagedFilesFailCleanly) {
    Picture picture(32, 16);
    const std::string path = Path("good.mov");
    ASSERT_EQ(WriteTileMovie(path, picture, 2, 1, kJpegCodecType, kCodecNormalQuality, 0), kNoErr);
    const QtMoviesBytes good = ReadFile(path);
    const size_t moov = FindAtom(good, "moov");
    const size_t stbl = FindAtom(good, "moov/trak/mdia/minf/stbl");
    const size_t stsz = FindAtom(good, "moov/trak/mdia/minf/stbl/stsz");
    const size_t stco = FindAtom(good, "moov/trak/mdia/minf/stbl/stco");
    const size_t stsc = FindAtom(good, "moov/trak/mdia/minf/stbl/stsc");
    const size_t stts = FindAtom(good, "moov/trak/mdia/minf/stbl/stts");
    const size_t stsd = FindAtom(good, "moov/trak/mdia/minf/stbl/stsd");
    const size_t mdhd = FindAtom(good, "moov/trak/mdia/mdhd");
    const size_t elst = FindAtom(good, "moov/trak/edts/elst");
    const size_t tkhd = FindAtom(good, "moov/trak/tkhd");
    const size_t mdat = FindAtom(good, "mdat");
    // An offset of npos would send the edits below far outside the vector, so the atoms must be
    // there before any damage is done.
    for (size_t at : {moov, stbl, stsz, stco, stsc, stts, stsd, mdhd, elst, tkhd, mdat})
        ASSERT_NE(at, std::string::npos);

    struct Case {
        const char* name;
        std::function<void(QtMoviesBytes&)> damage;
    };
    // The offsets count from the start of an atom: 8 bytes of size and type, 4 of version and
    // flags, then the fields. That puts the entry count at 12 and the first entry at 16 in stco,
    // stsc, stts, stsd and elst. In stsz the common size is at 12 and the count at 16. The rate in
    // elst is 16.16, so 2 * 0x10000 is 2.0. An offset of 0xFFFFFFF0 plus a sample length can wrap
    // in 32 bits and look small.
    const Case cases[] = {
        {"empty", [](QtMoviesBytes& b) { b.clear(); }},
        {"only the file type", [&](QtMoviesBytes& b) { b.resize(moov); }},
        {"cut inside the movie header", [&](QtMoviesBytes& b) { b.resize(stbl + 30); }},
        {"cut inside the sample data", [&](QtMoviesBytes& b) { b.erase(b.end() - 10, b.end()); }},
        {"movie atom larger than the file", [&](QtMoviesBytes& b) { SetBe32(b, moov, uint32_t(b.size())); }},
        {"64-bit size smaller than its header", [&](QtMoviesBytes& b) { SetBe32(b, moov, 1); }},
        {"sample table larger than its media", [&](QtMoviesBytes& b) { SetBe32(b, stbl, 0xFFFF); }},
        {"more sample sizes than the table", [&](QtMoviesBytes& b) { SetBe32(b, stsz + 16, 1000); }},
        {"a million samples of one size",
         [&](QtMoviesBytes& b) {
             // With a common size other than 0 no table follows, so the count of 1048576 set next
             // cannot be caught by comparing it with the atom's length.
             SetBe32(b, stsz + 12, 1);
             SetBe32(b, stsz + 16, 1 << 20);
         }},
        {"sample past the end", [&](QtMoviesBytes& b) { SetBe32(b, stco + 16, uint32_t(b.size() - 4)); }},
        {"chunk offset near 4 GiB", [&](QtMoviesBytes& b) { SetBe32(b, stco + 16, 0xFFFFFFF0u); }},
        {"chunk run not starting at 1", [&](QtMoviesBytes& b) { SetBe32(b, stsc + 16, 0); }},
        {"unknown description", [&](QtMoviesBytes& b) { SetBe32(b, stsc + 24, 5); }},
        {"durations for fewer samples", [&](QtMoviesBytes& b) { SetBe32(b, stts + 16, 1); }},
        {"description larger than its table", [&](QtMoviesBytes& b) { SetBe32(b, stsd + 16, 0x7FFFFFF0); }},
        {"description count beyond its table", [&](QtMoviesBytes& b) { SetBe32(b, stsd + 12, 0x10000000); }},
        {"media time scale 0", [&](QtMoviesBytes& b) { SetBe32(b, mdhd + 20, 0); }},
        {"edit at twice the rate", [&](QtMoviesBytes& b) { SetBe32(b, elst + 24, 2 * 0x10000); }},
        {"edit past the media", [&](QtMoviesBytes& b) { SetBe32(b, elst + 20, 600); }},
        {"track id 0", [&](QtMoviesBytes& b) { SetBe32(b, tkhd + 20, 0); }},
        {"version 2 header", [&](QtMoviesBytes& b) { b[tkhd + 8] = 2; }},
        {"compressed movie header", [&](QtMoviesBytes& b) { std::memcpy(&b[moov + 8 + 4], "cmov", 4); }},
        {"no movie header at all", [&](QtMoviesBytes& b) { std::memcpy(&b[moov + 4], "free", 4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that damage does not add up and each refusal belongs to
        // one change.
        QtMoviesBytes bytes = good;
        c.damage(bytes);
        const std::string damaged = Path("damaged.mov");
        WriteFile(damaged, bytes);
        OpenedMovie read(damaged);
        // The same result is expected for every kind of damage, along with a null movie, so a
        // caller never gets a movie that was read in part.
        EXPECT_EQ(read.error, kErrBadMovie);
        EXPECT_EQ(read.movie, nullptr);
    }
    // Samples that vanish from a file after it was read are reported, not read past its end.
    OpenedMovie read(path);
    ASSERT_EQ(read.error, kNoErr);
    // Leaves the 8-byte header of mdat and two bytes behind it. The movie's tables were read on
    // opening, but sample bytes are fetched on request, so the loss shows up in GetMediaSample.
    ASSERT_EQ(truncate(path.c_str(), off_t(mdat + 10)), 0);
    Handle data = NewHandle(0);
    EXPECT_EQ(GetMediaSample(GetTrackMedia(GetMovieIndTrack(read.movie, 1)), data, 0, nullptr, 0, nullptr, nullptr,
                             nullptr, nullptr, 1, nullptr, nullptr),
              kErrEndOfFile);
    DisposeHandle(data);
    // A file that is no movie, and one that is not there.
    WriteFile(Path("text.mov"), QtMoviesBytes{'h', 'e', 'l', 'l', 'o', '\n'});
    EXPECT_EQ(OpenedMovie(Path("text.mov")).error, kErrBadMovie);
    EXPECT_EQ(OpenedMovie(Path("absent.mov")).error, kErrFileNotFound);
}

}  // namespace
