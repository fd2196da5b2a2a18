/*
 * Maps 360-degree output, sphere or cylinder, back to shot pixels. An output position becomes a
 * viewing-camera direction, is turned by the output rotation and is then projected into the shot.
 * OutputToShot does this for one position, while SphereGeometry tabulates sines and cosines for a
 * region and serves runs of directions and bounding caps from the same mapping. FillCell uses
 * neither: it blends the four shot positions in job.bent, which must be set before it runs.
 */
#include "stitch/CmvWarperSphere.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/CqdDisto1Camera.h"
#include "geometry/CqdMerivaneRenderParams.h"

namespace {

// The directions of the output pixels: the sine and cosine of each column's longitude and of each
// row's latitude (or each row's height on the cylinder) once, combined per pixel exactly as
// OutputDirection combines them, then turned by the output rotation.
class SphereGeometry : public CmvOutputGeometry {
public:
    SphereGeometry(const CqdMerivaneRenderParams& settings, const CqdMatrix33& rotation, int x0, int y0, int x1, int y1)
        : m_rotation(rotation),
          m_cylinder(settings.projection == kProjectionCylinder),
          m_W(settings.outputWidth),
          m_H(settings.outputHeight),
          m_x0(x0),
          m_y0(y0) {
        constexpr double kPi = CmvWarperSphere::kPi;
        const double invW = 1.0 / m_W, invH = 1.0 / m_H;
        // Corners and centres of the last cells reach one cell past the region.
        const int columns = x1 - x0 + kSpan, rows = y1 - y0 + kSpan;
        m_columns.resize(size_t(columns));
        for (int i = 0; i < columns; ++i) {
            // Longitude runs from -π at column 0 to π at column W, so with W = 360 column 180
            // looks along +z and column 270 along +x. Columns past W need no wrapping, because
            // sine and cosine are periodic.
            const double theta = (2 * ((x0 + i) * invW) - 1) * kPi;
            m_columns[size_t(i)] = {std::sin(theta), std::cos(theta)};
        }
        m_rows.resize(size_t(rows));
        for (int j = 0; j < rows; ++j) {
            const double v = (y0 + j) * invH;
            if (m_cylinder) {
                // Height in units of the cylinder's radius: one row rises 2π/W, the same as one
                // column's arc, so pixels stay square. The second slot is unused here.
                m_rows[size_t(j)] = {2 * kPi * m_H * (v - 0.5) / m_W, 0};
            } else {
                const double phi = v * kPi;
                m_rows[size_t(j)] = {std::sin(phi), std::cos(phi)};
            }
        }
    }

    // x and y are absolute output pixels, and nothing checks that the whole run lies inside the
    // tables. Cylinder directions come out longer than 1 away from the horizon.
    void Directions(int x, int y, int step, int count, CqdVect3<double>* out) const override {
        const SinCos& row = m_rows[size_t(y - m_y0)];
        const SinCos* column = m_columns.data() + (x - m_x0);
        for (int k = 0; k < count; ++k, column += step) {
            const CqdVect3<double> d = m_cylinder
                                           ? CqdVect3<double>(column->sin, row.sin, column->cos)
                                           : CqdVect3<double>(row.sin * column->sin, -row.cos, row.sin * column->cos);
            out[k] = m_rotation.MultiplyVector(d);
        }
    }

    // A step of one column turns a direction by at most 2π/W, a step of one row by π/H on the
    // sphere and by 2π/W (the cylinder's height per row) on the cylinder.
    bool Cap(double xa, double ya, double xb, double yb, CqdVect3<double>& centre, double& angle) const override {
        constexpr double kTwoPi = 2 * CmvWarperSphere::kPi;
        const CqdVect3<double> d = CmvWarperSphere::OutputDirection(
            (xa + xb) / 2 / m_W, (ya + yb) / 2 / m_H, m_cylinder ? kProjectionCylinder : kProjectionSphere, m_W, m_H);
        const CqdVect3<double> r = m_rotation.MultiplyVector(d);
        centre = r.Scale(1 / std::sqrt(r.Dot(r)));
        const double perRow = m_cylinder ? kTwoPi / m_W : kTwoPi / 2 / m_H;
        // Half the width plus half the height bounds the turn from the centre to any point of the
        // rectangle. On a 3600 x 1800 sphere a 20 x 20 cell gives 1° + 1° = 2°; the tiny surplus
        // absorbs rounding.
        angle = ((xb - xa) / 2 * kTwoPi / m_W + (yb - ya) / 2 * perRow) * (1 + 1e-9) + 1e-9;
        return std::isfinite(angle) && std::isfinite(centre.x);
    }

private:
    // With 20-pixel cells, a region from 0 to 100 gets 121 entries, so index 120 is still valid.
    static constexpr int kSpan = CmvWarper::kCellSize + 1;
    struct SinCos {
        double sin, cos;
    };
    CqdMatrix33 m_rotation;
    bool m_cylinder;
    int m_W, m_H, m_x0, m_y0;
    std::vector<SinCos> m_columns, m_rows;
};

}  // namespace

CqdMatrix33 CmvWarperSphere::GetOutputRotation(const CqdMerivaneRenderParams& settings) {
    // A rotation's transpose is its inverse.
    return settings.viewingCamera.rotation.Transpose();
}

bool CmvWarperSphere::IntersectsOutput(const CqdVect2<double>&, const CqdDisto1Camera&, const CqdDisto1Camera&, int,
                                       int, int, int) {
    return true;
}

// Must stay in step with SphereGeometry's tables. On the sphere v = 0 gives (0, -1, 0), so y
// points down. Projections other than the cylinder are treated as the sphere.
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

std::unique_ptr<CmvOutputGeometry> CmvWarperSphere::MakeOutputGeometry(const CqdMerivaneRenderParams& settings,
                                                                       const CqdDisto1Camera&,
                                                                       const CqdMatrix33& rotation, int x0, int y0,
                                                                       int x1, int y1) {
    return std::make_unique<SphereGeometry>(settings, rotation, x0, y0, x1, y1);
}

void CmvWarperSphere::FillCell(CmvCellJob& job) {
    job.sampleCount = 0;
    const CqdVect2<double>(&m)[4] = job.bent;
    const double ws = job.imageWidth, hs = job.imageHeight;
    // Cells at the region's end are cut short, but the blend still divides by kCellSize because
    // the corners lie a full cell apart.
    const int columns = std::min(kCellSize, job.x1 - job.x), rows = std::min(kCellSize, job.y1 - job.y);
    // Top and bottom edges of the cell at each column; each pixel blends between them.
    double tx[kCellSize], ty[kCellSize], bx[kCellSize], by[kCellSize];
    for (int i = 0; i < columns; ++i) {
        const double a = i / double(kCellSize);
        tx[i] = (1 - a) * m[0].x + a * m[1].x, ty[i] = (1 - a) * m[0].y + a * m[1].y;
        bx[i] = (1 - a) * m[3].x + a * m[2].x, by[i] = (1 - a) * m[3].y + a * m[2].y;
    }
    for (int j = 0; j < rows; ++j) {
        const double b = j / double(kCellSize);
        for (int i = 0; i < columns; ++i) {
            const double sx = (1 - b) * tx[i] + b * bx[i], sy = (1 - b) * ty[i] + b * by[i];
            // Negated so that NaN positions, which fail every comparison, are skipped too.
            if (!(sx >= 0 && sx < ws && sy >= 0 && sy < hs)) continue;
            // Distance to the nearest shot edge: in a 4000 x 3000 shot, (100, 2990) gives 10.
            const double w = std::min(std::min(sx, ws - sx), std::min(sy, hs - sy));
            // Skipped pixels leave no gap, so each sample carries its own offset within the cell.
            job.samples[job.sampleCount++] = {sx, sy, float(w), int16_t(i), int16_t(j)};
        }
    }
}
