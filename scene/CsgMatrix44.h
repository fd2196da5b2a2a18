// The scene library's 4x4 matrix of doubles and its homogeneous 4-vector. Row-vector
// convention: a point (x, y, z, 1) is multiplied from the left, element [i][j] is stored at
// 4i + j and the translation sits in elements 12 to 14, so the array goes to OpenGL's matrix
// calls unchanged, and a product A times B applies A first.
#pragma once

#include "geometry/CqdMatrix33.h"
#include "geometry/CqdVect3.h"

struct CsgVect4 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;

    friend bool operator==(const CsgVect4&, const CsgVect4&) = default;
};

class CsgMatrix44 {
public:
    // The identity.
    constexpr CsgMatrix44() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
    static constexpr CsgMatrix44 Identity() { return {}; }
    static CsgMatrix44 Translation(const CqdVect3<double>& t);
    // A 3x3 matrix in the upper left, with the given translation row.
    static CsgMatrix44 FromMatrix33(const CqdMatrix33& a, const CqdVect3<double>& translation = {});

    double operator()(int i, int j) const { return m[4 * i + j]; }
    double& operator()(int i, int j) { return m[4 * i + j]; }
    const double* Data() const { return m; }

    // out = a times b; out may be a or b.
    static void Multiply(CsgMatrix44& out, const CsgMatrix44& a, const CsgMatrix44& b);
    CsgMatrix44 operator*(const CsgMatrix44& b) const;
    // Gauss-Jordan with partial pivoting. A singular matrix gives a partial result (pivots of
    // magnitude up to 1e-15 are skipped) and no failure.
    static CsgMatrix44 Inverse(const CsgMatrix44& a);
    // All sixteen elements exactly equal.
    static bool Equals(const CsgMatrix44& a, const CsgMatrix44& b);
    void CopyFrom(const CsgMatrix44& other) { *this = other; }

    // v times the matrix.
    CsgVect4 Transform(const CsgVect4& v) const;
    // (p, 1) times the matrix; x, y, z without division by w.
    CqdVect3<double> TransformPoint(const CqdVect3<double>& p) const;
    // The upper-left 3x3 only: no translation.
    CqdVect3<double> TransformDirection(const CqdVect3<double>& d) const;
    CqdVect3<double> GetTranslation() const { return {m[12], m[13], m[14]}; }

private:
    double m[16];
};
