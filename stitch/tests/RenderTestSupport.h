// A small stitching computation for the render tests: all four renderers over one plane and one
// sphere warper, shot images from a table, progress counted, and cancellation after a chosen
// number of checks. Synthetic shots are drawn from a smooth scene through known cameras.
#pragma once

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "geometry/CqdCamera.h"
#include "geometry/CqdDisto1Camera.h"
#include "geometry/CqdMerivaneRenderParams.h"
#include "geometry/CqdRotation.h"
#include "image/CqdImage.h"
#include "project/CqdMosaic.h"
#include "stitch/CmvRenderer.h"
#include "stitch/RenderWorkingSet.h"

class TestComputation : public CmvRendererPlane,
                        public CmvRendererCube,
                        public CmvRendererSphere,
                        public CmvRendererCylinder {
public:
    // The interfaces count their calls, and the calls that come from a thread other than the one
    // that made the computation: the render's workers must leave them to the calling thread.
    bool CheckContinue() override {
        Called();
        ++checks;
        return cancelAfter < 0 || checks <= cancelAfter;
    }
    void Advance(int64_t n) override {
        Called();
        advanced += n;
    }
    void NextStage(int64_t) override {}
    void EndStage() override {}
    CqdImage* LockShotImage(int32_t shotId, int32_t) override {
        Called();
        ++locks;
        auto it = images.find(shotId);
        return it == images.end() ? nullptr : it->second;
    }
    void ReleaseShotImage(CqdImage*) override {
        Called();
        ++releases;
    }

    bool RenderAs(CqdMosaic& mosaic, CqdMerivaneRenderParams& s, RenderWorkingSet& work, int64_t* cost = nullptr) {
        switch (s.projection) {
            case kProjectionPlane:
                return static_cast<CmvRendererPlane&>(*this).Render(mosaic, s, work, cost);
            case kProjectionCube:
                return static_cast<CmvRendererCube&>(*this).Render(mosaic, s, work, cost);
            case kProjectionSphere:
                return static_cast<CmvRendererSphere&>(*this).Render(mosaic, s, work, cost);
            case kProjectionCylinder:
                return static_cast<CmvRendererCylinder&>(*this).Render(mosaic, s, work, cost);
        }
        return false;
    }
    bool Prepare(CqdMosaic& mosaic, const CqdMerivaneRenderParams& s, RenderWorkingSet& work,
                 const CmvPointTable& markers) {
        return static_cast<CmvRendererPlane&>(*this).PrepareMorph(mosaic, s, work, markers);
    }

    std::vector<int32_t> GetMissingShotsOf() { return static_cast<CmvWarperSphere&>(*this).GetMissingShots(); }

    void Called() {
        if (std::this_thread::get_id() != owner) ++foreignCalls;
    }

    std::map<int32_t, CqdImage*> images;
    std::thread::id owner = std::this_thread::get_id();
    std::atomic<int> foreignCalls{0};
    int64_t checks = 0;
    int64_t cancelAfter = -1;
    int64_t advanced = 0;
    int locks = 0;
    int releases = 0;
};

// A smooth colour per world direction: the scene every synthetic shot photographs.
inline CqdColor SceneColor(const CqdVect3<double>& d) {
    const double lon = std::atan2(d.x, d.z), lat = std::atan2(-d.y, std::hypot(d.x, d.z));
    return CqdColor(uint8_t(128 + 100 * std::sin(3 * lon)), uint8_t(128 + 100 * std::sin(4 * lat)),
                    uint8_t(128 + 60 * std::cos(2 * lon + lat)));
}

inline CqdCameraParameters MakeCameraRecord(double yaw, double pitch, double focal, int w, int h) {
    CqdCameraParameters p;
    p.focal = focal;
    p.rotation = Matrix33Multiply(RotationAboutX(pitch), RotationAboutY(yaw));
    p.principalPointX = w / 2.0;
    p.principalPointY = h / 2.0;
    return p;
}

// A shot of the scene through a camera, with its camera element.
struct SyntheticShot {
    SyntheticShot(const CqdCameraParameters& record, int w, int h) : image(w, h) {
        camera.Set(0, record);
        const CqdDisto1Camera c = record.ToDisto1Camera();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image.At(x, y) = SceneColor(CameraPixelToWorldRay(c, {double(x), double(y)}));
    }
    CqdCamera camera;
    CqdImageRGB8 image;
};

// Three 160 x 120 shots 0.8 rad apart in yaw around the horizon, 90 degrees wide, as shots 1 to 3
// of the mosaic; each computation given serves their images.
template <typename... Computations>
void AddShotRing(std::vector<std::unique_ptr<SyntheticShot>>& shots, CqdMosaic& mosaic,
                 Computations&... computations) {
    for (int k = 0; k < 3; ++k) {
        shots.push_back(std::make_unique<SyntheticShot>(MakeCameraRecord(0.8 * (k - 1), 0.1, 80, 160, 120), 160, 120));
        mosaic.AddShot(160, 120, k + 1, 0, 1, nullptr, 1.0f, 1, &shots.back()->camera);
        ((computations.images[k + 1] = &shots.back()->image), ...);
    }
}

inline CqdMerivaneRenderParams MakeSettings(int projection, int w, int h) {
    CqdMerivaneRenderParams s;
    s.projection = projection;
    s.outputWidth = w;
    s.outputHeight = h;
    s.channelCount = 3;
    s.bitsPerChannel = 8;
    s.warpMode = 0;
    s.renderMethod = 1;
    s.outputOrientation = 0;
    s.tile = false;
    s.tileOutput = false;
    s.borderMargin = 0;
    s.viewingCamera = CqdCameraParameters();
    s.viewingCamera.focal = w / 2.0;
    s.viewingCamera.principalPointX = w / 2.0;
    s.viewingCamera.principalPointY = h / 2.0;
    return s;
}
