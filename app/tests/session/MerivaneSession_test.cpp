// A user's session in Merivane from the start of the program to the reopening of what it saved,
// on the sample project (six stitched shots of a scene around the horizon) and two more shots of
// the same scene, taken above the horizon, which the user adds, places and stitches. Every step is
// checked as the user sees it (titles, menu states, the stitch's shots, the view) or gets it (the
// files, read back by ImageMagick); the screenshots of the main window stay in the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "app/Cmv2DView.h"
#include "app/Cmv3DView.h"
#include "app/CmvApp.h"
#include "app/tests/session/Session.h"
#include "geometry/CqdDisto1Camera.h"
#include "kernels/CmvkKernel.h"
#include "project/CqdDatabase.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"
#include "stitch/tests/ShotSetGenerator.h"
#include "toolkit/wx/CqxImageBrowserDlg.h"

namespace {

namespace fs = std::filesystem;
using namespace session;
using namespace session::ids;

// The cameras of the shots as text, a line a shot: image name, focal length, distortion, rotation.
std::string CameraText(CmvkKernel& kernel) {
    std::ostringstream text;
    text.precision(17);
    for (const auto& [name, shot] : Shots(kernel)) {
        const CqdCameraParameters camera = CameraOf(*shot);
        text << name << ' ' << camera.focal << ' ' << camera.distortion;
        for (const auto& row : camera.rotation.m)
            for (double value : row) text << ' ' << value;
        text << '\n';
    }
    return text.str();
}

// Largest difference between two camera texts, line by line and value by value; infinite when
// they do not list the same shots.
double CameraDifference(const std::string& a, const std::string& b) {
    std::istringstream left(a), right(b);
    std::string x, y;
    double largest = 0;
    while (std::getline(left, x)) {
        if (!std::getline(right, y)) return INFINITY;
        std::istringstream lx(x), ly(y);
        std::string nx, ny;
        lx >> nx;
        ly >> ny;
        if (nx != ny) return INFINITY;
        double vx = 0, vy = 0;
        while (lx >> vx) {
            if (!(ly >> vy)) return INFINITY;
            largest = std::max(largest, std::abs(vx - vy) / std::max(1.0, std::abs(vx)));
        }
    }
    return std::getline(right, y) ? INFINITY : largest;
}

// A project file's lines as a comparison needs them: without the path the file names itself by
// (in its root element), and with each shot's markers as one sorted list. A project keeps its
// points by ids that it numbers afresh when it loads a file, so a file written after a load lists
// the same points in another order; and the file cannot tell the coarse points of a shot of one
// resolution level (an unmarked frame) from its fine ones, so a load puts them into one frame.
std::vector<std::string> ProjectLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream text(ReadBytes(path));
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "<IFRM>" || line == "</IFRM>") continue;
        if (line.rfind("<QDML ", 0) == 0)
            if (const std::size_t own = line.find(" path=\""); own != std::string::npos)
                line.erase(own, line.find('"', own + 7) + 1 - own);
        lines.push_back(line);
    }
    for (auto run = lines.begin(); run != lines.end();) {
        auto end = std::find_if(run, lines.end(), [](const std::string& l) { return l.rfind("<M ", 0) != 0; });
        std::sort(run, end);
        run = end == lines.end() ? end : end + 1;
    }
    return lines;
}

// Where two projects differ first, or nothing when they are the same.
std::string FirstDifference(const std::string& a, const std::string& b) {
    const std::vector<std::string> x = ProjectLines(a), y = ProjectLines(b);
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        const std::string left = i < x.size() ? x[i] : "(end)", right = i < y.size() ? y[i] : "(end)";
        if (left != right) return "line " + std::to_string(i + 1) + ": " + left + " | " + right;
    }
    return std::string();
}

// The shots the user adds: two views of the sample's scene above the horizon, 60 degrees apart,
// through the same lens, from the generator that made the sample shots.
struct AddedShots {
    std::vector<std::string> paths;
    std::vector<CqdMatrix33> truth;  // world to camera, in the world of the sample's truth
};

AddedShots MakeAddedShots(const std::string& folder) {
    AddedShots added;
    const std::string made = folder + "/generated";
    fs::create_directories(made);
    GeneratedShotSet sphere;
    std::string why;
    ShotSetOptions options;
    options.scene = ShotSetScene::kPlace;
    EXPECT_TRUE(GenerateShotSet(ShotSetKind::kSphere3Rows, options, made, sphere, &why)) << why;
    // The first two of the upper row: 30 and 90 degrees round, each between two sample shots.
    for (int32_t id : {9, 10}) {
        const GeneratedShot* shot = sphere.Find(id);
        if (!shot) continue;
        const std::string path = folder + "/above_" + std::to_string(added.paths.size() + 1) + ".jpg";
        fs::copy_file(shot->path, path);
        added.paths.push_back(path);
        added.truth.push_back(shot->rotation);
    }
    fs::remove_all(made);
    return added;
}

// The turn that carries the sample's truth onto the project's solution (the solution may be turned
// as a whole), from the sample shots of the opened project.
CqdMatrix33 SolutionTurn(CmvkKernel& kernel, const std::string& folder) {
    GeneratedShotSet truth;
    EXPECT_TRUE(ReadShotSetTruth(folder, truth));
    std::map<int32_t, CqdMatrix33> solved;
    auto shots = Shots(kernel);
    for (const GeneratedShot& shot : truth.shots) {
        auto it = shots.find(fs::path(shot.path).stem().string());
        if (it != shots.end()) solved[shot.id] = it->second->GetCamera().GetFirstRotation();
    }
    EXPECT_EQ(solved.size(), 6u);
    const ShotSetErrors errors = CompareWithTruth(truth, solved, Stitch(kernel).GetFocal(), 0);
    EXPECT_LT(errors.worstRotationDegrees, 0.5) << "the sample project is not the sample's truth";
    return errors.turn;
}

TEST(MerivaneSession, OpenAddStitchEqualiseLookRenderUndoRedoSaveQuitAndReopen) {
    const std::string folder = session::SampleFolder("session");
    const AddedShots added = MakeAddedShots(folder);
    ASSERT_EQ(added.paths.size(), 2u);
    const std::string sample = folder + "/sample.qdm";
    const std::string saved = folder + "/session.qdm";
    const std::string out = folder + "/out";

    session::Start start(folder);
    start.script = [&](Program& program) {
        CmvkKernel& kernel = program.Kernel();
        program.DismissSplash();
        EXPECT_EQ(program.Title(), "Untitled - Merivane");
        EXPECT_FALSE(program.IsEnabled(kFileSave)) << "nothing to save";
        EXPECT_FALSE(program.IsEnabled(kRender)) << "nothing to render";
        EXPECT_TRUE(program.IsEnabled(kLoadImages));
        EXPECT_TRUE(program.IsEnabled(kUndo));

        // File > Open: the sample project.
        program.ChooseFiles({sample});
        program.Command(kFileOpen);
        EXPECT_EQ(program.Title(), "sample.qdm - Merivane");
        ASSERT_NE(kernel.CmvkMerivaneKernel::GetSelectedStitch(), nullptr);
        EXPECT_EQ(Stitch(kernel).GetShotCount(), 6);
        EXPECT_EQ(StitchedCount(kernel), 6);
        EXPECT_TRUE(program.IsEnabled(kFileSave));
        EXPECT_TRUE(program.IsEnabled(kRender));
        const CqdMatrix33 turn = SolutionTurn(kernel, folder);

        // Load Images, once for each new shot, through the image browser.
        for (std::size_t k = 0; k < added.paths.size(); ++k) {
            AnswerImageBrowser(program, added.paths[k]);
            program.Command(kLoadImages);
            EXPECT_EQ(kernel.GetDatabase()->GetShotIterator().GetCount(), 7 + static_cast<int>(k));
        }
        EXPECT_EQ(Stitch(kernel).GetShotCount(), 6) << "loaded shots wait in the image strip";
        EXPECT_EQ(program.Title(), "sample.qdm - Merivane");

        // Each new shot: the view turned from the sample shot below it towards where it belongs,
        // the shot dragged from the strip into the view a few degrees off, then Stitch Image.
        for (std::size_t k = 0; k < added.paths.size(); ++k) {
            CqdShot* shot = Shots(kernel)[fs::path(added.paths[k]).stem().string()];
            ASSERT_NE(shot, nullptr);
            program.Click(program.StripWindow(),
                          session::Thumbnail(program, *Shots(kernel)["gains6_" + std::to_string(k + 1)]));
            program.Command(kLookAt);
            const CqdMatrix33 expected = Matrix33Multiply(added.truth[k], turn);
            CqdCameraParameters where = CameraOf(*shot);
            where.rotation = expected;
            session::TurnViewTowards(program, Axis(where));
            session::DropIntoView(program, *shot, session::Middle(program.View3DWindow()) + CqdPoint(24, -18));
            EXPECT_EQ(Stitch(kernel).GetShotCount(), 7 + static_cast<int>(k));
            EXPECT_EQ(shot->GetStitchIndex(), 0);
            const double dropped = AngleBetween(shot->GetCamera().GetFirstRotation(), expected);
            EXPECT_GT(dropped, 1.0) << "the shot was dropped where it belongs: the stitch has nothing to find";
            EXPECT_TRUE(program.IsEnabled(kStitchImage));
            program.Command(kStitchImage);
            EXPECT_NE(shot->GetStitchIndex(), 0) << "the shot was not stitched";
            EXPECT_LT(AngleBetween(shot->GetCamera().GetFirstRotation(), expected), 0.5)
                << "dropped " << dropped << " degrees off";
        }
        EXPECT_EQ(Stitch(kernel).GetShotCount(), 8);
        EXPECT_EQ(StitchedCount(kernel), 8);

        // Equalize All Images: the new shots get their tables.
        program.Command(kEqualizeAll);
        for (const std::string& path : added.paths)
            EXPECT_NE(Shots(kernel)[fs::path(path).stem().string()]->GetEqualizationFunction(), nullptr) << path;
        EXPECT_TRUE(program.IsEnabled(kResetEqualization));

        // A look at the result: the last shot selected in the strip, then Look At.
        CqdShot& last = *Shots(kernel)["above_2"];
        program.Click(program.StripWindow(), session::Thumbnail(program, last));
        program.Command(kLookAt);
        const CqdCameraParameters viewing = program.View3D().GetViewingCamera();
        const CqdVect3<double> centre = CameraPixelToWorldRay(
            viewing.ToDisto1Camera(), CqdVect2<double>(viewing.principalPointX, viewing.principalPointY));
        EXPECT_LT(Degrees(std::acos(std::clamp(centre.Dot(Axis(CameraOf(last))), -1.0, 1.0))), 1.0)
            << "the view does not look at the shot";
        EXPECT_TRUE(program.Screenshot(folder + "/after-stitching.png"));

        // Render: a sphere, then a cube, through "Render Setup".
        session::AnswerRenderSetup(program, "Spherical", out, "sphere", 1024);
        program.Command(kRender);
        session::AnswerRenderSetup(program, "Cubical", out, "cube", 512);
        program.Command(kRender);
        EXPECT_TRUE(program.Screenshot(folder + "/after-rendering.png"));

        // Undo twice (the equalisation, the last stitch) and redo both.
        const CqdCameraParameters stitched = CameraOf(last);
        program.Command(kUndo);
        EXPECT_EQ(last.GetEqualizationFunction(), nullptr);
        program.Command(kUndo);
        EXPECT_EQ(last.GetStitchIndex(), 0) << "the stitch was not undone";
        EXPECT_EQ(StitchedCount(kernel), 7);
        EXPECT_EQ(Stitch(kernel).GetShotCount(), 8) << "undoing the stitch keeps the shot in the stitch";
        EXPECT_GT(AngleBetween(CameraOf(last).rotation, stitched.rotation), 0.5) << "back where it was dropped";
        program.Command(kRedo);
        program.Command(kRedo);
        EXPECT_NE(last.GetStitchIndex(), 0);
        EXPECT_EQ(CameraOf(last).rotation, stitched.rotation);
        EXPECT_NE(last.GetEqualizationFunction(), nullptr);

        // File > Save As, then File > Exit.
        program.ChooseFiles({saved});
        program.Command(kFileSaveAs);
        EXPECT_EQ(program.Title(), "session.qdm - Merivane");
        EXPECT_FALSE(kernel.GetDatabase()->IsModified());
        std::ofstream(folder + "/cameras.txt") << CameraText(kernel);
        EXPECT_TRUE(program.Exit());
    };
    ASSERT_EQ(session::Run(start), 0);

    EXPECT_EQ(session::Identify(out + "/sphere.png"), "PNG 1024 512");
    for (const char* face : {"_f", "_r", "_b", "_l", "_u", "_d"})
        EXPECT_EQ(session::Identify(out + "/cube" + face + ".png"), "PNG 512 512") << face;
    for (const char* shot : {"after-stitching.png", "after-rendering.png"})
        EXPECT_EQ(session::Identify(folder + "/" + shot).substr(0, 4), "PNG ") << shot;
    const std::string profile = ReadBytes(session::ProfileFolder(folder) + "/profile.ini");
    EXPECT_NE(profile.find("File1=" + saved), std::string::npos) << profile;

    // Merivane again, with the saved project on its command line.
    session::Start reopen(folder, {saved});
    reopen.script = [&](Program& program) {
        CmvkKernel& kernel = program.Kernel();
        EXPECT_EQ(program.Title(), "session.qdm - Merivane");
        ASSERT_NE(kernel.CmvkMerivaneKernel::GetSelectedStitch(), nullptr);
        EXPECT_EQ(Stitch(kernel).GetShotCount(), 8);
        EXPECT_EQ(StitchedCount(kernel), 8);
        EXPECT_LT(CameraDifference(ReadBytes(folder + "/cameras.txt"), CameraText(kernel)), 1e-5);
        program.ChooseFiles({folder + "/again.qdm"});
        program.Command(kFileSaveAs);
        EXPECT_TRUE(program.Exit());
    };
    ASSERT_EQ(session::Run(reopen), 0);
    EXPECT_EQ(FirstDifference(saved, folder + "/again.qdm"), "")
        << "the reopened project, saved again, differs from the one the session saved";
}

}  // namespace
