#include "qdml/CqdmlTransform.h"

const QdmlAttributeTable<CqdmlTransform>& CqdmlTransform::Attributes() {
    // Empty because the components are child elements, not attributes.
    static const QdmlAttributeTable<CqdmlTransform> table{};
    return table;
}
