/*
 * Turns a node's offsets, scales, angles and pivots into one matrix, and moves pivots without
 * moving the node. Points are row vectors, so the leftmost factor of a matrix product acts first.
 * Setters mark the cached matrix stale and GetMatrix rebuilds it on the next read. The pivot
 * setters also use Compose: they build one part of the transform with the old and the new pivot
 * and keep the difference as a compensation. The stored rotation pivot lies behind the scale part,
 * so code that changes that part reads the pivot first and sets it again afterwards.
 */
#include "scene/CsgTransform.h"

#include <cmath>

#include "geometry/CqdQuaternion.h"
#include "geometry/CqdRotation.h"

namespace {

using TransformVect = CsgTransform::Vect;

constexpr double kPi = 3.141592653589793;
// Pi less 1e-10: an angle above it has its alternative a half turn below.
constexpr double kAlmostPi = 3.141592653489793;
constexpr double kOneOverTwoPi = 0.15915494309189535;

CqdMatrix33 Rot(const TransformVect& angles) { return RotationFromAnglesZYX(angles.x, angles.y, angles.z); }

// The rotation as a row-vector matrix: the transpose of the column-vector one.
CsgMatrix44 RowRotation(const TransformVect& angles) { return CsgMatrix44::FromMatrix33(Rot(angles).Transpose()); }

// The same angle moved by whole turns to the one nearest target.
double TransformNearest(double angle, double target) {
    // The result lies within half a turn of target. For angle -3.0 and target 3.2 the floor gets
    // 9.34 / 6.28 = 1.49, so one turn is added and 3.28 comes back.
    return angle + 2.0 * kPi * std::floor((target - angle + kPi) * kOneOverTwoPi);
}

}  // namespace

// From the left: shift by the negated scaling pivot, scale, shift back, then turn about the
// rotation pivot by ra and after it by r, and last add rpc and t.
CsgMatrix44 CsgTransform::Compose(const TransformVect& t, const TransformVect& s, const TransformVect& r,
                                  const TransformVect& ra, const TransformVect& storedRotationPivot,
                                  const TransformVect& storedScalingPivot, const TransformVect& rpc,
                                  const TransformVect& spc) {
    CsgMatrix44 scale;
    scale(0, 0) = s.x;
    scale(1, 1) = s.y;
    scale(2, 2) = s.z;
    // Row 3 is added after the scaling, so spc is not itself scaled.
    scale(3, 0) = spc.x;
    scale(3, 1) = spc.y;
    scale(3, 2) = spc.z;
    // The identity between the scaling and the rotation is a slot no value fills.
    return CsgMatrix44::Translation(storedScalingPivot) * scale *
           CsgMatrix44::Translation(storedScalingPivot.Scale(-1)) * CsgMatrix44::Identity() *
           CsgMatrix44::Translation(storedRotationPivot) * RowRotation(ra) * RowRotation(r) *
           CsgMatrix44::Translation(storedRotationPivot.Scale(-1)) * CsgMatrix44::Translation(rpc) *
           CsgMatrix44::Translation(t);
}

CsgMatrix44 CsgTransform::GetMatrix() const {
    // A const call may write the cache here, so threads that share a transform need a lock even
    // for reading.
    if (m_dirty) {
        m_matrix = Compose(m_translation, m_scaling, m_rotation, m_rotationAxis, m_storedRotationPivot,
                           m_storedScalingPivot, m_rotationCompensation, m_scalingCompensation);
        m_dirty = false;
    }
    return m_matrix;
}

CsgMatrix44 CsgTransform::GetScalePartMatrix() const {
    return Compose({}, m_scaling, {}, {}, {}, m_storedScalingPivot, {}, m_scalingCompensation);
}

TransformVect CsgTransform::GetRotationPivot() const {
    // With scale 2 and no scaling pivot, a pivot at 3 is stored as -6; 6 taken back through the
    // scale part gives 3. A zero scale factor would leave no inverse to take.
    return CsgMatrix44::Inverse(GetScalePartMatrix()).TransformPoint(m_storedRotationPivot.Scale(-1));
}

void CsgTransform::SetTranslation(const TransformVect& t) {
    m_translation = t;
    m_dirty = true;
}

void CsgTransform::Translate(const TransformVect& delta) { SetTranslation(m_translation.Add(delta)); }

void CsgTransform::SetRotation(const TransformVect& angles) {
    m_rotation = angles;
    m_dirty = true;
}

void CsgTransform::RotateBy(const TransformVect& delta) {
    // The delta is the left factor and so acts after the current rotation. The plain sum of angles
    // below is no substitute for this product; it only tells which equivalent angles to prefer.
    const CqdQuaternion q = CqdQuaternion::FromMatrix(Rot(delta)).Multiply(CqdQuaternion::FromMatrix(Rot(m_rotation)));
    const CqdMatrix33 m = q.ToMatrix();
    const TransformVect target = m_rotation.Add(delta);
    const auto nearest = [&target](TransformVect a) {
        return TransformVect{TransformNearest(a.x, target.x), TransformNearest(a.y, target.y),
                             TransformNearest(a.z, target.z)};
    };
    const auto distance = [&target](const TransformVect& a) {
        return std::fabs(a.x - target.x) + std::fabs(a.y - target.y) + std::fabs(a.z - target.z);
    };
    // h is the absolute cosine of the y angle. Near zero the x and z turns share one axis and only
    // their combination is known, so the else branch gives z no turn and x all of it.
    const double h = std::sqrt(m(0, 0) * m(0, 0) + m(1, 0) * m(1, 0));
    if (h > 1e-10) {
        const double a = std::atan2(m(2, 1), m(2, 2));
        const double b = std::atan2(-m(2, 0), h);
        const double c = std::atan2(m(1, 0), m(0, 0));
        const TransformVect first = nearest({a, b, c});
        // The same rotation has a second set of angles, half a turn away in x and z. Going from y
        // = 80 degrees by 20 more, the extraction gives (180, 80, 180), while this set gives (0,
        // 100, 0), which matches the target and wins.
        const TransformVect second = nearest({a > kAlmostPi ? a - kPi : a + kPi, b >= -kAlmostPi ? kPi - b : -kPi - b,
                                              c > kAlmostPi ? c - kPi : c + kPi});
        SetRotation(distance(second) < distance(first) ? second : first);
    } else {
        SetRotation(nearest({std::atan2(-m(1, 2), m(1, 1)), std::atan2(-m(2, 0), h), 0.0}));
    }
}

void CsgTransform::SetRotationAxis(const TransformVect& angles) {
    m_rotationAxis = angles;
    m_dirty = true;
}

void CsgTransform::RotateAxisBy(const TransformVect& delta) {
    const CqdMatrix33 d = Rot(delta);
    // The inverse delta at the right of one factor cancels the delta at the left of the other, so
    // the product of both rotations stays the same.
    m_rotation = AnglesFromRotationZYX(Matrix33Multiply(Rot(m_rotation), d.Inverse()));
    m_rotationAxis = AnglesFromRotationZYX(Matrix33Multiply(d, Rot(m_rotationAxis)));
    m_dirty = true;
}

void CsgTransform::SetRotationCompensation(const TransformVect& v) {
    m_rotationCompensation = v;
    m_dirty = true;
}

void CsgTransform::SetScaling(const TransformVect& s) {
    // The pivot must be read while the old scale is still in place. SetRotationPivot then stores
    // it under the new scale and marks the matrix stale.
    const TransformVect pivot = GetRotationPivot();
    m_scaling = s;
    SetRotationPivot(pivot);
}

void CsgTransform::ScaleBy(const TransformVect& factors) {
    SetScaling({m_scaling.x * factors.x, m_scaling.y * factors.y, m_scaling.z * factors.z});
}

void CsgTransform::SetScalingCompensation(const TransformVect& v) {
    const TransformVect pivot = GetRotationPivot();
    m_scalingCompensation = v;
    SetRotationPivot(pivot);
}

void CsgTransform::SetRotationPivot(const TransformVect& pivot) {
    const TransformVect stored = GetScalePartMatrix().TransformPoint(pivot).Scale(-1.0);
    const TransformVect one{1.0, 1.0, 1.0};
    // Both matrices share the same rotation, so the inverse of one times the other is a pure
    // shift. For a half turn about z and a pivot moved from 0 to x = 1, before gives -x and after
    // 2 - x, hence a compensation of -2. The scale is one because a zero scale could not be
    // inverted.
    const CsgMatrix44 before =
        Compose({}, one, m_rotation, m_rotationAxis, m_storedRotationPivot, {}, m_rotationCompensation, {});
    const CsgMatrix44 after = Compose({}, one, m_rotation, m_rotationAxis, stored, {}, {}, {});
    // The compensation that makes the rotation part map every point as before.
    m_rotationCompensation = (CsgMatrix44::Inverse(after) * before).GetTranslation();
    m_storedRotationPivot = stored;
    m_dirty = true;
}

void CsgTransform::SetScalingPivot(const TransformVect& pivot) {
    const TransformVect rotationPivot = GetRotationPivot();
    const TransformVect stored = pivot.Scale(-1.0);
    // The old compensation is part of before and left out of after, so the difference replaces it
    // whole. With scale 2 and the pivot moved from 0 to 3, before is 2p and after 2p - 3, which
    // makes the new compensation 3.
    const CsgMatrix44 before = Compose({}, m_scaling, {}, {}, {}, m_storedScalingPivot, {}, m_scalingCompensation);
    const CsgMatrix44 after = Compose({}, m_scaling, {}, {}, {}, stored, {}, {});
    m_scalingCompensation = (CsgMatrix44::Inverse(after) * before).GetTranslation();
    m_storedScalingPivot = stored;
    m_dirty = true;
    SetRotationPivot(rotationPivot);
}

void CsgTransform::Reset() { *this = CsgTransform(); }
