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
#include <map>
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

// Stitches the photographs of `folder` from its template into `project` (saved, not rendered);
// each shot's rotation by its picture's name.
std::map<std::string, CqdMatrix33> Stitch(const std::string& folder, const std::string& first,
                                          const std::string& project) {
    batchrun::Run run;
    run.arguments = {"--template", folder + "/rough-rig.qdt", "--images", folder + "/" + first, "--norender", project};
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
        rotations[fs::path(shot->GetPattern().ToUtf8()).filename().string()] =
            shot->GetCamera().GetFirstRotation();
    }
    return rotations;
}

// Half the size, and the size of small web pictures (461 x 346), where the matches of the ground
// below the camera scatter by more of the picture than on the originals.
TEST(RealPhotographs, SmallerCopiesGiveTheSamePanorama) {
#ifdef MV_ADDRESS_SANITIZED
    GTEST_SKIP() << "runs in the optimised build";
#endif
    const std::string folder = PhotographFolder();
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no photographs at " << folder;
    const std::vector<std::string> names = Photographs(folder);
    ASSERT_EQ(names.size(), 25u);

    ScratchFolder scratch;
    const std::map<std::string, CqdMatrix33> whole = Stitch(folder, names.front(), scratch.File("whole.qdm"));
    ASSERT_EQ(whole.size(), names.size());
    for (const std::string size : {"50%", "18%"}) {
        SCOPED_TRACE(size);
        const std::string copies = scratch.File(size.substr(0, size.size() - 1));
        fs::create_directory(copies);
        fs::copy_file(folder + "/rough-rig.qdt", copies + "/rough-rig.qdt");
        for (const std::string& name : names) {
            const mvqt_test::ToolResult r = mvqt_test::RunTool("convert '" + folder + "/" + name + "' -resize " + size +
                                                               " -quality 92 '" + copies + "/" + name + "'");
            ASSERT_EQ(r.status, 0) << r.output;
        }
        const std::map<std::string, CqdMatrix33> small = Stitch(copies, names.front(), copies + ".qdm");
        ASSERT_EQ(small.size(), names.size());
        // Both panoramas turned so that the first shot looks the same way; parallax and the coarser
        // pictures leave the shots a few tenths of a degree apart, a misplaced one several degrees.
        const CqdMatrix33 turn = Matrix33Multiply(small.at(names.front()).Transpose(), whole.at(names.front()));
        for (const std::string& name : names)
            EXPECT_LT(RotationAngleBetween(Matrix33Multiply(small.at(name), turn), whole.at(name)) * 180 / M_PI, 1.0)
                << name;
    }
}

}  // namespace
