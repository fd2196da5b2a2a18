#include "stitch/CmvWarperPlane.h"

#include <cmath>

#include "core/CqdDiagnostics.h"
#include "geometry/CqdCameraEstimation.h"
#include "geometry/CqdDisto1Camera.h"
#include "geometry/CqdMerivaneRenderParams.h"

bool ShotPixelOfDirection(const CqdDisto1Camera& shotCamera, const CqdVect3<double>& d, CqdVect2<double>& shot) {
    const CqdMatrix34& pose = shotCamera.GetPose();
    const double z = pose.m[2][0] * d.x + pose.m[2][1] * d.y + pose.m[2][2] * d.z;
    if (z < 0) return false;
    const CqdVect2<double> p = shotCamera.RayToPixel(d);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    shot = p;
    return true;
}

CqdMatrix33 CmvWarperPlane::GetOutputRotation(const CqdMerivaneRenderParams&) { return CqdMatrix33(); }

bool CmvWarperPlane::IntersectsOutput(const CqdVect2<double>& shotSize, const CqdDisto1Camera& outputCamera,
                                      const CqdDisto1Camera& shotCamera, int x0, int y0, int x1, int y1) {
    const CqdMatrix33 g = CameraPairHomography(outputCamera, shotCamera);
    double area = 0;
    return HomographyRectOverlap(shotSize.x, shotSize.y, x0, y0, x1, y1, g, true, area);
}

bool CmvWarperPlane::OutputToShot(double u, double v, const CqdDisto1Camera& shotCamera,
                                  const CqdDisto1Camera& outputCamera, const CqdMerivaneRenderParams& settings,
                                  const CqdMatrix33&, CqdVect2<double>& shot) {
    const CqdVect2<double> p(u * settings.outputWidth, v * settings.outputHeight);
    return ShotPixelOfDirection(shotCamera, CameraPixelToWorldRay(outputCamera, p), shot);
}

bool CmvWarperPlane::FillCell(const CqdVect2<double> (&c)[4], const CqdVect2<double> (&)[4],
                              const CqdVect2<double> (&bent)[4], const CqdImage& image, CmvAccumulationBuffers& buffers,
                              const CqdEqualizationFunction* equalization, float coefficient, int channels, int bits,
                              int x, int y, int x0, int y0, int x1, int y1, int borderMargin, int32_t maskMode) {
    CqdMatrix33 h;
    const bool fitted = FourPointHomography(c, bent, h);
    // A degenerate cell has no map; its pixels are skipped but still counted.
    if (!fitted) CqdDiagnosticText("prob\n");
    const double ws = image.width, hs = image.height;
    const double lo = borderMargin;
    for (int i = 0; i < kCellSize && x + i < x1; ++i) {
        int64_t steps = 0;
        double X = h(0, 0) * (x + i) + h(0, 1) * y + h(0, 2);
        double Y = h(1, 0) * (x + i) + h(1, 1) * y + h(1, 2);
        double Z = h(2, 0) * (x + i) + h(2, 1) * y + h(2, 2);
        for (int j = 0; j < kCellSize && y + j < y1; ++j, X += h(0, 1), Y += h(1, 1), Z += h(2, 1)) {
            ++steps;
            if (!fitted) continue;
            const double sx = float(X / Z), sy = float(Y / Z);
            if (!(sx >= lo && sx < ws - lo - 1 && sy >= lo && sy < hs - lo - 1)) continue;
            const double w = std::min(std::min(sx, ws - sx), std::min(sy, hs - sy));
            SampleAndAccumulate(sx, sy, x + i - x0, y + j - y0, image, buffers, equalization, coefficient, channels,
                                bits, float(w), maskMode);
        }
        Advance(steps);
        if (!CheckContinue()) return false;
    }
    return true;
}
