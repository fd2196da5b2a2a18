// The warper of 360-degree output around the viewing direction: equirectangular sphere
// (projection 4) and cylinder (projection 2). Inside a cell the corners' shot positions are
// blended bilinearly, an approximation that the 20-pixel cell keeps small.
#pragma once

#include "stitch/CmvWarper.h"

class CmvWarperSphere : public CmvWarper {
public:
    // π as the single-precision constant the sphere and cylinder mappings have always used.
    static constexpr double kPi = 3.1415927410125732;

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

    // The viewing-camera direction of normalised output position (u, v).
    static CqdVect3<double> OutputDirection(double u, double v, int projection, int width, int height);
};
