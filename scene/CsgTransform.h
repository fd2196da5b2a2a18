// The local transform of a scene node: translation T, scaling S about a scaling pivot, rotation
// R about a rotation pivot in an axis frame RA, and two compensation offsets (RPC, SPC) that
// keep the node in place when a pivot moves. For a point p, in column-vector terms:
//
//     p' = Rot(R) Rot(RA) ((p - SP) * S + SP + SPC - RPs) + RPs + RPC + T
//
// with * the componentwise product and RPs the rotation pivot as it lies after scaling. Angles
// are radians (Rot is the x-then-y-then-z rotation of the geometry code). The composed matrix
// is cached until a setter changes a value. Editors use the incremental operations: RotateBy
// keeps the stored angles continuous, RotateAxisBy turns the frame without turning the node,
// and the pivot setters move a pivot without moving the node.
#pragma once

#include "geometry/CqdVect3.h"
#include "scene/CsgMatrix44.h"

class CsgTransform {
public:
    using Vect = CqdVect3<double>;

    // The identity: no translation, rotation or pivots, scaling 1.
    CsgTransform() = default;

    Vect GetTranslation() const { return m_translation; }
    Vect GetScaling() const { return m_scaling; }
    Vect GetRotation() const { return m_rotation; }
    Vect GetRotationAxis() const { return m_rotationAxis; }
    Vect GetRotationCompensation() const { return m_rotationCompensation; }
    Vect GetScalingCompensation() const { return m_scalingCompensation; }
    Vect GetScalingPivot() const { return m_storedScalingPivot.Scale(-1.0); }
    // The rotation pivot in the node's own coordinates (before scaling).
    Vect GetRotationPivot() const;

    void SetTranslation(const Vect& t);
    void Translate(const Vect& delta);
    void SetRotation(const Vect& angles);
    // Applies the delta after the current rotation and stores the equivalent angles nearest to
    // the current ones plus the delta.
    void RotateBy(const Vect& delta);
    void SetRotationAxis(const Vect& angles);
    // Turns the axis frame by delta and the rotation back, so that the node keeps its
    // orientation.
    void RotateAxisBy(const Vect& delta);
    void SetRotationCompensation(const Vect& v);
    // These three keep the rotation pivot the same point of the node.
    void SetScaling(const Vect& s);
    void ScaleBy(const Vect& factors);
    void SetScalingCompensation(const Vect& v);
    // Move a pivot and adjust its compensation so that the matrix stays as it was.
    void SetRotationPivot(const Vect& pivot);
    void SetScalingPivot(const Vect& pivot);

    void Reset();
    void CopyFrom(const CsgTransform& other) { *this = other; }

    CsgMatrix44 GetMatrix() const;
    CsgMatrix44 GetInverseMatrix() const { return CsgMatrix44::Inverse(GetMatrix()); }
    // The scaling alone: p' = (p - SP) * S + SP + SPC.
    CsgMatrix44 GetScalePartMatrix() const;
    // The matrix of any set of values; the pivots in their stored (negated) form.
    static CsgMatrix44 Compose(const Vect& t, const Vect& s, const Vect& r, const Vect& ra,
                               const Vect& storedRotationPivot, const Vect& storedScalingPivot, const Vect& rpc,
                               const Vect& spc);

    CsgVect4 TransformVector4(const CsgVect4& v) const { return GetMatrix().Transform(v); }
    CsgVect4 InverseTransformVector4(const CsgVect4& v) const { return GetInverseMatrix().Transform(v); }
    Vect TransformPoint(const Vect& p) const { return GetMatrix().TransformPoint(p); }
    Vect InverseTransformPoint(const Vect& p) const { return GetInverseMatrix().TransformPoint(p); }
    Vect TransformDirection(const Vect& d) const { return GetMatrix().TransformDirection(d); }
    Vect InverseTransformDirection(const Vect& d) const { return GetInverseMatrix().TransformDirection(d); }

private:
    Vect m_translation;
    Vect m_scaling{1.0, 1.0, 1.0};
    Vect m_rotation;
    Vect m_rotationAxis;
    // The rotation pivot after scaling, negated.
    Vect m_storedRotationPivot;
    // The scaling pivot, negated.
    Vect m_storedScalingPivot;
    Vect m_rotationCompensation;
    Vect m_scalingCompensation;
    mutable bool m_dirty = true;
    mutable CsgMatrix44 m_matrix;
};
