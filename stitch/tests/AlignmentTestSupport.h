// Synthetic mosaics with known cameras for the alignment tests: shots placed by known rotations
// and one shared lens, scene points spread evenly over the sphere and observed wherever a shot
// sees them, pairs linked when they share enough points. Also a stitching computation that
// always continues and takes shot images from a table.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "geometry/CqdCamera.h"
#include "geometry/CqdCameraParameters.h"
#include "geometry/CqdDisto1Camera.h"
#include "geometry/CqdQuaternion.h"
#include "geometry/CqdRotation.h"
#include "project/CqdMosaic.h"
#include "stitch/CmvStitchingComputation.h"

class QuietComputation : public CmvStitchingComputationManual {
public:
    bool CheckContinue() override { return true; }
    void Advance(int64_t) override {}
    void NextStage(int64_t) override {}
    void EndStage() override {}
    CqdImage* LockShotImage(int32_t shotId, int32_t) override {
        auto it = images.find(shotId);
        return it == images.end() ? nullptr : it->second;
    }
    void ReleaseShotImage(CqdImage*) override {}

    std::map<int32_t, CqdImage*> images;
};

// The angle (radians) of the rotation taking b to a.
inline double RotationAngleBetween(const CqdMatrix33& a, const CqdMatrix33& b) {
    const CqdMatrix33 d = Matrix33Multiply(a, b.Transpose());
    const double c = (d(0, 0) + d(1, 1) + d(2, 2) - 1.0) / 2.0;
    const CqdVect3<double> s{d(2, 1) - d(1, 2), d(0, 2) - d(2, 0), d(1, 0) - d(0, 1)};
    return std::atan2(std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z) / 2.0, c);
}

// n directions spread evenly over the sphere (a Fibonacci lattice).
inline std::vector<CqdVect3<double>> SphereDirections(int n) {
    std::vector<CqdVect3<double>> out;
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        const double y = 1.0 - 2.0 * (i + 0.5) / n, r = std::sqrt(1.0 - y * y);
        out.push_back({r * std::cos(golden * i), y, r * std::sin(golden * i)});
    }
    return out;
}

inline CqdMatrix33 YawPitchRoll(double yaw, double pitch, double roll = 0.0) {
    return Matrix33Multiply(RotationAboutZ(roll), Matrix33Multiply(RotationAboutX(pitch), RotationAboutY(yaw)));
}

struct SyntheticMosaic {
    static constexpr int kWidth = 1200;
    static constexpr int kHeight = 900;

    // A shot of the true lens (f, k) turned by `rotation`; its camera starts with the truth.
    void AddShot(int32_t id, const CqdMatrix33& rotation, int32_t stitchIndex = 1) {
        CqdCameraParameters record;
        record.focal = focal;
        record.distortion = distortion;
        record.rotation = rotation;
        record.principalPointX = kWidth / 2.0;
        record.principalPointY = kHeight / 2.0;
        cameras.push_back(std::make_unique<CqdCamera>());
        cameras.back()->Set(0, record);
        mosaic.AddShot(kWidth, kHeight, id, 0, stitchIndex, nullptr, 1.0f, 1, cameras.back().get());
        truth[id] = rotation;
    }
    // Every direction a shot sees inside its frame becomes a point of that shot (id = index).
    void Observe(const std::vector<CqdVect3<double>>& directions) {
        for (const auto& [id, rotation] : truth) {
            CqdCameraParameters record;
            mosaic.FindShotCamera(id)->GetParameters(record, -1);
            record.rotation = rotation;
            record.focal = focal;
            record.distortion = distortion;
            const CqdDisto1Camera camera = record.ToDisto1Camera();
            for (size_t p = 0; p < directions.size(); ++p) {
                const CqdVect3<double> c = rotation.MultiplyVector(directions[p]);
                if (c.z <= 0.2) continue;
                const CqdVect2<double> pixel = camera.Project(c);
                if (pixel.x >= 0 && pixel.x < kWidth && pixel.y >= 0 && pixel.y < kHeight)
                    points[id][int32_t(p)] = pixel;
            }
        }
    }
    // Links every pair of shots that share at least `minimum` points.
    void LinkSharing(int minimum) {
        for (auto a = truth.begin(); a != truth.end(); ++a)
            for (auto b = std::next(a); b != truth.end(); ++b) {
                int shared = 0;
                for (const auto& [p, pixel] : points[a->first]) shared += int(points[b->first].count(p));
                if (shared >= minimum) mosaic.LinkShots(a->first, b->first);
            }
    }
    CqdCameraParameters Record(int32_t id) {
        CqdCameraParameters record;
        mosaic.FindShotCamera(id)->GetParameters(record, -1);
        return record;
    }
    std::map<int32_t, CqdCameraParameters> Records() {
        std::map<int32_t, CqdCameraParameters> out;
        for (const auto& [id, rotation] : truth) out[id] = Record(id);
        return out;
    }
    // The largest angle between a shot's rotation and its true one.
    double WorstRotationError() {
        double worst = 0;
        for (const auto& [id, r] : truth) worst = std::max(worst, RotationAngleBetween(Record(id).rotation, r));
        return worst;
    }
    void SetRotation(int32_t id, const CqdMatrix33& r) { mosaic.FindShotCamera(id)->SetRotation(r, -1); }
    void SetLens(double f, double k) {
        for (const auto& [id, rotation] : truth) {
            mosaic.FindShotCamera(id)->SetFocal(f, -1);
            mosaic.FindShotCamera(id)->SetDistortion(k, -1);
        }
    }

    double focal = 1000.0;
    double distortion = 0.0;
    std::vector<std::unique_ptr<CqdCamera>> cameras;
    CqdMosaic mosaic;
    ShotPointMap points;
    std::map<int32_t, CqdMatrix33> truth;
};
