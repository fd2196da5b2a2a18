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
#include "geometry/CqdRotation.h"
#include "platform/MvSanitizer.h"
#include "platform/tests/MvQtTestSupport.h"
#include "project/CqdKernel.h"
#include "project/CqdProjectFile.h"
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

// A camera held upright: turned a quarter about its own axis from how it is held for a landscape
// picture, so that its picture is the landscape one turned a quarter clockwise.
CqdMatrix33 Upright(const CqdMatrix33& landscape) { return Matrix33Multiply(RotationAboutZ(M_PI / 2), landscape); }

// The template `text` (its shots between its first "<SHOT" and its last "</SHOT>") with its
// cameras held upright: each shot's rotation turned, and the width and height of every shot and of
// the template's picture swapped.
std::string UprightTemplate(std::string text) {
    const size_t first = text.find("<SHOT"), last = text.rfind("</SHOT>");
    if (first == std::string::npos || last == std::string::npos) return text;
    const std::string shots = text.substr(first, last - first);
    const std::regex rotation(R"re(<R((?:\s+[xyz]="[-0-9.e+]*")*)\s*/>)re");
    const std::regex angle(R"re(([xyz])="([-0-9.e+]*)")re");
    std::string turned;
    std::sregex_iterator it(shots.begin(), shots.end(), rotation), end;
    size_t copied = 0;
    for (; it != end; ++it) {
        double xyz[3] = {0, 0, 0};
        const std::string attributes = (*it)[1];
        for (std::sregex_iterator a(attributes.begin(), attributes.end(), angle); a != end; ++a)
            xyz[(*a)[1].str()[0] - 'x'] = std::stod((*a)[2]);
        const CqdVect3<double> upright =
            ProjectAnglesFromRotation(Upright(RotationFromProjectAngles(xyz[0], xyz[1], xyz[2])));
        std::ostringstream element;
        element.precision(10);
        element << "<R x=\"" << upright.x << "\" y=\"" << upright.y << "\" z=\"" << upright.z << "\"/>";
        turned += shots.substr(copied, size_t(it->position()) - copied) + element.str();
        copied = size_t(it->position() + it->length());
    }
    turned += shots.substr(copied);
    text = text.substr(0, first) + turned + text.substr(last);
    return std::regex_replace(text, std::regex(R"re((\s)(s?)w="([0-9]+)" (s?)h="([0-9]+)")re"),
                              "$1$2w=\"$5\" $4h=\"$3\"");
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

// Expects `panorama` to place every shot as `reference` does, within `degrees`, once both are
// turned so that their first shot looks the same way.
void ExpectSamePlaces(const std::map<std::string, CqdMatrix33>& panorama,
                      const std::map<std::string, CqdMatrix33>& reference, double degrees) {
    ASSERT_FALSE(panorama.empty());
    const std::string& first = panorama.begin()->first;
    ASSERT_TRUE(reference.count(first));
    const CqdMatrix33 turn = Matrix33Multiply(panorama.at(first).Transpose(), reference.at(first));
    for (const auto& [name, rotation] : panorama) {
        ASSERT_TRUE(reference.count(name)) << name;
        EXPECT_LT(RotationAngleBetween(Matrix33Multiply(rotation, turn), reference.at(name)) * 180 / M_PI, degrees)
            << name;
    }
}

// Half the size, and the size of small web pictures (461 x 346), where the matches of the ground
// below the camera scatter by more of the picture than on the originals; and at that size the
// horizon row alone (nine shots around) from the rough template with its focal length 5 % long
// (64.4 degrees across, where the lens sees 67.5), whose angles put two neighbours further apart
// than the matching first searched. Parallax and the coarser pictures leave their shots a few
// tenths of a degree from where the originals put them, a misplaced one several degrees.
// Last, the horizon row at 666 x 499, which a row solved alone may leave up to a degree from the
// three rows' panorama, and that row as a camera held upright takes it: every picture turned a
// quarter clockwise (499 x 666), the template's cameras turned with them and its field of view the
// pictures' narrower one. Its panorama is the level row's seen by upright cameras, but for how the
// turned pictures were resampled.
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
        double degrees = 1.0;  // how far a shot may lie from where the reference puts it
        // The previous case's copies turned upright, its panorama seen by upright cameras the reference.
        bool upright = false;
    };
    // The rough template's 71.5 degrees across 2560 pixels, taken across the 1920 of an upright picture.
    const std::string uprightFov = std::to_string(2 * std::atan(std::tan(71.5 / 2 * M_PI / 180) * 0.75) * 180 / M_PI);
    const Copies cases[] = {{"half", "50%", 25, ""},
                            {"small", "18%", 25, ""},
                            {"small row, focal long", "18%", 9, "64.4"},
                            {"row", "26%", 9, "", 1.5},
                            {"row held upright", "26%", 9, uprightFov, 0.5, true}};
    std::map<std::string, CqdMatrix33> previous;
    for (const Copies& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string copies = scratch.File(std::to_string(&c - cases));
        fs::create_directory(copies);
        const std::string rig = copies + "/rig.qdt";
        const std::string part = PartOfTheTemplate(folder, c.shots, c.fov);
        std::ofstream(rig, std::ios::binary) << (c.upright ? UprightTemplate(part) : part);
        for (size_t k = 0; k < c.shots; ++k) {
            const mvqt_test::ToolResult r =
                mvqt_test::RunTool("convert '" + folder + "/" + names[k] + "'" + (c.upright ? " -rotate 90" : "") +
                                   " -resize " + c.size + " -quality 92 '" + copies + "/" + names[k] + "'");
            ASSERT_EQ(r.status, 0) << r.output;
        }
        const std::map<std::string, CqdMatrix33> small = Stitch(copies, rig, names.front(), copies + ".qdm");
        ASSERT_EQ(small.size(), c.shots);
        if (c.upright) {
            std::map<std::string, CqdMatrix33> level;
            for (const auto& [name, rotation] : previous) level[name] = Upright(rotation);
            ExpectSamePlaces(small, level, c.degrees);
        } else {
            ExpectSamePlaces(small, whole, c.degrees);
        }
        previous = small;
    }
}

}  // namespace
