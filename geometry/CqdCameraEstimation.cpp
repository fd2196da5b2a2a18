#include "geometry/CqdCameraEstimation.h"

#include <algorithm>
#include <cmath>

#include "geometry/CqdDisto1Camera.h"
#include "geometry/CqdRotation.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kFar = 100000.0;

CqdDisto1Camera FirstFrameCamera(CqdCamera& camera) {
    CqdDisto1Camera model;
    camera.GetDisto1Camera(model, -1);
    return model;
}

// atan2 except that y = 0 with x < 0 gives −π.
CqdVect2<double> LonLat(const CqdVect3<double>& d) {
    double lon = std::atan(d.y / d.x);
    if (d.x < 0) lon += d.y > 0 ? kPi : -kPi;
    return {lon, std::atan(d.z / std::sqrt(d.x * d.x + d.y * d.y))};
}

// True when p lies on an edge of the quadrilateral (up to rounding). An outline edge
// that runs along a quadrilateral edge crosses no edge inside its span, so its ends
// are kept only through this test: two shots with the same outline overlap wholly.
bool OnOutline(const CqdVect2<double>& p, const CqdVect2<double> (&quad)[4]) {
    for (int i = 0; i < 4; ++i) {
        const CqdVect2<double> e = quad[(i + 1) % 4].Subtract(quad[i]);
        const CqdVect2<double> r = p.Subtract(quad[i]);
        const double length2 = e.x * e.x + e.y * e.y;
        const double cross = e.x * r.y - e.y * r.x;
        const double along = e.x * r.x + e.y * r.y;
        if (std::fabs(cross) <= 1e-12 * length2 && along >= 0 && along <= length2) return true;
    }
    return false;
}

}  // namespace

CqdMatrix33 CameraPairHomographyFirstFrame(CqdCamera& first, CqdCamera& second) {
    return CameraPairHomography(FirstFrameCamera(first), FirstFrameCamera(second));
}

bool ShotOverlapArea(CqdCamera& cameraA, const CqdVect2<double>& sizeA, CqdCamera& cameraB,
                     const CqdVect2<double>& sizeB, bool testOnly, double& area) {
    const CqdDisto1Camera a = FirstFrameCamera(cameraA), b = FirstFrameCamera(cameraB);
    const CqdVect3<double> ca = CameraPixelToWorldRay(a, sizeA.Scaled(0.5));
    const CqdVect3<double> cb = CameraPixelToWorldRay(b, sizeB.Scaled(0.5));
    // A frame in which a's centre looks along +x and b's centre lies in the x-z plane
    // below it, so that longitudes of both shots stay away from the ±π seam.
    const CqdMatrix33 q = RotationFromFrames({1, 0, 0}, {0, 0, -1}, ca, cb);

    auto outline = [&q](const CqdDisto1Camera& camera, const CqdVect2<double>& size, CqdVect2<double>(&corners)[4],
                        CqdVect2<double>& centre) {
        const CqdVect2<double> pixels[4] = {{0, 0}, {size.x, 0}, {size.x, size.y}, {0, size.y}};
        for (int k = 0; k < 4; ++k) corners[k] = LonLat(q.MultiplyVector(CameraPixelToWorldRay(camera, pixels[k])));
        centre = LonLat(q.MultiplyVector(CameraPixelToWorldRay(camera, size.Scaled(0.5))));
        UnwrapLongitudes(centre, corners, 4);
    };
    CqdVect2<double> quadA[4], quadB[4], centreA, centreB;
    outline(a, sizeA, quadA, centreA);
    outline(b, sizeB, quadB, centreB);
    if (std::fabs(centreB.x - centreA.x) > kPi) {
        const double shift = centreB.x > centreA.x ? -kTwoPi : kTwoPi;
        for (CqdVect2<double>& c : quadB) c.x += shift;
    }

    std::vector<CqdVect2<double>> clipped;
    const int n = ClipPolygonByQuad(quadA, quadB, 4, clipped);
    if (testOnly) return n > 2;

    // Back into shot a's image plane, where the area is measured in square pixels.
    const CqdMatrix33 qInverse = q.Inverse();
    const CqdMatrix33 rotationA = cameraA.GetFirstRotation();
    const double focalA = cameraA.GetFirstFocal();
    for (CqdVect2<double>& p : clipped) {
        const CqdVect3<double> v = rotationA.MultiplyVector(qInverse.MultiplyVector(DirectionFromLonLat(p.x, p.y)));
        p = {focalA * v.x / v.z, focalA * v.y / v.z};
    }
    area = PolygonArea(clipped.data(), n);
    return area > 0;
}

bool HomographyRectOverlap(double width, double height, double x0, double y0, double x1, double y1,
                           const CqdMatrix33& m, bool testOnly, double& area) {
    area = 0.0;
    const CqdVect2<double> corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    CqdVect3<double> v[4];
    for (int k = 0; k < 4; ++k) v[k] = m.MultiplyVector({corners[k].x, corners[k].y, 1.0});

    // Corners in front are kept; an edge crossing the horizon (w changes sign) adds the
    // point where it does, which lies at infinity.
    std::vector<CqdVect2<double>> polygon;
    for (int k = 0; k < 4; ++k) {
        const CqdVect3<double>& a = v[k];
        const CqdVect3<double>& b = v[(k + 1) % 4];
        if (a.z >= 0) polygon.push_back(ProjectHomogeneousPoint(a));
        if (a.z * b.z < 0) {
            const double t = a.z / (a.z - b.z);
            polygon.push_back(ProjectHomogeneousPoint({(1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y, 0.0}));
        }
    }
    const int n = static_cast<int>(polygon.size());
    if (testOnly || n < 2) return n > 1;
    area = ClippedPolygonArea(width, height, polygon.data(), n);
    return area > 0;
}

double ClippedPolygonArea(double width, double height, const CqdVect2<double>* polygon, int count) {
    if (polygon == nullptr || count < 1) return 0.0;
    std::vector<CqdVect2<double>> points;
    points.reserve(3 * static_cast<std::size_t>(count) + 1);
    for (int k = 0; k < count; ++k) {
        const CqdVect2<double>& p = polygon[k];
        const CqdVect2<double> d = polygon[(k + 1) % count].Subtract(p);
        double tIn = 0.0, tOut = 1.0;
        // A zero component gives an infinite or undefined crossing, which fails every
        // comparison below.
        const double e1 = -p.x / d.x;
        if (0 < e1 && e1 < 1) (d.x < 0 ? tOut : tIn) = e1;
        const double e2 = (width - p.x) / d.x;
        if (tIn < e2 && e2 < tOut) (d.x > 0 ? tOut : tIn) = e2;
        const double e3 = -p.y / d.y;
        if (tIn < e3 && e3 < tOut) (d.y < 0 ? tOut : tIn) = e3;
        const double e4 = (height - p.y) / d.y;
        if (tIn < e4 && e4 < tOut) (d.y > 0 ? tOut : tIn) = e4;
        if (tIn < tOut) {
            for (double t : {tIn, tOut}) {
                const CqdVect2<double> q = p.Add(d.Scaled(t));
                points.push_back({std::clamp(q.x, 0.0, width), std::clamp(q.y, 0.0, height)});
            }
        }
    }
    return PolygonArea(points.data(), static_cast<int>(points.size()));
}

int ClipPolygonByQuad(const CqdVect2<double> (&corners)[4], const CqdVect2<double>* polygon, int count,
                      std::vector<CqdVect2<double>>& out) {
    out.clear();
    if (polygon == nullptr || count < 1) return 0;
    // The entry and exit tests below hold for a quadrilateral of negative signed area;
    // one listed the other way round is walked backwards.
    double twiceSigned = 0.0;
    for (int k = 0; k < 4; ++k)
        twiceSigned += corners[k].x * corners[(k + 1) % 4].y - corners[(k + 1) % 4].x * corners[k].y;
    CqdVect2<double> quad[4] = {corners[0], corners[1], corners[2], corners[3]};
    if (twiceSigned > 0) std::swap(quad[1], quad[3]);
    for (int k = 0; k < count; ++k) {
        const CqdVect2<double>& s = polygon[k];
        const CqdVect2<double> d = polygon[(k + 1) % count].Subtract(s);
        double tIn = 0.0, tOut = 1.0;
        int entry = -1, exit = -1;
        double along[4];
        for (int i = 0; i < 4; ++i) {
            const CqdVect2<double>& c = quad[i];
            const CqdVect2<double> e = quad[(i + 1) % 4].Subtract(c);
            const double den = d.y * e.x - d.x * e.y;
            double t = 10.0;
            along[i] = 10.0;
            if (den != 0.0) {
                along[i] = ((c.y - s.y) * d.x - (c.x - s.x) * d.y) / den;
                t = ((c.y - s.y) * e.x - (c.x - s.x) * e.y) / den;
            }
            if (tIn < t && t < tOut) {
                if (den > 0) {
                    tOut = t;
                    exit = i;
                } else {
                    tIn = t;
                    entry = i;
                }
            }
        }
        if (!(tIn < tOut)) continue;
        // A crossing beyond the end of a quadrilateral edge is replaced by that edge's
        // corner; a segment end without a crossing counts only when inside.
        auto append = [&](double t, int edge) {
            CqdVect2<double> p = s.Add(d.Scaled(t));
            if (edge >= 0) {
                if (along[edge] < 0)
                    p = quad[edge];
                else if (along[edge] > 1)
                    p = quad[(edge + 1) % 4];
                out.push_back(p);
            } else if (PointInPolygon(p, quad, 4) || OnOutline(p, quad)) {
                out.push_back(p);
            }
        };
        append(tIn, entry);
        append(tOut, exit);
    }
    return static_cast<int>(out.size());
}

double PolygonArea(const CqdVect2<double>* polygon, int count) {
    if (polygon == nullptr || count < 1) return 0.0;
    double sum = 0.0;
    for (int k = 0; k < count; ++k)
        sum += polygon[k].x * (polygon[(k + 1) % count].y - polygon[(k + count - 1) % count].y);
    return std::fabs(sum) / 2.0;
}

bool PointInPolygon(const CqdVect2<double>& point, const CqdVect2<double>* polygon, int count) {
    bool inside = false;
    if (polygon == nullptr || count < 1) return inside;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const CqdVect2<double>& pi = polygon[i];
        const CqdVect2<double>& pj = polygon[j];
        if (((pi.y <= point.y && point.y < pj.y) || (pj.y <= point.y && point.y < pi.y)) &&
            point.x < pi.x + (point.y - pi.y) * (pj.x - pi.x) / (pj.y - pi.y))
            inside = !inside;
    }
    return inside;
}

CqdVect2<double> ProjectHomogeneousPoint(const CqdVect3<double>& p) {
    if (p.z != 0.0) return {(p.x + 0.5) / std::fabs(p.z), (p.y + 0.5) / std::fabs(p.z)};
    return {p.x > 0 ? kFar : -kFar, p.y > 0 ? kFar : -kFar};
}

bool ApplyHomographyToPixel(const CqdMatrix33& m, const CqdVect2<double>& p, CqdVect2<double>& out) {
    const CqdVect3<double> v = m.MultiplyVector({p.x, p.y, 1.0});
    const double w = v.z == 0.0 ? 1000.0 : v.z;
    out = {(v.x + 0.5) / std::fabs(w), (v.y + 0.5) / std::fabs(w)};
    return w > 0;
}

void UnwrapLongitudes(const CqdVect2<double>& reference, CqdVect2<double>* pairs, int count) {
    for (int k = 0; k < count; ++k) {
        if (std::fabs(pairs[k].x - reference.x) > kPi) pairs[k].x += pairs[k].x > reference.x ? -kTwoPi : kTwoPi;
    }
}

bool FourPointHomography(const CqdVect2<double> (&from)[4], const CqdVect2<double> (&to)[4], CqdMatrix33& h,
                         double tolerance) {
    // o(p, i, j, k): twice the signed area of the triangle of points i, j, k.
    auto o = [](const CqdVect2<double>(&p)[4], int i, int j, int k) {
        return (p[j].x - p[i].x) * (p[k].y - p[i].y) - (p[k].x - p[i].x) * (p[j].y - p[i].y);
    };
    const double o123 = o(from, 0, 1, 2);
    const double d1 = o123 * o(from, 1, 2, 3), d2 = o123 * o(from, 0, 2, 3), d3 = o123 * o(from, 0, 1, 3);
    if (std::fabs(d1) < tolerance || std::fabs(d2) < tolerance || std::fabs(d3) < tolerance) return false;

    // Each quadruple is the image of the projective basis e1, e2, e3, (1, 1, 1) under
    // [λ1·p1, λ2·p2, λ3·p3] with p4 = Σ λk·pk; H is the second basis map after the
    // inverse of the first.
    auto basis = [](const CqdVect2<double>(&p)[4]) {
        const CqdMatrix33 m(p[0].x, p[1].x, p[2].x, p[0].y, p[1].y, p[2].y, 1, 1, 1);
        const CqdVect3<double> l = m.Inverse().MultiplyVector({p[3].x, p[3].y, 1.0});
        return CqdMatrix33(l.x * p[0].x, l.y * p[1].x, l.z * p[2].x, l.x * p[0].y, l.y * p[1].y, l.z * p[2].y, l.x, l.y,
                           l.z);
    };
    const CqdMatrix33 map = Matrix33Multiply(basis(to), basis(from).Inverse());
    const double d4 = map(2, 2);
    // The normaliser vanishes exactly when no multiple of the map has h22 = 1, and with it
    // when the images are collinear.
    if (!(std::fabs(d4 * o(to, 0, 1, 2) / o123) >= tolerance)) return false;
    CqdMatrix33 scaled;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) scaled(i, j) = map(i, j) / d4;
    h = scaled;
    return true;
}
