// The renderers of the four projections (plane, cylinder, cube, sphere). Each checks that the
// requested projection is its own, sets up the output geometry where the projection needs it (the
// cube turns the viewing camera to each face), and runs the main warp of its warper. Before the
// renders of an export, PrepareMorph builds each shot's morph: the consensus position of every
// marker the shots share, a Delaunay triangulation of each shot over those positions and a grid of
// border points, and a displacement per triangulation vertex, which the warper interpolates to bend
// the shot until the shared markers coincide.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/CqdVect2.h"
#include "geometry/CqdDelaunayTree.h"
#include "stitch/CmvWarperPlane.h"
#include "stitch/CmvWarperSphere.h"
#include "stitch/CqdComputationProgress_Itf.h"
#include "stitch/RenderWorkingSet.h"

class CqdMosaic;
class CqdMerivaneRenderParams;

class CmvRenderer : public virtual CqdComputationProgress_Itf {
public:
    // Border points of the morph lie this many pixels apart along each edge of a shot.
    static constexpr int kBorderStep = 50;

    ~CmvRenderer() override = default;

    // True when the settings' projection is this renderer's and the warp ran to its end. Settings
    // are restored before returning. `consume` as for CmvWarper::Warp.
    virtual bool Render(CqdMosaic& mosaic, CqdMerivaneRenderParams& settings, RenderWorkingSet& work, int64_t* cost,
                        const CmvRowConsumer* consume = nullptr) = 0;
    // Builds the morph of every shot of the mosaic into the working set (nothing with render
    // method 1). `markersByShot`: shot id -> marker key -> observed position.
    virtual bool PrepareMorph(CqdMosaic& mosaic, const CqdMerivaneRenderParams& settings, RenderWorkingSet& work,
                              const CmvPointTable& markersByShot);
    // Consensus target of every marker in every shot that sees it.
    virtual void CollectMarkerRays(CqdMosaic& mosaic, CmvPointTable& targets, const CmvPointTable& markers);
    virtual std::unique_ptr<CqdDelaunayTree> BuildShotTriangulation(CqdMosaic& mosaic, CmvPointTable& targets,
                                                                    int32_t shotId);
    virtual void ComputeMorph(CqdMosaic& mosaic, RenderWorkingSet& work, int32_t shotId,
                              const CmvPointTable& markersByShot);
    // destination[marker][shot] = source[shot][marker], after emptying the destination.
    virtual void ClearMorph(const CmvPointTable& source, CmvPointTable& destination);

    // The border points of a w x h shot in the order (and so with the indices) they are inserted.
    static std::vector<CqdVect2<double>> BorderPoints(int w, int h);
};

class CmvRendererPlane : public CmvRenderer, public virtual CmvWarperPlane {
public:
    bool Render(CqdMosaic& mosaic, CqdMerivaneRenderParams& settings, RenderWorkingSet& work, int64_t* cost,
                const CmvRowConsumer* consume = nullptr) override;
};

class CmvRendererCube : public CmvRenderer, public virtual CmvWarperPlane {
public:
    bool Render(CqdMosaic& mosaic, CqdMerivaneRenderParams& settings, RenderWorkingSet& work, int64_t* cost,
                const CmvRowConsumer* consume = nullptr) override;
    // The viewing rotation of a cube face: M·R for the face's M (front for unknown codes).
    static CqdMatrix33 FaceRotation(int32_t face, const CqdMatrix33& r);
};

class CmvRendererSphere : public CmvRenderer, public virtual CmvWarperSphere {
public:
    bool Render(CqdMosaic& mosaic, CqdMerivaneRenderParams& settings, RenderWorkingSet& work, int64_t* cost,
                const CmvRowConsumer* consume = nullptr) override;
};

class CmvRendererCylinder : public CmvRenderer, public virtual CmvWarperSphere {
public:
    bool Render(CqdMosaic& mosaic, CqdMerivaneRenderParams& settings, RenderWorkingSet& work, int64_t* cost,
                const CmvRowConsumer* consume = nullptr) override;
};
