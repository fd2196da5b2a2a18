/*
 * Maps the locator's id, name and use to attributes and creates its position and colour children.
 */
#include "qdml/CqdmlLocator.h"

#include "qdml/CqdmlColor.h"
#include "qdml/CqdmlPosition.h"
#include "qdml/QdmlEnumerations.h"

const QdmlAttributeTable<CqdmlLocator>& CqdmlLocator::Attributes() {
    using A = QdmlAttribute<CqdmlLocator>;
    // Each default doubles as the meaning of a left-out attribute: changing the 2 for "u" would
    // change how files without it are read.
    static const QdmlAttributeTable<CqdmlLocator> table{
        A::Unsigned("i", &CqdmlLocator::m_id, 0, QdmlWritten::WhenNotDefault),
        A::String("n", &CqdmlLocator::m_name, "", QdmlWritten::WhenNotDefault),
        A::Letters("u", &CqdmlLocator::m_use, QdmlLocatorUseLetters(), 2, QdmlWritten::WhenNotDefault),
    };
    return table;
}

CqdmlPosition* CqdmlLocator::NewPosition() { return m_position.New(*this); }

CqdmlColor* CqdmlLocator::NewColor() { return m_color.New(*this); }
