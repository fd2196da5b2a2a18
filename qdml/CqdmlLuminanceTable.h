// "LUT": a shot's equalisation table as the text of the element, with its coefficient "b". The
// table is a list of bytes written sixteen to a line, each right-aligned in three characters and
// followed by a blank; reading takes every run of digits as one value modulo 256, whatever else
// stands between them. A table with coefficient 0 and no values is left out of the file.
//
// The parser may hand the text over in several pieces, split anywhere (also inside a number);
// the reading carries an unfinished number over to the next piece, so the split never changes
// the values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "qdml/CqdmlElement.h"

class CqdmlLuminanceTable final : public CqdmlElementT<CqdmlLuminanceTable> {
public:
    static constexpr const char* kTag = "LUT";

    CqdmlLuminanceTable() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlLuminanceTable>& Attributes();

    // "b": the shot's equalisation coefficient.
    double GetCoefficient() const { return m_coefficient; }
    void SetCoefficient(double coefficient) { m_coefficient = coefficient; }

    void ClearValues();
    void AddValue(std::uint8_t value);
    std::size_t GetValueCount() const { return m_values.size(); }
    // An index at or past the count throws std::out_of_range.
    std::uint8_t GetValue(std::size_t index) const;

    bool HasText() const override { return !m_values.empty(); }
    void WriteText(CxmlFormatter& formatter) const override;
    void AddText(std::string_view piece) override;

protected:
    bool IsDefaultValue() const override { return m_coefficient == 0.0 && m_values.empty(); }

private:
    double m_coefficient;
    std::vector<std::uint8_t> m_values;
    // True while the last value is a number whose digits may continue in the next piece.
    bool m_inNumber = false;
};
