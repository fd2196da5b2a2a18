// The warper of rectilinear output: the plane projection, and each face of the cube once the
// renderer has turned the viewing camera to that face. Output pixels become world directions
// through the viewing camera; inside a cell the projective map fitted to the four corners
// replaces the exact camera projection.
#pragma once

#include "stitch/CmvWarper.h"

class CmvWarperPlane : public CmvWarper {
public:
    CqdMatrix33 GetOutputRotation(const CqdMerivaneRenderParams& settings) override;
    bool IntersectsOutput(const CqdVect2<double>& shotSize, const CqdDisto1Camera& outputCamera,
                          const CqdDisto1Camera& shotCamera, int x0, int y0, int x1, int y1) override;
    bool OutputToShot(double u, double v, const CqdDisto1Camera& shotCamera, const CqdDisto1Camera& outputCamera,
                      const CqdMerivaneRenderParams& settings, const CqdMatrix33& rotation,
                      CqdVect2<double>& shot) override;
    std::unique_ptr<CmvOutputGeometry> MakeOutputGeometry(const CqdMerivaneRenderParams& settings,
                                                          const CqdDisto1Camera& outputCamera,
                                                          const CqdMatrix33& rotation, int x0, int y0, int x1,
                                                          int y1) override;
    void FillCell(CmvCellJob& job) override;
};
