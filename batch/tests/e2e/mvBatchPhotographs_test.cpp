// Real hand-held photographs, when the machine has them (../shared/photos/durlach25 beside the
// source tree, or the folder MV_PHOTOS names): 25 shots of a town square in three rows, with near
// bollards and trees, walking people and a façade whose windows repeat, stitched from their rough
// rig template as a user would. Their truth is not known, but one thing is: the same photographs
// at another size show the same scene, so the panorama of the copies must place every shot as the
// panorama of the originals does. A shot that one of them misplaces by a window of the façade, or
// a ring left open where the other closes it, stands out by degrees.
// Each run stitches up to 25 pictures of up to 12 megapixels: the test runs in the optimised build
// only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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
// shot's rotation by its picture's name. With `refused`, a reported failure is no test failure:
// it is set, and nothing is returned.
std::map<std::string, CqdMatrix33> Stitch(const std::string& folder, const std::string& rig, const std::string& first,
                                          const std::string& project, bool* refused = nullptr) {
    batchrun::Run run;
    run.arguments = {"--template", rig, "--images", folder + "/" + first, "--norender", project};
    const batchrun::Result result = batchrun::Execute(run);
    if (refused && (*refused = result.status == 1)) return {};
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

// The template `text` with the angles (x, y, z, degrees) of the k-th shot's turn (k from 0; only
// between its first "<SHOT" and its last "</SHOT>") as `turn` makes them.
std::string TurnShots(const std::string& text,
                      const std::function<CqdVect3<double>(const CqdVect3<double>&, int)>& turn) {
    const size_t first = text.find("<SHOT"), last = text.rfind("</SHOT>");
    if (first == std::string::npos || last == std::string::npos) return text;
    const std::string shots = text.substr(first, last - first);
    const std::regex rotation(R"re(<R((?:\s+[xyz]="[-0-9.e+]*")*)\s*/>)re");
    const std::regex angle(R"re(([xyz])="([-0-9.e+]*)")re");
    std::string turned;
    size_t copied = 0;
    int k = 0;
    for (std::sregex_iterator it(shots.begin(), shots.end(), rotation), end; it != end; ++it) {
        double xyz[3] = {0, 0, 0};
        const std::string attributes = (*it)[1];
        for (std::sregex_iterator a(attributes.begin(), attributes.end(), angle); a != end; ++a)
            xyz[(*a)[1].str()[0] - 'x'] = std::stod((*a)[2]);
        const CqdVect3<double> angles = turn({xyz[0], xyz[1], xyz[2]}, k++);
        std::ostringstream element;
        element.precision(10);
        element << "<R x=\"" << angles.x << "\" y=\"" << angles.y << "\" z=\"" << angles.z << "\"/>";
        turned += shots.substr(copied, size_t(it->position()) - copied) + element.str();
        copied = size_t(it->position() + it->length());
    }
    return text.substr(0, first) + turned + shots.substr(copied) + text.substr(last);
}

// The template `text` with every field of view taken across `share` of the width it was across
// (or, the same, through a focal length 1 / `share` times as long).
std::string ScaleFieldsOfView(const std::string& text, double share) {
    const std::regex fov(R"re(fovx="([0-9.]+)")re");
    std::string scaled;
    size_t copied = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), fov), none; it != none; ++it) {
        const double across = 2 * std::atan(std::tan(std::stod((*it)[1]) / 2 * M_PI / 180) * share) * 180 / M_PI;
        scaled += text.substr(copied, size_t(it->position()) - copied) + "fovx=\"" + std::to_string(across) + "\"";
        copied = size_t(it->position() + it->length());
    }
    return scaled + text.substr(copied);
}

// The template `text` with its cameras held upright: each shot's rotation turned, the width and
// height of every shot and of the template's picture swapped, and every field of view taken across
// the narrower side of the photographs' 4:3 pictures.
std::string UprightTemplate(const std::string& text) {
    const std::string turned = TurnShots(text, [](const CqdVect3<double>& xyz, int) {
        return ProjectAnglesFromRotation(Upright(RotationFromProjectAngles(xyz.x, xyz.y, xyz.z)));
    });
    return std::regex_replace(ScaleFieldsOfView(turned, 0.75),
                              std::regex(R"re((\s)(s?)w="([0-9]+)" (s?)h="([0-9]+)")re"), "$1$2w=\"$5\" $4h=\"$3\"");
}

// The template `text` as a photographer who knew the rig only roughly would write it: the k-th
// shot's angles x and y `degrees` times sin k and cos k off (k from 1), and its focal length
// `focal` times the one it had.
std::string OffTemplate(const std::string& text, double degrees, double focal) {
    const std::string off = TurnShots(text, [degrees](const CqdVect3<double>& xyz, int k) {
        return CqdVect3<double>(xyz.x + degrees * std::sin(k + 1), xyz.y + degrees * std::cos(k + 1), xyz.z);
    });
    return ScaleFieldsOfView(off, 1 / focal);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    return read.str();
}

// The template `rough` with every shot's camera frame (field of view, lens and turn) as the
// stitched `project` has it, shot for shot: the template that saving the stitched panorama as a
// template gives.
std::string SolvedTemplate(const std::string& rough, const std::string& project) {
    // The camera frame of each shot: from its "<CFRM" to the end of the "<R .../>" in it. Found by
    // plain search: a project's point lists are too long for a regular expression's recursion.
    auto frames = [](const std::string& text) {
        std::vector<std::pair<size_t, size_t>> found;
        for (size_t at = text.find("<SHOT"); at != std::string::npos; at = text.find("<SHOT", at + 1)) {
            const size_t begin = text.find("<CFRM", at), turn = text.find("<R", begin);
            const size_t end = turn == std::string::npos ? turn : text.find("/>", turn);
            if (end == std::string::npos) break;
            found.push_back({begin, end + 2});
        }
        return found;
    };
    const std::vector<std::pair<size_t, size_t>> solved = frames(project), given = frames(rough);
    std::string text;
    size_t copied = 0;
    for (size_t k = 0; k < given.size() && k < solved.size(); ++k) {
        text += rough.substr(copied, given[k].first - copied) +
                project.substr(solved[k].first, solved[k].second - solved[k].first);
        copied = given[k].second;
    }
    return text + rough.substr(copied);
}

// `shots` shots of the template `text` from its shot `first` (counted from 0), every field of view
// `fov` degrees (unchanged when empty).
std::string PartOfTheTemplate(std::string text, size_t first, size_t shots, const std::string& fov) {
    // Just after the line of the shot's end tag at `at`.
    auto after = [&text](size_t at) {
        if (at == std::string::npos) return text.size();
        at += std::string("</SHOT>").size();
        while (at < text.size() && (text[at] == '\r' || text[at] == '\n')) ++at;
        return at;
    };
    const size_t head = text.find("<SHOT");
    size_t begin = head, end = head;
    for (size_t k = 0; k < first + shots; ++k) {
        end = after(text.find("</SHOT>", end));
        if (k + 1 == first) begin = end;
    }
    const size_t rest = after(text.rfind("</SHOT>"));
    std::string kept = text.substr(begin, end - begin), list;
    const std::regex id(R"re(<SHOT\s+i="([0-9]+)")re");
    for (std::sregex_iterator it(kept.begin(), kept.end(), id), none; it != none; ++it)
        list += (list.empty() ? "" : " ") + (*it)[1].str();
    text = std::regex_replace(text.substr(0, head) + kept + text.substr(rest), std::regex(R"(sl="[0-9 ]*")"),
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
// below the camera scatter by more of the picture than on the originals; enlarged to 4096 x 3072,
// the 12 megapixels of today's cameras, where the same parallax spans 1.6 times the pixels: the
// whole set, and three neighbours of the horizon row alone, whose matches of the far façades that
// parallax leaves a few pixels off their turn, and which nothing but those matches holds; and at
// the small size the horizon row alone (nine shots around) from the rough template with its focal
// length 5 % long (64.4 degrees across, where the lens sees 67.5), whose angles put two neighbours
// further apart than the matching first searched. Parallax and the coarser pictures leave their
// shots a few tenths of a degree from where the originals put them, a misplaced one several
// degrees; a row solved alone, as below, up to a degree (this one 0.96 to 1.05, as the whole set's
// links of near ground are judged).
// Then the horizon row alone at its full 2560 x 1920 and at 666 x 499, which a row solved alone may
// leave up to a degree from the three rows' panorama (trees, bollards and people walking before the
// façades, and no other row to hold it), and that row as a camera held upright takes it: every
// picture turned a quarter clockwise (499 x 666), the template's cameras turned with them and its
// field of view the pictures' narrower one. Its panorama is the level row's seen by upright
// cameras, but for how the turned pictures were resampled. And the upper row held upright at
// 1080 x 1440 (eight shots around, tilted up to the roofs and the sky), from the whole set's
// panorama as a template two degrees off with its focal length 5 % long: past the top of one
// picture a house with a row of windows, past the bottom of the next a house with windows alike,
// and the true overlap between them a strip of cloud and roof edge. One direction of that pair
// matches the strip, every point on its turn; the other matches the two houses by more points,
// loosely. Linked, the houses leave the ring open by degrees, and the lens refined on it closes the
// ring through a focal length 2 % short, every shot up to 3 degrees from where the whole set's
// panorama puts it. Last, the horizon row held upright at 461 x 614 from the whole set's panorama 4
// degrees off with its focal length 5 % short, which may also be refused: its closing pair matches
// loosely (near things), and with that link dropped the ring was left open, its ends 10 pixels
// apart on their match and shots up to 1.4 degrees off, and passed.
// And the whole set at half size from the rough template 3 degrees off with its focal length 3 %
// long, from which the first matching links the houses of the upper row's widest step, 5 to 7
// degrees short. Its link and the horizon row's link below it stand out, and either dropped leaves
// the others fitting; with the horizon row's dropped, and the lower row's below it next, the rows
// were left open by a wedge of 6 degrees, which the lens closed through a focal length 2 % short:
// every shot up to 5 degrees off, and nothing standing out.
// And the whole set at half size with grain (white noise of about 8 levels, as a dim evening or a
// high sensitivity gives): the noise of the plain sky and walls made as many corners as the scene,
// and the run was refused with shots "not linked".
TEST(RealPhotographs, CopiesOfOtherSizesGiveTheSamePanorama) {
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
    // How a case's copies are held, and the panorama they are held against.
    enum class Held { kLevel, kUprightAsThePrevious, kUprightAsTheWhole };
    struct Copies {
        const char* name;
        std::string size;
        size_t first, shots;
        std::string fov;
        double degrees = 1.0;  // how far a shot may lie from where the reference puts it
        // Level copies are held against the whole set's panorama; upright ones against the previous
        // case's or the whole set's, seen by upright cameras.
        Held held = Held::kLevel;
        bool solved = false;     // the template from the whole set's panorama, else the rough one
        double off = 0;          // how far off (OffTemplate) the template's angles are, degrees...
        double focal = 1;        // ... and its focal length over the one it had
        bool mayRefuse = false;  // a reported failure passes too
        // ImageMagick's operations after the resize, as grain: white noise drawn afresh for every
        // copy, as a camera's is.
        std::string grain = "";
    };
    const Copies cases[] = {
        {"half", "50%", 0, 25, ""},
        {"small", "18%", 0, 25, ""},
        {"enlarged", "160%", 0, 25, ""},
        {"12 Mpx", "4000x3000", 0, 25, ""},
        {"three of the row enlarged", "160%", 4, 3, ""},
        {"small row, focal long", "18%", 0, 9, "64.4", 1.5},
        {"row at full size", "100%", 0, 9, "", 1.5},
        {"row", "26%", 0, 9, "", 1.5},
        {"row held upright", "26%", 0, 9, "", 0.5, Held::kUprightAsThePrevious},
        {"upper row held upright", "56.25%", 9, 8, "", 1.0, Held::kUprightAsTheWhole, true, 2, 1.05},
        {"row held upright, focal short", "24%", 0, 9, "", 1.0, Held::kUprightAsTheWhole, true, 4, 0.95, true},
        {"half, rough template off", "50%", 0, 25, "", 1.5, Held::kLevel, false, 3, 1.03},
        {"half, grainy", "50%", 0, 25, "", 1.0, Held::kLevel, false, 0, 1, false, "-attenuate 0.5 +noise Gaussian"}};
    const std::string rough = ReadText(folder + "/rough-rig.qdt");
    const std::string solved = SolvedTemplate(rough, ReadText(scratch.File("whole.qdm")));
    std::map<std::string, CqdMatrix33> previous;
    for (const Copies& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string copies = scratch.File(std::to_string(&c - cases));
        fs::create_directory(copies);
        const std::string rig = copies + "/rig.qdt";
        const bool upright = c.held != Held::kLevel;
        const std::string part = PartOfTheTemplate(c.solved ? solved : rough, c.first, c.shots, c.fov);
        std::ofstream(rig, std::ios::binary) << OffTemplate(upright ? UprightTemplate(part) : part, c.off, c.focal);
        for (size_t k = c.first; k < c.first + c.shots; ++k) {
            const mvqt_test::ToolResult r = mvqt_test::RunTool(
                "convert '" + folder + "/" + names[k] + "'" + (upright ? " -rotate 90" : "") + " -resize " + c.size +
                (c.grain.empty() ? "" : " -seed " + std::to_string(k + 1) + " " + c.grain) + " -quality 92 '" + copies +
                "/" + names[k] + "'");
            ASSERT_EQ(r.status, 0) << r.output;
        }
        bool refused = false;
        const std::map<std::string, CqdMatrix33> small =
            Stitch(copies, rig, names[c.first], copies + ".qdm", c.mayRefuse ? &refused : nullptr);
        if (refused) continue;
        ASSERT_EQ(small.size(), c.shots);
        if (upright) {
            std::map<std::string, CqdMatrix33> level;
            for (const auto& [name, rotation] : c.held == Held::kUprightAsThePrevious ? previous : whole)
                if (small.count(name)) level[name] = Upright(rotation);
            ExpectSamePlaces(small, level, c.degrees);
        } else {
            ExpectSamePlaces(small, whole, c.degrees);
        }
        previous = small;
    }
}

}  // namespace
