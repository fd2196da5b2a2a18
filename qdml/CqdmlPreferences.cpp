/*
 * Holds the attribute tables of the preference set and of five of its value kinds. Each value
 * pairs a name "n" with its data, and both are written even at their defaults, so a key stored as
 * 0, false or empty text can be told from a key that is absent.
 */
#include "qdml/CqdmlPreferences.h"

const QdmlAttributeTable<CqdmlIntegerValue>& CqdmlIntegerValue::Attributes() {
    using A = QdmlAttribute<CqdmlIntegerValue>;
    static const QdmlAttributeTable<CqdmlIntegerValue> table{
        A::String("n", &CqdmlIntegerValue::m_name, "", QdmlWritten::Always),
        A::Integer("v", &CqdmlIntegerValue::m_value, 0, QdmlWritten::Always),
    };
    return table;
}

const QdmlAttributeTable<CqdmlBooleanValue>& CqdmlBooleanValue::Attributes() {
    using A = QdmlAttribute<CqdmlBooleanValue>;
    static const QdmlAttributeTable<CqdmlBooleanValue> table{
        A::String("n", &CqdmlBooleanValue::m_name, "", QdmlWritten::Always),
        A::Boolean("v", &CqdmlBooleanValue::m_value, false, QdmlWritten::Always),
    };
    return table;
}

const QdmlAttributeTable<CqdmlRealValue>& CqdmlRealValue::Attributes() {
    using A = QdmlAttribute<CqdmlRealValue>;
    // The stored text is shorter than the double: 0.1234567 is written as 0.123457, so a value can
    // change slightly over a save and a load.
    static const QdmlAttributeTable<CqdmlRealValue> table{
        A::String("n", &CqdmlRealValue::m_name, "", QdmlWritten::Always),
        A::Real("v", &CqdmlRealValue::m_value, 0.0, QdmlWritten::Always),
    };
    return table;
}

const QdmlAttributeTable<CqdmlStringValue>& CqdmlStringValue::Attributes() {
    using A = QdmlAttribute<CqdmlStringValue>;
    static const QdmlAttributeTable<CqdmlStringValue> table{
        A::String("n", &CqdmlStringValue::m_name, "", QdmlWritten::Always),
        A::String("v", &CqdmlStringValue::m_value, "", QdmlWritten::Always),
    };
    return table;
}

const QdmlAttributeTable<CqdmlColorValue>& CqdmlColorValue::Attributes() {
    using A = QdmlAttribute<CqdmlColorValue>;
    // A colour has no "v"; its channels stand alone, so 255, 128, 0 becomes r="255" g="128" b="0".
    static const QdmlAttributeTable<CqdmlColorValue> table{
        A::String("n", &CqdmlColorValue::m_name, "", QdmlWritten::Always),
        A::Byte("r", &CqdmlColorValue::m_red, 0, QdmlWritten::Always),
        A::Byte("g", &CqdmlColorValue::m_green, 0, QdmlWritten::Always),
        A::Byte("b", &CqdmlColorValue::m_blue, 0, QdmlWritten::Always),
    };
    return table;
}

const QdmlAttributeTable<CqdmlPreferences>& CqdmlPreferences::Attributes() {
    // "PREFS" has no attributes of its own, which is why its constructor, unlike those of the
    // values, has nothing to reset.
    static const QdmlAttributeTable<CqdmlPreferences> table{};
    return table;
}
