// The shape shared by the QDML elements that hold one point or vector as three reals "x", "y",
// "z": positions, vertices, camera centres and angles, and the components of a scene transform.
// A class derives from CqdmlTripleT<itself> and states its tag, the default of the three values
// and when they are written:
//
//     class CqdmlScaling final : public CqdmlTripleT<CqdmlScaling> {
//     public:
//         static constexpr const char* kTag = "S";
//         static constexpr double kDefault = 1.0;
//         static constexpr QdmlWritten kWritten = QdmlWritten::WhenNotDefault;
//         CqdmlScaling() : CqdmlTripleT(kTag) { ResetAttributes(); }
//     };
//
// A class whose values are written only when not default is left out of the file when all three
// hold the default (and it carries nothing else); one whose values are always written never is.
#pragma once

#include "qdml/CqdmlElement.h"

template <class E>
class CqdmlTripleT : public CqdmlElementT<E> {
public:
    double GetX() const { return m_x; }
    void SetX(double x) { m_x = x; }
    double GetY() const { return m_y; }
    void SetY(double y) { m_y = y; }
    double GetZ() const { return m_z; }
    void SetZ(double z) { m_z = z; }

    static const QdmlAttributeTable<E>& Attributes() {
        using A = QdmlAttribute<E>;
        static const QdmlAttributeTable<E> table{
            A::Real("x", &CqdmlTripleT::m_x, E::kDefault, E::kWritten),
            A::Real("y", &CqdmlTripleT::m_y, E::kDefault, E::kWritten),
            A::Real("z", &CqdmlTripleT::m_z, E::kDefault, E::kWritten),
        };
        return table;
    }

protected:
    explicit CqdmlTripleT(const char* tag) : CqdmlElementT<E>(tag) {}

    bool IsDefaultValue() const override {
        return E::kWritten == QdmlWritten::WhenNotDefault && this->AttributesAtDefault();
    }

private:
    // Set by the derived constructor through ResetAttributes.
    double m_x;
    double m_y;
    double m_z;
};
