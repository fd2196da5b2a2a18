/*
 * Implements the products, determinants and inverses of the small matrices, each returned as a new
 * value. The larger cases rest on the 3x3 ones: a pose is inverted through its 3x3 block, and the
 * 4x4 determinant and inverse are assembled from 3x3 minors. The inverses multiply by one
 * reciprocal determinant, so a singular input yields infinities or NaN and no error.
 */
#include "geometry/CqdMatrix33.h"

CqdMatrix33 CqdMatrix33::Transpose() const {
    return {m[0][0], m[1][0], m[2][0], m[0][1], m[1][1], m[2][1], m[0][2], m[1][2], m[2][2]};
}

CqdMatrix33 CqdMatrix33::Subtract(const CqdMatrix33& n) const {
    CqdMatrix33 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][j] - n.m[i][j];
    return r;
}

double CqdMatrix33::Determinant() const {
    return m[0][0] * m[1][1] * m[2][2] + m[0][1] * m[1][2] * m[2][0] + m[0][2] * m[1][0] * m[2][1] -
           m[0][2] * m[1][1] * m[2][0] - m[0][0] * m[1][2] * m[2][1] - m[0][1] * m[1][0] * m[2][2];
}

// The first-row cofactors serve twice: they expand the determinant and, scaled by r, form the
// first column of the result. For diag(2, 4, 5), c00 is 20 and the determinant 40, so the first
// entry is 0.5.
CqdMatrix33 CqdMatrix33::Inverse() const {
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double r = 1.0 / (m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02);
    return {c00 * r, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * r, (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * r,
            c01 * r, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * r, (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * r,
            c02 * r, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * r, (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * r};
}

CqdMatrix33 CqdMatrix33::FromPose(const CqdMatrix34& pose) {
    return {pose.m[0][0], pose.m[0][1], pose.m[0][2], pose.m[1][0], pose.m[1][1],
            pose.m[1][2], pose.m[2][0], pose.m[2][1], pose.m[2][2]};
}

// The product applies b first and then a when it acts on a column vector.
CqdMatrix33 Matrix33Multiply(const CqdMatrix33& a, const CqdMatrix33& b) {
    CqdMatrix33 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

CqdMatrix34::CqdMatrix34(const CqdMatrix33& a, const CqdVect3<double>& t)
    : m{{a.m[0][0], a.m[0][1], a.m[0][2], t.x},
        {a.m[1][0], a.m[1][1], a.m[1][2], t.y},
        {a.m[2][0], a.m[2][1], a.m[2][2], t.z}} {}

void CqdMatrix34::SetElements(double m00, double m01, double m02, double m03, double m10, double m11, double m12,
                              double m13, double m20, double m21, double m22, double m23) {
    m[0][0] = m00, m[0][1] = m01, m[0][2] = m02, m[0][3] = m03;
    m[1][0] = m10, m[1][1] = m11, m[1][2] = m12, m[1][3] = m13;
    m[2][0] = m20, m[2][1] = m21, m[2][2] = m22, m[2][3] = m23;
}

CqdMatrix34 PoseInverse(const CqdMatrix34& pose) {
    const CqdMatrix33 ai = CqdMatrix33::FromPose(pose).Inverse();
    return CqdMatrix34(ai, ai.MultiplyVector(pose.GetColumn(3)).Scale(-1.0));
}

CqdMatrix23 Matrix23Copy(const CqdMatrix23& k) { return k; }

CqdMatrix23 Matrix23Divide(const CqdMatrix23& k, double s) {
    const double r = 1.0 / s;
    CqdMatrix23 out;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) out.m[i][j] = k.m[i][j] * r;
    return out;
}

std::array<double, 2> Matrix23Column(const CqdMatrix23& k, int j) { return {k.m[0][j], k.m[1][j]}; }

double Matrix22Determinant(const CqdMatrix22& a) { return a.m[0][0] * a.m[1][1] - a.m[0][1] * a.m[1][0]; }

CqdMatrix22 Matrix22Inverse(const CqdMatrix22& a) {
    const double r = 1.0 / Matrix22Determinant(a);
    return {{{a.m[1][1] * r, -a.m[0][1] * r}, {-a.m[1][0] * r, a.m[0][0] * r}}};
}

namespace {

// Determinant of the 3x3 minor of a 4x4 matrix without row `row` and column `col`.
double Minor44(const CqdMatrix44& a, int row, int col) {
    double s[3][3];
    // si and sj advance only past kept rows and columns, which closes the gap: with row = 1,
    // source rows 0, 2, 3 fill rows 0, 1, 2.
    for (int i = 0, si = 0; i < 4; ++i) {
        if (i == row) continue;
        for (int j = 0, sj = 0; j < 4; ++j) {
            if (j == col) continue;
            s[si][sj++] = a.m[i][j];
        }
        ++si;
    }
    return CqdMatrix33(s[0][0], s[0][1], s[0][2], s[1][0], s[1][1], s[1][2], s[2][0], s[2][1], s[2][2]).Determinant();
}

}  // namespace

// Expands along the first row, with the signs running +, −, +, −.
double Matrix44Determinant(const CqdMatrix44& a) {
    double d = 0.0;
    for (int j = 0; j < 4; ++j) d += ((j % 2) ? -1.0 : 1.0) * a.m[0][j] * Minor44(a, 0, j);
    return d;
}

CqdMatrix44 Matrix44Inverse(const CqdMatrix44& a) {
    const double r = 1.0 / Matrix44Determinant(a);
    CqdMatrix44 out;
    // Writing to [j][i] transposes the signed minors, as the adjugate requires; with [i][j] the
    // result would be the inverse's transpose, which is right only for symmetric input.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out.m[j][i] = (((i + j) % 2) ? -1.0 : 1.0) * Minor44(a, i, j) * r;
    return out;
}
