/*
 * Describes how markers, their tracking elements and the rectangles in these map to attributes,
 * and keeps a marker to one recognised tracking element. The two creating methods share one rule:
 * they ask GetTrackingKind before filling a slot, so m_pattern and m_area are never both set.
 */
#include "qdml/CqdmlMarker.h"

#include <memory>

#include "qdml/QdmlEnumerations.h"

const QdmlAttributeTable<CqdmlRectangle>& CqdmlRectangle::Attributes() {
    using A = QdmlAttribute<CqdmlRectangle>;
    static const QdmlAttributeTable<CqdmlRectangle> table{
        A::Unsigned("l", &CqdmlRectangle::m_left, 0, QdmlWritten::Always),
        A::Unsigned("r", &CqdmlRectangle::m_right, 0, QdmlWritten::Always),
        A::Unsigned("t", &CqdmlRectangle::m_top, 0, QdmlWritten::Always),
        A::Unsigned("b", &CqdmlRectangle::m_bottom, 0, QdmlWritten::Always),
    };
    return table;
}

const QdmlAttributeTable<CqdmlTrackingPattern>& CqdmlTrackingPattern::Attributes() {
    using A = QdmlAttribute<CqdmlTrackingPattern>;
    static const QdmlAttributeTable<CqdmlTrackingPattern> table{
        A::Unsigned("o", &CqdmlTrackingPattern::m_o, 7, QdmlWritten::WhenNotDefault),
    };
    return table;
}

const QdmlAttributeTable<CqdmlTrackingArea>& CqdmlTrackingArea::Attributes() {
    using A = QdmlAttribute<CqdmlTrackingArea>;
    static const QdmlAttributeTable<CqdmlTrackingArea> table{
        A::Unsigned("o", &CqdmlTrackingArea::m_o, 15, QdmlWritten::WhenNotDefault),
    };
    return table;
}

const QdmlAttributeTable<CqdmlMarker>& CqdmlMarker::Attributes() {
    using A = QdmlAttribute<CqdmlMarker>;
    using M = CqdmlMarker;
    constexpr QdmlWritten kChanged = QdmlWritten::WhenNotDefault;
    // A marker's optional reals are left out when they are not a number.
    constexpr QdmlWritten kNumber = QdmlWritten::WhenNumberNotDefault;
    // The position is written even at 0, whereas an optional real is dropped at its default. The
    // trailing 100 is the rounding scale: an "x" of 12.346 goes out as 12.35.
    static const QdmlAttributeTable<CqdmlMarker> table{
        A::Unsigned("i", &M::m_id, 0, kChanged),
        A::Letters("k", &M::m_kind, QdmlMarkerKindLetters(), 5, kChanged),
        A::Real("x", &M::m_x, 0.0, QdmlWritten::Always, 100),
        A::Real("y", &M::m_y, 0.0, QdmlWritten::Always, 100),
        A::Real("re", &M::m_re, 0.0, kNumber, 100),
        A::Real("tt", &M::m_tt, 0.0, kNumber),
        A::Letters("tm", &M::m_trackingDirection, QdmlTrackingDirectionLetters(), 0, kChanged),
        A::Boolean("cf", &M::m_cf, true, kChanged),
        A::Real("cs", &M::m_cs, 0.0, kNumber),
    };
    return table;
}

// The order of the tests does not affect the result, since at most one of the two pointers is set.
int CqdmlMarker::GetTrackingKind() const {
    if (m_pattern) return 0;
    if (m_area) return 1;
    return 2;
}

CqdmlTrackingPattern* CqdmlMarker::NewTrackingPattern() {
    // The marker's child list takes over the new element; m_pattern is only a plain pointer to it,
    // and the cast relies on AddChild returning the element just handed in.
    auto* pattern = static_cast<CqdmlTrackingPattern*>(AddChild(std::make_unique<CqdmlTrackingPattern>()));
    if (GetTrackingKind() == 2) m_pattern = pattern;
    return pattern;
}

CqdmlTrackingArea* CqdmlMarker::NewTrackingArea() {
    auto* area = static_cast<CqdmlTrackingArea*>(AddChild(std::make_unique<CqdmlTrackingArea>()));
    // If a pattern came first, the kind is already 0, so m_area stays null; the caller still gets
    // the new area and can fill it.
    if (GetTrackingKind() == 2) m_area = area;
    return area;
}
