/*
 * Binds the three colour bytes to their attributes; all are written even at 0, so black still
 * carries all three.
 */
#include "qdml/CqdmlColor.h"

const QdmlAttributeTable<CqdmlColor>& CqdmlColor::Attributes() {
    using A = QdmlAttribute<CqdmlColor>;
    static const QdmlAttributeTable<CqdmlColor> table{
        A::Byte("r", &CqdmlColor::m_red, 0, QdmlWritten::Always),
        A::Byte("g", &CqdmlColor::m_green, 0, QdmlWritten::Always),
        A::Byte("b", &CqdmlColor::m_blue, 0, QdmlWritten::Always),
    };
    return table;
}
