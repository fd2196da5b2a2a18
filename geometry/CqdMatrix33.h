// Small fixed-size matrices of the geometry code: 3x3 rotations and homographies,
// 3x4 poses [A | t], the 2x3 intrinsic matrix of a camera, and the 2x2 and 4x4
// helpers. All are row-major values acting on column vectors; inverses are closed
// forms that do not test the determinant, so callers keep their matrices invertible.
#pragma once

#include <array>

#include "geometry/CqdVect3.h"

struct CqdMatrix34;

struct CqdMatrix33 {
    double m[3][3];

    // The identity: a new camera or view looks down the world axes.
    constexpr CqdMatrix33() : m{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}} {}
    constexpr CqdMatrix33(double m00, double m01, double m02, double m10, double m11, double m12, double m20,
                          double m21, double m22)
        : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}} {}

    constexpr double operator()(int i, int j) const { return m[i][j]; }
    constexpr double& operator()(int i, int j) { return m[i][j]; }

    CqdVect3<double> MultiplyVector(const CqdVect3<double>& v) const {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
    CqdVect3<double> TransposeMultiplyVector(const CqdVect3<double>& v) const {
        return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z, m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
                m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
    }
    CqdMatrix33 Transpose() const;
    CqdMatrix33 Subtract(const CqdMatrix33& n) const;
    double Determinant() const;
    CqdMatrix33 Inverse() const;
    static CqdMatrix33 FromPose(const CqdMatrix34& pose);

    friend bool operator==(const CqdMatrix33&, const CqdMatrix33&) = default;
};

CqdMatrix33 Matrix33Multiply(const CqdMatrix33& a, const CqdMatrix33& b);

// A pose [A | t]: a world point X has the coordinates A·X + t.
struct CqdMatrix34 {
    double m[3][4];

    constexpr CqdMatrix34() : m{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}} {}
    CqdMatrix34(const CqdMatrix33& a, const CqdVect3<double>& t);

    void SetElements(double m00, double m01, double m02, double m03, double m10, double m11, double m12, double m13,
                     double m20, double m21, double m22, double m23);
    std::array<double, 4> GetRow(int i) const { return {m[i][0], m[i][1], m[i][2], m[i][3]}; }
    CqdVect3<double> GetColumn(int j) const { return {m[0][j], m[1][j], m[2][j]}; }

    friend bool operator==(const CqdMatrix34&, const CqdMatrix34&) = default;
};

// [A⁻¹ | −A⁻¹·t]: the inverse transform of a pose.
CqdMatrix34 PoseInverse(const CqdMatrix34& pose);

// The intrinsic matrix of a camera (f, skew, cx / 0, f·aspect, cy).
struct CqdMatrix23 {
    double m[2][3];
    friend bool operator==(const CqdMatrix23&, const CqdMatrix23&) = default;
};

struct CqdMatrix22 {
    double m[2][2];
    friend bool operator==(const CqdMatrix22&, const CqdMatrix22&) = default;
};

struct CqdMatrix44 {
    double m[4][4];
    friend bool operator==(const CqdMatrix44&, const CqdMatrix44&) = default;
};

CqdMatrix23 Matrix23Copy(const CqdMatrix23& k);
CqdMatrix23 Matrix23Divide(const CqdMatrix23& k, double s);
std::array<double, 2> Matrix23Column(const CqdMatrix23& k, int j);

double Matrix22Determinant(const CqdMatrix22& a);
CqdMatrix22 Matrix22Inverse(const CqdMatrix22& a);
double Matrix44Determinant(const CqdMatrix44& a);
CqdMatrix44 Matrix44Inverse(const CqdMatrix44& a);
