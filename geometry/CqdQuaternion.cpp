/*
 * Does the arithmetic of rotations held as quaternions and converts them to and from matrices,
 * axis and angle, and rotation vectors. ToAxisAngle is the common way out: ToRotationVector scales
 * its axis, and Power scales its angle and rebuilds through FromAxisAngle. A quaternion and its
 * negative stand for the same rotation, so a round trip may return the other sign.
 */
#include "geometry/CqdQuaternion.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

double CqdQuaternion::Norm() const { return std::sqrt(x * x + y * y + z * z + w * w); }

CqdQuaternion& CqdQuaternion::operator+=(const CqdQuaternion& p) {
    x += p.x;
    y += p.y;
    z += p.z;
    w += p.w;
    return *this;
}

CqdQuaternion& CqdQuaternion::operator*=(double s) {
    x *= s;
    y *= s;
    z *= s;
    w *= s;
    return *this;
}

CqdQuaternion CqdQuaternion::Multiply(const CqdQuaternion& p) const {
    // Vector part wq·vp + wp·vq + vq × vp, scalar part wq·wp − vq·vp.
    return {w * p.x + p.w * x + (y * p.z - z * p.y), w * p.y + p.w * y + (z * p.x - x * p.z),
            w * p.z + p.w * z + (x * p.y - y * p.x), w * p.w - (x * p.x + y * p.y + z * p.z)};
}

// Yields a rotation for unit length only. With z = w = √½ the element (0, 1) is -2zw = -1 and (1,
// 0) is 1, the quarter turn taking X to Y.
CqdMatrix33 CqdQuaternion::ToMatrix() const {
    return {1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * z * w,     2 * x * z + 2 * y * w,
            2 * x * y + 2 * z * w,     1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * x * w,
            2 * x * z - 2 * y * w,     2 * y * z + 2 * x * w,     1 - 2 * x * x - 2 * y * y};
}

// Shepperd's method: take the square root of the largest of the four diagonal
// combinations, so that the divisor is never small.
CqdQuaternion CqdQuaternion::FromMatrix(const CqdMatrix33& m) {
    const double trace = m(0, 0) + m(1, 1) + m(2, 2);
    // For a rotation the trace is 4w² - 1, so r is 2|w| and a positive trace means |w| > ½. The
    // differences such as m(2, 1) - m(1, 2) equal 4xw, which s turns into x.
    if (trace > 0) {
        const double r = std::sqrt(trace + 1.0);
        const double s = 0.5 / r;
        return {(m(2, 1) - m(1, 2)) * s, (m(0, 2) - m(2, 0)) * s, (m(1, 0) - m(0, 1)) * s, r / 2};
    }
    int i = m(1, 1) > m(0, 0) ? 1 : 0;
    if (m(2, 2) > m(i, i)) i = 2;
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    // Here r is twice the size of component i. The half turn diag(1, -1, -1) has trace -1, picks i
    // = 0, gets r = 2 and answers (1, 0, 0, 0).
    const double r = std::sqrt(m(i, i) - m(j, j) - m(k, k) + 1.0);
    const double s = 0.5 / r;
    switch (i) {
        case 0:
            return {r / 2, (m(1, 0) + m(0, 1)) * s, (m(2, 0) + m(0, 2)) * s, (m(2, 1) - m(1, 2)) * s};
        case 1:
            return {(m(1, 0) + m(0, 1)) * s, r / 2, (m(2, 1) + m(1, 2)) * s, (m(0, 2) - m(2, 0)) * s};
        default:
            return {(m(2, 0) + m(0, 2)) * s, (m(2, 1) + m(1, 2)) * s, r / 2, (m(1, 0) - m(0, 1)) * s};
    }
}

CqdQuaternion CqdQuaternion::FromAxisAngle(const CqdVect3<double>& axis, double angle) {
    const double s = std::sin(angle / 2) / axis.Norm();
    return {s * axis.x, s * axis.y, s * axis.z, std::cos(angle / 2)};
}

CqdQuaternion CqdQuaternion::FromRotationVector(const CqdVect3<double>& v) {
    const double theta = v.Norm();
    // At length zero the factor meets a null vector, so 1.0 merely avoids 0/0 and the result is
    // the identity.
    const double s = theta == 0.0 ? 1.0 : std::sin(theta / 2) / theta;
    return {s * v.x, s * v.y, s * v.z, std::cos(theta / 2)};
}

void CqdQuaternion::ToAxisAngle(CqdVect3<double>& axis, double& angle) const {
    CqdQuaternion q = *this;
    // Negating keeps the rotation and brings the half angle to at most 90°: 240° about Z, with w =
    // -0.5, becomes 120° about -Z.
    if (q.w < 0) q *= -1.0;
    const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    // For a unit quaternion w below 0.7 means n above 0.71, so the division needs no test for
    // zero.
    if (q.w < 0.7) {
        axis = CqdVect3<double>(q.x, q.y, q.z).Divide(n);
        angle = 2 * std::acos(q.w);
    } else if (n != 0.0) {
        // Near the identity the arc sine of the vector part is far more accurate than
        // the arc cosine of w.
        axis = CqdVect3<double>(q.x, q.y, q.z).Divide(n);
        angle = 2 * std::asin(n);
    } else {
        axis = {1, 0, 0};
        angle = 0.0;
    }
}

CqdVect3<double> CqdQuaternion::ToRotationVector() const {
    CqdVect3<double> axis;
    double angle = 0.0;
    ToAxisAngle(axis, angle);
    return axis.Scale(angle);
}

// Follows the shorter way round, since ToAxisAngle answers at most π. For the identity its axis
// (1, 0, 0) gives FromAxisAngle a length it can divide by.
CqdQuaternion CqdQuaternion::Power(double t) const {
    CqdVect3<double> axis;
    double angle = 0.0;
    ToAxisAngle(axis, angle);
    return FromAxisAngle(axis, angle * t);
}

CqdQuaternion CqdQuaternion::RotationBetween(const CqdVect3<double>& u, const CqdVect3<double>& w) {
    const CqdQuaternion identity = Identity();
    const double m = u.Norm() * w.Norm();
    if (m <= 1e-10) return identity;
    // Rounding can push the quotient just past 1, where acos would answer NaN.
    const double c = std::clamp(u.Dot(w) / m, -1.0, 1.0);
    CqdVect3<double> axis = u.Cross(w);
    const double t = axis.Dot(axis);
    if (t <= 1e-10) return identity;
    const double theta = std::acos(c);
    const double h = std::sin(theta / 2);
    CqdQuaternion q(h * axis.x, h * axis.y, h * axis.z, std::cos(theta / 2));
    // The cross product is as long as |u||w|·sin θ, which must be divided out: u = (2, 0, 0) and w
    // = (0, 1, 0) give t = 4 and r = 0.5.
    if (std::fabs(t - 1.0) > 1e-10) {
        const double r = 1.0 / std::sqrt(t);
        q.x *= r;
        q.y *= r;
        q.z *= r;
    }
    return q;
}

// The number of digits follows the stream's precision, six significant ones by default.
void CqdQuaternion::Write(std::ostream& out) const { out << x << ' ' << y << ' ' << z << ' ' << w; }

void CqdQuaternion::Read(std::istream& in) { in >> x >> y >> z >> w; }
