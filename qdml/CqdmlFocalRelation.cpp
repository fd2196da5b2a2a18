/*
 * Describes the relation's attributes in one table and hands list lookups to the shared integer
 * list helper.
 */
#include "qdml/CqdmlFocalRelation.h"

#include "qdml/QdmlEnumerations.h"
#include "qdml/QdmlIntList.h"

const QdmlAttributeTable<CqdmlFocalRelation>& CqdmlFocalRelation::Attributes() {
    using A = QdmlAttribute<CqdmlFocalRelation>;
    using F = CqdmlFocalRelation;
    constexpr QdmlWritten kChanged = QdmlWritten::WhenNotDefault;
    // "ef" is the one flag that defaults to true: a file without it reads as true, so false has to
    // be written out.
    static const QdmlAttributeTable<CqdmlFocalRelation> table{
        A::String("n", &F::m_name, "", kChanged),
        A::Letters("is", &F::m_relationState, QdmlRelationStateLetters(), 0, kChanged),
        A::Real("fovx", &F::m_fovX, 0.0, kChanged),
        A::IntList("sl", &F::m_sl, kChanged),
        A::Boolean("ef", &F::m_ef, true, kChanged),
    };
    return table;
}

std::int32_t CqdmlFocalRelation::GetSlEntry(std::size_t index) const { return QdmlIntListEntry(m_sl, index); }
