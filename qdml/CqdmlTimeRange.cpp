/*
 * Describes the two numbers of a time range: time 0 with duration 1 is written as "t" alone.
 */
#include "qdml/CqdmlTimeRange.h"

const QdmlAttributeTable<CqdmlTimeRange>& CqdmlTimeRange::Attributes() {
    using A = QdmlAttribute<CqdmlTimeRange>;
    static const QdmlAttributeTable<CqdmlTimeRange> table{
        A::Integer("t", &CqdmlTimeRange::m_time, 0, QdmlWritten::Always),
        A::Integer("d", &CqdmlTimeRange::m_duration, 1, QdmlWritten::WhenNotDefault),
    };
    return table;
}
