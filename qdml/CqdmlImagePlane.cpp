/*
 * Binds the image plane's fields to XML attribute names, defaults and write conditions, and
 * creates its image frames and luminance table as children of the plane.
 */
#include "qdml/CqdmlImagePlane.h"

#include "qdml/CqdmlImageFrame.h"
#include "qdml/CqdmlLuminanceTable.h"
#include "qdml/QdmlEnumerations.h"

const QdmlAttributeTable<CqdmlImagePlane>& CqdmlImagePlane::Attributes() {
    using A = QdmlAttribute<CqdmlImagePlane>;
    using P = CqdmlImagePlane;
    constexpr QdmlWritten kChanged = QdmlWritten::WhenNotDefault;
    // Built on the first call and shared by all planes afterwards; "s" defaults to 1, so a step of
    // 0 is a change and gets written.
    static const QdmlAttributeTable<CqdmlImagePlane> table{
        A::Letters("k", &P::m_projection, QdmlProjectionLetters(), 0, kChanged),
        A::String("img", &P::m_imagePath, "", kChanged),
        A::Unsigned("b", &P::m_begin, 0, kChanged),
        A::Unsigned("e", &P::m_end, 0, kChanged),
        A::Unsigned("s", &P::m_step, 1, kChanged),
        A::Letters("im", &P::m_interlaceMode, QdmlInterlaceModeLetters(), 0, kChanged),
    };
    return table;
}

CqdmlImageFrame* CqdmlImagePlane::NewImageFrame() { return m_imageFrames.New(*this); }

CqdmlLuminanceTable* CqdmlImagePlane::NewLuminanceTable() { return m_luminanceTable.New(*this); }
