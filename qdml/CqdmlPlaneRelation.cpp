/*
 * Ties the attributes of "PREL" to their members and gives access to single entries of its integer
 * list.
 */
#include "qdml/CqdmlPlaneRelation.h"

#include "qdml/QdmlEnumerations.h"
#include "qdml/QdmlIntList.h"

const QdmlAttributeTable<CqdmlPlaneRelation>& CqdmlPlaneRelation::Attributes() {
    using A = QdmlAttribute<CqdmlPlaneRelation>;
    using P = CqdmlPlaneRelation;
    constexpr QdmlWritten kChanged = QdmlWritten::WhenNotDefault;
    // Built on the first call and shared by all relations; a "v" of 2.5 is written, 0 is left out.
    static const QdmlAttributeTable<CqdmlPlaneRelation> table{
        A::String("n", &P::m_name, "", kChanged),
        A::Unsigned("rs", &P::m_rs, 0, kChanged),
        A::Letters("a", &P::m_axis, QdmlAxisLetters(), 3, QdmlWritten::Always),
        A::Letters("is", &P::m_relationState, QdmlRelationStateLetters(), 0, kChanged),
        A::Real("v", &P::m_value, 0.0, kChanged),
        A::IntList("ll", &P::m_ll, kChanged),
        A::Boolean("ef", &P::m_ef, true, kChanged),
    };
    return table;
}

// What happens past the end is up to QdmlIntListEntry, so keep the index below GetLlCount().
std::int32_t CqdmlPlaneRelation::GetLlEntry(std::size_t index) const { return QdmlIntListEntry(m_ll, index); }
