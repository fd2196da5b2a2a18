// Rotations built from three angles in six axis orders or from a rotation vector,
// taken apart again (with a fixed angle at gimbal lock) and differentiated, plus the
// frame and direction helpers of the camera code. Angles are radians and are always
// passed and returned in the order (a about X, b about Y, c about Z), whatever the
// order of composition; matrices act on column vectors.
#pragma once

#include <array>
#include <cstdint>

#include "core/CqdVect2.h"
#include "geometry/CqdMatrix33.h"
#include "geometry/CqdVect3.h"

// Code of an angle parameterisation: 0 rotation vector, 1 Z·Y·X, 2 Y·Z·X, 3 Z·X·Y,
// 4 X·Z·Y, 5 Y·X·Z, 6 X·Y·Z (leftmost factor applied last).
using CqdRotationOrder = std::int32_t;

// For each of the nine matrix elements in row-major order, the partial derivatives
// with respect to the first, second and third parameter.
using CqdRotationDerivative = std::array<double, 27>;

inline constexpr double kDegreesToRadians = 0.017453292519943295;
inline constexpr double kRadiansToDegrees = 57.29577951308232;

CqdMatrix33 RotationAboutX(double a);
CqdMatrix33 RotationAboutY(double b);
CqdMatrix33 RotationAboutZ(double c);

CqdMatrix33 RotationFromAnglesZYX(double a, double b, double c);
CqdMatrix33 RotationFromAnglesYZX(double a, double b, double c);
CqdMatrix33 RotationFromAnglesZXY(double a, double b, double c);
CqdMatrix33 RotationFromAnglesXZY(double a, double b, double c);
CqdMatrix33 RotationFromAnglesYXZ(double a, double b, double c);
CqdMatrix33 RotationFromAnglesXYZ(double a, double b, double c);

// Inverses of the compositions above. At gimbal lock (pivot not above 1e-10) one
// angle is fixed at 0 and another absorbs it.
CqdVect3<double> AnglesFromRotationZYX(const CqdMatrix33& m);
CqdVect3<double> AnglesFromRotationYZX(const CqdMatrix33& m);
CqdVect3<double> AnglesFromRotationZXY(const CqdMatrix33& m);
CqdVect3<double> AnglesFromRotationXZY(const CqdMatrix33& m);
CqdVect3<double> AnglesFromRotationYXZ(const CqdMatrix33& m);
CqdVect3<double> AnglesFromRotationXYZOrder(const CqdMatrix33& m);

// Decompositions of the transpose of their argument, without a gimbal test. Shot
// orientations are stored through RotationFromAnglesXYZ and AnglesFromRotationXYZ,
// so AnglesFromRotationXYZ(RotationFromAnglesXYZ(a, b, c).Transpose()) == (a, b, c).
CqdVect3<double> AnglesFromRotationXYZ(const CqdMatrix33& m);
CqdVect3<double> AnglesFromRotationYXZTransposed(const CqdMatrix33& m);
CqdVect3<double> AnglesFromRotationZYXTransposed(const CqdMatrix33& m);

CqdRotationDerivative RotationDerivativeZYX(double a, double b, double c);
CqdRotationDerivative RotationDerivativeYZX(double a, double b, double c);
CqdRotationDerivative RotationDerivativeZXY(double a, double b, double c);
CqdRotationDerivative RotationDerivativeXZY(double a, double b, double c);
CqdRotationDerivative RotationDerivativeYXZ(double a, double b, double c);
CqdRotationDerivative RotationDerivativeXYZ(double a, double b, double c);
// Derivative of the rotation by |v| about v/|v|; defined for v != 0 only.
CqdRotationDerivative RotationDerivativeRotationVector(const CqdVect3<double>& v);

// Dispatch on the code; an unknown code leaves the output untouched.
void RotationFromCode(CqdRotationOrder code, const CqdVect3<double>& params, CqdMatrix33& out);
void AnglesFromCode(CqdRotationOrder code, const CqdMatrix33& m, CqdVect3<double>& out);
void RotationDerivativeFromCode(CqdRotationOrder code, const CqdVect3<double>& params, CqdRotationDerivative& out);

// (cos φ·cos λ, cos φ·sin λ, sin φ).
CqdVect3<double> DirectionFromLonLat(double longitude, double latitude);

// (longitude, latitude) of a direction. The half turn added for x < 0 is the
// single-precision π, so (−1, 0, 0) answers −3.1415927410125732: stored panoramas were
// laid out with these exact values. The z axis has no longitude; do not pass it.
CqdVect2<double> LonLatFromDirection(double x, double y, double z);

// Below this w a point mapped through a homography counts as on or behind the horizon of the
// second picture. Homographies between pictures are kept oriented so that w > 0 for what the
// second camera sees (as K2·R·K1⁻¹ is); a point with w < 0 would otherwise come out mirrored
// through the centre and land inside the picture although the camera cannot see it.
inline constexpr double kHomographyHorizon = 1e-10;

// Maps (x, y) through a homography acting on (x, y, 1); false, with out unchanged,
// when the point maps to infinity or behind the second camera (w <= kHomographyHorizon).
bool ApplyHomography(const CqdMatrix33& h, const CqdVect2<double>& p, CqdVect2<double>& out);

// A rotation whose columns are a/|a|, the unit vector in the plane of a and b
// orthogonal to it, and their normal; any frame around a when a and b are parallel.
CqdMatrix33 OrthonormalFrame(const CqdVect3<double>& a, const CqdVect3<double>& b);

// The rotation that turns a2 onto a1 and the plane of (a2, b2) onto that of (a1, b1).
CqdMatrix33 RotationFromFrames(const CqdVect3<double>& a1, const CqdVect3<double>& b1, const CqdVect3<double>& a2,
                               const CqdVect3<double>& b2);
