// What a user reads of runs of the real program that fail or leave something out: a failure ends
// with status 1 and one error line that says why, said once, with what to do where there is
// something to do; a run that goes on warns of a shot it leaves out and of an option that changes
// nothing; a render names the files it wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "batch/tests/e2e/BatchRun.h"
#include "batch/tests/e2e/ProjectFixture.h"
#include "image/CqdLoaderRegistry.h"
#include "image/PNGLoader.h"
#include "platform/MvSanitizer.h"

namespace {

namespace fs = std::filesystem;
using batchrun::Result;

using batchrun::EndsWith;
using batchrun::StartsWith;

// The ring project "ring.qdm" with its three pictures in a scratch folder, and runs started there.
class Reasons : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(batchrun::WriteRingProject(folder.Path().string(), "ring.qdm", fixture));
        fs::create_directory(folder.File("out"));
    }
    Result Run(std::vector<std::string> arguments, const std::function<void(batchrun::Run&)>& setUp = {}) {
        batchrun::Run run;
        run.arguments = std::move(arguments);
        run.directory = folder.Path().string();
        if (setUp) setUp(run);
        return batchrun::Execute(run);
    }
    // The folder's file names, sorted.
    std::vector<std::string> Files(const std::string& name) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.File(name))) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    batchrun::FixtureProject fixture;
    ScratchFolder folder;
};

// --- A shot whose picture cannot be read --------------------------------------------------------

struct UnreadableShot {
    const char* name;
    std::function<void(const std::string& path)> spoil;  // what becomes of the second shot's picture
    const char* reasonEnd;                               // how the warning's reason ends
};

void Truncate(const std::string& path, size_t size) { batchrun::WriteFile(path, ReadBytes(path).substr(0, size)); }

const UnreadableShot kUnreadableShots[] = {
    {"Missing", [](const std::string& path) { fs::remove(path); }, ": No such file or directory"},
    {"NamedPipe",
     [](const std::string& path) {
         fs::remove(path);
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
     },
     ": it is a named pipe, not a file"},
    {"Directory",
     [](const std::string& path) {
         fs::remove(path);
         fs::create_directory(path);
     },
     ": it is a directory, not a file"},
    {"Empty", [](const std::string& path) { Truncate(path, 0); }, ": the file is empty"},
    {"CutShort", [](const std::string& path) { Truncate(path, ReadBytes(path).size() / 2); }, ": PNG: Read Error"},
    {"NoPicture", [](const std::string& path) { batchrun::WriteFile(path, "these are words, not pixels"); },
     ": no loader recognises the file's format"},
    {"OtherSize", [](const std::string& path) { ASSERT_TRUE(CqdPNGSaver().Save(CqdImageRGB8(80, 60), path)); },
     ": the picture is 80 x 60 pixels, where the project's shot is 160 x 120"},
};

class UnreadableShotTest : public Reasons, public ::testing::WithParamInterface<UnreadableShot> {};

// The render goes on without the shot, and says which shot the panorama lacks and why: once, also
// when the shot is asked for again (the equalisation before the render, each face of a cube).
TEST_P(UnreadableShotTest, IsLeftOutWithOneWarning) {
    GetParam().spoil(folder.File("img_002.png"));
    const Result result =
        Run({"--equalize", "--type", "cube", "--format", "png", "--width", "128", "--output", "out/pano", "ring.qdm"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_TRUE(StartsWith(result.err, "WARNING: Shot img_002.png is left out: ")) << result.err;
    EXPECT_TRUE(EndsWith(result.err, std::string(GetParam().reasonEnd) + "\n")) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    for (const char* face : {"_f", "_r", "_b", "_l", "_u", "_d"}) {
        const auto image = CqdLoaderRegistry::Instance().Load(folder.File(std::string("out/pano") + face + ".png"));
        ASSERT_NE(image, nullptr) << face;
        EXPECT_EQ(image->width, 128) << face;
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, UnreadableShotTest, ::testing::ValuesIn(kUnreadableShots),
                         [](const auto& info) { return std::string(info.param.name); });

// A smaller copy put in place of a shot's picture leaves the shot out, and the project saved after
// the run keeps the shot as it was: its size, and its camera in the pixels of that size.
TEST_F(Reasons, APictureOfAnotherSizeLeavesTheSavedShotAsItWas) {
    const auto shotTwo = [&] {
        const std::string text = ReadBytes(folder.File("ring.qdm"));
        const size_t start = text.find("<SHOT i=\"2\"");
        return start == std::string::npos ? std::string() : text.substr(start, text.find("</CFRM>", start) - start);
    };
    const std::string before = shotTwo();
    ASSERT_NE(before.find("w=\"160\" h=\"120\""), std::string::npos) << before;
    ASSERT_TRUE(CqdPNGSaver().Save(CqdImageRGB8(80, 60), folder.File("img_002.png")));
    const Result result = Run({"--norender", "--equalize", "ring.qdm"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.err,
              "WARNING: Shot img_002.png is left out: the picture is 80 x 60 pixels, where the project's shot is "
              "160 x 120\n");
    EXPECT_EQ(shotTwo(), before);
}

// An automatic stitch cannot match a shot whose picture it cannot read, and fails: the error says
// that the picture is the cause, with the reader's reason, where "could not be matched" and the
// advice to check the template would send the photographer to the template. The shots the row still
// links are not named.
TEST_F(Reasons, StitchWithAPictureCutShortSaysThePictureCannotBeRead) {
    std::string why;
    ASSERT_TRUE(batchrun::WriteRowTemplate(folder.Path().string(), "row.qdt", &why)) << why;
    Truncate(folder.File("row8_4.jpg"), ReadBytes(folder.File("row8_4.jpg")).size() / 2);
    const Result result = Run({"--template", "row.qdt", "--images", "row8_1.jpg", "new.qdm"});
    EXPECT_EQ(result.status, 1);
    const std::string reason = "JPEG: Premature end of JPEG file";
    EXPECT_EQ(result.err, "WARNING: Shot row8_4.jpg is left out: " + reason +
                              "\n"
                              "ERROR: Error during stitching\n"
                              "       row8_4.jpg cannot be stitched: its picture cannot be read (" +
                              reason + ").\n");
}

// Six hand-held shots in a row whose fourth sees near ground past both its edges and hardly any of
// the far scene: its matches are refused, and it and the two shots after it stand apart from the
// others. The error names the refused matches; the last shot, which overlaps only the one before
// it, names none, and the template may still be the cause.
TEST_F(Reasons, StitchThatRefusesANearMatchNamesIt) {
    GeneratedShotSet set;
    ShotSetOptions options = RealisticShotSetOptions(ShotSetKind::kHandheldRing8Large, 1, 0.5);
    options.width = 1024;
    options.height = 768;
    std::string why;
    ASSERT_TRUE(GenerateShotSet(ShotSetKind::kHandheldRing8Large, options, folder.Path().string(), set, &why)) << why;
    std::erase_if(set.shots, [](const GeneratedShot& s) { return s.id < 2 || s.id > 7; });
    ASSERT_TRUE(WriteShotSetTemplate(set, 0, folder.File("rig.qdt"), &why)) << why;
    const Result result = Run({"--template", "rig.qdt", "--images", "handheld8_12mpx_2.jpg", "new.qdm"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "ERROR: Error during stitching\n"
              "       handheld8_12mpx_5.jpg is not linked to the other stitched shots: its match with "
              "handheld8_12mpx_6.jpg was refused (near objects, or people moving?).\n"
              "       handheld8_12mpx_6.jpg is not linked to the other stitched shots: its match with "
              "handheld8_12mpx_5.jpg was refused (near objects, or people moving?).\n"
              "       handheld8_12mpx_7.jpg is not linked to the other stitched shots.\n"
              "       Check that the template matches the shots: taken with the same rig, in the same order.\n");
}

// With no shot's picture to be had the panorama would be black from edge to edge: nothing is
// rendered, each shot is named where it was looked for (beside the project, which the command line
// names from the working folder), and an earlier panorama stays as it was.
TEST_F(Reasons, RenderWithNoPictureAtAllFailsAndKeepsTheEarlierPanorama) {
    for (const char* image : {"img_001.png", "img_002.png", "img_003.png"}) fs::remove(folder.File(image));
    batchrun::WriteFile(folder.File("out/pano.png"), "an older panorama");
    const Result result =
        Run({"--type", "sph", "--format", "png", "--width", "400", "--output", "out/pano", "ring.qdm"});
    EXPECT_EQ(result.status, 1);
    std::string err;
    for (const char* image : {"img_001.png", "img_002.png", "img_003.png"})
        err += std::string("WARNING: Shot ") + image + " is left out: \"" + folder.File(image) +
               "\": No such file or directory\n";
    EXPECT_EQ(result.err, err + "ERROR: Error during render: no shot of the stitch has a picture that can be read\n");
    EXPECT_EQ(Files("out"), std::vector<std::string>{"pano.png"});
    EXPECT_EQ(ReadBytes(folder.File("out/pano.png")), "an older panorama");
}

// --- The files a render writes ------------------------------------------------------------------

struct OutputName {
    const char* name;
    std::vector<std::string> arguments;  // before --output and the project
    const char* output;
    std::vector<std::string> written;  // in out/, in the order the run names them
    bool cameraFile = false;
};

const OutputName kOutputNames[] = {
    {"SphereNamedWithItsExtension",
     {"--type", "sph", "--format", "jpg", "--width", "400"},
     "out/pano.jpg",
     {"pano.jpg"}},
    // The format's extension in another letter case is the format's too: the file takes the format's own.
    {"ExtensionInUpperCase", {"--type", "sph", "--format", "jpg", "--width", "400"}, "out/pano.JPG", {"pano.jpg"}},
    {"CubeFacesNamedWithTheirExtension",
     {"--type", "cube", "--format", "png", "--numbered", "--width", "128"},
     "out/pano.png",
     {"pano1.png", "pano2.png", "pano3.png", "pano4.png", "pano5.png", "pano6.png"}},
    {"MovieNamedWithItsExtension", {"--type", "qt5", "--width", "128"}, "out/pano.mov", {"pano.mov"}},
    // Only the extension the format adds is not added again: another stays part of the name.
    {"ExtensionOfAnotherFormat",
     {"--type", "sph", "--format", "png", "--width", "400"},
     "out/pano.jpg",
     {"pano.jpg.png"}},
    {"NoExtensionAdded",
     {"--type", "sph", "--format", "jpg", "--addext", "0", "--width", "400"},
     "out/pano.jpg",
     {"pano.jpg"}},
    {"CameraDescriptionLast",
     {"--type", "sph", "--format", "jpg", "--width", "400"},
     "out/pano",
     {"pano.jpg", "pano.cam"},
     true},
};

class OutputNameTest : public Reasons, public ::testing::WithParamInterface<OutputName> {
protected:
    void SetUp() override {
        fixture.cameraFile = GetParam().cameraFile;
        Reasons::SetUp();
    }
};

TEST_P(OutputNameTest, NamesTheFilesWrittenAtTheEnd) {
    const OutputName& c = GetParam();
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--output", c.output, "ring.qdm"});
    const Result result = Run(arguments);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    std::vector<std::string> files = c.written;
    std::sort(files.begin(), files.end());
    EXPECT_EQ(Files("out"), files);
    std::string written;
    for (const std::string& file : c.written) written += "Written: " + folder.File("out/" + file) + "\n";
    EXPECT_TRUE(EndsWith(result.out, "Cleaning up\n" + written)) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputNameTest, ::testing::ValuesIn(kOutputNames),
                         [](const auto& info) { return std::string(info.param.name); });

// --- An option that changes nothing --------------------------------------------------------------

// A sphere's or a cube's height follows from its width: --height is said to be ignored, and it is.
TEST_F(Reasons, HeightOfAnExportWithAFixedAspectIsIgnoredAndSaidToBe) {
    for (const char* type : {"sph", "cube"}) {
        SCOPED_TRACE(type);
        const std::vector<std::string> arguments{"--type", type, "--format", "png", "--width", "256"};
        std::vector<std::string> plain = arguments, tall = arguments;
        plain.insert(plain.end(), {"--output", "out/plain", "ring.qdm"});
        tall.insert(tall.end(), {"--height", "900", "--output", "out/tall", "ring.qdm"});
        const Result without = Run(plain);
        ASSERT_EQ(without.status, 0) << without.err;
        EXPECT_EQ(without.err, "");
        const Result with = Run(tall);
        ASSERT_EQ(with.status, 0) << with.err;
        EXPECT_EQ(with.err, "WARNING: --height is ignored: the height of this export follows from its width\n");
        const std::string face = std::string(type) == "cube" ? "_f" : "";
        EXPECT_EQ(ReadBytes(folder.File("out/tall" + face + ".png")),
                  ReadBytes(folder.File("out/plain" + face + ".png")));
    }
}

// --- Outputs that cannot be written -------------------------------------------------------------

// Whether a run held to permissions is kept out of a read-only folder (not so where the rights to
// override permissions cannot be given up).
bool PermissionsHoldTheProgram(const std::string& folder) {
    batchrun::Run run;
    run.program = "/bin/sh";
    run.arguments = {"-c", ": > '" + folder + "/trial'"};
    run.heldToPermissions = true;
    const bool refused = batchrun::Execute(run).status != 0;
    fs::remove(folder + "/trial");
    return refused;
}

// Found before anything is rendered, with the cause; an older panorama stays as it was.
TEST_F(Reasons, OutputThatCannotBeWrittenIsRefusedBeforeTheRenderWithItsCause) {
    batchrun::WriteFile(folder.File("out/pano.jpg"), "an older panorama");
    const std::vector<std::string> render{"--type", "sph", "--format", "jpg", "--width", "400", "--output"};
    struct Case {
        const char* name;
        const char* output;
        std::string error;
        bool readOnly;
    } cases[] = {
        {"a folder that does not exist", "nowhere/pano.jpg",
         "ERROR: Error during render: The folder " + folder.File("nowhere/") + " does not exist.\n", false},
        {"a read-only folder holding a writable old file", "out/pano.jpg",
         "ERROR: Error during render: " + folder.File("out/pano.jpg") +
             " cannot be written: a temporary file cannot be made beside \"" + folder.File("out/pano.jpg") +
             "\": Permission denied\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.readOnly) {
            ASSERT_EQ(::chmod(folder.File("out").c_str(), 0555), 0);
            if (!PermissionsHoldTheProgram(folder.File("out"))) {
                ::chmod(folder.File("out").c_str(), 0755);
                GTEST_SKIP() << "the rights to override permissions cannot be given up here";
            }
        }
        std::vector<std::string> arguments = render;
        arguments.insert(arguments.end(), {c.output, "ring.qdm"});
        const Result result = Run(arguments, [&](batchrun::Run& run) { run.heldToPermissions = c.readOnly; });
        ::chmod(folder.File("out").c_str(), 0755);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.error);
        EXPECT_EQ(result.out, "\nLoading file ring.qdm...done!\nPreparing...\n");
        EXPECT_EQ(Files("out"), std::vector<std::string>{"pano.jpg"});
        EXPECT_EQ(ReadBytes(folder.File("out/pano.jpg")), "an older panorama");
    }
}

// A panorama named as one of the project's pictures would destroy the photograph: refused before
// anything is rendered, every picture as it was.
TEST_F(Reasons, OutputOverAPictureOfTheProjectIsRefused) {
    std::vector<std::string> pictures;
    for (const char* image : {"img_001.png", "img_002.png", "img_003.png"})
        pictures.push_back(ReadBytes(folder.File(image)));
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        const char* picture;  // the first output that is a picture
    } cases[] = {
        {"a sphere", {"--type", "sph", "--format", "png", "--width", "400", "--output", "img_002"}, "img_002.png"},
        {"numbered cube faces",
         {"--type", "cube", "--format", "png", "--numbered", "--width", "128", "--output", "img_00"},
         "img_001.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("ring.qdm");
        const Result result = Run(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "ERROR: Error during render: " + folder.File(c.picture) +
                                  ": the panorama would be written over a picture of the project\n");
        int k = 0;
        for (const char* image : {"img_001.png", "img_002.png", "img_003.png"})
            EXPECT_EQ(ReadBytes(folder.File(image)), pictures[size_t(k++)]) << image;
    }
}

// --- Memory that runs out -----------------------------------------------------------------------

// An allocation the machine cannot give fails as it would without the sanitizer.
void AllowFailedAllocations(batchrun::Run& run) {
    const char* options = std::getenv("ASAN_OPTIONS");
    run.environment.push_back(std::string("ASAN_OPTIONS=") + (options ? std::string(options) + ":" : "") +
                              "allocator_may_return_null=1");
}

// A panorama too large for the memory there is: the words are those of its kind of export.
TEST_F(Reasons, RenderThatCannotHaveItsMemorySaysSoForItsKind) {
    const struct {
        const char* type;
        const char* error;
    } cases[] = {
        {"sph", "ERROR: Error during render: Insufficient memory. The panorama could not be rendered.\n"},
        {"qt5", "ERROR: Error during render: Insufficient memory. QuickTime export failed.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const Result result =
            Run({"--type", c.type, "--format", "png", "--width", "1000000", "--output", "out/pano", "ring.qdm"},
                AllowFailedAllocations);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.error);
        EXPECT_TRUE(Files("out").empty());
    }
}

// A project too large for the memory the program may have ends like every other failure.
TEST_F(Reasons, ProjectTooLargeForTheMemoryEndsWithAnError) {
#ifdef MV_ADDRESS_SANITIZED
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under a limit of the address space";
#endif
    // Three million points in a frame of the first shot, each an element of its own in memory.
    std::string project = ReadBytes(folder.File("ring.qdm"));
    std::string points = "<IFRM>";
    for (int i = 0; i < 3000000; ++i) points += "<M/>";
    points += "</IFRM>";
    const size_t plane = project.find("<IPLN ");
    ASSERT_NE(plane, std::string::npos);
    const size_t end = project.find('>', plane);
    if (project[end - 1] == '/')
        project.replace(end - 1, 2, ">" + points + "</IPLN>");
    else
        project.insert(end + 1, points);
    batchrun::WriteFile(folder.File("large.qdm"), project);
    const Result result =
        Run({"--norender", "large.qdm"}, [](batchrun::Run& run) { run.addressSpaceLimit = 400L << 20; });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "\nLoading file large.qdm...\n");
    EXPECT_EQ(result.err, "ERROR: mvBatch has run out of memory. Aborting.\n");
}

}  // namespace
