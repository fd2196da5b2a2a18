/*
 * Turns matched markers into per-shot bending data, then hands each picture to the warper of its
 * projection. The data moves through the RenderWorkingSet: observations are regrouped by marker,
 * averaged as world rays into target pixels, triangulated per shot together with border points,
 * and turned into displacements. Triangulation and displacement number the border vertices
 * separately, so both rely on the same targets and the same border order. The morph has to be
 * prepared before a render that is to use it. A render rejects foreign projections and delegates
 * the rest; the cube also swaps its camera into the shared settings while the warp runs.
 */
#include "stitch/CmvRenderer.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "geometry/CqdCamera.h"
#include "geometry/CqdDisto1Camera.h"
#include "geometry/CqdMerivaneRenderParams.h"
#include "project/CqdMosaic.h"

// For positive sizes each corner comes out once. A 120 x 100 shot gets x = 0, 50 and 100 on the
// top and bottom edges, the remainder step adds x = 120, and the side loop adds only y = 50, which
// makes 10 points.
std::vector<CqdVect2<double>> CmvRenderer::BorderPoints(int w, int h) {
    std::vector<CqdVect2<double>> points;
    if (w < 0 || h < 0) return points;
    for (int x = 0; x <= w; x += kBorderStep) {
        points.emplace_back(x, 0);
        points.emplace_back(x, h);
    }
    if (w % kBorderStep != 0) {
        points.emplace_back(w, 0);
        points.emplace_back(w, h);
    }
    for (int y = kBorderStep; y < h; y += kBorderStep) {
        points.emplace_back(0, y);
        points.emplace_back(w, y);
    }
    return points;
}

bool CmvRenderer::PrepareMorph(CqdMosaic& mosaic, const CqdMerivaneRenderParams& settings, RenderWorkingSet& work,
                               const CmvPointTable& markersByShot) {
    if (settings.renderMethod == 1) return true;
    ClearMorph(markersByShot, work.markers);
    CollectMarkerRays(mosaic, work.targets, work.markers);
    CqdMosaicIterator it(mosaic);
    // A shot's tree has to exist before its displacements: building it may nudge a target, and
    // ComputeMorph must subtract the position the tree really holds, then locate its border probes
    // in that tree.
    for (it.First(); !it.IsDone(); it.Next())
        work.triangulations[it.GetShotId()] = BuildShotTriangulation(mosaic, work.targets, it.GetShotId());
    for (it.First(); !it.IsDone(); it.Next()) ComputeMorph(mosaic, work, it.GetShotId(), markersByShot);
    return true;
}

void CmvRenderer::ClearMorph(const CmvPointTable& source, CmvPointTable& destination) {
    destination.clear();
    for (const auto& [shot, markers] : source)
        for (const auto& [key, position] : markers) destination[key][shot] = position;
}

// Sums the world rays of all observations of a marker and projects the common direction back into
// each shot that saw it. A shot without a usable camera adds no ray and receives no target, so its
// observation gets no displacement later.
void CmvRenderer::CollectMarkerRays(CqdMosaic& mosaic, CmvPointTable& targets, const CmvPointTable& markers) {
    std::map<int32_t, CqdDisto1Camera> cameras;
    CqdMosaicIterator it(mosaic);
    for (it.First(); !it.IsDone(); it.Next()) {
        CqdCamera* camera = mosaic.FindShotCamera(it.GetShotId());
        CqdDisto1Camera c;
        if (camera && camera->GetDisto1Camera(c, -1)) cameras[it.GetShotId()] = c;
    }
    for (const auto& [key, observations] : markers) {
        CqdVect3<double> sum;
        for (const auto& [shot, p] : observations) {
            auto c = cameras.find(shot);
            if (c != cameras.end()) sum = sum.Add(CameraPixelToWorldRay(c->second, p));
        }
        // Rays that cancel out (or none at all) give no direction to agree on.
        const double norm2 = sum.Dot(sum);
        if (!(norm2 > 0) || !std::isfinite(norm2)) continue;
        // Only the direction matters here, not unit length: dividing by the squared length turns a
        // sum of length 2 into a vector of length 0.5.
        const CqdVect3<double> direction = sum.Scale(1 / norm2);
        for (const auto& [shot, p] : observations) {
            auto c = cameras.find(shot);
            if (c == cameras.end()) continue;
            const CqdVect2<double> t = c->second.RayToPixel(direction);
            if (std::isfinite(t.x) && std::isfinite(t.y)) targets[shot][key] = t;
        }
    }
}

std::unique_ptr<CqdDelaunayTree> CmvRenderer::BuildShotTriangulation(CqdMosaic& mosaic, CmvPointTable& targets,
                                                                     int32_t shotId) {
    const int w = mosaic.GetShotWidth(shotId), h = mosaic.GetShotHeight(shotId);
    auto tree = std::make_unique<CqdDelaunayTree>();
    auto& shotTargets = targets[shotId];
    CqdVect2<double> first[3];
    int k = 0;
    for (auto it = shotTargets.begin(); it != shotTargets.end() && k < 3; ++it) first[k++] = it->second;
    // Twice the signed area of the triangle of the first three targets in key order, zero when
    // they lie on a line: (0,0), (10,0), (0,10) gives 100, while (0,0), (10,0), (20,0) gives 0.
    // With a single target the other two corners stay at the origin, so it is always nudged.
    const double det = first[0].x * first[1].y + first[0].y * first[2].x + first[1].x * first[2].y -
                       first[2].x * first[1].y - first[0].x * first[2].y - first[1].x * first[0].y;
    // Keeps the first three inserted points from lying on one line.
    if (det == 0 && !shotTargets.empty()) {
        shotTargets.begin()->second.x += 0.0001734659149;
        shotTargets.begin()->second.y += 0.00024310891;
    }
    int64_t n = 0;
    for (const auto& [key, t] : shotTargets) {
        tree->Insert(t.x, t.y, key);
        // Leaves n at or above the largest key, so border indices cannot collide with markers:
        // keys 1, 2, 3 end with n = 4 and the first border point gets 5. ComputeMorph repeats this
        // rule, and the two must change together. The 64-bit sum keeps key + 1 from overflowing.
        if (n < key) n = int64_t{key} + 1;
    }
    for (const CqdVect2<double>& p : BorderPoints(w, h)) {
        // Marker keys near the top of the index range leave no room for border indices.
        if (n >= INT32_MAX) break;
        tree->Insert(p.x, p.y, int32_t(++n));
    }
    return tree;
}

void CmvRenderer::ComputeMorph(CqdMosaic& mosaic, RenderWorkingSet& work, int32_t shotId,
                               const CmvPointTable& markersByShot) {
    const int w = mosaic.GetShotWidth(shotId), h = mosaic.GetShotHeight(shotId);
    auto& displacement = work.displacements[shotId];
    auto& targets = work.targets[shotId];
    auto observed = markersByShot.find(shotId);
    int64_t n = 0;
    if (observed != markersByShot.end())
        for (const auto& [key, p] : observed->second) {
            auto t = targets.find(key);
            // Observed minus target, so adding it to a target leads back to the pixel in the shot:
            // observed (105, 40) with target (100, 42) gives (5, -2).
            if (t != targets.end()) displacement[key] = p.Subtract(t->second);
        }
    for (const auto& [key, t] : targets)
        if (n < key) n = int64_t{key} + 1;

    auto tree = work.triangulations.find(shotId);
    if (tree == work.triangulations.end() || !tree->second) return;
    // Each border vertex takes the mean of the non-zero displacements around a probe just inside
    // the image next to it, and keeps it under its own index, which is the index the warper looks
    // up (border indices follow the shot's largest marker key, in BorderPoints order).
    for (const CqdVect2<double>& v : BorderPoints(w, h)) {
        if (n >= INT32_MAX) break;
        const int32_t index = int32_t(++n);
        // Moves the probe 0.1 pixel inside, so x = 120 in a shot 120 wide becomes 119.9. The inner
        // max keeps the upper bound from falling below the lower one for a zero-sized shot, which
        // std::clamp does not allow.
        const CqdTriangulationPoint probe{std::clamp(v.x, 0.1, std::max(0.1, w - 0.1)),
                                          std::clamp(v.y, 0.1, std::max(0.1, h - 0.1)), 0};
        CqdVect2<double>& d = displacement[index];
        // Cleared before the triangle is read, since this vertex may be one of its corners and
        // must not count in its own mean. It stays zero when no triangle is found.
        d = {0, 0};
        ++work.borderCounter;
        const CqdDelaunayNode* t = tree->second->Locate(probe);
        if (!t) continue;
        CqdVect2<double> sum;
        int count = 0;
        for (const CqdTriangulationPoint* vertex : t->vertices) {
            const CqdVect2<double>& dv = displacement[vertex->index];
            // Zero corners are left out rather than diluting the mean: (3, 0), (1, 2) and (0, 0)
            // give (2, 1). Border vertices handled earlier in the loop already hold their means
            // and do count, so the result depends on the border order.
            if (dv.x != 0 || dv.y != 0) {
                sum = sum.Add(dv);
                ++count;
            }
        }
        if (count) d = sum.Scaled(1.0 / count);
    }
}

bool CmvRendererPlane::Render(CqdMosaic& mosaic, CqdMerivaneRenderParams& settings, RenderWorkingSet& work,
                              int64_t* cost, const CmvRowConsumer* consume) {
    if (settings.projection != kProjectionPlane) return false;
    return CmvWarperPlane::Warp(mosaic, settings, work, cost, consume);
}

// Reorders and negates rows of r, which equals multiplying by the face's matrix from the left.
// Each combination has determinant +1, so a rotation stays a rotation without mirroring; a changed
// sign must keep that. With r the identity, the right face gets rows (0,0,-1), (0,1,0), (1,0,0).
CqdMatrix33 CmvRendererCube::FaceRotation(int32_t face, const CqdMatrix33& r) {
    auto row = [&](int i, double s) { return CqdVect3<double>(s * r(i, 0), s * r(i, 1), s * r(i, 2)); };
    CqdVect3<double> rows[3];
    switch (face) {
        case kCubeFaceRight:
            rows[0] = row(2, -1), rows[1] = row(1, 1), rows[2] = row(0, 1);
            break;
        case kCubeFaceBack:
            rows[0] = row(0, -1), rows[1] = row(1, 1), rows[2] = row(2, -1);
            break;
        case kCubeFaceLeft:
            rows[0] = row(2, 1), rows[1] = row(1, 1), rows[2] = row(0, -1);
            break;
        case kCubeFaceTop:
            rows[0] = row(0, 1), rows[1] = row(2, 1), rows[2] = row(1, -1);
            break;
        case kCubeFaceBottom:
            rows[0] = row(0, 1), rows[1] = row(2, -1), rows[2] = row(1, 1);
            break;
        default:
            rows[0] = row(0, 1), rows[1] = row(1, 1), rows[2] = row(2, 1);
            break;
    }
    return CqdMatrix33(rows[0].x, rows[0].y, rows[0].z, rows[1].x, rows[1].y, rows[1].z, rows[2].x, rows[2].y,
                       rows[2].z);
}

bool CmvRendererCube::Render(CqdMosaic& mosaic, CqdMerivaneRenderParams& settings, RenderWorkingSet& work,
                             int64_t* cost, const CmvRowConsumer* consume) {
    if (settings.projection != kProjectionCube) return false;
    // Saved because the face is turned from the caller's rotation: left in place, one face's
    // rotation would become the starting point of the next.
    const CqdMatrix33 rotation = settings.viewingCamera.rotation;
    const double focal = settings.viewingCamera.focal;
    settings.viewingCamera.rotation = FaceRotation(settings.cubeFace, rotation);
    // A focal length of half the width gives a 90 degree field of view, which makes neighbouring
    // faces meet. The division is in integers, so a width of 1001 gives 500.
    settings.viewingCamera.focal = double(settings.outputWidth / 2);
    const bool result = CmvWarperPlane::Warp(mosaic, settings, work, cost, consume);
    settings.viewingCamera.rotation = rotation;
    settings.viewingCamera.focal = focal;
    return result;
}

bool CmvRendererSphere::Render(CqdMosaic& mosaic, CqdMerivaneRenderParams& settings, RenderWorkingSet& work,
                               int64_t* cost, const CmvRowConsumer* consume) {
    if (settings.projection != kProjectionSphere) return false;
    return CmvWarperSphere::Warp(mosaic, settings, work, cost, consume);
}

// Shares the sphere's warper; the projection code in the settings is what tells the two apart
// there.
bool CmvRendererCylinder::Render(CqdMosaic& mosaic, CqdMerivaneRenderParams& settings, RenderWorkingSet& work,
                                 int64_t* cost, const CmvRowConsumer* consume) {
    if (settings.projection != kProjectionCylinder) return false;
    return CmvWarperSphere::Warp(mosaic, settings, work, cost, consume);
}
