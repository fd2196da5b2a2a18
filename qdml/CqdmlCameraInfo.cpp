/*
 * Ties each camera device field to its attribute name, default and writing rule in one table,
 * which the base template walks to reset, read, write and compare.
 */
#include "qdml/CqdmlCameraInfo.h"

#include "qdml/QdmlEnumerations.h"

const QdmlAttributeTable<CqdmlCameraInfo>& CqdmlCameraInfo::Attributes() {
    using A = QdmlAttribute<CqdmlCameraInfo>;
    using C = CqdmlCameraInfo;
    constexpr QdmlWritten kChanged = QdmlWritten::WhenNotDefault;
    const QdmlEnumeration& state = CameraParameterStateLetters();
    // The fields have no initialisers, so one without a row here would stay unset after
    // construction. The film back state defaults to 0 and the other three to 1: a state of 1 is
    // written for "fbs" but left out for "fovs".
    static const QdmlAttributeTable<CqdmlCameraInfo> table{
        A::Unsigned("i", &C::m_id, 0, kChanged),
        A::String("n", &C::m_name, "", kChanged),
        A::Unsigned("sw", &C::m_imageWidth, 0, QdmlWritten::Always),
        A::Unsigned("sh", &C::m_imageHeight, 0, QdmlWritten::Always),
        A::Letters("fbs", &C::m_filmBackState, state, 0, kChanged),
        A::Real("fbw", &C::m_filmBackWidth, 32.0, kChanged),
        A::Real("fbh", &C::m_filmBackHeight, 24.0, kChanged),
        A::Letters("fovs", &C::m_fovState, state, 1, kChanged),
        A::Real("fovx", &C::m_fovX, 50.0, kChanged),
        A::Letters("ds", &C::m_distortionState, state, 1, kChanged),
        A::Real("rd", &C::m_radialDistortion, 0.0, kChanged),
        A::Letters("pps", &C::m_principalPointState, state, 1, kChanged),
        A::Real("ppx", &C::m_principalPointX, 0.5, kChanged),
        A::Real("ppy", &C::m_principalPointY, 0.5, kChanged),
    };
    return table;
}
