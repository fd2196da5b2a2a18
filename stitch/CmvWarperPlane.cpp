#include "stitch/CmvWarperPlane.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/CqdDiagnostics.h"
#include "geometry/CqdCameraEstimation.h"
#include "geometry/CqdDisto1Camera.h"
#include "geometry/CqdMerivaneRenderParams.h"

namespace {

// The viewing camera's rays of the output pixels: the terms of the undistorted unit ray that
// depend on the column or on the row alone are computed once per column and per row, and each
// pixel combines them exactly as CameraPixelToWorldRay does.
class PlaneGeometry : public CmvOutputGeometry {
public:
    PlaneGeometry(const CqdMerivaneRenderParams& settings, const CqdDisto1Camera& camera, int x0, int y0, int x1,
                  int y1)
        : m_toWorld(camera.GetCameraToWorldRotation()), m_x0(x0), m_y0(y0) {
        const CqdMatrix23 k = camera.GetIntrinsics();
        m_f = k.m[0][0];
        m_a = k.m[1][1] / k.m[0][0];
        m_ppx = k.m[0][2], m_ppy = k.m[1][2];
        m_k = camera.GetDistortionCoefficient();
        const int W = settings.outputWidth, H = settings.outputHeight;
        const double invW = 1.0 / W, invH = 1.0 / H;
        // Corners and centres of the last cells reach one cell past the region.
        const int columns = x1 - x0 + kSpan, rows = y1 - y0 + kSpan;
        m_columns.resize(size_t(columns));
        for (int i = 0; i < columns; ++i) {
            const double u = (x0 + i) * invW;
            const double dx = u * W - m_ppx;
            m_columns[size_t(i)] = {dx / m_f, dx * dx / (m_f * m_f)};
        }
        m_rows.resize(size_t(rows));
        for (int j = 0; j < rows; ++j) {
            const double v = (y0 + j) * invH;
            const double dy = v * H - m_ppy;
            m_rows[size_t(j)] = {dy / (m_f * m_a), dy * dy / (m_f * m_f * m_a * m_a)};
        }
    }

    void Directions(int x, int y, int step, int count, CqdVect3<double>* out) const override {
        const Terms& row = m_rows[size_t(y - m_y0)];
        const Terms* column = m_columns.data() + (x - m_x0);
        for (int k = 0; k < count; ++k, column += step) {
            const double s = m_k * (row.square + column->square) + 1.0;
            const double u = column->linear * s, v = row.linear * s;
            const double g = 1.0 / std::sqrt(u * u + v * v + 1.0);
            out[k] = m_toWorld.MultiplyVector({u * g, v * g, g});
        }
    }

    // Without distortion a pixel's ray is a convex blend of the rays of the block's corners, and
    // the farthest of them from their mean direction bounds the block.
    bool Cap(double xa, double ya, double xb, double yb, CqdVect3<double>& centre, double& angle) const override {
        if (m_k != 0) return false;
        CqdVect3<double> rays[4], sum;
        int n = 0;
        for (double px : {xa, xb})
            for (double py : {ya, yb}) {
                const CqdVect3<double> d =
                    m_toWorld.MultiplyVector({(px - m_ppx) / m_f, (py - m_ppy) / (m_f * m_a), 1});
                rays[n] = d.Scale(1 / std::sqrt(d.Dot(d)));
                sum = sum.Add(rays[n++]);
            }
        centre = sum.Scale(1 / std::sqrt(sum.Dot(sum)));
        angle = 0;
        for (const auto& r : rays) {
            const double c = r.Dot(centre);
            if (!(c > 1e-3)) return false;
            angle = std::max(angle, std::acos(std::min(c, 1.0)));
        }
        angle += 1e-9;
        return std::isfinite(angle);
    }

private:
    static constexpr int kSpan = CmvWarper::kCellSize + 1;
    struct Terms {
        double linear, square;
    };
    CqdMatrix33 m_toWorld;
    double m_f = 1, m_a = 1, m_ppx = 0, m_ppy = 0, m_k = 0;
    int m_x0, m_y0;
    std::vector<Terms> m_columns, m_rows;
};

}  // namespace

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

std::unique_ptr<CmvOutputGeometry> CmvWarperPlane::MakeOutputGeometry(const CqdMerivaneRenderParams& settings,
                                                                      const CqdDisto1Camera& outputCamera,
                                                                      const CqdMatrix33&, int x0, int y0, int x1,
                                                                      int y1) {
    return std::make_unique<PlaneGeometry>(settings, outputCamera, x0, y0, x1, y1);
}

void CmvWarperPlane::FillCell(CmvCellJob& job) {
    job.sampleCount = 0;
    CqdMatrix33 h;
    // A degenerate cell has no map; its pixels are skipped.
    if (!FourPointHomography(job.corners, job.bent, h)) {
        CqdDiagnosticText("prob\n");
        return;
    }
    const double ws = job.imageWidth, hs = job.imageHeight;
    const double lo = job.borderMargin;
    const int columns = std::min(kCellSize, job.x1 - job.x), rows = std::min(kCellSize, job.y1 - job.y);
    // The map is evaluated incrementally down each column of the cell, from its top row; the
    // cell is walked row by row with the running sums of every column kept.
    double X[kCellSize], Y[kCellSize], Z[kCellSize];
    for (int i = 0; i < columns; ++i) {
        X[i] = h(0, 0) * (job.x + i) + h(0, 1) * job.y + h(0, 2);
        Y[i] = h(1, 0) * (job.x + i) + h(1, 1) * job.y + h(1, 2);
        Z[i] = h(2, 0) * (job.x + i) + h(2, 1) * job.y + h(2, 2);
    }
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const double sx = float(X[i] / Z[i]), sy = float(Y[i] / Z[i]);
            X[i] += h(0, 1), Y[i] += h(1, 1), Z[i] += h(2, 1);
            if (!(sx >= lo && sx < ws - lo - 1 && sy >= lo && sy < hs - lo - 1)) continue;
            const double w = std::min(std::min(sx, ws - sx), std::min(sy, hs - sy));
            job.samples[job.sampleCount++] = {sx, sy, float(w), int16_t(i), int16_t(j)};
        }
    }
}
