/*
 * Defines the attribute tables of image frames and stencil masks, and the creators whose child
 * types the header only declares.
 */
#include "qdml/CqdmlImageFrame.h"

#include "qdml/CqdmlMarker.h"
#include "qdml/CqdmlPosition.h"
#include "qdml/QdmlEnumerations.h"

const QdmlAttributeTable<CqdmlStencilMask>& CqdmlStencilMask::Attributes() {
    // Empty but required: the base template still walks it, so every attribute name read on a mask
    // is reported as unknown.
    static const QdmlAttributeTable<CqdmlStencilMask> table{};
    return table;
}

CqdmlPosition* CqdmlStencilMask::NewPosition() { return m_positions.New(*this); }

const QdmlAttributeTable<CqdmlImageFrame>& CqdmlImageFrame::Attributes() {
    using A = QdmlAttribute<CqdmlImageFrame>;
    using F = CqdmlImageFrame;
    constexpr QdmlWritten kChanged = QdmlWritten::WhenNotDefault;
    static const QdmlAttributeTable<CqdmlImageFrame> table{
        A::Unsigned("t", &F::m_faceIndex, 0, kChanged),
        A::Letters("f", &F::m_face, QdmlCubeFaceLetters(), 0, kChanged),
        A::Unsigned("rl", &F::m_rl, 0, kChanged),
    };
    return table;
}

CqdmlMarker* CqdmlImageFrame::NewMarker() { return m_markers.New(*this); }
