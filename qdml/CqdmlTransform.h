// "XF": the local transform of a scene object, split into eight components kept in single slots:
// translation "T", rotation "R" (degrees), scaling "S", the rotation and scaling pivots "RP" and
// "SP" with their compensations "RPC" and "SPC", and the rotation-axis orientation "RA" (degrees).
// A component at its default is left out of the file, and so is a transform whose components
// all are (unless it carries other content of its own).
#pragma once

#include "qdml/CqdmlCameraFrame.h"
#include "qdml/CqdmlElement.h"
#include "qdml/QdmlTriple.h"

// The six components specific to a transform, each three reals written when not default.
#define QDML_TRANSFORM_COMPONENT(Class, tag, defaultValue)                   \
    class Class final : public CqdmlTripleT<Class> {                         \
    public:                                                                  \
        static constexpr const char* kTag = tag;                             \
        static constexpr double kDefault = defaultValue;                     \
        static constexpr QdmlWritten kWritten = QdmlWritten::WhenNotDefault; \
        Class() : CqdmlTripleT(kTag) { ResetAttributes(); }                  \
    };

QDML_TRANSFORM_COMPONENT(CqdmlScaling, "S", 1.0)
QDML_TRANSFORM_COMPONENT(CqdmlRotationPivot, "RP", 0.0)
QDML_TRANSFORM_COMPONENT(CqdmlRotationCompensation, "RPC", 0.0)
QDML_TRANSFORM_COMPONENT(CqdmlRotationAxis, "RA", 0.0)
QDML_TRANSFORM_COMPONENT(CqdmlScalingPivot, "SP", 0.0)
QDML_TRANSFORM_COMPONENT(CqdmlScalingCompensation, "SPC", 0.0)

#undef QDML_TRANSFORM_COMPONENT

class CqdmlTransform final : public CqdmlElementT<CqdmlTransform> {
public:
    static constexpr const char* kTag = "XF";

    CqdmlTransform() : CqdmlElementT(kTag) {}
    static const QdmlAttributeTable<CqdmlTransform>& Attributes();

    // Each creator keeps the first child of its kind in the slot; later ones are generic only.
    CqdmlTranslation* NewTranslation() { return m_translation.New(*this); }
    CqdmlTranslation* GetTranslation() { return m_translation.Get(); }
    const CqdmlTranslation* GetTranslation() const { return m_translation.Get(); }
    CqdmlRotation* NewRotation() { return m_rotation.New(*this); }
    CqdmlRotation* GetRotation() { return m_rotation.Get(); }
    const CqdmlRotation* GetRotation() const { return m_rotation.Get(); }
    CqdmlScaling* NewScaling() { return m_scaling.New(*this); }
    CqdmlScaling* GetScaling() { return m_scaling.Get(); }
    const CqdmlScaling* GetScaling() const { return m_scaling.Get(); }
    CqdmlRotationPivot* NewRotationPivot() { return m_rotationPivot.New(*this); }
    CqdmlRotationPivot* GetRotationPivot() { return m_rotationPivot.Get(); }
    const CqdmlRotationPivot* GetRotationPivot() const { return m_rotationPivot.Get(); }
    CqdmlRotationCompensation* NewRotationCompensation() { return m_rotationCompensation.New(*this); }
    CqdmlRotationCompensation* GetRotationCompensation() { return m_rotationCompensation.Get(); }
    const CqdmlRotationCompensation* GetRotationCompensation() const { return m_rotationCompensation.Get(); }
    CqdmlRotationAxis* NewRotationAxis() { return m_rotationAxis.New(*this); }
    CqdmlRotationAxis* GetRotationAxis() { return m_rotationAxis.Get(); }
    const CqdmlRotationAxis* GetRotationAxis() const { return m_rotationAxis.Get(); }
    CqdmlScalingPivot* NewScalingPivot() { return m_scalingPivot.New(*this); }
    CqdmlScalingPivot* GetScalingPivot() { return m_scalingPivot.Get(); }
    const CqdmlScalingPivot* GetScalingPivot() const { return m_scalingPivot.Get(); }
    CqdmlScalingCompensation* NewScalingCompensation() { return m_scalingCompensation.New(*this); }
    CqdmlScalingCompensation* GetScalingCompensation() { return m_scalingCompensation.Get(); }
    const CqdmlScalingCompensation* GetScalingCompensation() const { return m_scalingCompensation.Get(); }

protected:
    // Whether the components are default is asked of the children themselves: the transform is
    // left out exactly when every child it has would be.
    bool IsDefaultValue() const override { return true; }

private:
    QdmlChildSlot<CqdmlTranslation> m_translation;
    QdmlChildSlot<CqdmlRotation> m_rotation;
    QdmlChildSlot<CqdmlScaling> m_scaling;
    QdmlChildSlot<CqdmlRotationPivot> m_rotationPivot;
    QdmlChildSlot<CqdmlRotationCompensation> m_rotationCompensation;
    QdmlChildSlot<CqdmlRotationAxis> m_rotationAxis;
    QdmlChildSlot<CqdmlScalingPivot> m_scalingPivot;
    QdmlChildSlot<CqdmlScalingCompensation> m_scalingCompensation;
};
