// Real hand-held photographs, when the machine has them (../shared/photos/durlach25 beside the
// source tree, or the folder MV_PHOTOS names): 25 shots of a town square in three rows, with near
// bollards and trees, walking people and a façade whose windows repeat, stitched from their rough
// rig template as a user would. Their truth is not known, but one thing is: the same photographs
// at a smaller size show the same scene, so the panorama of the copies must place every shot as
// the panorama of the originals does. A shot that one of them misplaces by a window of the
// façade, or a ring left open where the other closes it, stands out by degrees.
// Each run stitches 25 pictures of up to 5 megapixels: the test runs in the optimised build only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "batch/tests/e2e/BatchRun.h"
#include "platform/MvSanitizer.h"
#include "platform/tests/MvQtTestSupport.h"
#include "project/CqdKernel.h"
#include "project/CqdShot.h"
#include "stitch/tests/AlignmentTestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string PhotographFolder() {
    if (const char* named = std::getenv("MV_PHOTOS")) return named;
    return std::string(MV_SOURCE_DIR) + "/../shared/photos/durlach25";
}

// The photographs' file names, in order.
std::vector<std::string> Photographs(const std::string& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".JPG") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Stitches the photographs of `folder` from `rig` into `project` (saved, not rendered); each
// shot's rotation by its picture's name.
std::map<std::string, CqdMatrix33> Stitch(const std::string& folder, const std::string& rig, const std::string& first,
                                          const std::string& project) {
    batchrun::Run run;
    run.arguments = {"--template", rig, "--images", folder + "/" + first, "--norender", project};
    const batchrun::Result result = batchrun::Execute(run);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    std::map<std::string, CqdMatrix33> rotations;
    CqdKernel kernel;
    if (!kernel.Load(CqdString(project.c_str()))) {
        ADD_FAILURE() << project << " cannot be read";
        return rotations;
    }
    for (auto it = kernel.GetDatabase()->GetShotIterator(); !it.IsDone(); it.Next()) {
        CqdShot* shot = it.GetValue();
        rotations[fs::path(shot->GetPattern().ToUtf8()).filename().string()] = shot->GetCamera().GetFirstRotation();
    }
    return rotations;
}

// The rough template of the first `shots` shots, every field of view `fov` degrees (unchanged when
// empty).
std::string PartOfTheTemplate(const std::string& folder, size_t shots, const std::string& fov) {
    std::ifstream in(folder + "/rough-rig.qdt", std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    // Just after the line of the shot's end tag at `at`.
    auto after = [&text](size_t at) {
        if (at == std::string::npos) return text.size();
        at += std::string("</SHOT>").size();
        while (at < text.size() && (text[at] == '\r' || text[at] == '\n')) ++at;
        return at;
    };
    size_t end = 0;
    for (size_t k = 0; k < shots; ++k) end = after(text.find("</SHOT>", end));
    const size_t rest = after(text.rfind("</SHOT>"));
    std::string list;
    for (size_t k = 1; k <= shots; ++k) list += (k > 1 ? " " : "") + std::to_string(k);
    text = std::regex_replace(text.substr(0, end) + text.substr(rest), std::regex(R"(sl="[0-9 ]*")"),
                              "sl=\"" + list + "\"");
    if (!fov.empty()) text = std::regex_replace(text, std::regex(R"(fovx="[0-9.]*")"), "fovx=\"" + fov + "\"");
    return text;
}

// Half the size, and the size of small web pictures (461 x 346), where the matches of the ground
// below the camera scatter by more of the picture than on the originals; and at that size the
// horizon row alone (nine shots around) from the rough template with its focal length 5 % long
// (64.4 degrees across, where the lens sees 67.5), whose angles put two neighbours further apart
// than the matching first searched.
TEST(RealPhotographs, SmallerCopiesGiveTheSamePanorama) {
#ifdef MV_ADDRESS_SANITIZED
    GTEST_SKIP() << "runs in the optimised build";
#endif
    const std::string folder = PhotographFolder();
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no photographs at " << folder;
    const std::vector<std::string> names = Photographs(folder);
    ASSERT_EQ(names.size(), 25u);

    ScratchFolder scratch;
    const std::map<std::string, CqdMatrix33> whole =
        Stitch(folder, folder + "/rough-rig.qdt", names.front(), scratch.File("whole.qdm"));
    ASSERT_EQ(whole.size(), names.size());
    struct Copies {
        const char* name;
        std::string size;
        size_t shots;
        std::string fov;
    };
    const Copies cases[] = {
        {"half", "50%", 25, ""}, {"small", "18%", 25, ""}, {"small row, focal long", "18%", 9, "64.4"}};
    for (const Copies& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string copies = scratch.File(std::to_string(&c - cases));
        fs::create_directory(copies);
        const std::string rig = copies + "/rig.qdt";
        std::ofstream(rig, std::ios::binary) << PartOfTheTemplate(folder, c.shots, c.fov);
        for (size_t k = 0; k < c.shots; ++k) {
            const mvqt_test::ToolResult r =
                mvqt_test::RunTool("convert '" + folder + "/" + names[k] + "' -resize " + c.size + " -quality 92 '" +
                                   copies + "/" + names[k] + "'");
            ASSERT_EQ(r.status, 0) << r.output;
        }
        const std::map<std::string, CqdMatrix33> small = Stitch(copies, rig, names.front(), copies + ".qdm");
        ASSERT_EQ(small.size(), c.shots);
        // Both panoramas turned so that the first shot looks the same way; parallax and the coarser
        // pictures leave the shots a few tenths of a degree apart, a misplaced one several degrees.
        const CqdMatrix33 turn = Matrix33Multiply(small.at(names.front()).Transpose(), whole.at(names.front()));
        for (const auto& [name, rotation] : small)
            EXPECT_LT(RotationAngleBetween(Matrix33Multiply(rotation, turn), whole.at(name)) * 180 / M_PI, 1.0) << name;
    }
}

}  // namespace
