/*
 * Ties the eight attributes of "PAN" to the members that hold them, each with its default, in one
 * table shared by all panoramas.
 */
#include "qdml/CqdmlPanorama.h"

#include "qdml/QdmlEnumerations.h"

const QdmlAttributeTable<CqdmlPanorama>& CqdmlPanorama::Attributes() {
    using A = QdmlAttribute<CqdmlPanorama>;
    using P = CqdmlPanorama;
    // With a width of 4000 and everything else at its default, "w" is the one attribute written.
    constexpr QdmlWritten kChanged = QdmlWritten::WhenNotDefault;
    static const QdmlAttributeTable<CqdmlPanorama> table{
        A::Letters("pf", &P::m_format, QdmlPanoramaFormatLetters(), 7, kChanged),
        A::Letters("if", &P::m_imageFormat, QdmlImageFormatLetters(), 0, kChanged),
        A::String("path", &P::m_path, "", kChanged),
        A::Boolean("fx", &P::m_fx, true, kChanged),
        A::Letters("cx", &P::m_cubeFaceNaming, QdmlCubeFaceNamingLetters(), 1, kChanged),
        A::Unsigned("w", &P::m_width, 0, kChanged),
        A::Unsigned("h", &P::m_height, 0, kChanged),
        A::Boolean("cam", &P::m_cam, false, kChanged),
    };
    return table;
}
