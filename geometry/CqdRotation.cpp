/*
 * Composes, takes apart and differentiates rotations for every order code. The named functions for
 * the six axis orders hand an order table to Compose or ComposeDerivative, while each
 * decomposition is written out from the elements of its own product. The table kRotationOrders
 * ties the three operations together per code, with the rotation vector as code 0 going through
 * CqdQuaternion, and the FromCode functions look a row up and call it. The remaining functions
 * turn directions into angles, map points through homographies and build rotations from pairs of
 * vectors. No state is kept between calls.
 */
#include "geometry/CqdRotation.h"

#include <cmath>
#include <iterator>

#include "geometry/CqdQuaternion.h"

namespace {

// The values double as parameter numbers: ComposeDerivative compares an axis with the index p of
// the parameter, so X, Y and Z must stay 0, 1 and 2.
enum Axis { kX = 0, kY = 1, kZ = 2 };

CqdMatrix33 Elementary(Axis axis, double angle) {
    switch (axis) {
        case kX:
            return RotationAboutX(angle);
        case kY:
            return RotationAboutY(angle);
        default:
            return RotationAboutZ(angle);
    }
}

// The elementwise derivative of Elementary. The constant 1 on the rotation axis becomes 0, so the
// result is not a rotation.
CqdMatrix33 ElementaryDerivative(Axis axis, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    switch (axis) {
        case kX:
            return {0, 0, 0, 0, -s, -c, 0, c, -s};
        case kY:
            return {-s, 0, c, 0, 0, 0, -c, 0, -s};
        default:
            return {-s, -c, 0, c, -s, 0, 0, 0, 0};
    }
}

// Picks the angle by axis and not by position, which is why a, b and c keep their meaning in every
// order.
double AngleOf(Axis axis, double a, double b, double c) { return axis == kX ? a : (axis == kY ? b : c); }

// The product F0·F1·F2 of elementary rotations about the given axes.
CqdMatrix33 Compose(const Axis (&order)[3], double a, double b, double c) {
    return Matrix33Multiply(Matrix33Multiply(Elementary(order[0], AngleOf(order[0], a, b, c)),
                                             Elementary(order[1], AngleOf(order[1], a, b, c))),
                            Elementary(order[2], AngleOf(order[2], a, b, c)));
}

// Each parameter appears in exactly one factor, so its partial derivative is the
// product with that factor differentiated.
CqdRotationDerivative ComposeDerivative(const Axis (&order)[3], double a, double b, double c) {
    CqdRotationDerivative d{};
    for (int p = 0; p < 3; ++p) {
        CqdMatrix33 f[3];
        for (int k = 0; k < 3; ++k) {
            const double angle = AngleOf(order[k], a, b, c);
            f[k] = order[k] == p ? ElementaryDerivative(order[k], angle) : Elementary(order[k], angle);
        }
        // The factors are multiplied in the same sequence as in Compose; both must change together
        // for the derivative to match the rotation.
        const CqdMatrix33 m = Matrix33Multiply(Matrix33Multiply(f[0], f[1]), f[2]);
        // Stores parameter p of element (i, j) at (3i + j)·3 + p, so element (1, 2) by angle b
        // lands at index 16.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) d[(i * 3 + j) * 3 + p] = m.m[i][j];
    }
    return d;
}

// Listed from the leftmost factor. In Z·Y·X the turn about X therefore acts on a column vector
// first.
constexpr Axis kOrderZYX[3] = {kZ, kY, kX};
constexpr Axis kOrderYZX[3] = {kY, kZ, kX};
constexpr Axis kOrderZXY[3] = {kZ, kX, kY};
constexpr Axis kOrderXZY[3] = {kX, kZ, kY};
constexpr Axis kOrderYXZ[3] = {kY, kX, kZ};
constexpr Axis kOrderXYZ[3] = {kX, kY, kZ};

// Compared with the cosine of the middle angle in size, so lock begins about 1e-10 radians from
// ±90°.
constexpr double kGimbalThreshold = 1e-10;

}  // namespace

// A positive angle turns Y towards Z; about Y it turns Z towards X, and about Z it turns X towards
// Y. The derivatives and all decompositions rely on these signs.
CqdMatrix33 RotationAboutX(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {1, 0, 0, 0, c, -s, 0, s, c};
}

CqdMatrix33 RotationAboutY(double b) {
    const double c = std::cos(b), s = std::sin(b);
    return {c, 0, s, 0, 1, 0, -s, 0, c};
}

CqdMatrix33 RotationAboutZ(double c_) {
    const double c = std::cos(c_), s = std::sin(c_);
    return {c, -s, 0, s, c, 0, 0, 0, 1};
}

CqdMatrix33 RotationFromAnglesZYX(double a, double b, double c) { return Compose(kOrderZYX, a, b, c); }
CqdMatrix33 RotationFromAnglesYZX(double a, double b, double c) { return Compose(kOrderYZX, a, b, c); }
CqdMatrix33 RotationFromAnglesZXY(double a, double b, double c) { return Compose(kOrderZXY, a, b, c); }
CqdMatrix33 RotationFromAnglesXZY(double a, double b, double c) { return Compose(kOrderXZY, a, b, c); }
CqdMatrix33 RotationFromAnglesYXZ(double a, double b, double c) { return Compose(kOrderYXZ, a, b, c); }
CqdMatrix33 RotationFromAnglesXYZ(double a, double b, double c) { return Compose(kOrderXYZ, a, b, c); }

// In Z·Y·X, m(2, 0) is -sin b and the first column holds cos b·cos c and cos b·sin c, so s is |cos
// b|. As s is never negative, b comes back within ±90°; a triple with a larger b returns as
// another triple for the same rotation.
CqdVect3<double> AnglesFromRotationZYX(const CqdMatrix33& m) {
    const double s = std::hypot(m(0, 0), m(1, 0));
    if (std::fabs(s) > kGimbalThreshold)
        return {std::atan2(m(2, 1), m(2, 2)), std::atan2(-m(2, 0), s), std::atan2(m(1, 0), m(0, 0))};
    // With cos b at 0 only one combination of a and c is left in the matrix. For a = 30°, b = 90°,
    // c = 10° the elements hold a - c, and the answer is (20°, 90°, 0).
    return {std::atan2(-m(1, 2), m(1, 1)), std::atan2(-m(2, 0), s), 0.0};
}

// The middle angle is c here, with sin c in m(1, 0). At lock a is set to 0 and b takes up its
// share: for c = 90° it answers a + b.
CqdVect3<double> AnglesFromRotationYZX(const CqdMatrix33& m) {
    const double s = std::hypot(m(1, 1), m(1, 2));
    if (std::fabs(s) > kGimbalThreshold)
        return {std::atan2(-m(1, 2), m(1, 1)), std::atan2(-m(2, 0), m(0, 0)), std::atan2(m(1, 0), s)};
    return {0.0, std::atan2(m(0, 2), m(2, 2)), std::atan2(m(1, 0), s)};
}

// The middle angle is a, read from m(2, 1) = sin a. At lock b is 0 and the matrix is treated as
// Z·X, whose first column is (cos c, sin c, 0).
CqdVect3<double> AnglesFromRotationZXY(const CqdMatrix33& m) {
    const double s = std::hypot(m(0, 1), m(1, 1));
    if (std::fabs(s) > kGimbalThreshold)
        return {std::atan2(m(2, 1), s), std::atan2(-m(2, 0), m(2, 2)), std::atan2(-m(0, 1), m(1, 1))};
    return {std::atan2(m(2, 1), s), 0.0, std::atan2(m(1, 0), m(0, 0))};
}

// The middle angle is c, read from m(0, 1) = -sin c. At lock a is 0, and the last row of Z·Y,
// (-sin b, 0, cos b), gives b.
CqdVect3<double> AnglesFromRotationXZY(const CqdMatrix33& m) {
    const double s = std::hypot(m(1, 1), m(2, 1));
    if (std::fabs(s) > kGimbalThreshold)
        return {std::atan2(m(2, 1), m(1, 1)), std::atan2(m(0, 2), m(0, 0)), std::atan2(-m(0, 1), s)};
    return {0.0, std::atan2(-m(2, 0), m(2, 2)), std::atan2(-m(0, 1), s)};
}

// The middle angle is a, read from m(1, 2) = -sin a. At lock b is 0, and the first row of X·Z,
// (cos c, -sin c, 0), gives c.
CqdVect3<double> AnglesFromRotationYXZ(const CqdMatrix33& m) {
    const double s = std::hypot(m(1, 0), m(1, 1));
    if (std::fabs(s) > kGimbalThreshold)
        return {std::atan2(-m(1, 2), s), std::atan2(m(0, 2), m(2, 2)), std::atan2(m(1, 0), m(1, 1))};
    return {std::atan2(-m(1, 2), s), 0.0, -std::atan2(m(0, 1), m(0, 0))};
}

// The middle angle is b, read from m(0, 2) = sin b. At lock c is 0, and the second column of X·Y,
// (0, cos a, sin a), gives a.
CqdVect3<double> AnglesFromRotationXYZOrder(const CqdMatrix33& m) {
    const double s = std::hypot(m(0, 0), m(0, 1));
    if (std::fabs(s) > kGimbalThreshold)
        return {std::atan2(-m(1, 2), m(2, 2)), std::atan2(m(0, 2), s), std::atan2(-m(0, 1), m(0, 0))};
    return {std::atan2(m(2, 1), m(1, 1)), std::atan2(m(0, 2), s), 0.0};
}

// Reads the same elements as AnglesFromRotationXYZOrder with row and column swapped, so passing an
// untransposed matrix gives the angles of the inverse rotation.
CqdVect3<double> AnglesFromRotationXYZ(const CqdMatrix33& m) {
    return {std::atan2(-m(2, 1), m(2, 2)), std::atan2(m(2, 0), std::hypot(m(0, 0), m(1, 0))),
            std::atan2(-m(1, 0), m(0, 0))};
}

// Takes a straight from the arc sine, so m(2, 1) must lie within [-1, 1]; beyond that a is NaN.
CqdVect3<double> AnglesFromRotationYXZTransposed(const CqdMatrix33& m) {
    return {-std::asin(m(2, 1)), std::atan2(m(2, 0), m(2, 2)), std::atan2(m(0, 1), m(1, 1))};
}

CqdVect3<double> AnglesFromRotationZYXTransposed(const CqdMatrix33& m) {
    return {std::atan2(m(1, 2), m(2, 2)), std::atan2(-m(0, 2), std::hypot(m(0, 0), m(0, 1))),
            std::atan2(m(0, 1), m(0, 0))};
}

CqdRotationDerivative RotationDerivativeZYX(double a, double b, double c) {
    return ComposeDerivative(kOrderZYX, a, b, c);
}
CqdRotationDerivative RotationDerivativeYZX(double a, double b, double c) {
    return ComposeDerivative(kOrderYZX, a, b, c);
}
CqdRotationDerivative RotationDerivativeZXY(double a, double b, double c) {
    return ComposeDerivative(kOrderZXY, a, b, c);
}
CqdRotationDerivative RotationDerivativeXZY(double a, double b, double c) {
    return ComposeDerivative(kOrderXZY, a, b, c);
}
CqdRotationDerivative RotationDerivativeYXZ(double a, double b, double c) {
    return ComposeDerivative(kOrderYXZ, a, b, c);
}
CqdRotationDerivative RotationDerivativeXYZ(double a, double b, double c) {
    return ComposeDerivative(kOrderXYZ, a, b, c);
}

// R = I + A·K + B·K², K the cross-product matrix of v, A = sin θ/θ, B = (1 − cos θ)/θ²;
// each partial follows from the product rule with dA/dv_i and dB/dv_i proportional
// to v_i.
CqdRotationDerivative RotationDerivativeRotationVector(const CqdVect3<double>& v) {
    const double t2 = v.Dot(v);
    // The negative powers of |v|, from the first to the fourth, are infinite for a null vector.
    const double inv1 = std::pow(t2, -0.5), inv2 = std::pow(t2, -1.0), inv3 = std::pow(t2, -1.5),
                 inv4 = std::pow(t2, -2.0);
    const double theta = std::sqrt(t2);
    const double s = std::sin(theta), c = std::cos(theta);
    const double A = s * inv1;
    const double B = (1.0 - c) * inv2;
    const double dA = c * inv2 - s * inv3;                // dA/dv_i = v_i·dA
    const double dB = s * inv3 - 2.0 * (1.0 - c) * inv4;  // dB/dv_i = v_i·dB

    const CqdMatrix33 K(0, -v.z, v.y, v.z, 0, -v.x, -v.y, v.x, 0);
    const CqdMatrix33 K2 = Matrix33Multiply(K, K);
    const CqdMatrix33 dK[3] = {
        {0, 0, 0, 0, 0, -1, 0, 1, 0}, {0, 0, 1, 0, 0, 0, -1, 0, 0}, {0, -1, 0, 1, 0, 0, 0, 0, 0}};

    CqdRotationDerivative d{};
    for (int p = 0; p < 3; ++p) {
        // Matrices do not commute, so the derivative of K² needs both dK·K and K·dK. For v = (0,
        // 0, π) the element (0, 1) by the third parameter is π·(-1/π²)·(-π) = 1, which matches the
        // derivative of -sin θ at π.
        const CqdMatrix33 dKK = Matrix33Multiply(dK[p], K);
        const CqdMatrix33 KdK = Matrix33Multiply(K, dK[p]);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                d[(i * 3 + j) * 3 + p] =
                    v[p] * dA * K(i, j) + A * dK[p](i, j) + v[p] * dB * K2(i, j) + B * (dKK(i, j) + KdK(i, j));
    }
    return d;
}

namespace {

// One row per rotation order code: how the code composes, takes apart and differentiates.
struct RotationOrderRow {
    // The parameters travel as one vector, either the angles (a, b, c) or a rotation vector, so
    // that one signature serves each row.
    CqdMatrix33 (*compose)(const CqdVect3<double>& p);
    CqdVect3<double> (*decompose)(const CqdMatrix33& m);
    CqdRotationDerivative (*derive)(const CqdVect3<double>& p);
};

template <CqdMatrix33 (*F)(double, double, double)>
CqdMatrix33 ComposeAngles(const CqdVect3<double>& p) {
    return F(p.x, p.y, p.z);
}
template <CqdRotationDerivative (*F)(double, double, double)>
CqdRotationDerivative DeriveAngles(const CqdVect3<double>& p) {
    return F(p.x, p.y, p.z);
}

CqdMatrix33 ComposeRotationVector(const CqdVect3<double>& v) { return CqdQuaternion::FromRotationVector(v).ToMatrix(); }
// Answers a vector no longer than π, so a longer one does not come back as it went in: (0, 0,
// 3π/2) returns as (0, 0, -π/2).
CqdVect3<double> DecomposeRotationVector(const CqdMatrix33& m) {
    return CqdQuaternion::FromMatrix(m).ToRotationVector();
}

// Indexed by the code.
constexpr RotationOrderRow kRotationOrders[] = {
    {ComposeRotationVector, DecomposeRotationVector, RotationDerivativeRotationVector},
    {ComposeAngles<RotationFromAnglesZYX>, AnglesFromRotationZYX, DeriveAngles<RotationDerivativeZYX>},
    {ComposeAngles<RotationFromAnglesYZX>, AnglesFromRotationYZX, DeriveAngles<RotationDerivativeYZX>},
    {ComposeAngles<RotationFromAnglesZXY>, AnglesFromRotationZXY, DeriveAngles<RotationDerivativeZXY>},
    {ComposeAngles<RotationFromAnglesXZY>, AnglesFromRotationXZY, DeriveAngles<RotationDerivativeXZY>},
    {ComposeAngles<RotationFromAnglesYXZ>, AnglesFromRotationYXZ, DeriveAngles<RotationDerivativeYXZ>},
    {ComposeAngles<RotationFromAnglesXYZ>, AnglesFromRotationXYZOrder, DeriveAngles<RotationDerivativeXYZ>},
};

// The range follows the table's length, so a row appended to the table becomes valid without a
// change here. The position of a row is its code, and codes outside the table give null.
const RotationOrderRow* FindRotationOrder(CqdRotationOrder code) {
    const auto count = static_cast<CqdRotationOrder>(std::size(kRotationOrders));
    return code >= 0 && code < count ? &kRotationOrders[code] : nullptr;
}

}  // namespace

void RotationFromCode(CqdRotationOrder code, const CqdVect3<double>& p, CqdMatrix33& out) {
    if (const RotationOrderRow* row = FindRotationOrder(code)) out = row->compose(p);
}

void AnglesFromCode(CqdRotationOrder code, const CqdMatrix33& m, CqdVect3<double>& out) {
    if (const RotationOrderRow* row = FindRotationOrder(code)) out = row->decompose(m);
}

// Code 0 needs a non-null p here, although RotationFromCode accepts a null vector and answers the
// identity.
void RotationDerivativeFromCode(CqdRotationOrder code, const CqdVect3<double>& p, CqdRotationDerivative& out) {
    if (const RotationOrderRow* row = FindRotationOrder(code)) out = row->derive(p);
}

CqdVect3<double> DirectionFromLonLat(double longitude, double latitude) {
    const double cl = std::cos(latitude);
    return {cl * std::cos(longitude), cl * std::sin(longitude), std::sin(latitude)};
}

CqdVect2<double> LonLatFromDirection(double x, double y, double z) {
    constexpr double kSinglePi = 3.1415927410125732;
    const double latitude = std::atan(z / std::sqrt(x * x + y * y));
    double longitude = std::atan(y / x);
    // The arc tangent covers only the half with x > 0, so the other half is moved by a half turn
    // with the sign of y: (-1, 1, 0) goes from -π/4 to about 3π/4. The constant exceeds π by about
    // 9e-8, so a longitude can fall just outside ±π.
    if (x < 0) longitude += y > 0 ? kSinglePi : -kSinglePi;
    return {longitude, latitude};
}

bool ApplyHomography(const CqdMatrix33& h, const CqdVect2<double>& p, CqdVect2<double>& out) {
    const double w = h(2, 0) * p.x + h(2, 1) * p.y + h(2, 2);
    // Written as a negated comparison so that a NaN w is rejected too. The sign of h matters: -h
    // describes the same mapping but turns each accepted w negative.
    if (!(w > kHomographyHorizon)) return false;
    // Both coordinates are computed before out is assigned, so out may be the same object as p.
    out = {(h(0, 0) * p.x + h(0, 1) * p.y + h(0, 2)) / w, (h(1, 0) * p.x + h(1, 1) * p.y + h(1, 2)) / w};
    return true;
}

CqdMatrix33 OrthonormalFrame(const CqdVect3<double>& a, const CqdVect3<double>& b) {
    // Neither a nor b may be null, as both are divided by their lengths.
    const CqdVect3<double> e1 = a.Divide(a.Norm());
    CqdVect3<double> u = b.Divide(b.Norm());
    CqdVect3<double> w = e1.Cross(u);
    double n = w.Norm();
    if (n < 1e-15) {
        // a and b are parallel: any vector orthogonal to e1 spans a valid plane. Swapping
        // the largest component with the next one (one of them negated) gives one.
        int h = 0;
        for (int i = 1; i < 3; ++i)
            if (std::fabs(e1[i]) > std::fabs(e1[h])) h = i;
        const int h1 = (h + 1) % 3;
        u = e1;
        u[h] = -e1[h1];
        u[h1] = e1[h];
        w = e1.Cross(u);
        n = 1.0;
    }
    const CqdVect3<double> e3 = w.Divide(n);
    // Crossing in this order makes the frame right-handed and puts e2 on b's side of a. For a =
    // (1, 0, 0) and b = (1, 1, 0), e3 is (0, 0, 1) and e2 is (0, 1, 0).
    const CqdVect3<double> e2 = e3.Cross(e1);
    // The elements are given row by row, so this interleaving makes the three vectors the columns.
    return {e1.x, e2.x, e3.x, e1.y, e2.y, e3.y, e1.z, e2.z, e3.z};
}

// The transpose, being the inverse of a rotation, takes the second frame to the coordinate axes,
// and the first frame takes these to its own. Swapping the pairs gives the inverse. If the angle
// between a and b differs in the two pairs, a is matched exactly and b only in its plane.
CqdMatrix33 RotationFromFrames(const CqdVect3<double>& a1, const CqdVect3<double>& b1, const CqdVect3<double>& a2,
                               const CqdVect3<double>& b2) {
    return Matrix33Multiply(OrthonormalFrame(a1, b1), OrthonormalFrame(a2, b2).Transpose());
}
