#include "qdml/CqdmlLuminanceTable.h"

#include <cstdio>
#include <string>

#include "core/CxmlFormatter.h"

const QdmlAttributeTable<CqdmlLuminanceTable>& CqdmlLuminanceTable::Attributes() {
    using A = QdmlAttribute<CqdmlLuminanceTable>;
    static const QdmlAttributeTable<CqdmlLuminanceTable> table{
        A::Real("b", &CqdmlLuminanceTable::m_coefficient, 0.0, QdmlWritten::WhenNotDefault),
    };
    return table;
}

void CqdmlLuminanceTable::ClearValues() {
    m_values.clear();
    m_inNumber = false;
}

void CqdmlLuminanceTable::AddValue(std::uint8_t value) {
    m_values.push_back(value);
    m_inNumber = false;
}

std::uint8_t CqdmlLuminanceTable::GetValue(std::size_t index) const {
    if (index >= m_values.size()) QdmlThrowBadIndex();
    return m_values[index];
}

void CqdmlLuminanceTable::WriteText(CxmlFormatter& formatter) const {
    if (m_values.empty()) return;
    // Each line starts on the indentation of the element's own start tag.
    std::string linePrefix = "\n";
    linePrefix.append(static_cast<std::size_t>(formatter.GetDepth()), '\t');
    std::string text;
    text.reserve(m_values.size() * 4 + (m_values.size() / 16 + 2) * linePrefix.size());
    char field[8];
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        if (i % 16 == 0) text += linePrefix;
        std::snprintf(field, sizeof field, "%3u ", static_cast<unsigned>(m_values[i]));
        text += field;
    }
    text += linePrefix;
    formatter.WriteText(text);
}

void CqdmlLuminanceTable::AddText(std::string_view piece) {
    // The value is kept modulo 256 as the digits come in, so a run of any length costs nothing
    // and a run split between pieces gives the same byte as the whole run.
    for (const char c : piece) {
        if (c < '0' || c > '9') {
            m_inNumber = false;
            continue;
        }
        if (!m_inNumber) {
            m_values.push_back(0);
            m_inNumber = true;
        }
        std::uint8_t& value = m_values.back();
        value = static_cast<std::uint8_t>((value * 10u + static_cast<unsigned>(c - '0')) & 0xFFu);
    }
}
