/*
 * Tests the batch kernel without real pictures: what its setters write, which result Render gives
 * when something is missing, and how Equalize orders its work. A helper fills an engine's project
 * with new shots and a selected stitch. A subclass replaces the two overridable equalisation steps
 * by recorders, so that threads, order and overlap can be checked after the run. Console lines go
 * to a capture object, and the fixture registers the built-in texts they are made from.
 */
#include "batch/CmvBatchEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch/CmvBatchMessages.h"
#include "batch/tests/ConsoleCapture.h"
#include "core/CqdMessageServer.h"
#include "core/CqdPreferencesKernel.h"
#include "core/CqdStatusNotifier.h"
#include "project/CqdDatabase.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"

namespace {

class BatchEngine : public ::testing::Test {
protected:
    BatchEngine() { CmvBatchRegisterDefaultMessages(); }
    ~BatchEngine() override { CqdMessageServer::GetInstance().Clear(); }

    // `shotCount` new shots, the first `memberCount` of them in a new stitch, which is selected.
    std::vector<int32_t> AddStitch(CmvBatchEngine& target, int shotCount, int memberCount) {
        CqdDatabase* database = target.GetDatabase();
        std::vector<int32_t> ids;
        auto stitch = std::make_unique<CqdStitch>();
        for (int i = 0; i < shotCount; ++i) {
            auto shot = std::make_unique<CqdShot>();
            // Taken before the owner is handed to the database, since the stitch needs the same
            // shot afterwards.
            CqdShot* added = shot.get();
            ids.push_back(database->AddShot(shot));
            if (i < memberCount) stitch->AddShot(added);
        }
        const int32_t stitchId = database->AddStitch(stitch);
        target.CqdKernel::SelectOnly(stitchId);
        return ids;
    }

    // The engine below is built with a pointer to this, so it is declared first and outlives the
    // engine.
    CqdPreferencesKernel preferences;
    ConsoleCapture capture;
    CmvBatchEngine engine{&preferences, capture.Console()};
};

TEST_F(BatchEngine, SettersWriteTheProjectsRenderSettings) {
    engine.SetExportType(6);
    engine.SetImageFormat(4);
    engine.SetOutput(CqdString("/data/out/pano.png"));
    engine.SetFaceNaming(1);
    engine.SetAddExtension(true);
    const CqdMerivaneRenderParams& settings = engine.GetDatabase()->GetRenderParams();
    // Compares addresses: the setters must reach the project's own settings, not a copy.
    EXPECT_EQ(&settings, &engine.GetRenderParams());
    EXPECT_EQ(settings.exportType, 6);
    EXPECT_EQ(settings.imageFormat, 4);
    EXPECT_EQ(settings.outputDirectory, CqdString("/data/out/"));
    EXPECT_EQ(settings.outputName, CqdString("pano.png"));
    EXPECT_EQ(settings.faceNaming, 1);
    EXPECT_TRUE(settings.addExtension);
}

TEST_F(BatchEngine, SizesSetTheReferenceCameraAndOnlyTheWidthTheOutput) {
    EXPECT_EQ(engine.GetReferenceWidth(), 800);
    EXPECT_EQ(engine.GetReferenceHeight(), 600);
    // Whatever the output height is before, setting the reference height must not change it.
    const int32_t height = engine.GetRenderParams().outputHeight;
    engine.SetWidth(1200);
    engine.SetHeight(400);
    EXPECT_EQ(engine.GetRenderParams().outputWidth, 1200);
    EXPECT_EQ(engine.GetRenderParams().outputHeight, height);
    EXPECT_EQ(engine.GetReferenceWidth(), 1200);
    EXPECT_EQ(engine.GetReferenceHeight(), 400);
}

TEST_F(BatchEngine, PriorityLevels) {
    EXPECT_EQ(engine.GetProcessorCount(), 1);
    const std::pair<int, int> levels[] = {{0, -2}, {1, 0}, {2, 2}};
    for (const auto& [level, priority] : levels) {
        engine.SetPriority(level);
        EXPECT_EQ(engine.GetPriority(), priority) << level;
    }
    // Starts from -2, so that level 3 taken as the highest would show as 2.
    engine.SetPriority(0);
    for (int level : {3, -1}) {
        engine.SetPriority(level);
        EXPECT_EQ(engine.GetPriority(), -2) << level;
    }
}

// Types 1, 5 and 8 (cylindrical QuickTime VR, planar, cylindrical) cannot do without either size;
// the output is not even looked at.
TEST_F(BatchEngine, RenderNeedsBothSizesForTypesWithoutAFixedAspect) {
    for (int type : {1, 5, 8}) {
        // 0 gives neither size, 1 only the width and 2 only the height, so at least one is missing
        // each time.
        for (int given = 0; given < 3; ++given) {
            // A new engine each time, because a size given once would still count in the next
            // round.
            CmvBatchEngine fresh(&preferences, capture.Console());
            fresh.SetExportType(type);
            if (given == 1) fresh.SetWidth(1000);
            if (given == 2) fresh.SetHeight(500);
            EXPECT_EQ(fresh.Render(), CmvBatchEngine::kSizeMissing) << type << " " << given;
        }
    }
}

// Neither no output at all nor a name without a folder: the export would pick a folder the user
// never gave.
TEST_F(BatchEngine, RenderWithoutOutputDirectoryTouchesNothing) {
    for (int type : {1, 2, 3, 4, 5, 6, 7, 8}) {
        for (const char* name : {"", "pano"}) {
            CmvBatchEngine fresh(&preferences, capture.Console());
            AddStitch(fresh, 2, 2);
            fresh.SetExportType(type);
            // Written directly and not through SetOutput, so the name is set while no directory is
            // given.
            fresh.GetRenderParams().outputName = CqdString(name);
            // Without both sizes these three types would end with kSizeMissing before the output
            // is checked.
            if (type == 1 || type == 5 || type == 8) {
                fresh.SetWidth(1000);
                fresh.SetHeight(500);
            }
            // Preparing the project may have marked it modified; cleared here, the mark shows only
            // what Render does.
            fresh.GetDatabase()->SetModified(false);
            // A copy, as a reference would follow the changes it is meant to reveal.
            const CqdMerivaneRenderParams before = fresh.GetRenderParams();
            EXPECT_EQ(fresh.Render(), CmvBatchEngine::kOutputMissing) << type;
            EXPECT_FALSE(fresh.GetDatabase()->IsModified()) << type;
            EXPECT_EQ(fresh.GetRenderParams().referenceWidth, before.referenceWidth) << type;
            EXPECT_EQ(fresh.GetRenderParams().projection, before.projection) << type;
        }
    }
}

TEST_F(BatchEngine, RenderWithoutASelectedStitchExportsNothing) {
    // Type 6 needs no sizes and an output is set, so the lack of a selected stitch is what stops
    // the render.
    engine.SetExportType(6);
    engine.SetOutput(CqdString("/tmp/pano.jpg"));
    EXPECT_EQ(engine.Render(), CmvBatchEngine::kNotExported);
}

TEST_F(BatchEngine, StatusLinesArePrinted) {
    CqdStatusNotifier status;
    status.SetStatus1(CqdString("A"));
    status.ClearStatus2();
    status.SetStatus3(CqdString("C"));
    CqdPublisher::Publish(status);
    // With no line set nothing is printed, not even an empty line.
    CqdStatusNotifier unset;
    CqdPublisher::Publish(unset);
    EXPECT_EQ(capture.Out(), "A - C\n");
}

// An engine whose equalisation of a shot and read-back are watched.
class WatchedEngine : public CmvBatchEngine {
public:
    using CmvBatchEngine::CmvBatchEngine;

    void EqualizeWorkerShot(CqdMosaic&, int32_t shotId) override {
        const int now = ++running;
        peak = std::max(peak.load(), now);
        {
            const std::lock_guard lock(mutex);
            equalized.push_back(shotId);
            if (std::this_thread::get_id() == owner) ++onCaller;
        }
        // Long enough that shots running at the same time would overlap and raise the peak above
        // 1.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        {
            const std::lock_guard lock(mutex);
            ++ended;
        }
        --running;
    }
    void ReadBackEqualization(CqdStitch* stitch, CqdMosaic&) override {
        const std::lock_guard lock(mutex);
        // Records how many shots had ended and how many were still running at the moment of the
        // read-back.
        readBacks.push_back({stitch, ended, running.load()});
    }

    struct ReadBack {
        CqdStitch* stitch;
        int endedBefore;
        int runningThen;
    };
    std::mutex mutex;
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    int ended = 0;
    int onCaller = 0;
    std::vector<int32_t> equalized;
    std::vector<ReadBack> readBacks;
    // The thread that builds the engine; the test also calls Equalize from it, so onCaller counts
    // shots run on the caller.
    std::thread::id owner = std::this_thread::get_id();
};

TEST_F(BatchEngine, EqualizeRunsEveryShotAloneAndReadsBackAfterTheLast) {
    WatchedEngine watched(&preferences, capture.Console());
    // Four shots, three of them in the selected stitch: the fourth gets a worker all the same.
    const std::vector<int32_t> shots = AddStitch(watched, 4, 3);
    watched.Equalize();
    EXPECT_EQ(watched.peak.load(), 1);
    // The order can be compared too, because one shot ends before the next one starts.
    EXPECT_EQ(watched.equalized, shots);
    EXPECT_EQ(watched.onCaller, 0);
    ASSERT_EQ(watched.readBacks.size(), 1u);
    EXPECT_EQ(watched.readBacks[0].stitch, watched.GetBatchStitch());
    EXPECT_EQ(watched.readBacks[0].endedBefore, 4);
    EXPECT_EQ(watched.readBacks[0].runningThen, 0);
    EXPECT_EQ(capture.Out(), "Equalizing...\n");
}

TEST_F(BatchEngine, EqualizeWithoutASelectedStitchEqualizesNothing) {
    WatchedEngine watched(&preferences, capture.Console());
    AddStitch(watched, 2, 2);
    // The stitch stays in the project, but without a selection there is no batch stitch to work
    // on.
    watched.CqdKernel::ClearAllSelections();
    watched.Equalize();
    EXPECT_TRUE(watched.equalized.empty());
    EXPECT_TRUE(watched.readBacks.empty());
}

// A stitch that failed is not "done": its line ends without the word.
TEST_F(BatchEngine, AutoStitchWithoutASelectedStitchFails) {
    EXPECT_FALSE(engine.PrepareAndAutoStitch());
    EXPECT_EQ(capture.Out(), "Preparing shots...done!\nAuto-Stitching shots...\n");
}

}  // namespace
