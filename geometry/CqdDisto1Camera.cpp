/*
 * Maps pixels to viewing directions and back for a pinhole camera with one radial distortion term,
 * and recovers cameras or rotations from matrices and pixel pairs. A pixel is normalised by the
 * inverse intrinsics, undistorted by a polynomial and turned into world space by the
 * camera-to-world rotation. The way back reverses these steps and must solve a cubic. The camera
 * stores its pose beside the inverse of the pose's rotation, so the two have to change together.
 */
#include "geometry/CqdDisto1Camera.h"

#include <cmath>
#include <limits>

#include "geometry/CqdRotation.h"

namespace {

// Marks a point the lens cannot image. PixelOfNormalised mixes both inputs into both outputs, so
// neither pixel coordinate comes out finite.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

CqdVect3<double> LinearBackProject(const CqdMatrix23& k, const CqdVect2<double>& p) {
    // K3⁻¹·(px, py, 1) for K3 = (k00, k01, k02 / k10, k11, k12 / 0, 0, 1).
    const CqdMatrix33 k3(k.m[0][0], k.m[0][1], k.m[0][2], k.m[1][0], k.m[1][1], k.m[1][2], 0, 0, 1);
    return k3.Inverse().MultiplyVector({p.x, p.y, 1.0});
}

// (u, v) = K2⁻¹·(p − principal point), K2 the left 2x2 block.
CqdVect2<double> NormalisedOfPixel(const CqdMatrix23& k, const CqdVect2<double>& p) {
    const double dx = p.x - k.m[0][2], dy = p.y - k.m[1][2];
    const double r = 1.0 / (k.m[0][0] * k.m[1][1] - k.m[0][1] * k.m[1][0]);
    return {(k.m[1][1] * dx - k.m[0][1] * dy) * r, (k.m[0][0] * dy - k.m[1][0] * dx) * r};
}

CqdVect2<double> PixelOfNormalised(const CqdMatrix23& k, const CqdVect2<double>& uv) {
    return {k.m[0][0] * uv.x + k.m[0][1] * uv.y + k.m[0][2], k.m[1][0] * uv.x + k.m[1][1] * uv.y + k.m[1][2]};
}

CqdVect2<double> UndistortAbout(const CqdVect2<double>& c, double k, const CqdVect2<double>& p) {
    return c.Add(UndistortOffset(k, p.Subtract(c)));
}

CqdVect2<double> DistortAbout(const CqdVect2<double>& c, double k, const CqdVect2<double>& p) {
    CqdVect2<double> q;
    if (!DistortOffset(k, p.Subtract(c), q)) return {kNaN, kNaN};
    return c.Add(q);
}

// Real cube root with the sign restored.
double SignedCubeRoot(double x) {
    // std::pow gives NaN for a negative base with a fractional exponent. DistortOffset needs that
    // case: for k > 0, beta - sd is negative.
    const double r = std::pow(std::fabs(x), 0.3333333333333333);
    return x < 0 ? -r : r;
}

CqdMatrix33 K3Of(const CqdMatrix23& k) {
    return {k.m[0][0], k.m[0][1], k.m[0][2], k.m[1][0], k.m[1][1], k.m[1][2], 0, 0, 1};
}

}  // namespace

CqdVect2<double> UndistortOffset(double k, const CqdVect2<double>& q) {
    if ((q.x == 0.0 && q.y == 0.0) || k == 0.0) return q;
    return q.Scaled(1.0 + k * (q.x * q.x + q.y * q.y));
}

bool DistortOffset(double k, const CqdVect2<double>& q, CqdVect2<double>& out) {
    // Both cases map a point to itself, and both would divide by zero below: k in alpha, r in the
    // final scale.
    if ((q.x == 0.0 && q.y == 0.0) || k == 0.0) {
        out = q;
        return true;
    }
    const double r = std::hypot(q.x, q.y);
    const double alpha = (1.0 / k) * 0.3333333333333333;
    const double beta = (1.0 / k) * r * 0.5;
    const double d = alpha * alpha * alpha + beta * beta;
    double s;
    // A positive k always lands here. For k = −1/3, alpha is −1 and beta is −1.5·r, so ideal radii
    // from about 2/3 upward are refused.
    if (d >= 0) {
        // With k < 0 this is the ideal radius beyond the lens's largest one: the single
        // real root is negative and would put the point on the far side of the centre.
        if (k < 0) return false;
        const double sd = std::sqrt(d);
        s = SignedCubeRoot(beta + sd) + SignedCubeRoot(beta - sd);
    } else {
        // Three real roots, with k < 0. beta is negative, so phi lies between π/6 and π/3 and the
        // bracket, equal to 2·sin(phi − π/6), runs from 0 to 1. That selects the root growing from
        // 0 with r up to 1/√(−3k), not the larger one past the fold.
        const double w = std::sqrt(-d);
        const double m = std::hypot(beta, w);
        const double phi = std::atan2(w, beta) / 3.0;
        s = SignedCubeRoot(m) * (1.7320508075688772 * std::sin(phi) - std::cos(phi));
    }
    out = q.Scaled(s / r);
    return true;
}

CqdVect3<double> CqdLinearCameraInterface::GetCenter() const { return GetCameraToWorld().GetColumn(3); }

CqdVect3<double> CqdLinearCameraInterface::PixelToRay(const CqdVect2<double>& pixel) const {
    return CqdMatrix33::FromPose(GetCameraToWorld()).MultiplyVector(BackProject(pixel));
}

// The transpose stands in for the inverse of the camera-to-world matrix, which holds only while
// the pose's 3x3 block is orthonormal.
CqdVect2<double> CqdLinearCameraInterface::RayToPixel(const CqdVect3<double>& direction) const {
    return Project(CqdMatrix33::FromPose(GetCameraToWorld()).TransposeMultiplyVector(direction));
}

CqdVect3<double> CqdLinearCameraInterface::BackProject(const CqdVect2<double>& pixel) const {
    return LinearBackProject(GetIntrinsics(), pixel);
}

CqdVect2<double> CqdLinearCameraInterface::Project(const CqdVect3<double>& d) const {
    return PixelOfNormalised(GetIntrinsics(), {d.x / d.z, d.y / d.z});
}

CqdVect3<double> CqdDisto1CameraInterface::BackProject(const CqdVect2<double>& pixel) const {
    const CqdVect2<double> u = Undistort(NormalisedOfPixel(GetIntrinsics(), pixel));
    return {u.x, u.y, 1.0};
}

CqdVect2<double> CqdDisto1CameraInterface::Project(const CqdVect3<double>& d) const {
    return PixelOfNormalised(GetIntrinsics(), Distort({d.x / d.z, d.y / d.z}));
}

// m_pose is declared before m_cameraToWorld, so it already holds [I | 0] when the inverse is
// taken; the member order must stay.
CqdDisto1Camera::CqdDisto1Camera()
    : m_cameraToWorld(CqdMatrix33::FromPose(m_pose).Inverse()),
      m_intrinsics{{{1, 0, 0}, {0, 1, 0}}},
      m_distortion(0.0) {}

CqdDisto1Camera::CqdDisto1Camera(const CqdMatrix34& pose, const CqdVect2<double>& principalPoint, double focal,
                                 double aspect, double distortion)
    : m_pose(pose),
      m_cameraToWorld(CqdMatrix33::FromPose(pose).Inverse()),
      m_intrinsics{{{focal, 0, principalPoint.x}, {0, focal * aspect, principalPoint.y}}},
      m_distortion(distortion) {}

void CqdDisto1Camera::SetParameters(std::optional<CqdVect3<double>> centre, std::optional<CqdMatrix33> rotation,
                                    std::optional<double> focal, std::optional<double> aspect,
                                    std::optional<CqdVect2<double>> principalPoint, std::optional<double> distortion) {
    // Rotation and centre are read before m_pose is overwritten, because the getters derive both
    // from it.
    const CqdMatrix33 r = rotation ? *rotation : CqdMatrix33::FromPose(GetCameraToWorld()).Transpose();
    const CqdVect3<double> c = centre ? *centre : GetCenter();
    m_pose = CqdMatrix34(r, r.MultiplyVector(c).Scale(-1.0));
    m_cameraToWorld = CqdMatrix33::FromPose(m_pose).Inverse();
    // A new focal length scales both axes: old values 1000 and 1100 keep the aspect 1.1, so a
    // focal of 2000 gives 2200 vertically.
    const double f = focal ? *focal : m_intrinsics.m[0][0];
    const double a = aspect ? *aspect : m_intrinsics.m[1][1] / m_intrinsics.m[0][0];
    const CqdVect2<double> pp =
        principalPoint ? *principalPoint : CqdVect2<double>(m_intrinsics.m[0][2], m_intrinsics.m[1][2]);
    m_intrinsics = {{{f, 0, pp.x}, {0, f * a, pp.y}}};
    if (distortion) m_distortion = *distortion;
}

// Inverts the whole pose on every call, and so does GetCenter; only the rotation part is cached.
CqdMatrix34 CqdDisto1Camera::GetCameraToWorld() const { return PoseInverse(m_pose); }

CqdVect2<double> CqdDisto1Camera::Undistort(const CqdVect2<double>& point) const {
    return UndistortAbout(GetDistortionCenter(), m_distortion, point);
}

CqdVect2<double> CqdDisto1Camera::Distort(const CqdVect2<double>& point) const {
    return DistortAbout(GetDistortionCenter(), m_distortion, point);
}

CqdVect3<double> CqdDisto1Camera::GetCenter() const { return GetCameraToWorld().GetColumn(3); }

// The literal zero centre must match GetDistortionCenter, which Undistort and Distort still ask,
// or the two paths would disagree.
CqdVect3<double> CqdDisto1Camera::BackProject(const CqdVect2<double>& pixel) const {
    const CqdVect2<double> u = UndistortAbout({0.0, 0.0}, m_distortion, NormalisedOfPixel(m_intrinsics, pixel));
    return {u.x, u.y, 1.0};
}

CqdVect2<double> CqdDisto1Camera::Project(const CqdVect3<double>& d) const {
    return PixelOfNormalised(m_intrinsics, DistortAbout({0.0, 0.0}, m_distortion, {d.x / d.z, d.y / d.z}));
}

CqdVect3<double> CqdDisto1Camera::PixelToRay(const CqdVect2<double>& pixel) const {
    return m_cameraToWorld.MultiplyVector(BackProject(pixel));
}

CqdVect2<double> CqdDisto1Camera::RayToPixel(const CqdVect3<double>& direction) const {
    return Project(m_cameraToWorld.TransposeMultiplyVector(direction));
}

// Same mapping as BackProject without skew, then normalised. With pp = (500, 400), a = 1, f = 1000
// and k = 0.1, the pixel (1500, 400) gives s = 1.1 and u = 1.1, hence about (0.740, 0, 0.673).
CqdVect3<double> PixelToUnitRay(const CqdVect2<double>& pp, double a, double f, double k, const CqdVect2<double>& p) {
    const double dx = p.x - pp.x, dy = p.y - pp.y;
    const double s = k * (dy * dy / (f * f * a * a) + dx * dx / (f * f)) + 1.0;
    const double u = (dx / f) * s, v = (dy / (f * a)) * s;
    const double g = 1.0 / std::sqrt(u * u + v * v + 1.0);
    return {u * g, v * g, g};
}

CqdVect3<double> PixelToRotatedUnitRay(const CqdMatrix33& m, const CqdVect2<double>& pp, double a, double f, double k,
                                       const CqdVect2<double>& p) {
    return m.MultiplyVector(PixelToUnitRay(pp, a, f, k, p));
}

namespace {

struct Intrinsic {
    double f, a;
    CqdVect2<double> pp;
};

// Drops the skew k01, and needs a nonzero focal length because the aspect is a quotient by it.
Intrinsic IntrinsicOf(const CqdDisto1Camera& camera) {
    const CqdMatrix23 k = camera.GetIntrinsics();
    return {k.m[0][0], k.m[1][1] / k.m[0][0], {k.m[0][2], k.m[1][2]}};
}

}  // namespace

CqdVect3<double> CameraPixelToCameraRay(const CqdDisto1Camera& camera, const CqdVect2<double>& pixel) {
    const Intrinsic in = IntrinsicOf(camera);
    return PixelToUnitRay(in.pp, in.a, in.f, camera.GetDistortionCoefficient(), pixel);
}

CqdVect3<double> CameraPixelToWorldRay(const CqdDisto1Camera& camera, const CqdVect2<double>& pixel) {
    const Intrinsic in = IntrinsicOf(camera);
    return PixelToRotatedUnitRay(CameraToWorldRotation(camera), in.pp, in.a, in.f, camera.GetDistortionCoefficient(),
                                 pixel);
}

CqdMatrix33 CameraToWorldRotation(const CqdDisto1Camera& camera) { return camera.GetCameraToWorldRotation(); }

// Uses the camera's intrinsics and distortion but not its pose, so the current rotation has no
// influence on the result.
CqdMatrix33 CameraRotationFromPixelPairs(const CqdDisto1Camera& camera, const CqdVect2<double>& p1,
                                         const CqdVect2<double>& p2, const CqdVect3<double>& d1,
                                         const CqdVect3<double>& d2) {
    return RotationFromFrames(CameraPixelToCameraRay(camera, p1), CameraPixelToCameraRay(camera, p2), d1, d2);
}

// Read from the right: pixel of a to camera ray, to world, into camera b, to pixel of b. The
// result is homogeneous, so a mapped pixel must be divided by its third component.
CqdMatrix33 CameraPairHomography(const CqdDisto1Camera& a, const CqdDisto1Camera& b) {
    const CqdMatrix33 rb = CameraToWorldRotation(b).Transpose();
    return Matrix33Multiply(Matrix33Multiply(Matrix33Multiply(K3Of(b.GetIntrinsics()), rb), CameraToWorldRotation(a)),
                            K3Of(a.GetIntrinsics()).Inverse());
}

// Compares in undistorted space, so the polynomial suffices and no cubic is solved; a direction
// beyond the lens limit still gives a number instead of NaN. e is k times the squared normalised
// radius. Dividing dy by the aspect brings it to the horizontal unit: with a = 2 and k = 0, dy =
// 200 counts as 100.
CqdVect2<double> ReprojectionResidual(const CqdMatrix33& m, double f, double a, double k, const CqdVect2<double>& pp,
                                      const CqdVect2<double>& observed, const CqdVect3<double>& direction) {
    const double dx = observed.x - pp.x, dy = observed.y - pp.y;
    const double e = k * (dy * dy / (a * a) + dx * dx) / (f * f);
    const CqdVect3<double> c = m.MultiplyVector(direction);
    return {dx + e * dx - f * c.x / c.z, dy / a + e * dy / a - f * c.y / c.z};
}

// The difference need not be normalised, since the residual depends only on ratios to c.z.
CqdVect2<double> ReprojectionResidualOfPoint(const CqdMatrix33& m, const CqdVect3<double>& centre, double f, double a,
                                             double k, const CqdVect2<double>& pp, const CqdVect2<double>& observed,
                                             const CqdVect3<double>& point) {
    return ReprojectionResidual(m, f, a, k, pp, observed, point.Subtract(centre));
}

CqdVect2<double> CameraResidualOfDirection(const CqdDisto1Camera& camera, const CqdVect2<double>& observed,
                                           const CqdVect3<double>& direction) {
    const Intrinsic in = IntrinsicOf(camera);
    return ReprojectionResidual(CqdMatrix33::FromPose(camera.GetPose()), in.f, in.a, camera.GetDistortionCoefficient(),
                                in.pp, observed, direction);
}

CqdVect2<double> CameraResidualOfPoint(const CqdDisto1Camera& camera, const CqdVect2<double>& observed,
                                       const CqdVect3<double>& point) {
    const Intrinsic in = IntrinsicOf(camera);
    const CqdMatrix33 r = CqdMatrix33::FromPose(camera.GetPose());
    const CqdVect3<double> centre = r.TransposeMultiplyVector(camera.GetPose().GetColumn(3)).Scale(-1.0);
    return ReprojectionResidualOfPoint(r, centre, in.f, in.a, camera.GetDistortionCoefficient(), in.pp, observed,
                                       point);
}

// Treats p as a multiple of K·[R | t] and rebuilds the axes from its last two rows. The rotation
// is right-handed by construction, so a mirrored p shows up as a negative f.
CqdDisto1Camera CameraFromProjectionMatrix(const CqdMatrix34& p) {
    const CqdMatrix33 n = CqdMatrix33::FromPose(p);
    const CqdVect3<double> q2(p.m[1][0], p.m[1][1], p.m[1][2]);
    CqdVect3<double> r3(p.m[2][0], p.m[2][1], p.m[2][2]);
    r3 = r3.Divide(r3.Norm());
    // The double cross product keeps the part of q2 perpendicular to r3, which removes the
    // principal point's share.
    CqdVect3<double> r2 = r3.Cross(q2).Cross(r3);
    r2 = r2.Divide(r2.Norm());
    const CqdVect3<double> r1 = r2.Cross(r3);
    const CqdMatrix33 r(r1.x, r1.y, r1.z, r2.x, r2.y, r2.z, r3.x, r3.y, r3.z);
    const CqdVect3<double> centre = PoseInverse(p).GetColumn(3);
    CqdMatrix33 k = Matrix33Multiply(n, r.Transpose());
    // k(2, 2) is the length of p's third row; dividing by it removes the overall scale, so p and
    // 5·p give equal intrinsics.
    const double scale = 1.0 / k(2, 2);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) k(i, j) *= scale;
    const double f = k(0, 0);
    return CqdDisto1Camera(CqdMatrix34(r, r.MultiplyVector(centre).Scale(-1.0)), {k(0, 2), k(1, 2)}, f, k(1, 1) / f,
                           0.0);
}

// Crossing with q3 strips the principal point from q1 and q2. For rows (1000, 0, 500), (0, 1100,
// 400), (0, 0, 1) the products are (0, −1000, 0) and (1100, 0, 0): angle π/2, scale 1000, ratio
// 1.1, principal point (500, 400).
CqdProjectionDecomposition DecomposeProjectionMatrix(const CqdMatrix34& p) {
    const CqdVect3<double> q1(p.m[0][0], p.m[0][1], p.m[0][2]);
    const CqdVect3<double> q2(p.m[1][0], p.m[1][1], p.m[1][2]);
    const CqdVect3<double> q3(p.m[2][0], p.m[2][1], p.m[2][2]);
    const CqdVect3<double> c13 = q1.Cross(q3), c23 = q2.Cross(q3);
    const double n13 = c13.Norm(), n23 = c23.Norm();
    CqdProjectionDecomposition out;
    out.principalPoint = {q1.Dot(q3), q2.Dot(q3)};
    out.axisAngle = std::acos(-c13.Dot(c23) / (n13 * n23));
    const double sinTheta = std::sin(out.axisAngle);
    // n13 is the scale over sin θ, so the sine removes the stretch; in the ratio n23 / n13 it
    // cancels.
    out.horizontalScale = n13 * sinTheta;
    out.scaleRatio = n23 / n13;
    // q2 × q3 runs along the first rotation row and q3 is the third.
    const CqdVect3<double> r1 = c23.Divide(n23);
    const CqdVect3<double> r3 = q3;
    const CqdVect3<double> r2 = r3.Cross(r1);
    const double au = out.horizontalScale, av = out.scaleRatio * au;
    const double cotTheta = std::cos(out.axisAngle) / sinTheta;
    // Translation K⁻¹·p4 for K = (au, −au·cot θ, u0 / 0, av/sin θ, v0 / 0, 0, 1).
    const CqdMatrix33 k(au, -au * cotTheta, out.principalPoint.x, 0, av / sinTheta, out.principalPoint.y, 0, 0, 1);
    const CqdVect3<double> t = k.Inverse().MultiplyVector(p.GetColumn(3));
    out.pose = CqdMatrix34(CqdMatrix33(r1.x, r1.y, r1.z, r2.x, r2.y, r2.z, r3.x, r3.y, r3.z), t);
    return out;
}
