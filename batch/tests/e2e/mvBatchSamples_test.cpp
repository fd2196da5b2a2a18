// The program's main job on the sample data of samples/ (six shots of a known truth, their rig
// template and the ready project made from them), as a user runs it: the template run checked
// against the truth the shots were made with, every export type read back by an outside reader,
// a second run over the same outputs, an output that cannot be written, and a project holding a
// 3D scene, which a run must keep.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "batch/tests/e2e/BatchRun.h"
#include "image/CqdImageConversion.h"
#include "image/CqdLoaderRegistry.h"
#include "image/PNGLoader.h"
#include "platform/tests/MvQtTestSupport.h"
#include "project/CqdKernel.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"
#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlParser.h"
#include "qdml/CqdmlProject.h"
#include "stitch/tests/ShotSetGenerator.h"

namespace {

namespace fs = std::filesystem;
using batchrun::EndsWith;
using batchrun::Result;
using mvqt_test::RunTool;

const std::string kSamples = std::string(MV_SOURCE_DIR) + "/samples";

// The sample data in a scratch folder, and runs of the program started there.
class Samples {
public:
    Samples() {
        for (const auto& entry : fs::directory_iterator(kSamples)) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() == ".jpg" || name == "rig.qdt" || name == "sample.qdm" || name == "truth.txt")
                fs::copy_file(entry.path(), m_folder.Path() / name);
        }
        fs::create_directory(m_folder.Path() / "out");
    }
    std::string File(const std::string& name) const { return m_folder.File(name); }
    Result Run(std::vector<std::string> arguments, bool closeInput = false) const {
        batchrun::Run run;
        run.arguments = std::move(arguments);
        run.directory = m_folder.Path().string();
        run.closeInput = closeInput;
        return batchrun::Execute(run);
    }

private:
    ScratchFolder m_folder;
};

// ImageMagick's reading of a picture: "FORMAT WIDTH HEIGHT", or its complaint.
std::string Identify(const std::string& path) {
    const mvqt_test::ToolResult r = RunTool("identify -format '%m %w %h' '" + path + "'");
    return r.status == 0 ? r.output : "unreadable: " + r.output;
}

// ImageMagick's root mean square difference of two pictures, in levels of 255.
double RmsDifference(const std::string& a, const std::string& b) {
    const mvqt_test::ToolResult r = RunTool("compare -metric RMSE '" + a + "' '" + b + "' null:");
    const size_t open = r.output.find('(');
    return open == std::string::npos ? INFINITY : 255 * std::strtod(r.output.c_str() + open + 1, nullptr);
}

// The truth of the sample shots with their pictures, as the generator made them.
GeneratedShotSet SampleTruth(const Samples& samples) {
    GeneratedShotSet set;
    EXPECT_TRUE(ReadShotSetTruth(fs::path(samples.File("truth.txt")).parent_path().string(), set));
    for (GeneratedShot& shot : set.shots) {
        shot.image = CqdLoaderRegistry::Instance().Load(shot.path);
        if (shot.image) ConvertImageType(shot.image, ImageTypeRGB8);
        EXPECT_TRUE(shot.image && shot.image->GetType() == ImageTypeRGB8) << shot.path;
    }
    return set;
}

// --- The template run: the sample shots through the rig template, equalised, as a plane ------

// One run for the whole suite: the template applied to the sample shots, stitched, equalised and
// rendered as a 1200 x 400 plane.
class TemplateRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        samples = std::make_unique<Samples>();
        run = samples->Run({"--template", "rig.qdt", "--images", "gains6_1.jpg", "--equalize", "--type", "plan",
                            "--format", "png", "--width", "1200", "--height", "400", "--output", "out/pano",
                            "stitched.qdm"});
    }
    static void TearDownTestSuite() { samples.reset(); }

    // The project the run saved, loaded with its images as the main kernel loads it, and the
    // truth of its shots, which are the template's shots in order.
    void SetUp() override {
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        truth = SampleTruth(*samples);
        ASSERT_TRUE(project.Load(CqdString(samples->File("stitched.qdm"))));
        for (auto it = project.GetDatabase()->GetShotIterator(); !it.IsDone(); it.Next())
            shots.push_back(it.GetValue());
        ASSERT_EQ(shots.size(), truth.shots.size());
        auto stitches = project.GetDatabase()->GetStitchIterator();
        ASSERT_FALSE(stitches.IsDone());
        stitch = stitches.GetValue();
    }
    // The solved rotations by the truth's shot ids.
    std::map<int32_t, CqdMatrix33> Rotations() const {
        std::map<int32_t, CqdMatrix33> rotations;
        for (size_t k = 0; k < shots.size(); ++k)
            rotations[truth.shots[k].id] = shots[k]->GetCamera().GetFirstRotation();
        return rotations;
    }

    static std::unique_ptr<Samples> samples;
    static Result run;
    GeneratedShotSet truth;
    CqdKernel project;
    std::vector<CqdShot*> shots;
    CqdStitch* stitch = nullptr;
};
std::unique_ptr<Samples> TemplateRun::samples;
Result TemplateRun::run;

TEST_F(TemplateRun, CamerasAreThoseTheShotsWereTakenWith) {
    EXPECT_EQ(run.err, "");
    for (size_t k = 0; k < shots.size(); ++k)
        EXPECT_NE(shots[k]->GetStitchIndex(), 0) << "shot " << k + 1 << " is not stitched";
    const ShotSetErrors errors = CompareWithTruth(truth, Rotations(), stitch->GetFocal(), stitch->GetDistortion());
    EXPECT_LT(errors.medianRotationDegrees, 0.1);
    EXPECT_LT(errors.worstRotationDegrees, 0.3);
    EXPECT_LT(errors.focalRelative, 0.01);
}

// The panorama beside the same render of the project with every shot at its true camera (turned
// as the solution is turned as a whole, and with the tables the run found): what differs is
// where the stitch put the shots.
TEST_F(TemplateRun, PanoramaHasItsSizeAndMatchesTheTrueCamerasRender) {
    ASSERT_EQ(Identify(samples->File("out/pano.png")), "PNG 1200 400");

    const ShotSetErrors errors = CompareWithTruth(truth, Rotations(), truth.focal, truth.distortion);
    for (size_t k = 0; k < shots.size(); ++k) {
        CqdCamera& camera = shots[k]->GetCamera();
        EXPECT_TRUE(camera.SetRotation(Matrix33Multiply(truth.shots[k].rotation, errors.turn), -1));
        EXPECT_TRUE(camera.SetFocal(truth.focal, -1));
        EXPECT_TRUE(camera.SetDistortion(truth.distortion, -1));
    }
    stitch->GetFocal() = truth.focal;
    stitch->GetDistortion() = truth.distortion;
    ASSERT_TRUE(project.GetDatabase()->WriteProjectFile(CqdString(samples->File("truth.qdm"))));
    const Result truthRun = samples->Run({"--type", "plan", "--format", "png", "--width", "1200", "--height", "400",
                                          "--output", "out/truth", "truth.qdm"});
    ASSERT_EQ(truthRun.status, 0) << truthRun.err;

    // The stitch's own errors (hundredths of a degree, the lens) give under half a level; shots
    // turned a quarter of a degree from the truth, one way and the other, give 5.7.
    EXPECT_LT(RmsDifference(samples->File("out/pano.png"), samples->File("out/truth.png")), 2.0);
}

TEST_F(TemplateRun, EqualisationLowersTheExposureMismatch) {
    std::map<int32_t, const CqdEqualizationFunction*> tables, none;
    for (size_t k = 0; k < shots.size(); ++k) {
        ASSERT_NE(shots[k]->GetEqualizationFunction(), nullptr) << "shot " << k + 1;
        tables[truth.shots[k].id] = shots[k]->GetEqualizationFunction();
    }
    // Without --equalize the shots keep no table. The gains differ by up to a factor of 2.7.
    EXPECT_LT(MeanOverlapLumaDifference(truth, tables), 0.75 * MeanOverlapLumaDifference(truth, none));
}

// --- Every export type of the ready project, read by a reader that is not ours ---------------

struct OutputCase {
    const char* name;
    std::vector<std::string> arguments;  // before --output out/pano sample.qdm
    // Pictures ImageMagick reads: the file in out/, "FORMAT WIDTH HEIGHT".
    std::vector<std::pair<std::string, std::string>> pictures;
    // A file of another kind in out/, and what its reader finds in it: ffprobe a picture track
    // "WIDTH HEIGHT FRAMES" in a movie (".mov"), every frame decoded; tovrmlx3d the background of
    // the six faces in a VRML file (".wrl"); w3dcheck a cube of six textures "N x N" in a Shockwave
    // 3D file (".w3d").
    const char* file = nullptr;
    std::string found = {};
};

std::vector<std::pair<std::string, std::string>> Faces(const std::vector<std::string>& suffixes,
                                                       const std::string& extension, const std::string& picture) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& suffix : suffixes) files.emplace_back("pano" + suffix + extension, picture);
    return files;
}
const std::vector<std::string> kLettered{"_f", "_r", "_b", "_l", "_u", "_d"};
const std::vector<std::string> kNumbered{"1", "2", "3", "4", "5", "6"};

// The cylinders' heights follow from the vertical field of view that the project's viewing camera
// has at the reference height (--height); the cylindrical movie's 24 tiles stand side by side.
const OutputCase kOutputs[] = {
    {"CubeLettered",
     {"--type", "cube", "--format", "jpg", "--lettered", "--width", "256"},
     Faces(kLettered, ".jpg", "JPEG 256 256")},
    {"CubeNumbered",
     {"--type", "cube", "--format", "png", "--numbered", "--width", "256"},
     Faces(kNumbered, ".png", "PNG 256 256")},
    {"Sphere", {"--type", "sph", "--format", "tif", "--width", "512"}, {{"pano.tif", "TIFF 512 256"}}},
    {"Cylinder",
     {"--type", "cyl", "--format", "jpg", "--width", "600", "--height", "300"},
     {{"pano.jpg", "JPEG 600 82"}}},
    {"Vrml",
     {"--type", "vrml", "--format", "png", "--width", "256"},
     Faces(kLettered, ".png", "PNG 256 256"),
     "pano.wrl"},
    {"CylindricalMovie", {"--type", "qt4", "--width", "1200", "--height", "400"}, {}, "pano.mov", "50 208 24"},
    {"CubicMovie", {"--type", "qt5", "--width", "256"}, {}, "pano.mov", "256 256 6"},
    {"Shockwave", {"--type", "sw", "--width", "256"}, {}, "pano.w3d", "256 x 256"},
};

class Outputs : public ::testing::TestWithParam<OutputCase> {};

// ffprobe's picture tracks of a movie whose frames all decode, each as "WIDTH HEIGHT FRAMES".
std::vector<std::string> MovieTracks(const std::string& path) {
    const mvqt_test::ToolResult r = RunTool(
        "ffprobe -v error -count_frames -select_streams v "
        "-show_entries stream=width,height,nb_frames,nb_read_frames -of csv=p=0 '" +
        path + "'");
    std::vector<std::string> tracks;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        int width = 0, height = 0, frames = 0, read = 0;
        if (std::sscanf(line.c_str(), "%d,%d,%d,%d", &width, &height, &frames, &read) == 4 && frames == read)
            tracks.push_back(std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(frames));
    }
    return tracks;
}

TEST_P(Outputs, AreReadByOutsideReaders) {
    const OutputCase& c = GetParam();
    const Samples samples;
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--output", "out/pano", "sample.qdm"});
    const Result result = samples.Run(arguments);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");

    for (const auto& [file, picture] : c.pictures) EXPECT_EQ(Identify(samples.File("out/" + file)), picture) << file;
    if (!c.file) return;
    const std::string file = samples.File(std::string("out/") + c.file);
    const std::string kind = fs::path(file).extension().string();
    if (kind == ".mov") {
        EXPECT_THAT(MovieTracks(file), testing::Contains(c.found));
    }
    if (kind == ".wrl") {
        const mvqt_test::ToolResult r = RunTool("tovrmlx3d '" + file + "'");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("Background"), std::string::npos) << r.output;
        for (const std::string& suffix : kLettered)
            EXPECT_NE(r.output.find("\"pano" + suffix + ".png\""), std::string::npos) << r.output;
    }
    if (kind == ".w3d") {
        const mvqt_test::ToolResult r = RunTool(std::string(MV_W3DCHECK) + " '" + file + "'");
        EXPECT_EQ(r.status, 0) << r.output;
        for (const char* face : {"Front", "Right", "Back", "Left", "Top", "Bottom"})
            EXPECT_NE(r.output.find("texture \"Texture " + std::string(face) + "\", " + c.found), std::string::npos)
                << face << "\n"
                << r.output;
        EXPECT_NE(r.output.find("model resource \"Panorama Cube Resource\", 6 meshes"), std::string::npos) << r.output;
    }
}

INSTANTIATE_TEST_SUITE_P(SampleProject, Outputs, testing::ValuesIn(kOutputs),
                         [](const testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// --- Runs over earlier outputs -------------------------------------------------------------

// The second run of the same command writes every face again without asking: standard input is
// closed, so a question could not be answered.
// The sample files record the neutral path "/samples/<name>" as the path they were saved to, not
// the folder of the machine that made them; the project still finds its shots wherever it lies.
TEST(SampleFiles, RecordANeutralPath) {
    for (const char* name : {"rig.qdt", "sample.qdm"}) {
        CqdmlDocument document;
        CqdmlParser parser;
        ASSERT_TRUE(parser.Parse(kSamples + "/" + name, document)) << name;
        ASSERT_NE(document.GetProject(), nullptr) << name;
        EXPECT_EQ(document.GetProject()->GetPath(), std::string("/samples/") + name);
    }
    const Samples samples;
    CqdKernel kernel;
    ASSERT_TRUE(kernel.Load(CqdString(samples.File("sample.qdm"))));
    int shots = 0;
    for (auto it = kernel.GetDatabase()->GetShotIterator(); !it.IsDone(); it.Next(), ++shots)
        EXPECT_NE(it.GetValue()->GetImage(-1), nullptr) << it.GetValue()->GetPattern().GetMultiByte();
    EXPECT_EQ(shots, 6);
}

TEST(SampleRuns, SecondIdenticalRunOverwritesWithoutAsking) {
    const Samples samples;
    const std::vector<std::string> arguments{"--type", "cube",     "--format", "jpg",       "--width",
                                             "128",    "--output", "out/pano", "sample.qdm"};
    ASSERT_EQ(samples.Run(arguments, true).status, 0);
    std::map<std::string, std::string> first;
    for (const std::string& suffix : kLettered) {
        const std::string face = samples.File("out/pano" + suffix + ".jpg");
        first[face] = ReadBytes(face);
        batchrun::WriteFile(face, "an older face");
    }
    const Result again = samples.Run(arguments, true);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "");
    for (const auto& [face, bytes] : first) EXPECT_EQ(ReadBytes(face), bytes) << face;
}

// As root no file refuses a write, so a folder stands where the panorama would be written.
TEST(SampleRuns, OutputThatCannotBeWrittenEndsTheRun) {
    const Samples samples;
    fs::create_directory(samples.File("out/pano.png"));
    const Result result = samples.Run({"--type", "plan", "--format", "png", "--width", "400", "--height", "200",
                                       "--output", "out/pano", "sample.qdm"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "ERROR: Error during render: " + samples.File("out/pano.png") + " is not writable.\n");
    EXPECT_TRUE(EndsWith(result.out, "Preparing...\n")) << result.out;
    EXPECT_TRUE(fs::is_directory(samples.File("out/pano.png")));
    EXPECT_TRUE(fs::is_empty(samples.File("out/pano.png")));
}

// --- A project with a 3D scene ---------------------------------------------------------------

// Two materials (a colour and a texture), a group with a transform holding a textured cube with
// sharp edges and two material groups, as the project writer writes them (which saves a texture's
// picture under its material's name).
const char* const kScene =
    "<MTL i=\"3\" n=\"Paint\" a=\"0.75\">\r\n<C r=\"10\" g=\"20\" b=\"30\"/>\r\n</MTL>\r\n"
    "<MTL i=\"5\" n=\"Bark\" a=\"0.3\">\r\n<MAP img=\"Bark.png\"/>\r\n</MTL>\r\n"
    "<SOBJ n=\"Room\">\r\n<XF>\r\n<T x=\"1\" y=\"2\" z=\"3\"/>\r\n<R x=\"5.7\" y=\"-11.4\" z=\"17.1\"/>\r\n</XF>\r\n"
    "<SOBJ n=\"Box\">\r\n<XF>\r\n<S x=\"2\" z=\"0.5\"/>\r\n</XF>\r\n<MESH>\r\n"
    "<V x=\"1\" y=\"0\" z=\"0\"/>\r\n<V x=\"0\" y=\"0\" z=\"0\"/>\r\n<V x=\"0\" y=\"1\" z=\"0\"/>\r\n"
    "<V x=\"1\" y=\"1\" z=\"0\"/>\r\n<V x=\"0\" y=\"1\" z=\"1\"/>\r\n<V x=\"0\" y=\"0\" z=\"1\"/>\r\n"
    "<V x=\"1\" y=\"0\" z=\"1\"/>\r\n<V x=\"1\" y=\"1\" z=\"1\"/>\r\n"
    "<TC u=\"1\" v=\"0\"/>\r\n<TC u=\"0\" v=\"0\"/>\r\n<TC u=\"0\" v=\"1\"/>\r\n<TC u=\"1\" v=\"1\"/>\r\n"
    "<F v=\"2 3 4 1\" t=\"2 3 4 1\"/>\r\n<F v=\"6 7 8 5\"/>\r\n<F v=\"2 1 7 6\"/>\r\n<F v=\"1 4 8 7\"/>\r\n"
    "<F v=\"4 3 5 8\"/>\r\n<F v=\"3 2 6 5\"/>\r\n"
    "<SE v=\"1 2\"/>\r\n<SE v=\"4 1\"/>\r\n<MG m=\"3\" f=\"1 2 3\"/>\r\n<MG m=\"5\" f=\"4 5 6\"/>\r\n"
    "</MESH>\r\n</SOBJ>\r\n</SOBJ>\r\n";

// A run that only loads leaves the file as it was; one that saves (equalisation) keeps the scene
// element for element, and writes the texture's picture beside the project as a sound PNG file.
TEST(SampleRuns, ProjectWithASceneIsKept) {
    const Samples samples;
    CqdImageRGB8 wood(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) wood.At(x, y) = CqdColor(uint8_t(30 * x), uint8_t(30 * y), 90);
    ASSERT_TRUE(CqdPNGSaver().Save(wood, samples.File("wood.png")));
    std::string project = ReadBytes(samples.File("sample.qdm"));
    // Textures are found against the folder the project was saved in, which its root records.
    const size_t attribute = project.find(" path=\"");
    ASSERT_NE(attribute, std::string::npos);
    const size_t path = attribute + 7;
    project.replace(path, project.find('"', path) - path, samples.File("scene.qdm"));
    std::string scene = kScene;
    scene.replace(scene.find("Bark.png"), 8, "wood.png");
    const size_t end = project.rfind("</QDML>");
    ASSERT_NE(end, std::string::npos);
    project.insert(end, scene);
    batchrun::WriteFile(samples.File("scene.qdm"), project);

    const Result loaded = samples.Run({"--norender", "scene.qdm"});
    EXPECT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(loaded.out, "\nLoading file scene.qdm...done!\n");
    EXPECT_EQ(ReadBytes(samples.File("scene.qdm")), project);

    const Result saved = samples.Run({"--equalize", "--norender", "scene.qdm"});
    EXPECT_EQ(saved.status, 0) << saved.err;
    const std::string after = ReadBytes(samples.File("scene.qdm"));
    const size_t start = after.find("<MTL");
    ASSERT_NE(start, std::string::npos) << "the scene was dropped";
    EXPECT_EQ(after.substr(start), std::string(kScene) + "</QDML>\r\n");
    const mvqt_test::ToolResult check = RunTool("pngcheck -q '" + samples.File("Bark.png") + "'");
    EXPECT_EQ(check.status, 0) << check.output;
}

}  // namespace
