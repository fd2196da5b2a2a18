// The panorama conversion end to end: face sets and 360-degree images on disk made into every
// output it can make, read back with outside tools; its faces against the export's faces of the
// same scene; sources it refuses, and failures, with what they leave on disk.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/CqdPreferencesKernel.h"
#include "image/CqdImageSaver.h"
#include "image/CqdLoaderRegistry.h"
#include "kernels/tests/MosaicKernelTestSupport.h"
#include "output/CmosOutputData.h"
#include "output/CmosOutputSettings.h"
#include "output/CqtPrefsKernel.h"
#include "platform/MvQtCompression.h"
#include "platform/tests/MvQtTestSupport.h"

namespace {

namespace fs = std::filesystem;
using mvqt_test::RunTool;

// The position of a letter is the face's number throughout these tests: WriteFaceSet tags face i
// by it, and numbered outputs follow the same order, so pano1.png is the f face and pano6.png the
// d face.
const char* const kFaceLetters = "frblud";

// Gives the tests a stitched scene to export, an "in" folder for sources and an "out" folder for
// results. A conversion returns nothing, so tests judge it by the logged prompts, the files in
// "out" and the kernel's export settings.
class ConversionTest : public MosaicKernelTest {
protected:
    ConversionTest() {
        // Both kernels share one preferences object. The codec that
        // AFailedWriteKeepsTheOldOutputsAndSaysSo sets there must be the one the movie writing
        // sees.
        kernel.Attach(&main, &server, &preferences);
        quickTime.Attach(&main, &server, &preferences);
        kernel.SetQtPrefsKernel(&quickTime);
        // Six shots along the axes, 110 degrees wide: the scene all round.
        const int side = 96;
        // Half the width over the tangent of half the angle: 96 / (2 tan 55°) is about 33.6
        // pixels. Views 90 degrees apart and 110 wide overlap by 20 degrees, so no gap is left
        // between neighbours.
        const double focal = side / (2 * std::tan(55 * M_PI / 180));
        const double turns[6][2] = {{0, 0}, {M_PI / 2, 0}, {M_PI, 0}, {-M_PI / 2, 0}, {0, M_PI / 2}, {0, -M_PI / 2}};
        std::vector<int32_t> shots;
        for (int k = 0; k < 6; ++k)
            shots.push_back(AddShot(MakeCameraRecord(turns[k][0], turns[k][1], focal, side, side), side, side,
                                    "shot" + std::to_string(k) + ".tif"));
        AddStitch(shots, std::vector<int32_t>(6, 1));
        // Focal length 80 over a half height of 60 gives a vertical view of about 73.7 degrees.
        // ACylindricalMovieFollowsTheStepRulesAndTheReferenceView computes its expected height
        // from these numbers, so change both together.
        kernel.SetReferenceCamera(160, 120, MakeCameraRecord(0, 0, 80, 160, 120));
        fs::create_directory(Path("in"));
        fs::create_directory(Path("out"));
        CqdMerivaneRenderParams& s = Settings();
        s.outputDirectory = CqdString(Path("out").c_str());
        s.outputName = CqdString("room");
        s.addExtension = true;
        s.warpMode = 0;
    }

    // A reference into the project, so writing through it changes what the next conversion or
    // export starts from. The size a conversion settled on is read from kernel.GetExportSettings()
    // instead.
    CqdMerivaneRenderParams& Settings() { return Database().GetRenderParams(); }
    // The stitch exported as PNG under the name; whether it was written.
    bool Export(int32_t type, const char* name, int32_t width) {
        // Name and width go in before Choose, so that its normalization runs on the complete
        // settings.
        Settings().outputName = CqdString(name);
        Settings().outputWidth = width;
        Choose(type, 4);
        kernel.PrepareExport(false);
        // A render projection of 0 is the sign of failure here. It is read once after preparing,
        // so that nothing is rendered without a projection, and again after writing.
        if (kernel.GetRenderProjection() == 0) return false;
        kernel.RenderAndExport(false);
        return kernel.GetRenderProjection() != 0;
    }
    // Types used here: 1 cylindrical movie, 2 cubic movie, 3 a .w3d file, 4 a .wrl file with its
    // faces, 6 six face images, 7 spherical panorama. Format 4 is PNG. Naming 0 gives lettered
    // faces (room_f.png), 1 numbered ones (room1.png). Tests that need raw, unnormalized values
    // write to Settings() directly.
    void Choose(int32_t type, int32_t format, int32_t naming = 0) {
        CqdMerivaneRenderParams& s = Settings();
        s.exportType = type;
        s.imageFormat = format;
        s.faceNaming = naming;
        CmosOutput::NormalizeRenderSettings(s);
    }
    void Convert(const std::string& source) {
        kernel.SetConversionSource(CqdString(source.c_str()));
        kernel.ConvertPanorama();
    }

    // Sorted because directory iteration has no defined order. Expected lists must therefore be
    // written in byte order, where "room.wrl" comes before "room_b.png".
    std::vector<std::string> Files(const std::string& folder = "out") const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Path(folder)))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Empties the folder but keeps the folder itself, which the settings still name as the output
    // directory.
    void ClearOutputs() {
        for (const auto& entry : fs::directory_iterator(Path("out"))) fs::remove_all(entry.path());
    }
    std::string In(const std::string& name) const { return Path("in/" + name); }
    std::string Out(const std::string& name) const { return Path("out/" + name); }
    // A file that cannot be opened reads as an empty string, so comparing the result with "old"
    // also fails when the file has gone.
    std::string Read(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Whether ffprobe finds a video track of frames of that size.
    static bool HasVideoTrack(const std::string& movie, int width, int height, int frames) {
        for (const auto& [index, fields] : mvqt_test::Probe(movie)) {
            // A field ffprobe did not report reads as empty text, which equals no number, so such
            // a track simply does not match. All four fields must match on the same track.
            const auto field = [&](const char* key) { return fields.count(key) ? fields.at(key) : std::string(); };
            if (field("codec_type") == "video" && field("width") == std::to_string(width) &&
                field("height") == std::to_string(height) && field("nb_frames") == std::to_string(frames))
                return true;
        }
        return false;
    }
    std::vector<std::string> Prompts() const {
        std::vector<std::string> prompts;
        // Cuts off the seven characters of "prompt ", leaving the message text. Overwrite
        // questions are logged under another word and are not collected.
        for (const std::string& e : log.events)
            if (e.rfind("prompt ", 0) == 0) prompts.push_back(e.substr(7));
        return prompts;
    }

    static void Save(const CqdImage& image, const std::string& path) {
        const int32_t format = path.ends_with(".jpg") ? ImageFormatJPEG : ImageFormatPNG;
        // The assertion leaves just this function: a failed save marks the test as failed, but the
        // test runs on without the file.
        ASSERT_TRUE(CreateImageSaver(format)->Save(image, path)) << path;
    }
    // A picture whose red channel says which it is and whose green and blue run with x and y.
    static CqdImageRGB8 Tagged(int w, int h, uint8_t tag) {
        CqdImageRGB8 image(w, h, true);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image.At(x, y) = CqdColor(tag, uint8_t(x * 255 / w), uint8_t(y * 255 / h));
        return image;
    }
    // A lettered face set in "in": stem_f ... stem_d, face i tagged 40 (i + 1), each of the sizes
    // given (a size of 0 leaves the face out).
    void WriteFaceSet(const std::string& stem, std::vector<std::pair<int, int>> sizes) {
        // The list needs six entries, in the order of kFaceLetters. The width alone decides
        // whether a face is left out. Tags run from 40 to 240, so they fit in a byte.
        for (int i = 0; i < 6; ++i)
            if (sizes[size_t(i)].first > 0)
                Save(Tagged(sizes[size_t(i)].first, sizes[size_t(i)].second, uint8_t(40 * (i + 1))),
                     In(stem + "_" + kFaceLetters[i] + ".png"));
    }
    void WriteFaceSet(const std::string& stem, int side) {
        WriteFaceSet(stem, std::vector<std::pair<int, int>>(6, {side, side}));
    }

    CqdPreferencesKernel preferences;
    CqtPrefsKernel quickTime;
};

// Mean and share of large per-pixel differences of two pictures of one size.
struct Difference {
    // Average over the pixels of the largest channel difference, in levels from 0 to 255.
    double mean = 0;
    // Share of the pixels that differ by more than 24 levels, from 0 to 1.
    double farShare = 0;
};
// Both pictures must be RGB8 and of one size: the casts do not check the type, and a size mismatch
// is reported without stopping the loop, which runs over the size of the first.
Difference Compare(const CqdImage& a, const CqdImage& b) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    const auto& x = static_cast<const CqdImageRGB8&>(a);
    const auto& y = static_cast<const CqdImageRGB8&>(b);
    int64_t total = 0, far = 0;
    for (int r = 0; r < a.height; ++r)
        for (int c = 0; c < a.width; ++c) {
            const CqdColor& p = x.At(c, r);
            const CqdColor& q = y.At(c, r);
            // The worst channel counts for the pixel, so a difference in one channel is not
            // diluted by the others: (10, 20, 30) against (12, 50, 29) gives 30, which also counts
            // as far.
            const int d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
            total += d;
            far += d > 24;
        }
    // Kept as a double so that both divisions below are real ones; with integers the share would
    // come out as 0 for nearly every pair.
    const double n = double(a.width) * a.height;
    return {total / n, far / n};
}

TEST_F(ConversionTest, AnEquirectangularImageBecomesACubicMovieOfQuarterWidthFaces) {
    Save(Tagged(4000, 2000, 90), In("hall.jpg"));
    Choose(2, 2);
    Convert(In("hall.jpg"));
    // The streamed Prompts()[0] is evaluated only when the expectation fails, which means the list
    // has an entry. Indexing it outside such a message would need its own check.
    EXPECT_TRUE(Prompts().empty()) << Prompts()[0];
    ASSERT_EQ(Files(), std::vector<std::string>{"room.mov"});
    // The size follows from the source, 4000 / 4 = 1000, and the kernel reports it in its export
    // settings.
    EXPECT_EQ(kernel.GetExportSettings().outputWidth, 1000);
    EXPECT_EQ(kernel.GetExportSettings().outputHeight, 1000);
    // One tile per face (the preferences' default): the face track holds six 1000-pixel frames.
    EXPECT_TRUE(HasVideoTrack(Out("room.mov"), 1000, 1000, 6));
    // Has ffmpeg decode the video and throw the frames away, since the probe above reads only what
    // the track declares about itself.
    EXPECT_EQ(RunTool("ffmpeg -v error -i '" + Out("room.mov") + "' -map 0:v -f null -").status, 0);
}

// The source named is the r face, not the first of the set: any member must lead to the whole set,
// and the output order must not depend on which one was chosen.
TEST_F(ConversionTest, AFaceSetBecomesSixImagesNamedByTheOutputSettings) {
    WriteFaceSet("cube", 512);
    Choose(6, 4, 1);  // numbered PNG
    Settings().outputName = CqdString("pano");
    Convert(In("cube_r.png"));
    EXPECT_TRUE(Prompts().empty());
    ASSERT_EQ(Files(),
              (std::vector<std::string>{"pano1.png", "pano2.png", "pano3.png", "pano4.png", "pano5.png", "pano6.png"}));
    for (int i = 0; i < 6; ++i) {
        std::unique_ptr<CqdImage> face =
            CqdLoaderRegistry::Instance().Load(Out("pano" + std::to_string(i + 1) + ".png"));
        ASSERT_TRUE(face);
        EXPECT_EQ(face->width, 512);
        EXPECT_EQ(face->height, 512);
        // Face i of the set, the right way up.
        const CqdImage& expected = Tagged(512, 512, uint8_t(40 * (i + 1)));
        EXPECT_EQ(Compare(*face, expected).mean, 0) << i;
    }
}

// The sources are matched so that one table serves both: the panorama is 256 wide, and 256 / 4 =
// 64 is the side of the face set.
TEST_F(ConversionTest, EveryCubeOutputFromAFaceSetAndFromAPanorama) {
    WriteFaceSet("cube", 64);
    Save(Tagged(256, 128, 90), In("sphere.png"));
    const std::vector<std::string> faces = {"room_b.png", "room_d.png", "room_f.png",
                                            "room_l.png", "room_r.png", "room_u.png"};
    std::vector<std::string> vrml = faces;
    vrml.insert(vrml.begin(), "room.wrl");
    // Each main file read by an outside tool ("@" stands for its path); the output it must give.
    const struct {
        int32_t type;
        // Must be in the order Files() returns. The first entry is also the file handed to the
        // tool.
        std::vector<std::string> files;
        std::string tool;
        const char* output;
    } cases[] = {
        {2, {"room.mov"}, "ffmpeg -v error -i '@' -map 0:v -f null -", ""},
        {3, {"room.w3d"}, std::string(MV_W3DCHECK) + " '@' >/dev/null", ""},
        {4, vrml, "grep -c 'frontUrl \"room_f.png\"' '@'", "1\n"},
        {6, faces, "identify -format '%w %h' '@'", "64 64"},
    };
    // Every output is made from both sources, with the folder and the log cleared in between, so
    // that one run's files cannot satisfy the next run's checks.
    for (const auto& c : cases)
        for (const std::string source : {"cube_f.png", "sphere.png"}) {
            SCOPED_TRACE(std::to_string(c.type) + " from " + source);
            ClearOutputs();
            log.Clear();
            Choose(c.type, 4);
            Convert(In(source));
            EXPECT_TRUE(Prompts().empty()) << Prompts()[0];
            EXPECT_EQ(Files(), c.files);
            EXPECT_EQ(kernel.GetExportSettings().outputWidth, 64);
            std::string command = c.tool;
            // Replaces the first "@" only, so each command in the table must contain the mark
            // exactly once.
            command.replace(command.find('@'), 1, Out(c.files[0]));
            const mvqt_test::ToolResult r = RunTool(command);
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_EQ(r.output, c.output);
        }
}

TEST_F(ConversionTest, ACylindricalMovieFollowsTheStepRulesAndTheReferenceView) {
    // 1000 wide: 16 past a multiple of 24 rounds up to 1008. The height comes from the reference
    // view's vertical field of view, whatever the image's own height.
    Save(Tagged(1000, 100, 90), In("street.jpg"));
    Choose(1, 2);
    Convert(In("street.jpg"));
    EXPECT_TRUE(Prompts().empty()) << Prompts()[0];
    ASSERT_EQ(Files(), std::vector<std::string>{"room.mov"});
    const CqdMerivaneRenderParams& s = kernel.GetExportSettings();
    EXPECT_EQ(s.outputWidth, 1008);
    const double view = 2 * std::atan(60.0 / 80.0) * 180 / M_PI;
    // With the view of about 73.74 degrees, 1008 * 73.74 / 360 is about 206.5, cut to 206. An odd
    // result would be lowered by one to the next even height, which the expectation below repeats.
    const int height = int(1008 / (360 / view));
    EXPECT_EQ(s.outputHeight, height - height % 2);
    // Cut into 24 columns of 42 pixels, as high as the panorama.
    EXPECT_TRUE(HasVideoTrack(Out("room.mov"), 42, s.outputHeight, 24));
}

TEST_F(ConversionTest, TheFacesAreTheExportsFacesOfTheSameScene) {
    // The scene exported as a spherical panorama, converted into faces, and exported as faces.
    ASSERT_TRUE(Export(7, "sphere", 400));
    // Faces of 100 pixels match the 400 / 4 the conversion makes from the panorama; Compare needs
    // pictures of equal size.
    ASSERT_TRUE(Export(6, "room", 100));

    fs::rename(Out("sphere.png"), In("sphere.png"));
    // A new name keeps the converted faces beside the rendered room_ ones. Type and format are
    // still those of the second export, six PNG faces.
    Settings().outputName = CqdString("conv");
    Convert(In("sphere.png"));
    EXPECT_TRUE(Prompts().empty()) << Prompts()[0];
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(kFaceLetters[i]);
        const std::string letter(1, kFaceLetters[i]);
        auto converted = CqdLoaderRegistry::Instance().Load(Out("conv_" + letter + ".png"));
        auto rendered = CqdLoaderRegistry::Instance().Load(Out("room_" + letter + ".png"));
        ASSERT_TRUE(converted && rendered);
        // Compare casts without checking, so the types are settled first.
        ASSERT_EQ(converted->GetType(), ImageTypeRGB8);
        ASSERT_EQ(rendered->GetType(), ImageTypeRGB8);
        // Two resamplings of one smooth scene differ by a few levels; a face turned, mirrored or
        // in another slot by tens.
        const Difference same = Compare(*converted, *rendered);
        EXPECT_LT(same.mean, 6.0);
        EXPECT_LT(same.farShare, 0.02);
        // Pairs by index in kFaceLetters: f with b, r with l, u with d.
        const int kOpposite[6] = {2, 3, 0, 1, 5, 4};
        const std::string opposite(1, kFaceLetters[kOpposite[i]]);
        auto other = CqdLoaderRegistry::Instance().Load(Out("room_" + opposite + ".png"));
        // Shows that the limits above mean something: in a scene that looked alike all round, a
        // wrong face would pass them too. With a matching difference of 2, the opposite face must
        // differ by more than 10.
        EXPECT_GT(Compare(*converted, *other).mean, 3 * same.mean + 4) << "against " << opposite;
    }
}

TEST_F(ConversionTest, SourcesThatCannotBeConvertedAreRefusedBeforeAnythingIsTouched) {
    // The fifth size belongs to the letter u, which is why the message expected below names
    // gap_u.png. In the next set the third, b, is the odd one out.
    WriteFaceSet("gap", {{64, 64}, {64, 64}, {64, 64}, {64, 64}, {0, 0}, {64, 64}});
    WriteFaceSet("sizes", {{64, 64}, {64, 64}, {32, 32}, {64, 64}, {64, 64}, {64, 64}});
    WriteFaceSet("oblong", std::vector<std::pair<int, int>>(6, {64, 48}));
    WriteFaceSet("dot", 1);
    WriteFaceSet("cube", 64);
    // 402 x 201 keeps the two-to-one shape, so the width not dividing by 4 (402 = 4 * 100 + 2) is
    // the one thing wrong with it.
    Save(Tagged(402, 201, 90), In("odd.png"));
    Save(Tagged(1, 1, 90), In("pixel.png"));
    Save(Tagged(400, 200, 90), In("sphere.png"));
    const struct {
        const char* label;
        int32_t type;
        std::string source;
        // Compared as the beginning of the message, since the text after "could not be read: " is
        // not fixed here.
        std::string prompt;
        bool unnamed = false;
    } cases[] = {
        {"face missing", 2, In("gap_f.png"),
         "The face set of " + In("gap_f.png") + " is incomplete: gap_u.png cannot be found."},
        {"faces of two sizes", 6, In("sizes_f.png"),
         "The faces of a cube must all be of one size: " + In("sizes_b.png") + " is 32 x 32 pixels, " +
             In("sizes_f.png") + " 64 x 64."},
        {"faces not square", 2, In("oblong_l.png"),
         "The faces of a cube must be square: " + In("oblong_f.png") + " is 64 x 48 pixels."},
        {"faces of a pixel", 3, In("dot_f.png"),
         "The faces of " + In("dot_f.png") + " are too small to convert (1 x 1 pixels)."},
        {"width not a multiple of 4", 2, In("odd.png"),
         "A 360-degree panorama is cut into faces a quarter of its width: the width of " + In("odd.png") +
             " (402 pixels) must be a multiple of 4."},
        {"one pixel", 6, In("pixel.png"),
         "The panorama " + In("pixel.png") + " is too small to convert (1 x 1 pixels)."},
        {"one pixel, cylinder", 1, In("pixel.png"),
         "The panorama " + In("pixel.png") + " is too small to convert (1 x 1 pixels)."},
        {"no such file", 2, In("none.png"), "The panorama " + In("none.png") + " could not be read: "},
        {"no source", 2, "", "No panorama is chosen to convert."},
        {"no output name", 2, In("sphere.png"), "The conversion has no output name.", true},
        {"a cylinder from faces", 1, In("cube_f.png"), "Panorama conversion not supported"},
        {"an image export", 7, In("sphere.png"), "Panorama conversion not supported"},
        {"no type", 0, In("sphere.png"), "Panorama conversion not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ClearOutputs();
        log.Clear();
        // Old files are planted under output names, so that a refusal coming too late would show
        // as an overwrite question or as changed content.
        for (const char* name : {"room.mov", "room.w3d", "room_f.png"}) std::ofstream(Out(name)) << "old";
        // Written straight into the settings and not through Choose, so that types such as 0 and 7
        // reach the conversion without its normalization.
        Settings().exportType = c.type;
        Settings().imageFormat = 4;
        Settings().outputName = CqdString(c.unnamed ? "" : "room");
        Convert(c.source);
        const std::vector<std::string> prompts = Prompts();
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].substr(0, c.prompt.size()), c.prompt);
        // The planted files would call for this question; its absence shows that the source is
        // checked before the user is asked anything.
        EXPECT_EQ(log.Count("overwrite?"), 0);
        EXPECT_EQ(Files(), (std::vector<std::string>{"room.mov", "room.w3d", "room_f.png"}));
        EXPECT_EQ(Read(Out("room_f.png")), "old");
    }
}

TEST_F(ConversionTest, APanoramaNamedLikeAFaceIsStillAPanorama) {
    // Panoramas numbered as a series are not a face set: not square, so not faces.
    Save(Tagged(256, 128, 90), In("trip1.png"));
    // The second file makes the pair look like numbered faces, trip1 and trip2; without it there
    // would be no series to mistake for a set.
    Save(Tagged(256, 128, 90), In("trip2.png"));
    Choose(6, 4);
    Convert(In("trip1.png"));
    EXPECT_TRUE(Prompts().empty()) << Prompts()[0];
    EXPECT_EQ(Files().size(), 6u);
}

TEST_F(ConversionTest, TheOutputsNeverReplaceTheSource) {
    // Numbered PNG faces named as the output would name them, in the output folder.
    for (int i = 0; i < 6; ++i)
        Save(Tagged(32, 32, uint8_t(40 * (i + 1))), Out("room" + std::to_string(i + 1) + ".png"));
    Choose(6, 4, 1);
    // The chosen source is face 3, yet the message names room1.png: the whole set counts as the
    // source, and the first file that would be overwritten is reported.
    Convert(Out("room3.png"));
    ASSERT_EQ(Prompts().size(), 1u);
    EXPECT_EQ(Prompts()[0], "The conversion would write over its own source " + Out("room1.png") +
                                ". Choose another output name or folder.");
    EXPECT_EQ(log.Count("overwrite?"), 0);
    EXPECT_EQ(Files().size(), 6u);
}

TEST_F(ConversionTest, EveryOutputIsAskedAboutOnce) {
    WriteFaceSet("cube", 32);
    Choose(6, 4, 1);
    std::ofstream(Out("room3.png")) << "old";
    // Answers the overwrite question with no. Just one of the six outputs exists, but the refusal
    // must stop all six, not merely that file.
    log.overwrite = false;
    Convert(In("cube_f.png"));
    EXPECT_EQ(log.Count("overwrite?"), 1);
    EXPECT_EQ(Files(), std::vector<std::string>{"room3.png"});
    EXPECT_EQ(Read(Out("room3.png")), "old");

    log.Clear();
    log.overwrite = true;
    // Now two of the outputs exist, room3.png from before and this one, and a single question has
    // to cover both.
    std::ofstream(Out("room5.png")) << "old";
    Convert(In("cube_f.png"));
    EXPECT_EQ(log.Count("overwrite?"), 1);
    EXPECT_EQ(Files().size(), 6u);
    EXPECT_NE(Read(Out("room3.png")), "old");
}

// An earlier conversion's files stay as they were: nothing of a failed one takes their place.
TEST_F(ConversionTest, AFailedWriteKeepsTheOldOutputsAndSaysSo) {
    WriteFaceSet("cube", 32);
    Save(Tagged(256, 128, 90), In("sphere.png"));
    const std::string failed = "Error during file save (possible error is out of disk space).\n";
    const std::string noSaver = "No image format is chosen for the output";
    const std::string noCompressor = "The movie could not be made (error -8961)";
    const struct {
        const char* label;
        int32_t type, format;
        const char* source;
        bool brokenCodec;
        std::string reason;  // on the line after the message
    } cases[] = {
        {"faces without a saver", 6, 9, "cube_f.png", false, noSaver},
        {"panorama faces without a saver", 6, 9, "sphere.png", false, noSaver},
        {"cubic movie without a compressor", 2, 2, "cube_f.png", true, noCompressor},
        {"cubic movie of a panorama without a compressor", 2, 2, "sphere.png", true, noCompressor},
        // The movie's own temporary is named as the file it was to become.
        {"cylindrical movie without a compressor", 1, 2, "sphere.png", true,
         Out("room.mov") + ": the movie could not be made"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ClearOutputs();
        log.Clear();
        // Set in every case, because the preferences outlast the loop pass: the broken codec of
        // one case must not leak into another.
        preferences.GetPreferences()->SetQtCodecType(c.brokenCodec ? 0 : int32_t(MvQt::kJpegCodecType));
        Settings().exportType = c.type;
        Settings().imageFormat = c.format;
        // The output names are worked out on a normalized copy, which leaves the raw type and
        // format in the project for the conversion to run into.
        CqdMerivaneRenderParams named = Settings();
        CmosOutput::NormalizeRenderSettings(named);
        std::vector<std::string> old;
        for (const CqdString& output : CmosOutput::GetExportOutputFiles(named)) {
            std::ofstream(output.GetMultiByte()) << "old";
            old.push_back(fs::path(output.GetMultiByte()).filename().string());
        }
        std::sort(old.begin(), old.end());
        // With an empty list the checks below would pass without having tested anything.
        ASSERT_FALSE(old.empty());
        Convert(In(c.source));
        EXPECT_EQ(Prompts(), std::vector<std::string>{failed + c.reason});
        // An exact match of the folder also shows that no temporary or half-written file is left
        // beside the old outputs.
        EXPECT_EQ(Files(), old);
        for (const std::string& name : old) EXPECT_EQ(Read(Out(name)), "old") << name;
    }
}

TEST_F(ConversionTest, SettingsSourceAndReadiness) {
    const struct {
        int32_t type, format;
        // What the table pins down: types 1, 2, 3, 4 and 6 are kept and the others tried become 2;
        // formats 0 and 3 become 2 and the others tried are kept; type 1 gets the cylinder
        // projection and the rest the cube.
        int32_t expectType, expectFormat, expectProjection;
    } cases[] = {
        {0, 0, 2, 2, kProjectionCube}, {5, 4, 2, 4, kProjectionCube},     {7, 8, 2, 8, kProjectionCube},
        {8, 2, 2, 2, kProjectionCube}, {1, 0, 1, 2, kProjectionCylinder}, {3, 5, 3, 5, kProjectionCube},
        {4, 3, 4, 2, kProjectionCube}, {6, 7, 6, 7, kProjectionCube},
    };
    for (const auto& c : cases) {
        Settings().exportType = c.type;
        Settings().imageFormat = c.format;
        // Cleared before each case so that a projection left by the previous one cannot pass for
        // the result.
        Settings().projection = 0;
        kernel.PrepareConversionSettings();
        EXPECT_EQ(Settings().exportType, c.expectType) << c.type;
        EXPECT_EQ(Settings().imageFormat, c.expectFormat) << c.type;
        EXPECT_EQ(Settings().projection, c.expectProjection) << c.type;
    }

    // Readiness reads the dialog's copy of the settings.
    CqdMerivaneRenderParams& dialog = kernel.GetDialogSettings();
    // Folder, name and source must all be filled in. The checks below empty one at a time with the
    // other two set, so each false has a single cause.
    dialog.outputDirectory = CqdString("/out");
    dialog.outputName = CqdString("room");
    kernel.SetConversionSource(CqdString());
    EXPECT_FALSE(kernel.IsConversionReady());
    kernel.SetConversionSource(CqdString("/in/room_f.jpg"));
    EXPECT_TRUE(kernel.IsConversionReady());
    // The source is also readable through the data server under its id, with the text unchanged.
    EXPECT_EQ(Serve(CmosOutput::kConversionSourceId).GetString().ToUtf8(), "/in/room_f.jpg");
    dialog.outputName = CqdString();
    EXPECT_FALSE(kernel.IsConversionReady());
    // The name is put back first, so that the last check fails on the empty folder alone.
    dialog.outputName = CqdString("room");
    dialog.outputDirectory = CqdString();
    EXPECT_FALSE(kernel.IsConversionReady());
}

}  // namespace
