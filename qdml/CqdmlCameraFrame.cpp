#include "qdml/CqdmlCameraFrame.h"

#include <cmath>

const QdmlAttributeTable<CqdmlCameraFrame>& CqdmlCameraFrame::Attributes() {
    using A = QdmlAttribute<CqdmlCameraFrame>;
    using F = CqdmlCameraFrame;
    constexpr QdmlWritten kChanged = QdmlWritten::WhenNotDefault;
    static const QdmlAttributeTable<CqdmlCameraFrame> table{
        A::Unsigned("t", &F::m_time, 0, kChanged),
        A::Boolean("cf", &F::m_cfFlag, false, kChanged),
        A::Real("fovx", &F::m_fovX, 0.0, QdmlWritten::Always),
        A::Real("rd", &F::m_radialDistortion, 0.0, kChanged),
        A::Real("pr", &F::m_pixelRatio, 1.0, kChanged),
        A::Real("ppx", &F::m_principalPointX, 0.5, kChanged),
        A::Real("ppy", &F::m_principalPointY, 0.5, kChanged),
    };
    return table;
}

// The two constants are 360/pi and pi/360 exactly as the files were always written with, so
// a camera read back from a file gives the same focal length everywhere.
double QdmlFovXFromFocalLength(double focalLength, double width) {
    return std::atan(width * 0.5 / focalLength) * 114.59155902616465;
}

double QdmlFocalLengthFromFovX(double fovX, double width) {
    return (width * 0.5) / std::tan(fovX * 0.008726646259971648);
}
