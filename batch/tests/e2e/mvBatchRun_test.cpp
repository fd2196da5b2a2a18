// Whole runs of the real program on a small project: loading, the settings of the command line,
// equalisation, the render's refusals and a render, with what a user sees of each.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/tests/e2e/BatchRun.h"
#include "batch/tests/e2e/ProjectFixture.h"
#include "image/CqdLoaderRegistry.h"
#include "platform/tests/MvQtTestSupport.h"

namespace {

using batchrun::Result;

const std::string kMvBatchRunHint = "       Type mvBatch --help to get help on the various options\n\n";

using batchrun::EndsWith;
using batchrun::StartsWith;
using batchrun::WithoutStitchProgress;

class BatchRun : public ::testing::Test {
protected:
    // The project "ring.qdm" in the scratch folder.
    void MakeProject(const batchrun::FixtureProject& options = {}) {
        ASSERT_TRUE(batchrun::WriteRingProject(folder.Path().string(), "ring.qdm", options));
    }
    // A run started in the scratch folder.
    Result Run(std::vector<std::string> arguments) {
        batchrun::Run run;
        run.arguments = std::move(arguments);
        run.directory = folder.Path().string();
        return batchrun::Execute(run);
    }
    std::string Project() const { return ReadBytes(folder.File("ring.qdm")); }

    ScratchFolder folder;
};

TEST_F(BatchRun, ProjectThatCannotBeLoaded) {
    // Nothing, and things that are no project: a named pipe nobody writes to and a directory are
    // refused at once, not waited on; an empty and a cut file fail to parse; a picture is no
    // project, whatever bytes it holds; one bad number in a scene mesh refuses the whole project.
    // The one error line ends with the reason, naming the file and, where there is one, the element
    // at fault, and the reason is said there only; a file that is there stays as it was.
    MakeProject();
    ASSERT_EQ(::mkfifo(folder.File("pipe.qdm").c_str(), 0600), 0);
    std::filesystem::create_directory(folder.File("folder.qdm"));
    std::ofstream(folder.File("empty.qdm"), std::ios::binary).flush();
    std::ofstream(folder.File("cut.qdm"), std::ios::binary) << Project().substr(0, Project().size() / 2);
    std::string withMesh = Project();
    const size_t end = withMesh.rfind("</QDML>");
    ASSERT_NE(end, std::string::npos);
    withMesh.insert(end, "<SOBJ n=\"Box\"><MESH><V/><V x=\"1\"/><V y=\"1\"/><F v=\"1 2 4\"/></MESH></SOBJ>");
    batchrun::WriteFile(folder.File("mesh.qdm"), withMesh);
    const struct {
        const char* name;
        const char* reasonEnd;  // how the reason after the file name ends
    } cases[] = {
        {"missing.qdm", "the file cannot be read: Cannot open missing.qdm: No such file or directory"},
        {"pipe.qdm", "the file cannot be read: Cannot open pipe.qdm: it is a named pipe, not a file"},
        {"folder.qdm", "the file cannot be read: Cannot open folder.qdm: it is a directory, not a file"},
        {"empty.qdm", "the file cannot be read: line 1: invalid document structure"},
        {"cut.qdm", ": unexpected end of input"},
        {"img_001.png", "img_001.png: the file is not a project file"},
        {"mesh.qdm", "SOBJ \"Box\": MESH: face 1 names vertex 4 of 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(c.name);
        const bool isFile = std::filesystem::is_regular_file(path);
        const std::string before = isFile ? ReadBytes(path) : std::string();
        const Result result = Run({"--norender", c.name});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, std::string("\nLoading file ") + c.name + "...\n" + kMvBatchRunHint);
        EXPECT_TRUE(
            StartsWith(result.err, std::string("ERROR: File not found or error during loading: ") + c.name + ": "))
            << result.err;
        EXPECT_TRUE(EndsWith(result.err, std::string(c.reasonEnd) + "\n")) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        if (isFile) {
            EXPECT_EQ(ReadBytes(path), before);
        }
    }
}

TEST_F(BatchRun, NoRenderLoadsAndLeavesTheProjectAsItWas) {
    MakeProject();
    const std::string before = Project();
    const Result result = Run({"--norender", "--type", "cube", "--width", "640", "--output", "x.jpg", "ring.qdm"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "\nLoading file ring.qdm...done!\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Project(), before);
}

TEST_F(BatchRun, WorkWithoutASelectedStitchIsRefused) {
    batchrun::FixtureProject options;
    options.withStitch = false;
    MakeProject(options);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--type", "cube", "--output", "out/pano.jpg", "ring.qdm"},
          std::vector<std::string>{"--equalize", "--norender", "ring.qdm"}}) {
        const Result result = Run(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "\nLoading file ring.qdm...done!\n");
        EXPECT_EQ(result.err, "ERROR: The project must have exactly one selected stitch\n");
    }
    EXPECT_EQ(Run({"--norender", "ring.qdm"}).status, 0);
}

TEST_F(BatchRun, TypesWithoutAFixedAspectNeedBothSizes) {
    MakeProject();
    for (const char* type : {"qt4", "plan", "cyl"}) {
        const Result result = Run({"--type", type, "--width", "640", "--output", "out/pano.jpg", "ring.qdm"});
        EXPECT_EQ(result.status, 1) << type;
        EXPECT_EQ(result.err, "ERROR: --width and --height options mandatory for qt4, planar or cylindrical render\n")
            << type;
    }
}

TEST_F(BatchRun, RenderWithoutAnOutput) {
    MakeProject();
    const Result result = Run({"--type", "cube", "ring.qdm"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "ERROR: Ouput destination missing. Please specify the --output option\n");
}

// A project made from a template holds no image format. The run must say that --format is what
// is missing, not report a failed save that may be a full disk, and write nothing. The movies,
// the Shockwave scene and VRML need no format.
TEST_F(BatchRun, AnExportWithoutAnImageFormat) {
    MakeProject();
    std::filesystem::create_directory(folder.File("out"));
    for (const std::string type : {"plan", "cyl", "cube", "sph"}) {
        std::vector<std::string> arguments{"--type", type, "--width", "320", "--output", "out/pano.jpg"};
        if (type == "plan" || type == "cyl") arguments.insert(arguments.end(), {"--height", "200"});
        arguments.push_back("ring.qdm");
        const Result result = Run(arguments);
        EXPECT_EQ(result.status, 1) << type;
        EXPECT_EQ(result.err,
                  "ERROR: Error during render: no image format is chosen for the output: give one with --format\n")
            << type;
        EXPECT_TRUE(std::filesystem::is_empty(folder.File("out"))) << type;
    }
    const Result vrml = Run({"--type", "vrml", "--width", "320", "--output", "out/pano", "ring.qdm"});
    EXPECT_EQ(vrml.status, 0) << vrml.err;
    EXPECT_TRUE(std::filesystem::exists(folder.File("out/pano_f.jpg")));
}

// A project that names its output but no folder for it (a relative output path in a file that
// does not say where it was saved) is refused as one without an output: the run writes nowhere it
// was not told, not even beside the project.
TEST_F(BatchRun, AnOutputNameWithoutAFolderIsNoOutput) {
    batchrun::FixtureProject options;
    options.outputName = "pano";
    MakeProject(options);
    std::string project = Project();
    const size_t root = project.find("<QDML ");
    const size_t path = project.find(" path=\"", root);
    ASSERT_LT(path, project.find('>', root));
    project.erase(path, project.find('"', path + 8) + 1 - path);
    ASSERT_NE(project.find("path=\"pano\""), std::string::npos) << project;
    batchrun::WriteFile(folder.File("ring.qdm"), project);
    const Result result = Run({"--type", "cube", "--format", "jpg", "ring.qdm"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "ERROR: Ouput destination missing. Please specify the --output option\n");
    EXPECT_EQ(result.out, "\nLoading file ring.qdm...done!\n");
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().filename().string().rfind("pano", 0), std::string::npos) << entry.path();
}

// A movie's bytes without the moment it was written: the creation and modification times of the
// movie, track and media headers zeroed.
void ZeroMovieTimes(std::string& bytes, size_t from, size_t to) {
    const auto be32 = [&bytes](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    for (size_t at = from; at + 8 <= to;) {
        uint64_t size = be32(at);
        const std::string type = bytes.substr(at + 4, 4);
        size_t header = 8;
        if (size == 1 && at + 16 <= to) {
            size = uint64_t(be32(at + 8)) << 32 | be32(at + 12);
            header = 16;
        } else if (size == 0) {
            size = to - at;
        }
        if (size < header || at + size > to) return;
        if (type == "moov" || type == "trak" || type == "mdia") ZeroMovieTimes(bytes, at + header, at + size);
        if ((type == "mvhd" || type == "tkhd" || type == "mdhd") && size >= header + 12) {
            const size_t times = bytes[at + header] == 1 ? 16 : 8;
            std::fill_n(bytes.begin() + std::ptrdiff_t(at + header + 4), std::min(times, size - header - 4), '\0');
        }
        at += size;
    }
}

// Both QuickTime VR movies of the ring, from 8-bit and from 16-bit shots: ffprobe reads every one
// and ffmpeg decodes every frame of it. The 8-bit project's movies are byte for byte the ones the
// export has always made, but for the clock (their checksums with the times zeroed).
TEST_F(BatchRun, EveryProjectMakesBothMovies) {
    const struct {
        const char* type;
        bool sixteenBits;
        const char* checksum;  // of the 8-bit project's movie
    } cases[] = {
        {"qt4", false, "1bd67cd1fd6625d86a1af640d73f01b96293a8916cfcfeda79f4abf33c950cf6"},
        {"qt5", false, "7f3ce7e277a0851d2d19570dcf35af088490ea71dd5db2b2aec528dfe2b495c0"},
        {"qt4", true, nullptr},
        {"qt5", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.sixteenBits ? ", 16 bits" : ", 8 bits"));
        std::filesystem::remove_all(folder.Path());
        std::filesystem::create_directories(folder.File("out"));
        batchrun::FixtureProject options;
        options.sixteenBitShots = c.sixteenBits;
        MakeProject(options);
        // The cubic movie's height follows from its width.
        std::vector<std::string> arguments{"--type", c.type, "--width", "480", "--output", "out/pano", "ring.qdm"};
        if (std::string(c.type) == "qt4") arguments.insert(arguments.begin() + 4, {"--height", "120"});
        const Result result = Run(arguments);
        ASSERT_EQ(result.status, 0) << result.out << result.err;
        EXPECT_EQ(result.err, "");
        const std::string movie = folder.File("out/pano.mov");
        const mvqt_test::ToolResult probe = mvqt_test::RunTool(
            "ffprobe -v error -select_streams v -show_entries stream=nb_frames -of csv=p=0 '" + movie + "'");
        ASSERT_EQ(probe.status, 0) << probe.output;
        EXPECT_NE(probe.output.find_first_of("123456789"), std::string::npos) << probe.output;
        const mvqt_test::ToolResult decoded =
            mvqt_test::RunTool("ffmpeg -v error -i '" + movie + "' -map 0:v -f null -");
        EXPECT_EQ(decoded.status, 0) << decoded.output;
        EXPECT_EQ(decoded.output, "");
        if (c.checksum) {
            std::string bytes = ReadBytes(movie);
            ZeroMovieTimes(bytes, 0, bytes.size());
            batchrun::WriteFile(folder.File("timeless.mov"), bytes);
            const mvqt_test::ToolResult sum = mvqt_test::RunTool("sha256sum '" + folder.File("timeless.mov") + "'");
            EXPECT_EQ(sum.output.substr(0, 64), c.checksum);
        }
    }
}

TEST_F(BatchRun, RenderWritesThePanoramaAndOverwritesItWithoutAsking) {
    MakeProject();
    // The image format's extension is added to the name given.
    const std::vector<std::string> arguments{"--type",   "plan", "--format", "png",      "--width", "400",
                                             "--height", "200",  "--output", "out/pano", "ring.qdm"};
    std::filesystem::create_directory(folder.File("out"));
    for (int run = 0; run < 2; ++run) {
        const Result result = Run(arguments);
        EXPECT_EQ(result.status, 0) << run << result.out << result.err;
        EXPECT_TRUE(StartsWith(result.out, "\nLoading file ring.qdm...done!\n")) << result.out;
        EXPECT_EQ(result.err, "") << run;
        const auto image = CqdLoaderRegistry::Instance().Load(folder.File("out/pano.png"));
        ASSERT_NE(image, nullptr) << run;
        EXPECT_EQ(image->width, 400) << run;
    }
}

// A sphere's or a cube's width: the one given, else the project's own, else the reference width
// (a project made from a template holds none, and came out 100 pixels wide).
TEST_F(BatchRun, WidthOfAnExportWithAFixedAspect) {
    const struct {
        const char* type;
        int stored;           // the project's output width; 0 is none
        const char* given;    // --width, or nullptr
        const char* written;  // the picture the run writes, in "out"
        int width, height;
    } cases[] = {
        {"sph", 0, nullptr, "pano.png", 800, 400},
        {"cube", 0, nullptr, "pano_f.png", 800, 800},
        {"sph", 512, nullptr, "pano.png", 512, 256},
        {"sph", 512, "256", "pano.png", 256, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " stored " + std::to_string(c.stored) + " given " +
                     (c.given ? c.given : "none"));
        std::filesystem::remove_all(folder.File("out"));
        std::filesystem::create_directory(folder.File("out"));
        batchrun::FixtureProject options;
        options.outputWidth = c.stored;
        MakeProject(options);
        std::vector<std::string> arguments{"--type", c.type, "--format", "png", "--output", "out/pano"};
        if (c.given) arguments.insert(arguments.end(), {"--width", c.given});
        arguments.push_back("ring.qdm");
        const Result result = Run(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        const auto image = CqdLoaderRegistry::Instance().Load(folder.File("out/") + c.written);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
    }
}

// Of --lettered and --numbered, the later one names the cube faces.
TEST_F(BatchRun, LaterFaceNamingWins) {
    MakeProject();
    std::filesystem::create_directory(folder.File("out"));
    const Result numbered = Run({"--type", "cube", "--format", "jpg", "--lettered", "--numbered", "--width", "128",
                                 "--output", "out/n", "ring.qdm"});
    EXPECT_EQ(numbered.status, 0) << numbered.err;
    const Result lettered = Run({"--type", "cube", "--format", "jpg", "--numbered", "--lettered", "--width", "128",
                                 "--output", "out/l", "ring.qdm"});
    EXPECT_EQ(lettered.status, 0) << lettered.err;
    for (const char* name : {"n1.jpg", "n6.jpg", "l_f.jpg", "l_d.jpg"})
        EXPECT_TRUE(std::filesystem::exists(folder.File("out/") + name)) << name;
    EXPECT_FALSE(std::filesystem::exists(folder.File("out/n_f.jpg")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("out/l1.jpg")));
}

TEST_F(BatchRun, ExportThatCannotBePreparedIsARenderError) {
    MakeProject();
    // The output folder would have to be made inside a file.
    batchrun::WriteFile(folder.File("blocker"), "not a folder");
    const Result result = Run({"--type", "cube", "--format", "jpg", "--output", "blocker/sub/pano.jpg", "ring.qdm"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "ERROR: Error during render: The folder " + folder.File("blocker/sub/") + " does not exist.\n");
}

// A disk too full for the new panorama: the export's reason is the run's error line, the earlier
// panorama stays as it was with nothing of the new one beside it, and the run ends as failed.
TEST_F(BatchRun, FailedWriteIsARenderErrorThatKeepsTheEarlierOutput) {
    MakeProject();
    std::filesystem::create_directory(folder.File("out"));
    batchrun::Run run;
    run.arguments = {"--type",   "plan", "--format", "png",      "--width", "400",
                     "--height", "200",  "--output", "out/pano", "ring.qdm"};
    run.directory = folder.Path().string();
    ASSERT_EQ(batchrun::Execute(run).status, 0);
    const std::string earlier = ReadBytes(folder.File("out/pano.png"));
    ASSERT_GT(earlier.size(), 4096u);
    run.fileSizeLimit = 4096;
    const Result result = batchrun::Execute(run);
    EXPECT_EQ(result.status, 1);
    // Which file could not be written, and why, under the message.
    EXPECT_EQ(result.err,
              "ERROR: Error during render: Error during file save (possible error is out of disk space).\n       " +
                  folder.File("out/pano.png") + ": writing the file failed: File too large\n");
    EXPECT_EQ(result.out.find("Error during file save"), std::string::npos) << result.out;
    EXPECT_EQ(ReadBytes(folder.File("out/pano.png")), earlier);
    const std::vector<std::filesystem::directory_entry> files(std::filesystem::directory_iterator(folder.File("out")),
                                                              std::filesystem::directory_iterator());
    EXPECT_EQ(files.size(), 1u);
}

// Nobody answers the question for a shot file that is not found: the load goes on, and a save
// keeps the shot with the file it names, so that the picture can be put back.
TEST_F(BatchRun, ShotFileThatIsGoneIsKept) {
    MakeProject();
    std::filesystem::remove(folder.File("img_003.png"));
    const std::string before = Project();
    const Result loaded = Run({"--norender", "ring.qdm"});
    EXPECT_EQ(loaded.status, 0);
    EXPECT_EQ(loaded.out, "\nLoading file ring.qdm...done!\n");
    EXPECT_EQ(Project(), before);

    const Result equalized = Run({"--equalize", "--norender", "ring.qdm"});
    EXPECT_EQ(equalized.status, 0) << equalized.err;
    // The shots whose pictures are there are equalised.
    EXPECT_NE(Project().find("<LUT"), std::string::npos);
    for (const char* name : {"img_001.png", "img_002.png", "img_003.png"})
        EXPECT_NE(Project().find(name), std::string::npos) << name;
}

// A shot file that is a named pipe is no picture: the run goes on as for a file that is gone
// instead of waiting for someone to write to it.
TEST_F(BatchRun, ShotFileThatIsANamedPipeIsNotWaitedOn) {
    MakeProject();
    std::filesystem::remove(folder.File("img_003.png"));
    ASSERT_EQ(::mkfifo(folder.File("img_003.png").c_str(), 0600), 0);
    const std::string before = Project();
    const Result result = Run({"--norender", "ring.qdm"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "\nLoading file ring.qdm...done!\n");
    EXPECT_EQ(Project(), before);
}

TEST_F(BatchRun, EqualizeSavesTheProject) {
    MakeProject();
    ASSERT_EQ(Project().find("<LUT"), std::string::npos);
    const Result result = Run({"--equalize", "--norender", "ring.qdm"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "\nLoading file ring.qdm...done!\nEqualizing...\n");
    EXPECT_EQ(result.err, "");
    // Every shot's table is saved with the project.
    EXPECT_NE(Project().find("<LUT"), std::string::npos);
}

// The equalised project does not fit on the disk: its old file stays, and the run ends with the
// kernel's message as the error line.
TEST_F(BatchRun, ProjectThatCannotBeSavedEndsTheRun) {
    MakeProject();
    const std::string before = Project();
    batchrun::Run run;
    run.arguments = {"--equalize", "--norender", "ring.qdm"};
    run.directory = folder.Path().string();
    run.fileSizeLimit = static_cast<long>(before.size()) + 100;
    const Result result = batchrun::Execute(run);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(StartsWith(result.err, "ERROR: ring.qdm could not be saved: ")) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    // Said once: not also on standard output.
    EXPECT_EQ(result.out, "\nLoading file ring.qdm...done!\nEqualizing...\n");
    EXPECT_EQ(Project(), before);
}

// A template applied to a new series: the project is written, stitched, equalised, saved and
// rendered, with a progress line for every step.
TEST_F(BatchRun, TemplateRunStitchesEqualizesSavesAndRenders) {
    std::string why;
    ASSERT_TRUE(batchrun::WriteRowTemplate(folder.Path().string(), "row.qdt", &why)) << why;
    std::filesystem::create_directory(folder.File("out"));
    const Result result = Run({"--template", "row.qdt", "--images", "row8_1.jpg", "--equalize", "--type", "sph",
                               "--format", "jpg", "--width", "400", "--output", "out/pano", "new.qdm"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(StartsWith(WithoutStitchProgress(result.out), "\nReplacing images in template...done!\nLoading file " +
                                                                   folder.File("new.qdm") +
                                                                   "...done!\nPreparing shots...done!\n"
                                                                   "Auto-Stitching shots...done!\nEqualizing...\n"))
        << result.out;
    // The stitch says how far it has come while it works.
    EXPECT_NE(result.out.find("Auto-Stitching shots...10%...20%...30%..."), std::string::npos) << result.out;
    const std::string project = ReadBytes(folder.File("new.qdm"));
    EXPECT_NE(project.find("<STITCH s1=\"1\" s2="), std::string::npos) << "stitched and saved";
    EXPECT_NE(project.find("<LUT"), std::string::npos) << "equalised and saved";
    const auto image = CqdLoaderRegistry::Instance().Load(folder.File("out/pano.jpg"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 400);
    EXPECT_EQ(image->height, 200);
}

// Automatic stitching that finds nothing to hold on to (a smooth scene) ends the run: not "done",
// and one error that says which shots failed and what to do.
TEST_F(BatchRun, TemplateRunWhoseStitchingFails) {
    MakeProject();
    batchrun::FixtureProject rig;
    rig.stitched = false;
    for (int k = 0; k < 3; ++k) rig.shots.push_back({MakeCameraRecord(0.8 * (k - 1), 0.1, 80, 160, 120), 160, 120, ""});
    ASSERT_TRUE(batchrun::WriteProject(folder.File("rig.qdt"), rig));
    const Result result = Run({"--template", "rig.qdt", "--images", "img_001.png", "new.qdm"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(WithoutStitchProgress(result.out), "\nReplacing images in template...done!\nLoading file " +
                                                     folder.File("new.qdm") +
                                                     "...done!\nPreparing shots...done!\nAuto-Stitching shots...\n");
    // The first shot is where the stitch starts; the others name themselves.
    EXPECT_EQ(result.err,
              "ERROR: Error during stitching\n"
              "       img_002.png could not be matched with any shot it overlaps.\n"
              "       img_003.png could not be matched with any shot it overlaps.\n"
              "       Check that the template matches the shots: taken with the same rig, in the same order.\n");
}

// One shot of the template looks where no shot does: the run names it, renders nothing and leaves
// the file at the project path as it was (an earlier project, or none), since it never saved.
TEST_F(BatchRun, TemplateRunThatCannotPlaceAShotNamesItAndRendersNothing) {
    std::string why;
    ASSERT_TRUE(batchrun::WriteRowTemplate(folder.Path().string(), "row.qdt", &why, 5)) << why;
    std::filesystem::create_directory(folder.File("out"));
    MakeProject();
    std::filesystem::copy_file(folder.File("ring.qdm"), folder.File("earlier.qdm"));
    for (const char* project : {"earlier.qdm", "new.qdm"}) {
        SCOPED_TRACE(project);
        const bool existed = std::filesystem::exists(folder.File(project));
        const Result result = Run({"--template", "row.qdt", "--images", "row8_1.jpg", "--equalize", "--type", "sph",
                                   "--format", "jpg", "--width", "400", "--output", "out/pano", project});
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(StartsWith(result.err, "ERROR: Error during stitching\n")) << result.err;
        EXPECT_NE(result.err.find("\n       row8_5.jpg could not be matched with any shot it overlaps.\n"),
                  std::string::npos)
            << result.err;
        EXPECT_TRUE(EndsWith(WithoutStitchProgress(result.out), "Auto-Stitching shots...\n")) << result.out;
        EXPECT_FALSE(std::filesystem::exists(folder.File("out/pano.jpg")));
        EXPECT_EQ(std::filesystem::exists(folder.File(project)), existed);
        if (existed) {
            EXPECT_EQ(ReadBytes(folder.File(project)), Project());
        }
    }
    // Nothing of the applied template is left beside the project.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// The kernel's message with its reason, which names the template and, for one that cannot be
// read, the line and what is wrong there, is the error line, said once.
TEST_F(BatchRun, TemplateThatCannotBeAppliedLeavesNoProject) {
    MakeProject();
    batchrun::WriteFile(folder.File("broken.qdt"), "<QDML v=\"1.1.0\">\n<SHOT i=\"1\">\n</QDML>\n");
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"missing.qdt", "missing.qdt: the file cannot be read: Cannot open missing.qdt: No such file or directory"},
        {"broken.qdt", "broken.qdt: the file cannot be read: line 3: expected end of tag 'SHOT'"},
        {"img_002.png", "img_002.png: the file is not a project file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = Run({"--template", c.name, "--images", "img_001.png", "new.qdm"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "\nReplacing images in template...\n");
        EXPECT_EQ(result.err, std::string("ERROR: Error when applying template.\n       ") + c.reason + "\n");
        EXPECT_FALSE(std::filesystem::exists(folder.File("new.qdm")));
    }
}

// A project that cannot be made from the template: the error names the file at fault, the one the
// user gave (never the hidden temporary the template is applied to) and says why; nothing is
// written and a picture named as the project stays as it was.
TEST_F(BatchRun, TemplateRunWhoseProjectCannotBeMadeNamesTheFileAtFault) {
    MakeProject();
    std::filesystem::create_directory(folder.File("out"));
    batchrun::FixtureProject rig;
    rig.stitched = false;
    for (int k = 0; k < 3; ++k) rig.shots.push_back({MakeCameraRecord(0.8 * (k - 1), 0.1, 80, 160, 120), 160, 120, ""});
    ASSERT_TRUE(batchrun::WriteProject(folder.File("rig.qdt"), rig));
    std::string lost = ReadBytes(folder.File("rig.qdt"));
    const size_t shots = lost.find("sl=\"1 2 3\"");
    ASSERT_NE(shots, std::string::npos);
    lost.replace(shots, 10, "sl=\"1 2 3 9\"");
    batchrun::WriteFile(folder.File("lost.qdt"), lost);
    const std::string picture = ReadBytes(folder.File("img_002.png"));
    const std::string applying = "\nReplacing images in template...\n";
    const struct {
        const char* name;
        const char* templ;
        const char* project;
        std::string out, err;
    } cases[] = {
        {"a folder that is not there", "rig.qdt", "nowhere/new.qdm", applying,
         "ERROR: Error when applying template.\n       a temporary file cannot be made beside \"" +
             folder.File("nowhere/new.qdm") + "\": No such file or directory\n"},
        {"a folder and no file name", "rig.qdt", "out/", applying,
         "ERROR: Error when applying template.\n       \"" + folder.File("out/") + "\" names a folder, not a file\n"},
        // Found before the stitch, not by the save after it.
        {"a folder", "rig.qdt", "out", applying,
         "ERROR: Error when applying template.\n       \"" + folder.File("out") + "\" is a folder, not a file\n"},
        {"a picture of the series", "rig.qdt", "img_002.png", applying,
         "ERROR: Error when applying template.\n       img_002.png: the project would be written over a picture "
         "of the series\n"},
        {"a template whose mosaic names a shot it lacks", "lost.qdt", "new.qdm",
         "\nReplacing images in template...done!\nLoading file " + folder.File("new.qdm") + "...\n" + kMvBatchRunHint,
         "ERROR: File not found or error during loading: lost.qdt: the mosaic names SHOT 9, which the file does not "
         "have\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = Run({"--template", c.templ, "--images", "img_001.png", "--norender", c.project});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(folder.File("new.qdm")));
        EXPECT_EQ(ReadBytes(folder.File("img_002.png")), picture);
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
}

}  // namespace
