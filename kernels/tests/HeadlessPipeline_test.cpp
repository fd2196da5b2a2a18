// The whole way from a rig template to a panorama file without any user interface, as the batch
// program runs it: a template created for the rig, applied to a generated numbered series with
// known cameras, the project loaded, every shot prepared, the stitch stitched and adjusted
// automatically, equalised shot by shot on worker threads (one at a time) and exported as an image
// file. The cameras found are compared with the truth the series was made with.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/CmvDefaultMessages.h"
#include "core/CqdCacheManager.h"
#include "core/CqdPreferencesKernel.h"
#include "image/CqdLoaderRegistry.h"
#include "kernels/CmvkKernel.h"
#include "kernels/tests/KernelTestSupport.h"
#include "project/CqdMosaic.h"
#include "project/tests/ProjectTestSupport.h"
#include "stitch/tests/ShotSetGenerator.h"

namespace {

namespace fs = std::filesystem;

TEST(HeadlessPipeline, ATemplateOverGeneratedShotsIsStitchedEqualisedAndExported) {
    CmvRegisterDefaultMessages();
    ScratchFolder folder;
    GeneratedShotSet set;
    std::string why;
    // Six shots around the horizon, each with its own exposure gain.
    ASSERT_TRUE(GenerateShotSet(ShotSetKind::kGains6, ShotSetOptions{}, folder.Path().string(), set, &why)) << why;

    CqdPreferencesKernel preferences;
    CmvkKernel kernel(&preferences);
    kernel.NewProject();

    // The rig: one row turning right to left (the way the series was shot), no tilt, the lens the
    // series was taken with, on a 36 mm film back. A created template fixes the field of view and
    // the distortion: the rig is known, so the stitch finds the rotations only.
    const double focalMillimetres = set.focal * 36.0 / set.width;
    SendItem(kernel, 6000027, 1);
    SendInt(kernel, 6000033, int32_t(set.shots.size()));
    SendItem(kernel, 6000029, 1);
    SendInt(kernel, 6000025, set.width);
    SendInt(kernel, 6000026, set.height);
    SendDouble(kernel, 6000023, focalMillimetres);
    kernel.ApplyGroup(6000001);
    const std::string rig = folder.File("rig.qdt");
    ASSERT_TRUE(kernel.CreateTemplate(CqdString(rig)));
    const std::string project = folder.File("evening.qdm");
    ASSERT_TRUE(kernel.ApplyTemplate(CqdString(rig), CqdString(project), CqdString(set.shots.front().path)));

    KernelNotifierLog prompts({1000003});
    ASSERT_TRUE(kernel.Load(CqdString(project)));
    EXPECT_EQ(prompts.Count(1000003), 0);
    CqdDatabase* database = kernel.GetDatabase();
    // The template's shots, in order, are the series' shots, each at its nominal rig rotation.
    std::map<int32_t, int32_t> truthIds;  // database id -> generated id
    int k = 0;
    for (auto it = database->GetShotIterator(); !it.IsDone(); it.Next(), ++k) {
        ASSERT_LT(k, int(set.shots.size()));
        CqdShot* shot = it.GetValue();
        truthIds[it.GetKey()] = set.shots[size_t(k)].id;
        EXPECT_EQ(fs::path(shot->GetPattern().ToUtf8()).filename(), fs::path(set.shots[size_t(k)].path).filename());
        const CqdMatrix33 start = shot->GetCamera().GetFirstRotation();
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) EXPECT_NEAR(start(a, b), set.shots[size_t(k)].nominal(a, b), 1e-4);
    }
    ASSERT_EQ(k, int(set.shots.size()));
    auto stitches = database->GetStitchIterator();
    ASSERT_FALSE(stitches.IsDone());
    database->SetSelection(stitches.GetKey());
    CqdStitch* stitch = kernel.GetSelectedStitch();
    ASSERT_NE(stitch, nullptr);
    ASSERT_EQ(stitch->GetShotCount(), int(set.shots.size()));

    // Prepare and stitch.
    ASSERT_TRUE(kernel.PrepareShots());
    ASSERT_EQ(kernel.AutoStitch(stitch), 1);
    std::map<int32_t, CqdMatrix33> rotations;
    for (const auto& [id, shot] : stitch->GetMembers()) {
        EXPECT_NE(shot->GetStitchIndex(), 0) << id;
        rotations[truthIds[id]] = shot->GetCamera().GetFirstRotation();
    }
    const ShotSetErrors errors = CompareWithTruth(set, rotations, stitch->GetFocal(), stitch->GetDistortion());
    EXPECT_EQ(errors.shots, int(set.shots.size()));
    EXPECT_LT(errors.medianRotationDegrees, 0.25);
    EXPECT_LT(errors.worstRotationDegrees, 0.5);
    EXPECT_LT(errors.focalRelative, 1e-9);

    // Equalise as the batch program does: one worker per shot, one at a time, on a working mosaic
    // whose tables go back to the shots once every worker has finished; images come through the
    // composite's shot-image lock and the cache from the workers' threads.
    CqdMosaic mosaic;
    kernel.FillMosaic(stitch, mosaic);
    std::map<int32_t, bool> equalized;
    for (const auto& [id, shot] : stitch->GetMembers()) {
        bool done = false;
        std::thread worker([&, id = id] { done = kernel.EqualizeShot(mosaic, id, -1, 0, 0); });
        worker.join();
        equalized[id] = done;
    }
    kernel.ReadBackMosaic(stitch, mosaic);
    std::map<int32_t, const CqdEqualizationFunction*> tables, none;
    for (const auto& [id, shot] : stitch->GetMembers()) {
        EXPECT_TRUE(equalized[id]) << id;
        tables[truthIds[id]] = shot->GetEqualizationFunction();
        EXPECT_NE(shot->GetEqualizationFunction(), nullptr) << id;
    }
    // The gains differ by up to a factor of 2.7: the tables take most of that out of the overlaps.
    EXPECT_LT(MeanOverlapLumaDifference(set, tables), 0.75 * MeanOverlapLumaDifference(set, none));

    // Export a spherical panorama as a JPEG file.
    const fs::path out = folder.Path() / "out";
    fs::create_directory(out);
    kernel.SetReferenceCamera(set.width, set.height, stitch->GetViewingCamera());
    CqdMerivaneRenderParams& settings = database->GetRenderParams();
    settings.exportType = 7;
    settings.imageFormat = 2;
    settings.outputDirectory = CqdString(out.string() + "/");
    settings.outputName = CqdString("evening");
    settings.addExtension = true;
    settings.outputWidth = 1024;
    CmosKernel::NormalizeRenderSettings(settings);
    kernel.PrepareExport(false);
    ASSERT_NE(kernel.GetRenderProjection(), 0);
    kernel.RenderAndExport(false);
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(out)) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    std::unique_ptr<CqdImage> panorama = CqdLoaderRegistry::Instance().Load(files.front().string());
    ASSERT_NE(panorama, nullptr);
    EXPECT_EQ(panorama->width, 1024);
    EXPECT_EQ(panorama->height, 512);
    EXPECT_TRUE(kernel.Save());
}

}  // namespace
