/*
 * Maps the shot's own values to their attributes, in writing order, and creates its child elements
 * here, where their classes, only declared in the header, are complete.
 */
#include "qdml/CqdmlShot.h"

#include "qdml/CqdmlCameraFrame.h"
#include "qdml/CqdmlImagePlane.h"
#include "qdml/CqdmlTimeRange.h"
#include "qdml/QdmlEnumerations.h"

const QdmlAttributeTable<CqdmlShot>& CqdmlShot::Attributes() {
    using A = QdmlAttribute<CqdmlShot>;
    using S = CqdmlShot;
    constexpr QdmlWritten kChanged = QdmlWritten::WhenNotDefault;
    // The default test takes the exact value and rounding comes after it: a "row" of 0.0004
    // differs from 0.0, so it is written, as 0. Reordering the entries changes the order in the
    // file.
    static const QdmlAttributeTable<CqdmlShot> table{
        A::Unsigned("i", &S::m_id, 0, kChanged),
        A::String("n", &S::m_name, "", kChanged),
        A::Unsigned("ci", &S::m_cameraInfoId, 0, kChanged),
        A::Unsigned("w", &S::m_width, 0, QdmlWritten::Always),
        A::Unsigned("h", &S::m_height, 0, QdmlWritten::Always),
        A::Letters("vup", &S::m_imageRotation, QdmlImageRotationLetters(), 0, kChanged),
        A::Real("z", &S::m_z, 0.0, kChanged),
        A::Boolean("tf", &S::m_tf, true, kChanged),
        A::Real("row", &S::m_row, 0.0, kChanged, 1000),
        A::Real("col", &S::m_column, 0.0, kChanged, 1000),
    };
    return table;
}

CqdmlTimeRange* CqdmlShot::NewTimeRange() { return m_timeRange.New(*this); }

CqdmlCameraFrame* CqdmlShot::NewCameraFrame() { return m_cameraFrames.New(*this); }

CqdmlImagePlane* CqdmlShot::NewImagePlane() { return m_imagePlane.New(*this); }
