/*
 * Runs the panorama builders on small synthetic tile movies and checks the files they write, field
 * by field. A fixture cuts seeded pictures into JPEG tiles and saves them as a movie; a test
 * passes that movie and a parameter set to a builder, parses the result with ParseMovie and
 * ParseContainer, and compares tracks, references and atoms with literal values. Readers for the
 * header shared by the version 2 panoramas turn its bytes into a struct, so each test states just
 * what differs in its case. Tests of view limits and flattener settings call their functions
 * directly and write no file. Other tests cover temporary names, failed builds and builds from
 * pictures instead of tile movies.
 */
#include "output/QtvrMovieWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "output/tests/QtvrTestSupport.h"

namespace {

using namespace qtvr_test;
using namespace MvQt;
using mvqt_test::Picture;
namespace fs = std::filesystem;

// The parameters the movie maker gives with the stored defaults (fields of view 5 / 120 / 45,
// zooms 2 and 1, a 640 x 480 window, render qualities High and Normal).
QtvrBuildParameters DefaultParameters(int32_t columns, int32_t rows, bool cube) {
    // A cylinder gets equal tilts of 0, which ask the builder to derive the limits from the
    // picture's shape, while a cube is given -90 to 90 outright. Fields not set here keep the
    // struct's own defaults, and tests that build from pictures must still choose the image codec
    // and its quality.
    QtvrBuildParameters p;
    p.tileColumns = columns;
    p.tileRows = rows;
    p.motionRenderQuality = 512;
    p.staticRenderQuality = 768;
    p.duration = 3600;
    // A full wrap means the last pixel column meets the first, so the circle is the whole picture
    // width; the view-limit cases show what changes when it is 0.
    p.fullWrap = 1;
    p.minPan = 0;
    p.maxPan = 360;
    p.minTilt = cube ? -90 : 0;
    p.maxTilt = cube ? 90 : 0;
    p.minFieldOfView = 5;
    p.maxFieldOfView = 120;
    p.defaultFieldOfView = 45;
    // The zooms matter once the corresponding field of view is 0. With 5 and 45 given above, they
    // have no influence on the result.
    p.minPixelZoom = 2;
    p.defaultPixelZoom = 1;
    p.windowWidth = 640;
    p.windowHeight = 480;
    return p;
}

FSSpec Spec(const std::string& path) {
    FSSpec spec;
    spec.path = path;
    return spec;
}

// Gives each file-writing test a scratch folder and ways to fill it with tile movies. The helpers
// return a value, so they use EXPECT checks: gtest's ASSERT macros return without a value and
// compile just in void functions. A failed step is therefore reported, but the helper goes on.
class QtvrWriter : public mvqt_test::ScratchFolder {
protected:
    // A tile movie of the pictures, each cut into columns x rows JPEG tiles, as the maker writes it.
    FSSpec TileMovie(const std::string& name, std::vector<Picture>& pictures, int32_t columns, int32_t rows,
                     int16_t depth = 0) {
        const FSSpec spec = Spec(Path(name));
        MovieFileRef file = nullptr;
        Movie movie = nullptr;
        EXPECT_EQ(CreateMovieFile(spec, FourCC("TVOD"), -2, kCreateMovieFileDeleteCurFile, &file, &movie), kNoErr);
        // The track has the size of one tile, not of the picture: 2400 x 600 in 24 columns gives
        // 100 x 600. The builder's image track is later expected to show that same size. The
        // division drops remainders, so pictures should be multiples of their tile counts.
        Track track =
            NewMovieTrack(movie, FixedFromInt(pictures[0].width / columns), FixedFromInt(pictures[0].height / rows), 0);
        Media media = NewTrackMedia(track, kVideoMediaType, 600, nullptr, 0);
        // Samples have to be added between BeginMediaEdits and EndMediaEdits. Just after that does
        // the media have its full duration, which the insertion into the track needs, and the
        // movie resource is written last so that it describes the finished track.
        EXPECT_EQ(BeginMediaEdits(media), kNoErr);
        for (Picture& picture : pictures)
            EXPECT_EQ(mvqt_test::AddTiles(media, picture, columns, rows, kJpegCodecType, 768, depth, 3600), kNoErr);
        EXPECT_EQ(EndMediaEdits(media), kNoErr);
        EXPECT_EQ(InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), kFixed1), kNoErr);
        EXPECT_EQ(AddMovieResource(movie, file, nullptr, nullptr), kNoErr);
        CloseMovieFile(file);
        DisposeMovie(movie);
        return spec;
    }
    FSSpec CubeTiles(const std::string& name, int32_t face, int32_t columns, int32_t rows) {
        std::vector<Picture> faces;
        // Each face has its own seed and so its own pixels; a builder that swapped two faces would
        // give different sample bytes. The order of the six is the order in which the face entries
        // are expected later.
        for (int f = 0; f < 6; ++f) faces.push_back(SeededPicture(face, face, f));
        return TileMovie(name, faces, columns, rows);
    }
    FSSpec CylinderTiles(const std::string& name, int32_t width, int32_t height, int32_t columns) {
        // The whole panorama is one picture cut in a single row, so the sample order is simply the
        // column order from left to right.
        std::vector<Picture> panorama{SeededPicture(width, height, 0)};
        return TileMovie(name, panorama, columns, 1);
    }
};

// The VR world of the VR track's sample description, and the node of its sample.
void ExpectVrTrack(const FileMovie& movie, const QtvrBuildParameters& p) {
    // ASSERT checks here leave this helper alone, not the test that called it, so a caller still
    // runs on after a failure reported here. The track ids are fixed by the order of creation: the
    // VR track is 1 and the panorama track it refers to is 2.
    const FileTrack* vr = movie.TrackOf("qtvr");
    ASSERT_NE(vr, nullptr);
    EXPECT_EQ(vr->id, 1u);
    EXPECT_TRUE(vr->Enabled());
    // Volume is an 8.8 fixed-point number, so 0x100 is 1.0; the panorama track is expected to have
    // 0. Widths and heights are 16.16, hence the shifts by 16.
    EXPECT_EQ(vr->volume, 0x100u);
    EXPECT_EQ(vr->width, uint32_t(p.windowWidth) << 16);
    EXPECT_EQ(vr->height, uint32_t(p.windowHeight) << 16);
    EXPECT_EQ(vr->timeScale, 3600u);
    EXPECT_EQ(vr->references.at("pano"), std::vector<uint32_t>{2});
    ASSERT_EQ(vr->descriptions.size(), 1u);
    const Bytes& d = vr->descriptions[0];
    // The reads advance through the bytes one after another, so their order is the layout under
    // test. The five fields take 4 + 4 + 4 + 2 + 2 = 16 bytes, which is why the atom container is
    // parsed from offset 16 below.
    Fields header(d);
    EXPECT_EQ(header.U32(), d.size());
    EXPECT_EQ(Code(header.U32()), "qtvr");
    EXPECT_EQ(header.U32(), 0u);
    EXPECT_EQ(header.U16(), 0u);
    EXPECT_EQ(header.U16(), 1u);  // data reference: the file itself

    const QtAtom world = ParseContainer(d, 16);
    EXPECT_EQ(world.ChildTypes(), (std::vector<std::string>{"vrsc", "imgp", "vrnp"}));
    const QtAtom* vrsc = world.Child("vrsc");
    ASSERT_NE(vrsc, nullptr);
    EXPECT_EQ(vrsc->id, 1);
    Fields w(vrsc->data);
    // Two 16-bit numbers form the version, 2.0, at the head of this atom and of several others
    // here. The closing check that no bytes are left catches a field too many, which the reads
    // alone would miss.
    EXPECT_EQ(w.U16(), 2u);
    EXPECT_EQ(w.U16(), 0u);
    EXPECT_EQ(w.U32(), 0u);  // name atom
    EXPECT_EQ(w.U32(), 1u);  // default node
    EXPECT_EQ(w.U32(), 0u);
    EXPECT_EQ(w.U32(), 0u);
    EXPECT_EQ(w.U32(), 0u);
    EXPECT_EQ(w.Left(), 0u);

    const QtAtom* imgp = world.Child("imgp");
    ASSERT_NE(imgp, nullptr);
    ASSERT_EQ(imgp->children.size(), 2u);
    // One row for each imaging entry in file order: motion first with mode 2, then static with
    // mode 1. Each must carry its own quality from the parameters, 512 and 768 by default, so
    // swapped qualities would show.
    const struct {
        uint32_t mode;
        int32_t quality;
        uint32_t directDraw;
    } imaging[] = {{2, p.motionRenderQuality, 1}, {1, p.staticRenderQuality, 0}};
    for (int i = 0; i < 2; ++i) {
        const QtAtom& impn = imgp->children[size_t(i)];
        EXPECT_EQ(Code(impn.type), "impn");
        EXPECT_EQ(impn.id, i + 1);  // numbered by the container
        Fields f(impn.data);
        EXPECT_EQ(f.U16(), 2u);
        EXPECT_EQ(f.U16(), 0u);
        EXPECT_EQ(f.U32(), imaging[i].mode);
        EXPECT_EQ(f.U32(), 7u);
        EXPECT_EQ(f.U32(), 2u);
        EXPECT_EQ(f.I32(), imaging[i].quality);
        EXPECT_EQ(f.U32(), imaging[i].directDraw);
        // Eight zero words end the entry, which makes it 2 + 2 + 5 x 4 + 8 x 4 = 56 bytes long.
        for (int k = 0; k < 8; ++k) EXPECT_EQ(f.U32(), 0u);
        EXPECT_EQ(f.Left(), 0u);
    }
    const QtAtom* vrnp = world.Child("vrnp");
    ASSERT_NE(vrnp, nullptr);
    // The node's id in the world is the id of this atom, and it has to agree with the default node
    // above and with the node id in the sample's header below, all of them 1.
    const QtAtom* vrni = vrnp->Child("vrni");
    ASSERT_NE(vrni, nullptr);
    EXPECT_EQ(vrni->id, 1);
    const QtAtom* nloc = vrni->Child("nloc");
    ASSERT_NE(nloc, nullptr);
    Fields l(nloc->data);
    EXPECT_EQ(l.U16(), 2u);
    EXPECT_EQ(l.U16(), 0u);
    EXPECT_EQ(l.Text(4), "pano");
    for (int k = 0; k < 4; ++k) EXPECT_EQ(l.U32(), 0u);
    EXPECT_EQ(l.Left(), 0u);

    ASSERT_EQ(vr->samples.size(), 1u);
    // The node is a single sample lasting the whole movie, whereas the image track divides the
    // same duration among its tiles.
    EXPECT_EQ(vr->samples[0].duration, uint32_t(p.duration));
    const QtAtom node = ParseContainer(vr->samples[0].bytes);
    const QtAtom* ndhd = node.Child("ndhd");
    ASSERT_NE(ndhd, nullptr);
    Fields n(ndhd->data);
    EXPECT_EQ(n.U16(), 2u);
    EXPECT_EQ(n.U16(), 0u);
    EXPECT_EQ(n.Text(4), "pano");
    EXPECT_EQ(n.U32(), 1u);  // node id
    for (int k = 0; k < 4; ++k) EXPECT_EQ(n.U32(), 0u);
    EXPECT_EQ(n.Left(), 0u);
}

// The panorama sample's 'pdat' atom.
struct Pdat {
    // The two references are 1-based indexes into the panorama track's reference lists rather than
    // track ids, and 0 stands for no such track.
    uint32_t imageRef, hotRef;
    float minPan, maxPan, minTilt, maxTilt, minFov, maxFov, defPan, defTilt, defFov;
    uint32_t sizeX, sizeY, framesX, framesY, hotSizeX, hotSizeY, hotFramesX, hotFramesY, flags;
    std::string type;
};

// Reads the fields strictly in file order, so a line moved here would shift the values after it.
// The layout adds up to 84 bytes: 4 of version, 8 of references, 36 of angles, 12 of scene size
// and frames, 12 the same for hot spots, then flags, type and a zero word. If the atom is missing,
// the failure is recorded and a zeroed struct returned, which spares the caller a null check.
Pdat ReadPdat(const QtAtom& sample) {
    Pdat p{};
    const QtAtom* pdat = sample.Child("pdat");
    EXPECT_NE(pdat, nullptr);
    if (!pdat) return p;
    EXPECT_EQ(pdat->data.size(), 84u);
    Fields f(pdat->data);
    EXPECT_EQ(f.U16(), 2u);
    EXPECT_EQ(f.U16(), 0u);
    p.imageRef = f.U32();
    p.hotRef = f.U32();
    p.minPan = f.F32();
    p.maxPan = f.F32();
    p.minTilt = f.F32();
    p.maxTilt = f.F32();
    p.minFov = f.F32();
    p.maxFov = f.F32();
    p.defPan = f.F32();
    p.defTilt = f.F32();
    p.defFov = f.F32();
    p.sizeX = f.U32();
    p.sizeY = f.U32();
    p.framesX = f.U16();
    p.framesY = f.U16();
    p.hotSizeX = f.U32();
    p.hotSizeY = f.U32();
    p.hotFramesX = f.U16();
    p.hotFramesY = f.U16();
    p.flags = f.U32();
    p.type = f.Text(4);
    EXPECT_EQ(f.U32(), 0u);
    return p;
}

// Reads a minimum and maximum pair. A missing atom yields NAN for both, and since NAN is unequal
// to everything, itself included, the caller's comparison fails as well instead of passing by
// chance. The first value is read into a variable to make the order of the two reads plain.
std::pair<float, float> ReadRange(const QtAtom& sample, const char* type) {
    const QtAtom* atom = sample.Child(type);
    EXPECT_NE(atom, nullptr) << type;
    if (!atom) return {NAN, NAN};
    EXPECT_EQ(atom->data.size(), 8u);
    Fields f(atom->data);
    const float minimum = f.F32();
    return {minimum, f.F32()};
}

// Returns the atoms of the panorama track's one sample. With no such track, or a sample count
// other than one, the result is an empty atom, and ReadPdat then reports that 'pdat' is missing.
QtAtom PanoramaSample(const FileMovie& movie) {
    const FileTrack* pano = movie.TrackOf("pano");
    EXPECT_NE(pano, nullptr);
    if (!pano || pano->samples.size() != 1) return {};
    return ParseContainer(pano->samples[0].bytes);
}

TEST_F(QtvrWriter, CubeOf1024FacesInOneTileEach) {
    const FSSpec tiles = CubeTiles("tiles.til", 1024, 1, 1);
    const QtvrBuildParameters p = DefaultParameters(1, 1, true);
    ASSERT_EQ(BuildCubicMovie(p, tiles, FSSpec(), FSSpec(), Spec(Path("cube.mov"))), kNoErr);
    // Comparing the whole folder listing also shows that no temporary file stays behind and that
    // the tile movie is still there.
    EXPECT_EQ(Files(), (std::vector<std::string>{"cube.mov", "tiles.til"}));

    const FileMovie movie = ParseMovie(Path("cube.mov"));
    ASSERT_TRUE(movie.ok);
    // The movie atom comes before the media data, so a player can read the description before the
    // samples have arrived.
    EXPECT_EQ(movie.topLevel, (std::vector<std::string>{"ftyp", "moov", "mdat"}));
    EXPECT_EQ(movie.timeScale, 3600u);
    ASSERT_EQ(movie.tracks.size(), 3u);
    ExpectVrTrack(movie, p);

    const FileTrack* pano = movie.TrackOf("pano");
    ASSERT_NE(pano, nullptr);
    EXPECT_EQ(pano->id, 2u);
    EXPECT_TRUE(pano->Enabled());
    EXPECT_EQ(pano->volume, 0u);
    EXPECT_EQ(pano->width, 640u << 16);
    EXPECT_EQ(pano->timeScale, 3600u);
    // The reference list holds the track id 3, and the panorama header's image reference of 1
    // selects its first entry. Without hot spots the 'hott' list is absent rather than empty.
    EXPECT_EQ(pano->references.at("imgt"), std::vector<uint32_t>{3});
    EXPECT_EQ(pano->references.count("hott"), 0u);
    ASSERT_EQ(pano->descriptions.size(), 1u);
    // The smallest possible sample description: its size of 16, a zero type, zeros, and data
    // reference 1.
    EXPECT_EQ(pano->descriptions[0], (Bytes{0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    ASSERT_EQ(pano->samples.size(), 1u);
    EXPECT_EQ(pano->samples[0].duration, 3600u);

    const FileTrack* image = movie.TrackOf("vide");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->id, 3u);
    // The image track is there just to supply tiles to the panorama, so it must be disabled;
    // otherwise it would be shown as ordinary video.
    EXPECT_FALSE(image->Enabled());
    EXPECT_EQ(image->width, 1024u << 16);
    EXPECT_EQ(image->height, 1024u << 16);
    EXPECT_EQ(image->timeScale, 3600u);
    ASSERT_EQ(image->samples.size(), 6u);
    // The tiles themselves are copied byte for byte, in order.
    mvqt_test::OpenedMovie source(tiles.path);
    // The source is read through the movie library and the result by the test's own parser, so the
    // two sides of the comparison come by different routes.
    const auto copied = mvqt_test::ReadSamples(GetTrackMedia(GetMovieIndTrack(source.movie, 1)));
    ASSERT_EQ(copied.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        // The duration is shared equally: 3600 units over 6 tiles gives 600 each. The same rule
        // gives 100 for 36 tiles and 150 for 24.
        EXPECT_EQ(image->samples[i].duration, 600u);
        EXPECT_EQ(image->samples[i].bytes, copied[i].bytes) << "tile " << i;
    }

    const QtAtom sample = PanoramaSample(movie);
    EXPECT_EQ(sample.ChildTypes(), (std::vector<std::string>{"pdat", "cuvw", "cufa", "pcon", "tcon", "fcon"}));
    const Pdat pdat = ReadPdat(sample);
    EXPECT_EQ(pdat.imageRef, 1u);
    EXPECT_EQ(pdat.hotRef, 0u);
    EXPECT_FLOAT_EQ(pdat.minPan, 0);
    EXPECT_FLOAT_EQ(pdat.maxPan, 360);
    // For a cube the panorama header holds -45 to 45 and at most 90, the extent of a single face
    // seen from the centre, whatever the parameters say. The real limits of -90 to 90 and 5 to 120
    // stand in the 'cuvw' atom checked below.
    EXPECT_FLOAT_EQ(pdat.minTilt, -45);
    EXPECT_FLOAT_EQ(pdat.maxTilt, 45);
    EXPECT_FLOAT_EQ(pdat.minFov, 5);
    EXPECT_FLOAT_EQ(pdat.maxFov, 90);
    EXPECT_FLOAT_EQ(pdat.defPan, 0);
    EXPECT_FLOAT_EQ(pdat.defTilt, 0);
    EXPECT_FLOAT_EQ(pdat.defFov, 45);
    // The header describes the cube as a strip of four faces: 4 x 1024 wide and one face high,
    // with four frames across for one column per face. The strip leaves out two of the six faces,
    // which the face entries cover.
    EXPECT_EQ(pdat.sizeX, 4096u);
    EXPECT_EQ(pdat.sizeY, 1024u);
    EXPECT_EQ(pdat.framesX, 4u);
    EXPECT_EQ(pdat.framesY, 1u);
    EXPECT_EQ(pdat.hotSizeX, 0u);
    EXPECT_EQ(pdat.hotSizeY, 0u);
    EXPECT_EQ(pdat.hotFramesX, 4u);
    EXPECT_EQ(pdat.hotFramesY, 1u);
    EXPECT_EQ(pdat.flags, 1u);
    EXPECT_EQ(pdat.type, "cube");

    const QtAtom* cuvw = sample.Child("cuvw");
    ASSERT_NE(cuvw, nullptr);
    ASSERT_EQ(cuvw->data.size(), 36u);
    Fields view(cuvw->data);
    // Minimum and maximum pan, tilt and field of view come first, then the default pan, tilt and
    // field of view. The nine floats fill the 36 bytes.
    for (float expected : {0.0f, 360.0f, -90.0f, 90.0f, 5.0f, 120.0f, 0.0f, 0.0f, 45.0f})
        EXPECT_FLOAT_EQ(view.F32(), expected);
    EXPECT_EQ(ReadRange(sample, "pcon"), std::make_pair(0.0f, 360.0f));
    EXPECT_EQ(ReadRange(sample, "tcon"), std::make_pair(-90.0f, 90.0f));
    EXPECT_EQ(ReadRange(sample, "fcon"), std::make_pair(5.0f, 120.0f));

    // One entry per face: the turn to the face as a quaternion, the tile's centre, aspect, skew.
    const QtAtom* cufa = sample.Child("cufa");
    ASSERT_NE(cufa, nullptr);
    ASSERT_EQ(cufa->data.size(), 6u * 32u);
    const float h = float(std::sqrt(0.5));
    // The real part comes first, so {1, 0, 0, 0} is no turn at all. A quaternion holds the cosine
    // and sine of half the angle: a quarter turn has 45 degrees there, and both are the square
    // root of 0.5. The fourth row has a negative real part; negating all four numbers would give
    // the same rotation, yet the check compares numbers, so a change of sign in the writer fails
    // here.
    const float orientations[6][4] = {{1, 0, 0, 0},   {h, 0, -h, 0}, {0, 0, -1, 0},
                                      {-h, 0, -h, 0}, {h, h, 0, 0},  {h, -h, 0, 0}};
    Fields faces(cufa->data);
    for (const auto& q : orientations) {
        for (float component : q) EXPECT_NEAR(faces.F32(), component, 1e-6);
        // With one tile per face the centre is (0, 0), the middle of the face. Aspect 1 and skew 0
        // follow.
        EXPECT_FLOAT_EQ(faces.F32(), 0);
        EXPECT_FLOAT_EQ(faces.F32(), 0);
        EXPECT_FLOAT_EQ(faces.F32(), 1);
        EXPECT_FLOAT_EQ(faces.F32(), 0);
    }
    for (const char* id : {"pdat", "cuvw", "cufa", "pcon", "tcon", "fcon"}) EXPECT_EQ(sample.Child(id)->id, 1) << id;

    const Bytes* controller = movie.UserData("ctyp");
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(*controller, (Bytes{'q', 't', 'v', 'r'}));
}

TEST_F(QtvrWriter, CubeFaceEntriesCoverEveryTile) {
    // Unequal counts of columns and rows are chosen so that a mix-up of the two shows. Each face
    // gives 3 x 2 = 6 tiles of 32 x 48 pixels, 36 in all.
    const FSSpec tiles = CubeTiles("tiles.til", 96, 3, 2);
    ASSERT_EQ(BuildCubicMovie(DefaultParameters(3, 2, true), tiles, FSSpec(), FSSpec(), Spec(Path("cube.mov"))),
              kNoErr);
    const FileMovie movie = ParseMovie(Path("cube.mov"));
    const FileTrack* image = movie.TrackOf("vide");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->samples.size(), 36u);
    EXPECT_EQ(image->samples[0].duration, 100u);
    const QtAtom sample = PanoramaSample(movie);
    const Pdat pdat = ReadPdat(sample);
    EXPECT_EQ(pdat.sizeX, 4u * 96u);
    EXPECT_EQ(pdat.sizeY, 96u);
    // Four faces of 3 columns make 12 frames across; the rows of one face make 2 down.
    EXPECT_EQ(pdat.framesX, 12u);
    EXPECT_EQ(pdat.framesY, 2u);
    const QtAtom* cufa = sample.Child("cufa");
    ASSERT_NE(cufa, nullptr);
    ASSERT_EQ(cufa->data.size(), 36u * 32u);
    // The right face's second row, third column: the quaternion scaled by the square root of the
    // row count, the centre in tile units from the face's middle.
    Fields f(cufa->data);
    // Entries run by face, then row, then column. Face 1, row 1, column 2 is entry 1 x 6 + 1 x 3 +
    // 2 = 11, which begins at byte 11 x 32 = 352.
    f.Skip(size_t(1 * 6 + 1 * 3 + 2) * 32);
    // For two rows the scale cancels the half-angle factor and s is 1, so an unscaled quaternion,
    // with 0.707 in its place, would fail.
    const float s = float(std::sqrt(2.0) * std::sqrt(0.5));
    EXPECT_NEAR(f.F32(), s, 1e-6);
    EXPECT_NEAR(f.F32(), 0, 1e-6);
    EXPECT_NEAR(f.F32(), -s, 1e-6);
    EXPECT_NEAR(f.F32(), 0, 1e-6);
    // Column 2 of 3 gives 2 x (4 - 3 + 1) / 3 = 4/3 to the right, and row 1 of 2 gives 2 - 2 - 1 =
    // -1, below the middle. The leading 2.0f makes the sum a float before the division by 3, so
    // nothing is truncated.
    EXPECT_FLOAT_EQ(f.F32(), 2.0f * (2 * 2 - 3 + 1) / 3);
    EXPECT_FLOAT_EQ(f.F32(), 2 - 2 * 1 - 1);
    EXPECT_FLOAT_EQ(f.F32(), 1);
    EXPECT_FLOAT_EQ(f.F32(), 0);
}

TEST_F(QtvrWriter, CylinderOf2400x600In24Columns) {
    const FSSpec tiles = CylinderTiles("tiles.til", 2400, 600, 24);
    const QtvrBuildParameters p = DefaultParameters(24, 1, false);
    ASSERT_EQ(BuildHorizontalCylinderMovie(p, tiles, FSSpec(), FSSpec(), Spec(Path("cyl.mov"))), kNoErr);
    const FileMovie movie = ParseMovie(Path("cyl.mov"));
    ASSERT_TRUE(movie.ok);
    ASSERT_EQ(movie.tracks.size(), 3u);
    ExpectVrTrack(movie, p);
    const FileTrack* image = movie.TrackOf("vide");
    ASSERT_NE(image, nullptr);
    // The builder takes the size from the tiles: 2400 / 24 = 100 wide and the full 600 high.
    EXPECT_EQ(image->width, 100u << 16);
    EXPECT_EQ(image->height, 600u << 16);
    ASSERT_EQ(image->samples.size(), 24u);
    for (const FileSample& s : image->samples) EXPECT_EQ(s.duration, 150u);

    const QtAtom sample = PanoramaSample(movie);
    EXPECT_EQ(sample.ChildTypes(), (std::vector<std::string>{"pdat", "pcon", "tcon", "fcon"}));
    const Pdat pdat = ReadPdat(sample);
    // f = 2400 / 2 pi = 381.97 pixels per radian; the tilt reaches atan(599 / 2f).
    EXPECT_NEAR(pdat.maxTilt, 38.10, 0.005);
    EXPECT_FLOAT_EQ(pdat.minTilt, -pdat.maxTilt);
    // The parameters allow 120 degrees, but the view cannot be taller than the picture, so the
    // maximum comes down to twice the tilt limit. The minimum of 5 and the default of 45 already
    // fit and stay.
    EXPECT_NEAR(pdat.maxFov, 76.20, 0.005);
    EXPECT_FLOAT_EQ(pdat.minFov, 5);
    EXPECT_FLOAT_EQ(pdat.defFov, 45);
    EXPECT_EQ(pdat.flags, 1u);
    EXPECT_EQ(pdat.type, "hcyl");
    EXPECT_EQ(pdat.sizeX, 2400u);
    EXPECT_EQ(pdat.sizeY, 600u);
    EXPECT_EQ(pdat.framesX, 24u);
    EXPECT_EQ(pdat.framesY, 1u);
    // The separate range atoms must repeat the derived limits exactly, not the ones given in the
    // parameters. For a cylinder they agree with the header, unlike for a cube.
    EXPECT_EQ(ReadRange(sample, "tcon"), std::make_pair(pdat.minTilt, pdat.maxTilt));
    EXPECT_EQ(ReadRange(sample, "fcon"), std::make_pair(5.0f, pdat.maxFov));
}

TEST_F(QtvrWriter, VerticalCylinderSwapsItsExtents) {
    // A vertical cylinder pans along its height: 100 columns of a 600 x 2400 strip.
    const FSSpec tiles = CylinderTiles("tiles.til", 600, 2400, 24);
    ASSERT_EQ(
        BuildVerticalCylinderMovie(DefaultParameters(24, 1, false), tiles, FSSpec(), FSSpec(), Spec(Path("v.mov"))),
        kNoErr);
    const Pdat pdat = ReadPdat(PanoramaSample(ParseMovie(Path("v.mov"))));
    // Flag and type differ from the horizontal cylinder, while the tilt limit is the same 38.10:
    // the circle is now the height of 2400 and the tilt covers the width of 600.
    EXPECT_EQ(pdat.flags, 0u);
    EXPECT_EQ(pdat.type, "vcyl");
    EXPECT_NEAR(pdat.maxTilt, 38.10, 0.005);
}

// Fields of view derived from the pixel zooms, in a 480-pixel-high window.
TEST_F(QtvrWriter, OptimalFieldsOfView) {
    // The view angle is 2 atan((480 - 1) / (2 x zoom x f)). For the cylinder f is 2400 / 2 pi =
    // 381.97: zoom 1 gives 2 atan(239.5 / 381.97) = 64.18 and zoom 2 gives 2 atan(119.75 / 381.97)
    // = 34.81. For the cube f is half of 1023, 511.5, which leads to 50.18 and 26.35.
    const struct {
        const char* name;
        bool cube;
        double minFov, defFov;
    } cases[] = {{"cylinder 2400x600", false, 34.81, 64.18}, {"cube of 1024", true, 26.35, 50.18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FSSpec tiles = c.cube ? CubeTiles("tiles.til", 1024, 1, 1) : CylinderTiles("tiles.til", 2400, 600, 24);
        QtvrBuildParameters p = DefaultParameters(c.cube ? 1 : 24, 1, c.cube);
        // A field of view of 0 asks the builder to work it out from the pixel zoom: the minimum
        // from the larger zoom of 2, the default from zoom 1.
        p.minFieldOfView = 0;
        p.defaultFieldOfView = 0;
        ASSERT_EQ(BuildPanoramaMovie(p, c.cube ? kQtvrCube : kQtvrHorizontalCylinder, tiles, FSSpec(), FSSpec(),
                                     Spec(Path("o.mov"))),
                  kNoErr);
        const Pdat pdat = ReadPdat(PanoramaSample(ParseMovie(Path("o.mov"))));
        EXPECT_NEAR(pdat.minFov, c.minFov, 0.005);
        EXPECT_NEAR(pdat.defFov, c.defFov, 0.005);
    }
}

TEST(QtvrViewLimits, DerivedAndBoundedValues) {
    // Each case changes the default parameters through a function without captures, which converts
    // to a plain pointer, and lists the limits expected back. Width and height are those of the
    // panorama, or of one face for a cube.
    struct Case {
        const char* name;
        int32_t type, width, height;
        void (*change)(QtvrBuildParameters&);
        float minPan, maxPan, minTilt, maxTilt, minFov, maxFov, defFov;
        int32_t fullWrap, duration;
    };
    // Some of the arithmetic: without the full wrap the circle is 2399 pixels, so f falls to
    // 381.81 and the tilt rises from 38.0996 to 38.1112. Tilts of -20 to 30 leave 50 degrees,
    // which caps both the maximum and a default of 80. A minimum of 100 comes down to the maximum
    // of 76.1992, and a default of 1 is raised to meet it. For a cube, a maximum of 0 gives 120,
    // tilts of -30 to 30 bring 100 down to 60, and 175 is cut to 170.1.
    const Case cases[] = {
        {"equal pans give the whole circle", kQtvrHorizontalCylinder, 2400, 600,
         [](QtvrBuildParameters& p) { p.minPan = p.maxPan = 90, p.fullWrap = 0; }, 0, 360, -38.0996f, 38.0996f, 5,
         76.1992f, 45, 1, 3600},
        {"a seam pixel narrows the focal length", kQtvrHorizontalCylinder, 2400, 600,
         [](QtvrBuildParameters& p) { p.fullWrap = 0; }, 0, 360, -38.1112f, 38.1112f, 5, 76.2224f, 45, 0, 3600},
        {"given tilts keep the field of view within them", kQtvrHorizontalCylinder, 2400, 600,
         [](QtvrBuildParameters& p) { p.minTilt = -20, p.maxTilt = 30, p.defaultFieldOfView = 80; }, 0, 360, -20, 30, 5,
         50, 50, 1, 3600},
        {"a minimum above the maximum comes down", kQtvrHorizontalCylinder, 2400, 600,
         [](QtvrBuildParameters& p) { p.minFieldOfView = 100, p.defaultFieldOfView = 1; }, 0, 360, -38.0996f, 38.0996f,
         76.1992f, 76.1992f, 76.1992f, 1, 3600},
        {"no duration gives 7200", kQtvrHorizontalCylinder, 2400, 600, [](QtvrBuildParameters& p) { p.duration = 0; },
         0, 360, -38.0996f, 38.0996f, 5, 76.1992f, 45, 1, 7200},
        {"a cube's range is capped at 170.1", kQtvrCube, 1024, 1024,
         [](QtvrBuildParameters& p) { p.maxFieldOfView = 0; }, 0, 360, -90, 90, 5, 120, 45, 1, 3600},
        {"a cube's given maximum stays within the range", kQtvrCube, 1024, 1024,
         [](QtvrBuildParameters& p) { p.minTilt = -30, p.maxTilt = 30, p.maxFieldOfView = 100; }, 0, 360, -30, 30, 5,
         60, 45, 1, 3600},
        {"a cube's full range", kQtvrCube, 1024, 1024, [](QtvrBuildParameters& p) { p.maxFieldOfView = 175; }, 0, 360,
         -90, 90, 5, 170.1f, 45, 1, 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QtvrBuildParameters p = DefaultParameters(1, 1, c.type == kQtvrCube);
        c.change(p);
        // The result is a changed copy and the parameters passed in are left alone. Full wrap and
        // duration are compared too, since equal pans switch the wrap on and a duration of 0 is
        // replaced.
        const QtvrBuildParameters n = QtvrNormalizeViewLimits(p, c.type, c.width, c.height);
        EXPECT_FLOAT_EQ(n.minPan, c.minPan);
        EXPECT_FLOAT_EQ(n.maxPan, c.maxPan);
        EXPECT_NEAR(n.minTilt, c.minTilt, 1e-3);
        EXPECT_NEAR(n.maxTilt, c.maxTilt, 1e-3);
        EXPECT_NEAR(n.minFieldOfView, c.minFov, 1e-3);
        EXPECT_NEAR(n.maxFieldOfView, c.maxFov, 1e-3);
        EXPECT_NEAR(n.defaultFieldOfView, c.defFov, 1e-3);
        EXPECT_EQ(n.fullWrap, c.fullWrap);
        EXPECT_EQ(n.duration, c.duration);
    }
}

TEST_F(QtvrWriter, PreviewTrackFollowsTheImageTrackInTheReferences) {
    const FSSpec tiles = CubeTiles("tiles.til", 256, 2, 2);
    std::vector<Picture> small;
    for (int f = 0; f < 6; ++f) small.push_back(SeededPicture(64, 64, f));
    // The preview has the same 2 x 2 cut as the full picture but smaller faces, so its tiles are
    // 32 pixels wide against 128, and the track widths below tell the two tracks apart.
    const FSSpec preview = TileMovie("tiles.pre", small, 2, 2, 40);
    ASSERT_EQ(BuildCubicMovie(DefaultParameters(2, 2, true), tiles, FSSpec(), preview, Spec(Path("p.mov"))), kNoErr);
    const FileMovie movie = ParseMovie(Path("p.mov"));
    ASSERT_EQ(movie.tracks.size(), 4u);
    // The preview is copied first, so it is track 3 and the image track 4.
    const FileTrack* previewTrack = movie.TrackOf("vide", 1);
    const FileTrack* image = movie.TrackOf("vide", 2);
    ASSERT_NE(previewTrack, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(previewTrack->id, 3u);
    EXPECT_EQ(previewTrack->width, 32u << 16);
    EXPECT_FALSE(previewTrack->Enabled());
    EXPECT_EQ(previewTrack->samples.size(), 24u);
    EXPECT_EQ(previewTrack->samples[0].duration, 150u);
    EXPECT_EQ(image->id, 4u);
    EXPECT_EQ(image->width, 128u << 16);
    // The full image comes first in the list although its track was created last, so the header's
    // image reference stays 1 with or without a preview.
    EXPECT_EQ(movie.TrackOf("pano")->references.at("imgt"), (std::vector<uint32_t>{4, 3}));

    const QtAtom sample = PanoramaSample(movie);
    EXPECT_EQ(sample.ChildTypes(), (std::vector<std::string>{"pdat", "tref", "cuvw", "cufa", "pcon", "tcon", "fcon"}));
    EXPECT_EQ(ReadPdat(sample).imageRef, 1u);
    const QtAtom* tref = sample.Child("tref");
    ASSERT_NE(tref, nullptr);
    EXPECT_EQ(tref->id, 1);
    // The entry is the reference type 'imgt', a 16-bit resolution value and the 32-bit index 2.
    // Index 2 of the list {4, 3} is track 3, the preview.
    EXPECT_EQ(tref->data, (Bytes{'i', 'm', 'g', 't', 0x80, 0x00, 0, 0, 0, 2}));
}

TEST_F(QtvrWriter, AnnotationsAndHotSpots) {
    const FSSpec tiles = CylinderTiles("tiles.til", 480, 120, 24);
    QtvrBuildParameters p = DefaultParameters(24, 1, false);
    std::strcpy(p.annotations[QtvrBuildParameters::kArtist].data(), "Ann \xC3\xA9");
    std::strcpy(p.annotations[QtvrBuildParameters::kWebLink].data(), "https://example.org/");
    // The parameters keep just a pointer to the list, so the vector has to live until the build is
    // done. One spot has a link and the other has none, which selects different hot-spot types.
    const std::vector<QtvrHotSpot> spots{{7, "door", "https://example.org/door"}, {9, "lamp", ""}};
    p.hotSpots = &spots;
    ASSERT_EQ(BuildHorizontalCylinderMovie(p, tiles, FSSpec(), FSSpec(), Spec(Path("a.mov"))), kNoErr);
    const FileMovie movie = ParseMovie(Path("a.mov"));

    // Texts of the movie's user data: a 16-bit length, the region code 0, the bytes.
    const Bytes* artist = movie.UserData("\251ART");
    ASSERT_NE(artist, nullptr);
    EXPECT_EQ(*artist, (Bytes{0, 6, 0, 0, 'A', 'n', 'n', ' ', 0xC3, 0xA9}));
    ASSERT_NE(movie.UserData("\251url"), nullptr);
    EXPECT_EQ(movie.UserData("\251url")->size(), 4u + 20u);
    // Annotations left blank must produce no user data item, not one of length zero.
    for (const char* empty : {"\251aut", "\251cpy", "\251day", "\251des", "\251nam", "\251swr"})
        EXPECT_EQ(movie.UserData(empty), nullptr) << empty;

    const QtAtom node = ParseContainer(movie.TrackOf("qtvr")->samples[0].bytes);
    EXPECT_EQ(node.ChildTypes(), (std::vector<std::string>{"ndhd", "hspa"}));
    const QtAtom* parent = node.Child("hspa");
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(parent->children.size(), 2u);
    // Hot-spot atoms keep the ids given by the caller, 7 and 9, since these identify the spots;
    // the imaging entries, by contrast, are numbered 1 and 2. A spot with a link is of type 'url
    // ', one without is 'undf' and has no link atom.
    const struct {
        int32_t id;
        const char* name;
        const char* type;
        const char* link;
    } expected[] = {{7, "door", "url ", "https://example.org/door"}, {9, "lamp", "undf", nullptr}};
    for (size_t i = 0; i < 2; ++i) {
        const QtAtom& hots = parent->children[i];
        EXPECT_EQ(Code(hots.type), "hots");
        EXPECT_EQ(hots.id, expected[i].id);
        const QtAtom* name = hots.Child("vrsg");
        ASSERT_NE(name, nullptr);
        Fields n(name->data);
        EXPECT_EQ(n.U16(), 1u);
        // The string atom states its length, 4 for both names, which is why one literal serves the
        // two passes.
        EXPECT_EQ(n.U16(), 4u);
        EXPECT_EQ(n.Text(4), expected[i].name);
        const QtAtom* info = hots.Child("hsin");
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(info->data.size(), 68u);
        Fields f(info->data);
        EXPECT_EQ(f.U16(), 2u);
        EXPECT_EQ(f.U16(), 0u);
        EXPECT_EQ(f.Text(4), expected[i].type);
        // The info atom points to the name by the id of its string atom. With that the first 12 of
        // the 68 bytes are read, and the remaining 14 words must be zero.
        EXPECT_EQ(f.I32(), name->id);
        while (f.Left() > 0) EXPECT_EQ(f.U32(), 0u);
        const QtAtom* url = hots.Child("url ");
        if (expected[i].link) {
            ASSERT_NE(url, nullptr);
            EXPECT_EQ(std::string(url->data.begin(), url->data.end()), expected[i].link);
        } else {
            EXPECT_EQ(url, nullptr);
        }
    }
}

TEST(QtvrFlattenerSettings, PreviewBitsDecideTheAtoms) {
    // Bit 0 switches the preview on and brings the resolution and blur atoms with it; bit 1 is the
    // blur value. With flags 0 just the 'Prev' atom is written, and the blur column is not looked
    // at.
    const struct {
        int16_t flags;
        std::vector<std::string> atoms;
        uint8_t blur;
    } cases[] = {{0, {"Prev"}, 0}, {1, {"Prev", "PRes", "Blur"}, 0}, {3, {"Prev", "PRes", "Blur"}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        QTAtomContainer settings = nullptr;
        ASSERT_EQ(QtvrMakeFlattenerSettings(c.flags, 0x1234, &settings), kNoErr);
        const Handle bytes = QTAtomContainerData(settings);
        // The handle is the container's own data, so the parsing and the checks come before the
        // container is disposed.
        const QtAtom root = ParseContainer(HandleData(bytes), size_t(GetHandleSize(bytes)));
        const QtAtom* vrwe = root.Child("VRWe");
        ASSERT_NE(vrwe, nullptr);
        EXPECT_EQ(vrwe->ChildTypes(), c.atoms);
        EXPECT_EQ(vrwe->Child("Prev")->data, Bytes{uint8_t(c.flags & 1)});
        if (c.flags & 1) {
            // The bytes 0x12, 0x34 show that the 16-bit value is stored with its high byte first,
            // whatever the machine's own order.
            EXPECT_EQ(vrwe->Child("PRes")->data, (Bytes{0x12, 0x34}));
            EXPECT_EQ(vrwe->Child("Blur")->data, Bytes{c.blur});
        }
        QTDisposeAtomContainer(settings);
    }
}

TEST_F(QtvrWriter, TemporaryNamesFitAndNeverReplaceAFile) {
    // File names may have 255 bytes and the suffix takes 4, which leaves 251 for the stem. In the
    // last case the stem has 252 bytes and byte 251 is the first half of a two-byte letter, so the
    // cut falls back to 250.
    const struct {
        const char* name;
        std::string stem;
        std::string created;
    } cases[] = {
        {"short", "pano.mov", "pano.mov.MV~"},
        {"253 characters are cut to 251", std::string(253, 'a'), std::string(251, 'a') + ".MV~"},
        {"a character is never cut in two", std::string(250, 'a') + "\xC3\xA9", std::string(250, 'a') + ".MV~"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FSSpec created;
        MovieFileRef file = nullptr;
        Movie movie = nullptr;
        ASSERT_EQ(QtvrCreateTemporaryMovieFile(Path(c.stem), ".MV~", &created, &file, &movie), kNoErr);
        EXPECT_EQ(created.path, Path(c.created));
        CloseMovieFile(file);
        DisposeMovie(movie);
        DeleteMovieFile(created);
    }
    // Taken names make way for numbered ones.
    mvqt_test::WriteFile(Path("x.mov.MV~"), {1, 2, 3});
    mvqt_test::WriteFile(Path("x.mov~1.MV~"), {4});
    FSSpec created;
    MovieFileRef file = nullptr;
    Movie movie = nullptr;
    // Both the plain name and the one numbered 1 exist, so the search has to go on to 2. The name
    // really used comes back in the first output, and a caller must use that one to move or delete
    // the file.
    ASSERT_EQ(QtvrCreateTemporaryMovieFile(Path("x.mov"), ".MV~", &created, &file, &movie), kNoErr);
    EXPECT_EQ(created.path, Path("x.mov~2.MV~"));
    CloseMovieFile(file);
    DisposeMovie(movie);
    DeleteMovieFile(created);
    EXPECT_EQ(mvqt_test::ReadFile(Path("x.mov.MV~")), (Bytes{1, 2, 3}));
}

TEST_F(QtvrWriter, BuildLeavesOtherFilesAlone) {
    const FSSpec tiles = CylinderTiles("tiles.til", 480, 120, 24);
    // This is the temporary name that would come first for cyl.mov. The build must work around it,
    // and the listing below shows that no numbered temporary file remains either.
    mvqt_test::WriteFile(Path("cyl.mov.MV~"), {9, 9});
    ASSERT_EQ(
        BuildHorizontalCylinderMovie(DefaultParameters(24, 1, false), tiles, FSSpec(), FSSpec(), Spec(Path("cyl.mov"))),
        kNoErr);
    EXPECT_EQ(Files(), (std::vector<std::string>{"cyl.mov", "cyl.mov.MV~", "tiles.til"}));
    EXPECT_EQ(mvqt_test::ReadFile(Path("cyl.mov.MV~")), (Bytes{9, 9}));
}

TEST_F(QtvrWriter, FailuresLeaveTheFinalFileAsItWas) {
    const FSSpec tiles = CylinderTiles("tiles.til", 480, 120, 24);
    // A movie with a track of another kind only: nothing to copy.
    const FSSpec noVideo = Spec(Path("novideo.mov"));
    {
        MovieFileRef file = nullptr;
        Movie movie = nullptr;
        ASSERT_EQ(CreateMovieFile(noVideo, FourCC("TVOD"), -2, kCreateMovieFileDeleteCurFile, &file, &movie), kNoErr);
        Track track = NewMovieTrack(movie, 0, 0, 0);
        // A valid movie with one text sample, so the later failure comes from the missing video
        // track and not from a file that cannot be opened.
        Media media = NewTrackMedia(track, FourCC("text"), 600, nullptr, 0);
        Handle data = NewHandleClear(4);
        Handle description = NewHandleClear(16);
        BeginMediaEdits(media);
        ASSERT_EQ(AddMediaSample(media, data, 0, 4, 600, description, 1, 0, nullptr), kNoErr);
        EndMediaEdits(media);
        InsertMediaIntoTrack(track, 0, 0, 600, kFixed1);
        ASSERT_EQ(AddMovieResource(movie, file, nullptr, nullptr), kNoErr);
        DisposeHandle(data);
        DisposeHandle(description);
        CloseMovieFile(file);
        DisposeMovie(movie);
    }
    QtvrBuildParameters tooManyTiles = DefaultParameters(24, 1, false);
    // With 23 units for 24 tiles the equal share rounds down to 0, and a sample needs a duration
    // of at least one unit.
    tooManyTiles.duration = 23;
    const struct {
        const char* name;
        QtvrBuildParameters parameters;
        FSSpec tiles;
        int32_t type;
        OSErr error;
    } cases[] = {
        {"missing tile movie", DefaultParameters(24, 1, false), Spec(Path("none.til")), kQtvrHorizontalCylinder,
         kErrFileNotFound},
        {"no video track", DefaultParameters(24, 1, false), noVideo, kQtvrHorizontalCylinder, kErrParam},
        {"more tiles than time units", tooManyTiles, tiles, kQtvrHorizontalCylinder, kErrParam},
        {"unknown panorama type", DefaultParameters(24, 1, false), tiles, 5, kErrParam},
    };
    // The target exists before the builds and holds bytes that are no movie, so any write to it,
    // even a partial one, shows in the comparison after each failure.
    mvqt_test::WriteFile(Path("old.mov"), {1, 2, 3, 4});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuildPanoramaMovie(c.parameters, c.type, c.tiles, FSSpec(), FSSpec(), Spec(Path("old.mov"))),
                  c.error);
        EXPECT_EQ(mvqt_test::ReadFile(Path("old.mov")), (Bytes{1, 2, 3, 4}));
        EXPECT_EQ(Files(), (std::vector<std::string>{"novideo.mov", "old.mov", "tiles.til"}));
    }
    // A missing target folder has its own error code and no old file to compare, so it stands
    // apart from the table. The inputs are the ones that succeed elsewhere, which leaves the
    // folder as the cause.
    EXPECT_EQ(BuildHorizontalCylinderMovie(DefaultParameters(24, 1, false), tiles, FSSpec(), FSSpec(),
                                           Spec(Path("missing/x.mov"))),
              kErrFolderNotFound);
}

TEST_F(QtvrWriter, CubeFromFilesCutsOverlappingTiles) {
    // Faces of 301 pixels cut into 3 x 2 tiles sharing their edges: 101 x 151 each.
    std::vector<Picture> faces;
    std::vector<FSSpec> files;
    // The faces are written as PPM and converted with the external convert tool, so the builder
    // has to decode real PNG files. The test stops here if the tool is not installed.
    for (int f = 0; f < 6; ++f) {
        faces.push_back(SeededPicture(301, 301, f));
        Rect all;
        SetRect(&all, 0, 0, 301, 301);
        const std::string ppm = Path("face" + std::to_string(f) + ".ppm");
        faces.back().WriteNetpbm(ppm, all, false);
        ASSERT_EQ(
            mvqt_test::RunTool("convert '" + ppm + "' '" + Path("face" + std::to_string(f) + ".png") + "'").status, 0);
        files.push_back(Spec(Path("face" + std::to_string(f) + ".png")));
    }
    QtvrBuildParameters p = DefaultParameters(3, 2, true);
    p.imageCodecType = kJpegCodecType;
    // The highest quality used in these tests keeps the JPEG loss low enough for the comparison
    // with the source pixels further down.
    p.imageCodecQuality = 1024;
    ASSERT_EQ(BuildCubicMovieFromFiles(p, files, {}, {}, Spec(Path("f.mov"))), kNoErr);
    const FileMovie movie = ParseMovie(Path("f.mov"));
    ASSERT_EQ(movie.tracks.size(), 3u);
    EXPECT_EQ(movie.userData.size(), 1u) << "only the controller type, no annotations";
    const FileTrack* image = movie.TrackOf("vide");
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->Enabled());
    // Neighbours share one pixel line, so a tile is (301 - 1) / 3 + 1 = 101 wide and (301 - 1) / 2
    // + 1 = 151 high.
    EXPECT_EQ(image->width, 101u << 16);
    EXPECT_EQ(image->height, 151u << 16);
    ASSERT_EQ(image->samples.size(), 36u);
    EXPECT_EQ(image->samples[0].duration, 100u);
    const Pdat pdat = ReadPdat(PanoramaSample(movie));
    // The size counts whole tiles, shared pixels included: 3 x 101 = 303 across a face and 2 x 151
    // = 302 down, not the 301 of the picture.
    EXPECT_EQ(pdat.sizeX, 4u * 303u);
    EXPECT_EQ(pdat.sizeY, 302u);

    // The back face's tile in row 1, column 2 starts at (200, 150).
    mvqt_test::WriteFile(Path("tile.jpg"), image->samples[2 * 6 + 1 * 3 + 2].bytes);
    Rect region;
    SetRect(&region, 200, 150, 301, 301);
    faces[2].WriteNetpbm(Path("region.ppm"), region, false);
    // JPEG loses detail, so the tile is compared by signal-to-noise ratio. The noise of a region
    // shifted by one pixel or of another face would be far too large to reach 40.
    EXPECT_GT(mvqt_test::Psnr(Path("tile.jpg"), Path("region.ppm")), 40);

    // Seven columns do divide 301, into 43 each, but two rows do not; with shared edges two rows
    // divide 300 and seven columns do not. Neither way of cutting suits both sides.
    const struct {
        const char* name;
        int32_t columns;
        std::vector<FSSpec> hotSpots;
        OSErr error;
    } failures[] = {
        {"sides that do not cut into whole tiles", 7, {}, kErrParam},
        {"hot spots need a codec there is none of", 3, files, kErrNoCodec},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        p.tileColumns = c.columns;
        EXPECT_EQ(BuildCubicMovieFromFiles(p, files, c.hotSpots, {}, Spec(Path("g.mov"))), c.error);
        EXPECT_FALSE(fs::exists(Path("g.mov")));
    }
    // The last pass of the loop left tileColumns at 3, a count that cuts cleanly, so these two
    // calls fail because of their file lists: a cube needs six faces.
    EXPECT_EQ(BuildCubicMovieFromFiles(p, {files.begin(), files.begin() + 5}, {}, {}, Spec(Path("g.mov"))), kErrParam);
    EXPECT_EQ(BuildCubicMovieFromFiles(p, {Spec("")}, {}, {}, Spec(Path("g.mov"))), kErrParam);
}

TEST_F(QtvrWriter, CylinderFromPicturesWithAPreview) {
    Picture panorama = SeededPicture(480, 120, 1);
    Picture small = SeededPicture(96, 24, 2);
    // Wraps the picture's pixels in a graphics world of 32-bit BGRA rows, width x 4 bytes each.
    // The world is made from the picture's own memory, hence the reference parameter: the picture
    // has to outlive the world, and the test disposes of the world itself.
    auto world = [](Picture& picture) {
        GWorldPtr w = nullptr;
        Rect bounds;
        SetRect(&bounds, 0, 0, picture.width, picture.height);
        EXPECT_EQ(NewGWorldFromPtr(&w, k32BGRAPixelFormat, bounds, picture.pixels.data(), picture.width * 4), kNoErr);
        return w;
    };
    const std::vector<GWorldPtr> pictures{world(panorama)};
    const std::vector<GWorldPtr> previews{world(small)};
    QtvrBuildParameters p = DefaultParameters(24, 1, false);
    p.imageCodecType = kJpegCodecType;
    p.imageCodecQuality = 768;
    ASSERT_EQ(BuildHorizontalCylinderMovieFromPictures(p, pictures, {}, previews, Spec(Path("c.mov"))), kNoErr);
    const FileMovie movie = ParseMovie(Path("c.mov"));
    // The order of creation is as for tile movies: VR, panorama, preview, image. The first video
    // track is therefore the preview.
    ASSERT_EQ(movie.tracks.size(), 4u);
    const FileTrack* preview = movie.TrackOf("vide", 1);
    const FileTrack* image = movie.TrackOf("vide", 2);
    ASSERT_TRUE(preview && image);
    // The same 24 columns cut both pictures: 480 / 24 = 20 pixels for the image and 96 / 24 = 4
    // for the preview.
    EXPECT_EQ(image->width, 20u << 16);
    EXPECT_EQ(image->samples.size(), 24u);
    EXPECT_EQ(preview->width, 4u << 16);
    EXPECT_EQ(preview->samples.size(), 24u);
    // The preview's own codec quality: Low (256) JPEG.
    const PictureDescription description = ReadPictureDescription(preview->descriptions[0]);
    EXPECT_EQ(description.codec, "jpeg");
    // The image quality was set to 768 above, so 256 shows that the preview does not take over the
    // image's setting.
    EXPECT_EQ(description.spatialQuality, 256u);
    EXPECT_EQ(ReadPdat(PanoramaSample(movie)).sizeX, 480u);
    for (GWorldPtr w : pictures) DisposeGWorld(w);
    for (GWorldPtr w : previews) DisposeGWorld(w);

    // Vertical cylinders come from pictures the same way.
    Picture strip = SeededPicture(120, 480, 3);
    const std::vector<GWorldPtr> strips{world(strip)};
    // The strip pans along its height, so the cuts run that way: four rows of 480 / 4 = 120 pixels
    // in a single column.
    p.tileColumns = 1;
    p.tileRows = 4;
    ASSERT_EQ(BuildVerticalCylinderMovieFromPictures(p, strips, {}, {}, Spec(Path("v.mov"))), kNoErr);
    EXPECT_EQ(ReadPdat(PanoramaSample(ParseMovie(Path("v.mov")))).type, "vcyl");
    DisposeGWorld(strips[0]);
}

TEST_F(QtvrWriter, Version1PanoramaHeaderAndDescription) {
    const FSSpec tiles = CylinderTiles("tiles.til", 480, 120, 24);
    QtvrBuildParameters p = DefaultParameters(24, 1, false);
    // The angles are chosen for the 16.16 format of this version: 10.5 and 12.25 convert exactly,
    // while -1/3 is -21845.33 units and tests the rounding.
    p.minTilt = -10.5f;
    p.maxTilt = 12.25f;
    p.defaultPan = 90;
    p.defaultTilt = -1.0f / 3;
    ASSERT_EQ(BuildVersion1PanoramaMovie(p, tiles, FSSpec(), Spec(Path("old.mov"))), kNoErr);
    EXPECT_EQ(Files(), (std::vector<std::string>{"old.mov", "tiles.til"}));
    const FileMovie movie = ParseMovie(Path("old.mov"));
    // Version 1 has no separate VR track: the image track comes first and the panorama track is
    // number 2. The controller type differs accordingly.
    ASSERT_EQ(movie.tracks.size(), 2u);
    EXPECT_EQ(*movie.UserData("ctyp"), (Bytes{'S', 'T', 'p', 'n'}));
    const FileTrack* image = movie.TrackOf("vide");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->samples.size(), 24u);
    const FileTrack* pano = movie.TrackOf("STpn");
    ASSERT_NE(pano, nullptr);
    EXPECT_EQ(pano->id, 2u);
    EXPECT_EQ(pano->width, 640u << 16);
    EXPECT_EQ(pano->volume, 0u);
    EXPECT_EQ(pano->timeScale, 3600u);
    ASSERT_EQ(pano->samples.size(), 1u);

    const Bytes& header = pano->samples[0].bytes;
    ASSERT_EQ(header.size(), 64u);
    Fields h(header);
    // The sample is one atom that starts with its own size of 64. The default pan, tilt and field
    // of view are here, while the limits stand in the sample description.
    EXPECT_EQ(h.U32(), 64u);
    EXPECT_EQ(h.Text(4), "pHdr");
    EXPECT_EQ(h.U32(), 0u);
    EXPECT_EQ(h.I32(), 90 << 16);
    EXPECT_EQ(h.I32(), -21845);  // -1/3 to the nearest 1/65536
    EXPECT_EQ(h.I32(), 45 << 16);
    while (h.Left() > 0) EXPECT_EQ(h.U32(), 0u);

    ASSERT_EQ(pano->descriptions.size(), 1u);
    const Bytes& d = pano->descriptions[0];
    ASSERT_EQ(d.size(), 152u);
    Fields f(d);
    EXPECT_EQ(f.U32(), 152u);
    EXPECT_EQ(f.Text(4), "pano");
    f.Skip(6);
    EXPECT_EQ(f.U16(), 1u);
    EXPECT_EQ(f.U32(), 0u);                              // version 0.0
    // This version names the scene by its track id, not by an index into a reference list as in
    // version 2.
    EXPECT_EQ(f.U32(), image->id);                       // scene track
    for (int i = 0; i < 7; ++i) EXPECT_EQ(f.U32(), 0u);  // low-resolution scene, reserved
    EXPECT_EQ(f.U32(), 0u);                              // no hot-spot track
    for (int i = 0; i < 9; ++i) EXPECT_EQ(f.U32(), 0u);
    EXPECT_EQ(f.I32(), 0);
    EXPECT_EQ(f.I32(), 360 << 16);
    // The top limit is stored before the bottom one, the reverse of the minimum and maximum order
    // in version 2.
    EXPECT_EQ(f.I32(), int32_t(12.25 * 65536));  // top
    EXPECT_EQ(f.I32(), int32_t(-10.5 * 65536));  // bottom
    EXPECT_EQ(f.I32(), 5 << 16);
    // The maximum stays at the given 120 although the tilts span just 22.75 degrees; the fitting
    // of the field of view to the tilts seen in the version 2 movies does not take place here.
    EXPECT_EQ(f.I32(), 120 << 16);
    EXPECT_EQ(f.U32(), 480u);
    EXPECT_EQ(f.U32(), 120u);
    EXPECT_EQ(f.U32(), 1u);  // frames: the rows
    EXPECT_EQ(f.U16(), 0u);
    EXPECT_EQ(f.U16(), 24u);
    EXPECT_EQ(f.U16(), 1u);
    EXPECT_EQ(f.U16(), 32u);
    // The hot-spot picture repeats the scene's size and frames, with depth 8 instead of 32, even
    // though there is no hot-spot track. In version 2 the size is 0 in that case.
    EXPECT_EQ(f.U32(), 480u);
    EXPECT_EQ(f.U32(), 120u);
    EXPECT_EQ(f.U16(), 0u);
    EXPECT_EQ(f.U16(), 24u);
    EXPECT_EQ(f.U16(), 1u);
    EXPECT_EQ(f.U16(), 8u);
    EXPECT_EQ(f.Left(), 0u);
}

}  // namespace
