// A mosaic kernel that can run on its own: the two computation interfaces the composite kernel
// would give it (progress with cancellation after a chosen number of checks, and shot images
// locked through the cache under one mutex), and a fixture that attaches it to a main kernel and
// a data server, with a recorder of every notifier the kernels publish.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/CmvDefaultMessages.h"
#include "core/CqdCacheManager.h"
#include "core/CqdDataControl.h"
#include "core/CqdDataServer.h"
#include "core/CqdMessageServer.h"
#include "core/CqdSubscriber.h"
#include "kernels/CmosKernel.h"
#include "project/CqdDatabase.h"
#include "project/CqdKernel.h"
#include "stitch/tests/RenderTestSupport.h"

class TestMosaicKernel : public CmosKernel {
public:
    bool CheckContinue() override {
        ++checks;
        return cancelAfter < 0 || checks <= cancelAfter;
    }
    void Advance(int64_t n) override { advanced += n; }
    void NextStage(int64_t n) override {
        stages.push_back(n);
        if (n == cancelAtStage) cancelAfter = checks;
    }
    void EndStage() override {
        if (++endedStages == cancelAfterStage) cancelAfter = checks;
    }

    // Called from the stitching's worker threads. The shot lookup moves the database's lookup
    // cache, so it is under the mutex too; the count is raised before the mutex is let go, so no
    // other loader can evict the image between its fetch and its lock.
    CqdImage* LockShotImage(int32_t shotId, int32_t) override {
        std::lock_guard<std::mutex> guard(m_imageMutex);
        CqdDatabase* database = GetDatabase();
        CqdShot* shot = database ? database->FindShot(shotId) : nullptr;
        if (!shot) return nullptr;
        CqdImage* image = shot->GetImage(-1);
        if (image && CqdCacheManager::GetInstance().Lock(image)) ++locked;
        if (image) delivered[shotId].insert(CqdCacheManager::GetInstance().FindHandle(image));
        return image;
    }
    void ReleaseShotImage(CqdImage* image) override {
        std::lock_guard<std::mutex> guard(m_imageMutex);
        CqdCacheManager& cache = CqdCacheManager::GetInstance();
        const CqdCacheManager::Handle handle = cache.FindHandle(image);
        if (handle != CqdCacheManager::kNoHandle && cache.IsLocked(handle)) {
            cache.Unlock(handle);
            --locked;
        }
    }

    bool Is16BitAllowed() override { return sixteenBits; }
    bool PrepareRenderer(CqdStitch* stitch, CqdMerivaneRenderParams& settings, RenderWorkingSet& work) override {
        return !failPreparation && CmosKernel::PrepareRenderer(stitch, settings, work);
    }

    int64_t checks = 0;
    // Cancels at the next check after this many checks, when the stage of that number opens, or
    // once that many stages have ended.
    int64_t cancelAfter = -1;
    int64_t cancelAtStage = -1;
    int cancelAfterStage = -1;
    bool sixteenBits = false;
    bool failPreparation = false;
    int64_t advanced = 0;
    std::vector<int64_t> stages;
    int endedStages = 0;
    int locked = 0;
    // The cache handles of the images given for each shot: a new handle for every decode of its picture.
    std::map<int32_t, std::set<CqdCacheManager::Handle>> delivered;

private:
    std::mutex m_imageMutex;
};

// Every notifier of the kernels, as one line of text each; the overwrite question and the force
// question take the answers the test gives.
class NotifierLog : public CqdSubscriber {
public:
    NotifierLog() {
        for (int type : {5000000, 5000001, 5000002, 5000003, 5000004, 1000003, 1000005, 1000006, 1000008})
            SubscribeType(type);
    }
    void OnNotify(CqdNotifier& n) override;

    int Count(const std::string& prefix) const {
        int count = 0;
        for (const std::string& e : events) count += e.compare(0, prefix.size(), prefix) == 0;
        return count;
    }
    void Clear() { events.clear(); }

    std::vector<std::string> events;
    bool forceStitch = false;
    bool overwrite = true;
};

// Two saved projects are the same bytes; otherwise the first line where they differ.
testing::AssertionResult SameProject(const std::string& a, const std::string& b);

// A main kernel with the mosaic kernel attached to it and to a data server.
class MosaicKernels {
public:
    MosaicKernels();

    CqdDatabase& Database() { return *main.GetDatabase(); }
    // A new stitch of the shots with their stitch indices, selected as the only stitch.
    CqdStitch* AddStitch(const std::vector<int32_t>& shots, const std::vector<int32_t>& indices = {});

    CqdDataServer server;
    CqdKernel main;
    TestMosaicKernel kernel;
};

class MosaicKernelTest : public testing::Test, protected MosaicKernels {
protected:
    MosaicKernelTest();
    ~MosaicKernelTest() override;

    CqdDataControl Serve(int32_t id, int32_t param = -1);
    void Send(CqdDataControl& control) { server.SendData(control); }
    void Run(int32_t command) { server.RunCommand(command, -1); }
    bool Enabled(int32_t command) { return Serve(command).IsEnabled(); }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // A shot of the given size and camera; with an image file name, the file (in the scratch
    // folder) is written from the scene and becomes the shot's source.
    int32_t AddShot(const CqdCameraParameters& camera, int width, int height, const std::string& imageFile = "");
    void SelectShots(const std::vector<int32_t>& shots);
    // Scene points spread over the sphere become fine markers of every shot that sees them, the
    // first of those shots (ascending id) owning them as its features; pairs sharing at least
    // `minimum` points are linked. Returns the number of points observed.
    int ObserveScene(CqdStitch& stitch, int pointCount, int minimum);
    // The project as the project writer saves it.
    std::string Saved();
    std::vector<CqdString> UndoTexts();

    NotifierLog log;

private:
    std::string m_dir;
};
