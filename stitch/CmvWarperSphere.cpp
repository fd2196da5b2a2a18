#include "stitch/CmvWarperSphere.h"

#include <cmath>

#include "geometry/CqdDisto1Camera.h"
#include "geometry/CqdMerivaneRenderParams.h"
#include "stitch/CmvWarperPlane.h"

CqdMatrix33 CmvWarperSphere::GetOutputRotation(const CqdMerivaneRenderParams& settings) {
    return settings.viewingCamera.rotation.Transpose();
}

bool CmvWarperSphere::IntersectsOutput(const CqdVect2<double>&, const CqdDisto1Camera&, const CqdDisto1Camera&, int,
                                       int, int, int) {
    return true;
}

CqdVect3<double> CmvWarperSphere::OutputDirection(double u, double v, int projection, int width, int height) {
    const double theta = (2 * u - 1) * kPi;
    if (projection == kProjectionCylinder)
        return {std::sin(theta), 2 * kPi * height * (v - 0.5) / width, std::cos(theta)};
    const double phi = v * kPi;
    return {std::sin(phi) * std::sin(theta), -std::cos(phi), std::sin(phi) * std::cos(theta)};
}

bool CmvWarperSphere::OutputToShot(double u, double v, const CqdDisto1Camera& shotCamera, const CqdDisto1Camera&,
                                   const CqdMerivaneRenderParams& settings, const CqdMatrix33& rotation,
                                   CqdVect2<double>& shot) {
    const CqdVect3<double> d = OutputDirection(u, v, settings.projection, settings.outputWidth, settings.outputHeight);
    return ShotPixelOfDirection(shotCamera, rotation.MultiplyVector(d), shot);
}

bool CmvWarperSphere::FillCell(const CqdVect2<double> (&)[4], const CqdVect2<double> (&)[4],
                               const CqdVect2<double> (&m)[4], const CqdImage& image, CmvAccumulationBuffers& buffers,
                               const CqdEqualizationFunction* equalization, float coefficient, int channels, int bits,
                               int x, int y, int x0, int y0, int x1, int y1, int, int32_t maskMode) {
    const double ws = image.width, hs = image.height;
    for (int i = 0; i < kCellSize && x + i < x1; ++i) {
        const double a = i / double(kCellSize);
        // Top and bottom edges of the cell at this column; each pixel blends between them.
        const double tx = (1 - a) * m[0].x + a * m[1].x, ty = (1 - a) * m[0].y + a * m[1].y;
        const double bx = (1 - a) * m[3].x + a * m[2].x, by = (1 - a) * m[3].y + a * m[2].y;
        int64_t steps = 0;
        for (int j = 0; j < kCellSize && y + j < y1; ++j) {
            ++steps;
            const double b = j / double(kCellSize);
            const double sx = (1 - b) * tx + b * bx, sy = (1 - b) * ty + b * by;
            if (!(sx >= 0 && sx < ws && sy >= 0 && sy < hs)) continue;
            const double w = std::min(std::min(sx, ws - sx), std::min(sy, hs - sy));
            SampleAndAccumulate(sx, sy, x + i - x0, y + j - y0, image, buffers, equalization, coefficient, channels,
                                bits, float(w), maskMode);
        }
        Advance(steps);
        if (!CheckContinue()) return false;
    }
    return true;
}
