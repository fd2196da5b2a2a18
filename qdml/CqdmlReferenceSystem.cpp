/*
 * Holds the attribute tables of a reference system and of the distance and axis elements that go
 * with it. They refer to locators by id number, not by pointer, so the tables alone do not ensure
 * that such a locator exists.
 */
#include "qdml/CqdmlReferenceSystem.h"

#include "qdml/QdmlEnumerations.h"

const QdmlAttributeTable<CqdmlReferenceDistance>& CqdmlReferenceDistance::Attributes() {
    using A = QdmlAttribute<CqdmlReferenceDistance>;
    // The locator ids are written even when 0, but a distance of 1.0 is left out and comes back as
    // the default.
    static const QdmlAttributeTable<CqdmlReferenceDistance> table{
        A::Real("d", &CqdmlReferenceDistance::m_distance, 1.0, QdmlWritten::WhenNotDefault),
        A::Unsigned("l1", &CqdmlReferenceDistance::m_locator1Id, 0, QdmlWritten::Always),
        A::Unsigned("l2", &CqdmlReferenceDistance::m_locator2Id, 0, QdmlWritten::Always),
    };
    return table;
}

const QdmlAttributeTable<CqdmlReferenceAxis>& CqdmlReferenceAxis::Attributes() {
    using A = QdmlAttribute<CqdmlReferenceAxis>;
    // Here the locator ids are left out at 0, while "a" is written even for 3, no axis.
    static const QdmlAttributeTable<CqdmlReferenceAxis> table{
        A::Letters("a", &CqdmlReferenceAxis::m_axis, QdmlAxisLetters(), 3, QdmlWritten::Always),
        A::Unsigned("l1", &CqdmlReferenceAxis::m_locator1Id, 0, QdmlWritten::WhenNotDefault),
        A::Unsigned("l2", &CqdmlReferenceAxis::m_locator2Id, 0, QdmlWritten::WhenNotDefault),
        A::Unsigned("l3", &CqdmlReferenceAxis::m_locator3Id, 0, QdmlWritten::WhenNotDefault),
    };
    return table;
}

const QdmlAttributeTable<CqdmlReferenceSystem>& CqdmlReferenceSystem::Attributes() {
    using A = QdmlAttribute<CqdmlReferenceSystem>;
    // An id of 0 is not written, so on reading there is no "i" to make CqdmlParser register the
    // system.
    static const QdmlAttributeTable<CqdmlReferenceSystem> table{
        A::Unsigned("i", &CqdmlReferenceSystem::m_id, 0, QdmlWritten::WhenNotDefault),
        A::String("n", &CqdmlReferenceSystem::m_name, "", QdmlWritten::WhenNotDefault),
        A::Unsigned("l0", &CqdmlReferenceSystem::m_locator0Id, 0, QdmlWritten::WhenNotDefault),
    };
    return table;
}
