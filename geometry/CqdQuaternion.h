// Quaternions (x, y, z, w), w the scalar part, for rotations that are interpolated,
// composed or refined by the global adjustment. Unit quaternions stand for rotations;
// no operation normalises unless it says so.
#pragma once

#include <iosfwd>

#include "geometry/CqdMatrix33.h"
#include "geometry/CqdVect3.h"

struct CqdQuaternion {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 1.0;

    constexpr CqdQuaternion() = default;
    constexpr CqdQuaternion(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr CqdQuaternion Identity() { return {0, 0, 0, 1}; }

    double Norm() const;
    CqdQuaternion Scaled(double s) const { return {x * s, y * s, z * s, w * s}; }
    CqdQuaternion& operator+=(const CqdQuaternion& p);
    CqdQuaternion& operator*=(double s);
    double Dot(const CqdQuaternion& p) const { return x * p.x + y * p.y + z * p.z + w * p.w; }
    // The Hamilton product this·p: applying the result rotates by p first, then by this.
    CqdQuaternion Multiply(const CqdQuaternion& p) const;

    CqdMatrix33 ToMatrix() const;
    static CqdQuaternion FromMatrix(const CqdMatrix33& m);
    // The axis need not be of unit length.
    static CqdQuaternion FromAxisAngle(const CqdVect3<double>& axis, double angle);
    static CqdQuaternion FromRotationVector(const CqdVect3<double>& v);
    // Angle in [0, π]; a rotation by 0 answers the axis (1, 0, 0).
    void ToAxisAngle(CqdVect3<double>& axis, double& angle) const;
    CqdVect3<double> ToRotationVector() const;
    // The rotation by t times this rotation's angle about the same axis.
    CqdQuaternion Power(double t) const;
    // The rotation turning the direction of u onto that of w; the identity for null,
    // parallel or opposite vectors.
    static CqdQuaternion RotationBetween(const CqdVect3<double>& u, const CqdVect3<double>& w);

    // Text form: x, y, z and w separated by single blanks.
    void Write(std::ostream& out) const;
    void Read(std::istream& in);

    friend bool operator==(const CqdQuaternion&, const CqdQuaternion&) = default;
};
