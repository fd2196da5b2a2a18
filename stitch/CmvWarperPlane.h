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
    bool FillCell(const CqdVect2<double> (&c)[4], const CqdVect2<double> (&mapped)[4],
                  const CqdVect2<double> (&bent)[4], const CqdImage& image, CmvAccumulationBuffers& buffers,
                  const CqdEqualizationFunction* equalization, float coefficient, int channels, int bits, int x, int y,
                  int x0, int y0, int x1, int y1, int borderMargin, int32_t maskMode) override;
};

// The shot position of a world direction, or false when the shot camera does not see it (behind
// it, z < 0, or beyond what its lens can image).
bool ShotPixelOfDirection(const CqdDisto1Camera& shotCamera, const CqdVect3<double>& d, CqdVect2<double>& shot);
