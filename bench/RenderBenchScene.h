// The scene the render and export benchmarks share: shots around the horizon, each a textured
// picture seen through a slightly distorting lens, with neighbours overlapping by a quarter of a
// shot, and markers shared by neighbours seen 2 pixels off where the cameras put them (for the
// morph). The shots are the computation's images; the sphere renderer renders them.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "geometry/CqdCamera.h"
#include "geometry/CqdDisto1Camera.h"
#include "geometry/CqdRotation.h"
#include "project/CqdMosaic.h"
#include "stitch/CmvRenderer.h"

class BenchComputation : public CmvRendererSphere {
public:
    bool CheckContinue() override { return true; }
    void Advance(int64_t) override {}
    void NextStage(int64_t) override {}
    void EndStage() override {}
    CqdImage* LockShotImage(int32_t id, int32_t) override { return images[size_t(id - 1)].get(); }
    void ReleaseShotImage(CqdImage*) override {}
    std::vector<std::unique_ptr<CqdImageRGB8>> images;
};

struct RenderBenchScene {
    // `shots` pictures of shotW x shotH, 360 / shots degrees apart, each 4/3 of that step wide.
    RenderBenchScene(int shots, int shotW, int shotH) : cameras(size_t(shots)), shotCount(shots), w(shotW), h(shotH) {
        const double step = 360.0 / shots * 0.017453292519943295;
        const double focal = (shotW / 2.0) / std::tan(step * 2.0 / 3.0);
        for (int k = 0; k < shots; ++k) {
            CqdCameraParameters p;
            p.focal = focal;
            p.distortion = 0.02;
            p.rotation = RotationAboutY(k * step);
            p.principalPointX = shotW / 2.0;
            p.principalPointY = shotH / 2.0;
            cameras[size_t(k)].Set(0, p);
            mosaic.AddShot(shotW, shotH, k + 1, 0, 1, nullptr, 1.0f, 1, &cameras[size_t(k)]);
            auto image = std::make_unique<CqdImageRGB8>(shotW, shotH);
            for (int y = 0; y < shotH; ++y)
                for (int x = 0; x < shotW; ++x) image->At(x, y) = CqdColor(uint8_t(x ^ y), uint8_t(x + k), uint8_t(y));
            computation.images.push_back(std::move(image));
        }
        int32_t key = 1;
        for (int k = 0; k < shots; ++k) {
            CqdDisto1Camera a, b;
            cameras[size_t(k)].GetDisto1Camera(a, -1);
            cameras[size_t((k + 1) % shots)].GetDisto1Camera(b, -1);
            for (int i = 0; i < 10; ++i, ++key) {
                const CqdVect3<double> d = CameraPixelToWorldRay(a, {shotW * 0.9, shotH * (0.1 + 0.08 * i)});
                markers[k + 1][key] = a.RayToPixel(d).Add({2, 0});
                markers[(k + 1) % shots + 1][key] = b.RayToPixel(d).Add({-2, 1});
            }
        }
    }
    // What the shots and one RGB8 output of ow x oh need, in MB.
    double NeededMB(int ow, int oh) const {
        return (double(shotCount) * w * h * 3 + double(ow) * oh * 3) / (1024 * 1024);
    }

    std::vector<CqdCamera> cameras;
    int shotCount, w, h;
    CqdMosaic mosaic;
    BenchComputation computation;
    CmvPointTable markers;
};
